#pragma once
// The project-file port on POSIX systems: pread/pwrite at 64-bit offsets,
// errno as the error number, and fsync so that a saved record is on the disk
// before the user is told so. Not part of the core (it needs OS headers).

#include "core/project/project_file.h"

namespace chanspect {

class PosixProjectFileSystem final : public ProjectFileSystem {
 public:
  OpenResult OpenForReading(const std::filesystem::path& path) override;
  OpenResult OpenForReadWrite(const std::filesystem::path& path) override;
};

}  // namespace chanspect
