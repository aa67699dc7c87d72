// The Windows project-file adapter: the system's error numbers, sharing with
// a runtime that keeps the project open, 64-bit offsets and the flush.

#include "adapters/win32/win32_project_file.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/common/errors.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using win32::Win32ProjectFileSystem;

// Another opener of the file, as the SCADA runtime would be.
class Handle {
 public:
  // Opens an existing file with the given access and share mode, standing for a second opener such
  // as the runtime. On failure h_ holds INVALID_HANDLE_VALUE, which ok() reports.
  Handle(const std::filesystem::path& path, DWORD access, DWORD share)
      : h_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr)) {}
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  // Not copyable, so each handle is closed exactly once.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Each path is opened both ways. The expected osError is the Win32 error, and a file object comes
// back exactly when that error is 0. A folder gives ERROR_ACCESS_DENIED.
TEST(Win32ProjectFile, FailedOpenGivesTheSystemErrorAndCreatesNothing) {
  TempDir dir;
  struct Case {
    const char* what;
    std::filesystem::path path;
    int forReading;  // 0: opens
    int forReadWrite;
  };
  const std::vector<Case> cases{
      {"missing file", dir / "missing.dat", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"missing folder", dir / "no such folder" / "x.dat", ERROR_PATH_NOT_FOUND,
       ERROR_PATH_NOT_FOUND},
      {"a folder", dir.path(), ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
  };
  Win32ProjectFileSystem files;
  for (const auto& c : cases) {
    const OpenResult reading = files.OpenForReading(c.path);
    EXPECT_EQ(reading.osError, c.forReading) << c.what;
    EXPECT_EQ(reading.file != nullptr, c.forReading == 0) << c.what;
    const OpenResult readWrite = files.OpenForReadWrite(c.path);
    EXPECT_EQ(readWrite.osError, c.forReadWrite) << c.what;
    EXPECT_EQ(readWrite.file != nullptr, c.forReadWrite == 0) << c.what;
  }
  // Checks that neither open mode creates a missing file.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.dat"));
}

TEST(Win32ProjectFile, ReadOnlyAttributeRefusesWriting) {
  TempDir dir;
  const auto path = dir / "ro.dat";
  WriteBytes(path, "x");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Wine keeps the attribute in the Unix mode bits, which root passes.
  const bool enforced = !Handle(path, GENERIC_WRITE, 0).ok();
  Win32ProjectFileSystem files;
  const OpenResult readWrite = files.OpenForReadWrite(path);
  const OpenResult reading = files.OpenForReading(path);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // so the folder can go
  // The skip comes only after the attribute is reset, so skipping never leaves a read-only file
  // behind.
  if (!enforced) GTEST_SKIP() << "the read-only attribute does not hold here (Wine run by root)";
  EXPECT_EQ(readWrite.file, nullptr);
  EXPECT_EQ(readWrite.osError, ERROR_ACCESS_DENIED);
  EXPECT_NE(reading.file, nullptr) << reading.osError;
}

// Our opens succeed only when the other opener shares what we ask for. A reader sharing only
// reading blocks our read-write open, and no sharing blocks both.
TEST(Win32ProjectFile, SharesWithAnotherOpenerThatSharesBack) {
  TempDir dir;
  const auto path = dir / "main.dat";
  WriteBytes(path, "0123456789");
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
    int forReading;
    int forReadWrite;
  };
  const std::vector<Case> cases{
      {"runtime writing, sharing both", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, 0, 0},
      {"reader sharing reading only", GENERIC_READ, FILE_SHARE_READ, 0, ERROR_SHARING_VIOLATION},
      {"no sharing", GENERIC_READ, 0, ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
  };
  Win32ProjectFileSystem files;
  for (const auto& c : cases) {
    // Declared inside the loop, so each case's handle closes before the next case opens.
    const Handle other(path, c.access, c.share);
    ASSERT_TRUE(other.ok()) << c.what;
    EXPECT_EQ(files.OpenForReading(path).osError, c.forReading) << c.what;
    EXPECT_EQ(files.OpenForReadWrite(path).osError, c.forReadWrite) << c.what;
  }

  // And the other way round: the runtime opens the project while we patch it.
  OpenResult ours = files.OpenForReadWrite(path);
  ASSERT_NE(ours.file, nullptr);
  const Handle runtime(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_TRUE(runtime.ok()) << GetLastError();
}

// Writing 4 bytes at offset 8 of a 10-byte file extends it to 12: "01234567" then "abcd".
TEST(Win32ProjectFile, WritesFlushesAndFailuresCarryTheSystemError) {
  TempDir dir;
  const auto path = dir / "main.dat";
  WriteBytes(path, "0123456789");
  Win32ProjectFileSystem files;
  {
    OpenResult opened = files.OpenForReadWrite(path);
    ASSERT_NE(opened.file, nullptr);
    opened.file->WriteAt(8, "abcd", 4);  // grows the file
    EXPECT_NO_THROW(opened.file->Flush());
    EXPECT_EQ(opened.file->Size(), 12);
    opened.file->Close();
    // A second Close must do no harm.
    opened.file->Close();
  }
  EXPECT_EQ(ReadBytes(path), "01234567abcd");

  OpenResult reading = files.OpenForReading(path);
  ASSERT_NE(reading.file, nullptr);
  // Flushing a read-only handle must not throw.
  EXPECT_NO_THROW(reading.file->Flush()) << "nothing to flush";
  char c = 'z';
  struct Case {
    const char* what;
    std::function<void()> call;
    int osError;
  };
  const std::vector<Case> cases{
      {"write through a read-only handle", [&] { reading.file->WriteAt(0, &c, 1); },
       ERROR_ACCESS_DENIED},
      {"read before the start", [&] { reading.file->ReadAt(-1, &c, 1); }, ERROR_NEGATIVE_SEEK},
  };
  // Each call must throw IoError carrying the Win32 error and the file name. A call that returns
  // is a failure, and other exception types are not caught.
  for (const auto& k : cases) {
    try {
      k.call();
      ADD_FAILURE() << k.what << ": no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.osError(), k.osError) << k.what;
      EXPECT_NE(std::string(e.what()).find("main.dat"), std::string::npos) << e.what();
    }
  }
  // The refused write left the contents as they were.
  EXPECT_EQ(ReadBytes(path), "01234567abcd");
}

// Makes a sparse file of 2^32 + 16 = 4294967312 bytes and skips where the file system cannot.
// Sparse ranges that are never written take no disk space.
TEST(Win32ProjectFile, ReadsAndWritesAcrossFourGibibytesOfASparseFile) {
  TempDir dir;
  const auto path = dir / "big.dat";
  WriteBytes(path, "head");
  const std::int64_t size = (std::int64_t{1} << 32) + 16;
  {
    // Opened without sharing; it closes at the end of the block, before the adapter opens the
    // file.
    const Handle maker(path, GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(maker.ok());
    DWORD returned = 0;
    if (!DeviceIoControl(maker.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr))
      GTEST_SKIP() << "no sparse files here (" << GetLastError() << ")";
    LARGE_INTEGER end{};
    end.QuadPart = size;
    // SetEndOfFile cuts or extends the file at the pointer, here extending it to size.
    if (!SetFilePointerEx(maker.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(maker.get()))
      GTEST_SKIP() << "no file of 4 GiB here (" << GetLastError() << ")";
  }

  // Across the border where the high half of the offset turns to one.
  const std::int64_t at = (std::int64_t{1} << 32) - 2;
  Win32ProjectFileSystem files;
  {
    OpenResult opened = files.OpenForReadWrite(path);
    ASSERT_NE(opened.file, nullptr);
    EXPECT_EQ(opened.file->Size(), size);
    opened.file->WriteAt(at, "abcd", 4);
    opened.file->Flush();
    std::array<char, 8> back{};
    // Reading 8 bytes from at - 2 gives two zero bytes of the sparse gap, "abcd", then two more
    // zero bytes.
    EXPECT_EQ(opened.file->ReadAt(at - 2, back.data(), back.size()), back.size());
    EXPECT_EQ(std::string(back.data(), back.size()), std::string("\0\0abcd\0\0", 8));
    // Only 4 bytes remain before the end, so the short read returns 4 and not 8.
    EXPECT_EQ(opened.file->ReadAt(size - 4, back.data(), back.size()), 4u);
  }

  // Read back through the file pointer, not the adapter's own offsets.
  const Handle check(path, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(check.ok());
  std::array<char, 4> got{};
  DWORD n = 0;
  LARGE_INTEGER where{};
  where.QuadPart = at;
  // Positions an independent handle with SetFilePointerEx, so the check does not rely on the
  // adapter's offset arithmetic.
  ASSERT_TRUE(SetFilePointerEx(check.get(), where, nullptr, FILE_BEGIN));
  ASSERT_TRUE(ReadFile(check.get(), got.data(), 4, &n, nullptr));
  EXPECT_EQ(std::string(got.data(), n), "abcd");
  where.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(check.get(), where, nullptr, FILE_BEGIN));
  ASSERT_TRUE(ReadFile(check.get(), got.data(), 4, &n, nullptr));
  // "head" still at offset 0 shows that extending and writing high up left the start intact.
  EXPECT_EQ(std::string(got.data(), n), "head");
}

}  // namespace
}  // namespace chanspect
