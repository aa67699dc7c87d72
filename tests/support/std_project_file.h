#pragma once
// The project-file port over the standard library alone (std::filebuf,
// unbuffered, 64-bit stream offsets, errno). Flush hands the bytes to the
// operating system but cannot force them to the disk, and on Windows the C
// runtime reports its own error numbers: the platform adapters do better.

#include "core/project/project_file.h"

namespace chanspect {

class StdProjectFileSystem final : public ProjectFileSystem {
 public:
  OpenResult OpenForReading(const std::filesystem::path& path) override;
  OpenResult OpenForReadWrite(const std::filesystem::path& path) override;
};

}  // namespace chanspect
