// One contract for every adapter of the project-file port.

#include "core/project/project_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "passport_fixture.h"

namespace chanspect::test {
namespace {

// Each adapter type gets its own temporary folder and a default-constructed instance.
template <typename Files>
class ProjectFileContract : public ::testing::Test {
 protected:
  TempDir dir;
  Files files;
};

#if defined(_WIN32) || defined(CHANSPECT_HAVE_POSIX_FILES)
using Adapters = ::testing::Types<StdProjectFileSystem, RealFileSystem>;
#else
using Adapters = ::testing::Types<StdProjectFileSystem>;
#endif
// The platform's own adapter is tested alongside StdProjectFileSystem only when one is built.
TYPED_TEST_SUITE(ProjectFileContract, Adapters);

// A missing file fails to open in both modes with the OS not-found code and is not created;
// opening a folder read-write needs only some non-zero code.
TYPED_TEST(ProjectFileContract, OpensOnlyWhatExistsAndNeverCreates) {
  const auto missing = this->dir / "missing.dat";
  OpenResult forReading = this->files.OpenForReading(missing);
  EXPECT_EQ(forReading.file, nullptr);
  EXPECT_EQ(forReading.osError, OsErrors<TypeParam>::kNotFound);
  OpenResult forWriting = this->files.OpenForReadWrite(missing);
  EXPECT_EQ(forWriting.file, nullptr);
  EXPECT_EQ(forWriting.osError, OsErrors<TypeParam>::kNotFound);
  EXPECT_FALSE(std::filesystem::exists(missing));

  OpenResult folder = this->files.OpenForReadWrite(this->dir.path());
  EXPECT_EQ(folder.file, nullptr);
  EXPECT_NE(folder.osError, 0);
}

TYPED_TEST(ProjectFileContract, PositionsBeyondFourGibibytes) {
  const auto path = this->dir / "big.dat";
  // 2^32 + 16 bytes, so positions need more than 32 bits; resize_file makes the length without
  // writing the data.
  const std::int64_t size = (std::int64_t{1} << 32) + 16;
  WriteBytes(path, "head");
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));  // sparse
  {
    OpenResult opened = this->files.OpenForReadWrite(path);
    ASSERT_NE(opened.file, nullptr) << opened.osError;
    EXPECT_EQ(opened.file->Size(), size);
    opened.file->WriteAt(size - 13, "abc", 3);
    opened.file->Flush();
  }
  OpenResult opened = this->files.OpenForReading(path);
  ASSERT_NE(opened.file, nullptr);
  std::array<char, 32> buffer{};
  // Asking for 32 bytes at size-15 returns the 15 that are left: two zeros, the abc written at
  // size-13, then ten zeros.
  ASSERT_EQ(opened.file->ReadAt(size - 15, buffer.data(), buffer.size()), 15u)
      << "a read stops where the file ends";
  EXPECT_EQ(std::string(buffer.data(), 15), std::string("\0\0abc", 5) + std::string(10, '\0'));
  EXPECT_EQ(opened.file->ReadAt(0, buffer.data(), 4), 4u);
  EXPECT_EQ(std::string(buffer.data(), 4), "head");
  EXPECT_EQ(opened.file->ReadAt(size + 100, buffer.data(), 4), 0u);
}

TYPED_TEST(ProjectFileContract, PositionBeforeTheStartFails) {
  const auto path = this->dir / "small.dat";
  WriteBytes(path, "0123456789");
  OpenResult opened = this->files.OpenForReadWrite(path);
  ASSERT_NE(opened.file, nullptr);
  char c = 0;
  // Negative positions throw for reads and writes alike, and the file's contents stay the same.
  EXPECT_THROW(opened.file->ReadAt(-1, &c, 1), IoError);
  EXPECT_THROW(opened.file->WriteAt(-2, &c, 1), IoError);
  opened.file->Close();
  opened.file->Close();  // twice is harmless
  EXPECT_EQ(ReadBytes(path), "0123456789");
}

TYPED_TEST(ProjectFileContract, ReadOnlyFileRefusesWritingWithTheOsError) {
  // Skips where the platform lets a read-only file be written.
  if (!ReadOnlyRefusesWriting()) GTEST_SKIP() << "a read-only file is writable here";
  const auto path = this->dir / "ro.dat";
  WriteBytes(path, "x");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  OpenResult forWriting = this->files.OpenForReadWrite(path);
  EXPECT_EQ(forWriting.file, nullptr);
  EXPECT_EQ(forWriting.osError, OsErrors<TypeParam>::kAccessDenied);
  OpenResult forReading = this->files.OpenForReading(path);
  EXPECT_NE(forReading.file, nullptr);
  // The handle is closed before write permission is given back.
  forReading.file.reset();
  // Windows deletes no read-only file, so the folder could not be removed.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace chanspect::test
