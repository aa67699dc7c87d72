/*
 * Tests how a passport session starts and closes. The settings file, change log and units list are
 * placed beside the executable. Start reads the settings file and checks the project files named
 * there before it runs the startup hooks. CloseQuery calls the disconnect hook before it writes
 * the window position back. Each test's paths point into a fresh temporary folder, so the settings
 * file exists only when a test writes it, and the recording notifier and in-memory view let tests
 * compare exactly what was shown.
 */
#include "core/passport/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/cp1251.h"
#include "core/common/paths.h"
#include "support/memory_view.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::MemoryPassportView;
using test::ReadBytes;
using test::RecordingNotifier;
using test::ShownMessage;
using test::TempDir;
using test::WriteBytes;

class Startup : public ::testing::Test {
 protected:
  // Only the folder and stem of the executable path matter here, so the file need not exist. dir_
  // is declared before paths_, so it is constructed first and can be used in this initializer.
  Startup() : paths_(PathsBesideExecutable(dir_ / "chanspect")) {}

  void WriteSettingsFile(const std::string& body) { WriteBytes(paths_.settingsFile, body); }
  // Creates a file with placeholder bytes so the startup finds an existing project file, and
  // returns its path as UTF-8 to be put into the settings text.
  std::string Project(const char* name) {
    const auto p = dir_ / name;
    WriteBytes(p, "project");
    return PathToUtf8(p);
  }

  TempDir dir_;
  AppPaths paths_;
  Passport passport_;
  MemoryPassportView view_;
  RecordingNotifier notifier_;
};

TEST_F(Startup, PathsLieBesideTheExecutable) {
  // The extension is replaced: the settings file gets ".INI" and the change log ".bin", while the
  // units list goes into an "INI" subfolder of the same folder.
  const AppPaths p = PathsBesideExecutable(std::filesystem::path("/opt/x/chanspect.exe"));
  EXPECT_EQ(p.settingsFile, std::filesystem::path("/opt/x/chanspect.INI"));
  EXPECT_EQ(p.changeLog, std::filesystem::path("/opt/x/chanspect.bin"));
  EXPECT_EQ(p.unitsList, std::filesystem::path("/opt/x/INI/razmer.ini"));
}

// Without a channel argument, Start quits after exactly one warning, before any hook runs and
// without creating the settings file.
TEST_F(Startup, NoArgumentWarnsAndLeavesNoSettingsFile) {
  PassportSession session(paths_, {}, passport_, view_, notifier_);
  bool hookRan = false;
  StartupHooks hooks;
  hooks.connectOpc = [&] { hookRan = true; };
  EXPECT_EQ(session.Start({}, hooks), StartupOutcome::Quit);
  EXPECT_EQ(notifier_.shown,
            (std::vector<ShownMessage>{{MessageKind::Warning, "В параметрах не указано имя канала!"}}));
  EXPECT_FALSE(hookRan);
  EXPECT_FALSE(std::filesystem::exists(paths_.settingsFile));
}

// With no settings file the project path is empty, and the error quotes it as "".
TEST_F(Startup, EmptyProjectPathShowsEmptyQuotes) {
  PassportSession session(paths_, {}, passport_, view_, notifier_);
  EXPECT_EQ(session.Start({"AI_12"}), StartupOutcome::Quit);
  EXPECT_EQ(notifier_.shown,
            (std::vector<ShownMessage>{{MessageKind::Error, "Невозможно найти файл проекта: \"\"!"}}));
  EXPECT_FALSE(std::filesystem::exists(paths_.settingsFile));
}

TEST_F(Startup, BothMissingProjectFilesAreReported) {
  const std::string main = PathToUtf8(dir_ / "нет.dat");
  const std::string second = PathToUtf8(dir_ / "df.dat");
  // The main path is stored in CP1251 but comes back as UTF-8 in the message, so the value is
  // converted when it is read. One Start reports both missing files, the main one first.
  WriteSettingsFile("[Options]\nTMProject=" + Utf8ToCp1251(main) + "\nTMProject2=" + second + "\n");
  PassportSession session(paths_, {}, passport_, view_, notifier_);
  EXPECT_EQ(session.Start({"AI_12"}), StartupOutcome::Quit);
  EXPECT_EQ(notifier_.shown,
            (std::vector<ShownMessage>{
                {MessageKind::Error, "Невозможно найти файл проекта: \"" + main + "\"!"},
                {MessageKind::Error, "Невозможно найти файл проекта (DF): \"" + second + "\"!"}}));
}

