/*
 * Checks UTF-8 conversion of paths, extension replacement, and AppendWhole, which appends bytes to
 * a file and reports failure by returning false.
 */
#include "core/common/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;

TEST(Paths, Utf8RoundTripAndExtension) {
  const std::string text = "Проект/Задвижка 1.dat";
  EXPECT_EQ(PathToUtf8(PathFromUtf8(text)), text);
  // Compared with a u8 path, so the Cyrillic name is matched as Unicode rather than as narrow
  // bytes.
  EXPECT_EQ(PathFromUtf8(text).filename(), std::filesystem::path(u8"Задвижка 1.dat"));
  const struct {
    const char* path;
    const char* extension;
    const char* result;
  } cases[] = {
      {"x/chanspect", ".INI", "x/chanspect.INI"},
      {"x/chanspect.exe", ".INI", "x/chanspect.INI"},
      {"x.d/chanspect.exe", ".bin", "x.d/chanspect.bin"},
      {"Папка/паспорт.exe", ".bin", "Папка/паспорт.bin"},
  };
  // The extension is replaced when present and added when absent; a dot in a folder name is left
  // alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathToUtf8(WithExtension(PathFromUtf8(c.path), c.extension)), c.result);
  }
}

TEST(Paths, AppendWholeCreatesAppendsAndReportsFailure) {
  TempDir dir;
  // A Cyrillic name checks that the wide path reaches the OS on Windows.
  const auto file = dir.path() / PathFromUtf8("журнал.bin");
  EXPECT_TRUE(AppendWhole(file, "one\r\n"));
  EXPECT_TRUE(AppendWhole(file, std::string(5000, 'x')));
  // An empty append succeeds and adds nothing.
  EXPECT_TRUE(AppendWhole(file, ""));
  EXPECT_EQ(ReadBytes(file), "one\r\n" + std::string(5000, 'x'));
  EXPECT_FALSE(AppendWhole(dir / "missing folder" / "log.bin", "x"));
  // A directory cannot be appended to either.
  EXPECT_FALSE(AppendWhole(dir.path(), "x"));
}

}  // namespace
}  // namespace chanspect
