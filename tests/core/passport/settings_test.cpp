/*
 * Tests ReadSettings and WriteSettings over IniFile. Reading takes the keys of the Options section
 * and falls back to defaults for a missing file or a malformed value. Writing changes only Top,
 * Left and DefaultPeriod, keeps every other line and creates the file if it is absent. Further
 * cases pin the period's text form and its independence from the C locale. They also cover
 * rewriting in place when the folder refuses new files, and the IoError raised when the path
 * cannot hold a file.
 */
#include "core/passport/settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "core/common/errors.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(Settings, MissingFileGivesDefaults) {
  TempDir dir;
  const Settings s = ReadSettings(IniFile(dir / "chanspect.INI"));
  EXPECT_EQ(s.top, 100);
  EXPECT_EQ(s.left, 255);
  EXPECT_EQ(s.tmProject, "");
  EXPECT_EQ(s.tmProject2, "");
  EXPECT_EQ(s.log, 1);
  EXPECT_EQ(s.colored, 1);
  EXPECT_EQ(s.host, "");
  EXPECT_EQ(s.defaultPeriod, 1.0);
  EXPECT_EQ(s.archiveTimeout, 300);
}

TEST(Settings, ReadsEveryKeyOfOptions) {
  TempDir dir;
  // Section names match regardless of case, and Top=7 in another section is ignored. Spaces around
  // '=' and around the value are trimmed. Integers may be given in 0x or $ hex: 0x20 gives 32 and
  // $10 gives 16. The path's non-ASCII bytes are in the single-byte code page and read back as
  // UTF-8.
  WriteBytes(dir / "c.INI",
             "[Other]\r\nTop=7\r\n[options]\r\nTop=0x20\r\nleft = $10\r\n"
             "TMProject=C:\\\xCF\xF0\xEE\xE5\xEA\xF2\\main.dat\r\nTMProject2=\r\nLog=2\r\n"
             "Colored=0\r\nHost= scada-01 \r\nDefaultPeriod=2.5\r\nArchiveTimeout=45\r\n");
  const Settings s = ReadSettings(IniFile(dir / "c.INI"));
  EXPECT_EQ(s.top, 32);
  EXPECT_EQ(s.left, 16);
  EXPECT_EQ(s.tmProject, "C:\\Проект\\main.dat");
  // An empty value for a text key is kept as an empty string.
  EXPECT_EQ(s.tmProject2, "");
  EXPECT_EQ(s.log, 2);
  EXPECT_EQ(s.colored, 0);
  EXPECT_EQ(s.host, "scada-01");
  EXPECT_EQ(s.defaultPeriod, 2.5);
  EXPECT_EQ(s.archiveTimeout, 45);
}

TEST(Settings, MalformedValuesFallBackToDefaults) {
  TempDir dir;
  // Each value is malformed for its key: text after the number, an empty number, a word, a comma
  // in the period, and a zero timeout.
  WriteBytes(dir / "c.INI",
             "[Options]\nTop=12px\nLeft=\nLog=on\nDefaultPeriod=1,5\nArchiveTimeout=0\n");
  const Settings s = ReadSettings(IniFile(dir / "c.INI"));
  EXPECT_EQ(s.archiveTimeout, 300);  // no call may be cut off at once
  // Unlike the empty TMProject2 above, an empty Left falls back to its default.
  EXPECT_EQ(s.top, 100);
  EXPECT_EQ(s.left, 255);
  EXPECT_EQ(s.log, 1);
  EXPECT_EQ(s.defaultPeriod, 1.0);
}

TEST(Settings, WritesOnlyPositionAndPeriodKeepingTheRest) {
  TempDir dir;
  const auto file = dir / "c.INI";
  WriteBytes(file, "; site settings\r\n[Options]\r\nTop=1\r\nTMProject=D:\\p.dat\r\nDefaultPeriod=1.0\r\n");
  // Top is changed where it stands and DefaultPeriod 1.0 is rewritten as 1. Left, absent before,
  // is appended at the end of the section. The comment line and TMProject survive byte for byte.
  WriteSettings(IniFile(file), 40, 50, 1.0);
  EXPECT_EQ(ReadBytes(file),
            "; site settings\r\n[Options]\r\nTop=40\r\nTMProject=D:\\p.dat\r\nDefaultPeriod=1\r\nLeft=50\r\n");
}