// An existing folder named as the second project does not count as a file. Only the (DF) error
// appears, since the main file exists.
TEST_F(Startup, AFolderIsNoProjectFile) {
  std::filesystem::create_directories(dir_ / "folder");
  WriteSettingsFile("[Options]\nTMProject=" + Project("main.dat") + "\nTMProject2=" +
                    PathToUtf8(dir_ / "folder") + "\n");
  PassportSession session(paths_, {}, passport_, view_, notifier_);
  EXPECT_EQ(session.Start({"AI_12"}), StartupOutcome::Quit);
  ASSERT_EQ(notifier_.shown.size(), 1u);
  // rfind with position 0 returning 0 checks that the text begins with this prefix.
  EXPECT_EQ(notifier_.shown[0].text.rfind("Невозможно найти файл проекта (DF)", 0), 0u);
}

// Only the first argument becomes the channel, and setItemNames already sees it. Top=0x20 reaches
// the view as 32, so hex values are accepted. With no TMProject2, the second project path stays
// empty and no error is shown.
TEST_F(Startup, RunsTheStepsInOrderWithTheFirstArgumentAsChannel) {
  WriteSettingsFile("[Options]\nTop=0x20\nLeft=40\nTMProject=" + Project("main.dat") + "\n");
  PassportSession session(paths_, {}, passport_, view_, notifier_);
  std::vector<std::string> steps;
  StartupHooks hooks;
  hooks.setItemNames = [&] { steps.push_back("names:" + session.channelName()); };
  hooks.connectOpc = [&] { steps.push_back("connect"); };
  hooks.refreshAttributes = [&] { steps.push_back("refresh"); };
  hooks.takeBaseline = [&] { steps.push_back("baseline"); };
  hooks.loadPassport = [&] { steps.push_back("load"); };
  EXPECT_EQ(session.Start({"Задвижка №2 откр", "second"}, hooks), StartupOutcome::Run);
  EXPECT_TRUE(notifier_.shown.empty());
  EXPECT_EQ(steps, (std::vector<std::string>{"names:Задвижка №2 откр", "connect", "refresh",
                                             "baseline", "load"}));
  EXPECT_EQ(view_.shown.channel, "Задвижка №2 откр");
  EXPECT_EQ(view_.WindowTop(), 32);
  EXPECT_EQ(view_.WindowLeft(), 40);
  EXPECT_EQ(session.secondProjectPath(), "");
}

TEST_F(Startup, CloseDisconnectsBeforeWritingSettings) {
  // The settings file uses CRLF line ends here, which must read the same as LF.
  WriteSettingsFile("[Options]\r\nDefaultPeriod=2.5\r\nTMProject=" + Project("main.dat") + "\r\n");
  PassportSession session(paths_, {}, passport_, view_, notifier_);
  ASSERT_EQ(session.Start({"AI_12"}), StartupOutcome::Run);
  view_.SetWindowPosition(300, 200);
  std::string settingsAtDisconnect;
  StartupHooks hooks;
  // Reading the file inside the disconnect hook proves the settings are still unwritten at that
  // moment.
  hooks.disconnectOpc = [&] { settingsAtDisconnect = ReadBytes(paths_.settingsFile); };
  const std::string before = ReadBytes(paths_.settingsFile);
  session.CloseQuery(hooks);
  EXPECT_EQ(settingsAtDisconnect, before);
  // SetWindowPosition(300, 200) comes back as left 300 and top 200. DefaultPeriod keeps 2.5, so
  // the write preserves values it does not change.
  const Settings s = ReadSettings(IniFile(paths_.settingsFile));
  EXPECT_EQ(s.top, 200);
  EXPECT_EQ(s.left, 300);
  EXPECT_EQ(s.defaultPeriod, 2.5);
  EXPECT_TRUE(notifier_.shown.empty());
}

TEST_F(Startup, UnwritableSettingsAreReportedAndCloseGoesOn) {
  PassportSession session(paths_, {}, passport_, view_, notifier_);
  // A folder at the settings path makes the write fail.
  std::filesystem::create_directories(paths_.settingsFile);
  bool disconnected = false;
  StartupHooks hooks;
  hooks.disconnectOpc = [&] { disconnected = true; };
  // The failure must not escape CloseQuery: disconnect still runs and one error names the path and
  // an OS error code.
  EXPECT_NO_THROW(session.CloseQuery(hooks));
  EXPECT_TRUE(disconnected);
  ASSERT_EQ(notifier_.shown.size(), 1u);
  EXPECT_EQ(notifier_.shown[0].kind, MessageKind::Error);
  EXPECT_NE(notifier_.shown[0].text.find(PathToUtf8(paths_.settingsFile)), std::string::npos);
  EXPECT_NE(notifier_.shown[0].text.find("(код ошибки "), std::string::npos);
}

}  // namespace
}  // namespace chanspect
