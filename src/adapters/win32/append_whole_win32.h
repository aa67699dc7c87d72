#pragma once
// The change log's appender on Windows. The C runtime's append mode seeks to
// the end and then writes, so two processes can land on the same offset. Here
// the handle has FILE_APPEND_DATA without FILE_WRITE_DATA, so the system puts
// every write at the end; and the writers of all running copies also take
// turns through an exclusive byte-range lock far beyond any data, because
// append-only handles are not atomic everywhere (Wine emulates them with a
// size query and a positioned write; network file systems vary). Readers
// are never blocked by that lock.

#include <filesystem>
#include <string_view>

namespace chanspect::win32 {

// Same contract as AppendWhole (core/common/paths.h): one write of `bytes` at the
// end of the file, created when missing; false when it cannot be opened or
// not all bytes were written.
bool AppendWholeWin32(const std::filesystem::path& path, std::string_view bytes) noexcept;

}  // namespace chanspect::win32