TEST(Settings, CreatesTheFileWithTheThreeKeys) {
  TempDir dir;
  const auto file = dir / "c.INI";
  // The negative and large positions are kept as given.
  WriteSettings(IniFile(file), -5, 2000, 2.5);
  const Settings s = ReadSettings(IniFile(file));
  EXPECT_EQ(s.top, -5);
  EXPECT_EQ(s.left, 2000);
  EXPECT_EQ(s.defaultPeriod, 2.5);
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("[Options]"), std::string::npos);
  EXPECT_NE(text.find("DefaultPeriod=2.5"), std::string::npos);
  // Only the three written keys appear; unwritten keys such as Log are not filled in with
  // defaults.
  EXPECT_EQ(text.find("Log"), std::string::npos);
}

TEST(Settings, PeriodKeepsItsPointUnderACommaLocale) {
  // Qt sets the C locale from the user's; the file must not follow it.
  const char* applied = std::setlocale(LC_ALL, "ru_RU.UTF-8");
  if (applied == nullptr) applied = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (applied == nullptr) GTEST_SKIP() << "no comma locale installed";
  TempDir dir;
  const auto file = dir / "c.INI";
  WriteBytes(file, "[Options]\nDefaultPeriod=2.5\n");
  const Settings s = ReadSettings(IniFile(file));
  WriteSettings(IniFile(file), 1, 2, s.defaultPeriod);
  // The C locale is restored before the checks, so later tests run under it whatever these checks
  // report.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(s.defaultPeriod, 2.5);
  EXPECT_NE(ReadBytes(file).find("DefaultPeriod=2.5"), std::string::npos);
}

TEST(Settings, PeriodTextTable) {
  const struct {
    double days;
    const char* text;
  } cases[] = {{1.0, "1"}, {2.5, "2.5"}, {0.1, "0.1"}, {1.0 / 24, "0.0416666666666667"}, {30, "30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatPeriod(c.days), c.text);
  }
}

#ifdef __linux__
// A folder that refuses new files (immutable here, as a protected program
// folder is to its users) with a writable settings file in it.
TEST(Settings, FolderThatRefusesNewFilesGetsTheFileRewrittenInPlace) {
  TempDir dir;
  const auto folder = dir / "program";
  std::filesystem::create_directories(folder);
  const auto file = folder / "c.INI";
  WriteBytes(file, "[Options]\r\nTop=1\r\nLeft=2\r\nLog=1\r\n");
  const std::string lock = "chattr +i '" + folder.string() + "' 2>/dev/null";
  // chattr +i needs privileges, so the test is skipped where it is refused.
  if (std::system(lock.c_str()) != 0) GTEST_SKIP() << "chattr +i is not allowed here";
  // The folder takes no new file, so the write has to go into the existing file instead of going
  // through a replacement.
  EXPECT_NO_THROW(WriteSettings(IniFile(file), 40, 50, 2.5));
  (void)std::system(("chattr -i '" + folder.string() + "'").c_str());
  // DefaultPeriod was absent and is appended; Log=1 stays where it was.
  EXPECT_EQ(ReadBytes(file), "[Options]\r\nTop=40\r\nLeft=50\r\nLog=1\r\nDefaultPeriod=2.5\r\n");
  // The folder holds exactly one entry, so no temporary file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}
#endif

TEST(Settings, UnwritableFileRaisesIoError) {
  TempDir dir;
  // A folder where the file should be cannot be replaced by a file.
  std::filesystem::create_directories(dir / "c.INI");
  // Unlike the change log, a failed settings write is reported as IoError.
  EXPECT_THROW(WriteSettings(IniFile(dir / "c.INI"), 1, 2, 1.0), IoError);
}

}  // namespace
}  // namespace chanspect
