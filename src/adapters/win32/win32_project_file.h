#pragma once
// The project-file port on Windows: CreateFileW on existing files only,
// shared for reading and writing so the SCADA runtime may keep the project
// open, positioned 64-bit transfers, GetLastError() as the error number and
// FlushFileBuffers so a saved record is on the disk before the user is told.

#include "core/project/project_file.h"

namespace chanspect::win32 {

class Win32ProjectFileSystem final : public ProjectFileSystem {
 public:
  OpenResult OpenForReading(const std::filesystem::path& path) override;
  OpenResult OpenForReadWrite(const std::filesystem::path& path) override;
};

}  // namespace chanspect::win32
