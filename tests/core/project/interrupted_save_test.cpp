// A save cut short at any step, of either view, to both files, then the next
// start: each file ends up with its old record or its new one, byte for byte,
// the journal proves which, and the log says what happened. Journals the
// start-up must not trust are put aside, never deleted.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "passport_fixture.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace chanspect::test {
namespace {

class InterruptedSaveTest : public PassportFixture {
 protected:
  // Every field the view saves gets another value, so every write happens.
  void ChangeEverything() {
    const bool viewF = view.shown.IsViewF();
    if (viewF) {
      // In order, so the save asks nothing about them.
      const std::pair<std::size_t, const char*> limits[] = {
          {attr::HL, "600"}, {attr::HA, "500"}, {attr::HW, "400"}, {attr::LW, "300"},
          {attr::LA, "200"}, {attr::LL, "100"}, {attr::HYST, "7"}, {attr::KX, "2"},
          {attr::Z, "0,5"},  {attr::AP, "3"},   {attr::DP, "4,5"}, {attr::DS, "5"}};
      for (const auto& [row, text] : limits) view.Text(row) = text;
      view.values.startValue = "-7,5";
    } else {
      view.values.startValue = "4000000000";
      for (MaskKind kind : {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility}) {
        view.values.Mask(kind) = static_cast<std::uint16_t>(~view.values.Mask(kind));
      }
    }
    view.Text(attr::Frq) = "200";
    view.values.periodUnit = 9;
    for (const std::size_t box :
         {FieldIndex("OffAtStart"), FieldIndex("Otrab"), attr::AB, attr::EB, attr::RB, attr::MB,
          FieldIndex("DS_CB"), FieldIndex("AP_CB"), FieldIndex("DP_CB"), FieldIndex("Z_CB"),
          FieldIndex("KX_CB"), FieldIndex("SET_CB"), FieldIndex("INV_CB"), FieldIndex("NSOV_CB")}) {
      view.Checked(box) = !view.Checked(box);
    }
  }

  void Start(const ChannelRecord& record) {
    std::filesystem::remove(dir / "chanspect.bin");
    files.onWrite = files.onFlush = nullptr;
    notifier.shown.clear();
    notifier.asked.clear();
    Load(record, 5000, true);
    ChangeEverything();
  }

  // Fails the disk operation (write or flush of a project file) number `k`,
  // and with `after` every one after it too, as a disk that went away.
  void FailAt(int k, bool after) {
    operations = 0;
    files.onWrite = files.onFlush = [this, k, after] {
      ++operations;
      if (operations == k || (after && operations > k)) {
        throw IoError("Ошибка записи в файл " + mainPath.string(), 28);
      }
    };
  }

  static bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }

  // Every later disk operation fails too, as after a crash.
  void CrashNow() {
    files.onWrite = files.onFlush = [] { throw IoError("сбой", 5); };
    journals.onJournal = [](std::string_view) { throw IoError("сбой", 5); };
  }
  void Recover() {
    files.onWrite = files.onFlush = nullptr;
    journals.onJournal = nullptr;
  }

  // The next start of the channel, on the real files.
  void Restart() {
    Passport restartedModel;
    MemoryPassportView restartedView;
    ProjectPassport restarted(restartedModel, restartedView, notifier, log, files, journals, ",");
    restarted.LoadPassport(Location(true));
    EXPECT_EQ(restarted.RecordBase(), recordBase);
  }

  std::vector<std::string> Lines(std::string_view what) const {
    return {"DBB  " + channel + " : " + std::string(what), "DBB2 " + channel + " : " + std::string(what)};
  }

  std::vector<std::string> LastEntries(std::size_t n) const {
    const auto all = LogEntries();
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
  }

  int operations = 0;
};

TEST_F(InterruptedSaveTest, EachFileIsOldOrNewAfterAFailureAtAnyWriteThenTheStartUp) {
  static const std::regex undone(R"(^DBB[ 2] (AI_12|DI_5)\.\w+ : \S+ ->  ?\S+ \(откат\)$)");
  for (const ChannelRecord& record : {AnalogueChannel(), DiscreteChannel()}) {
    // The whole save once, to learn its disk operations, its new images and lines.
    Start(record);
    const std::string oldMain = mainImage, oldSecond = secondImage;
    Save();
    ASSERT_EQ(notifier.shown, SuccessOnly());
    const std::string newMain = ReadBytes(mainPath), newSecond = ReadBytes(secondPath);
    ASSERT_NE(newMain, oldMain);
    const std::vector<std::string> saveLines = LogEntries();
    ASSERT_FALSE(saveLines.empty());
    int total = 0;
    for (const FileEvent& e : files.events) {
      total += e.kind == FileEvent::Kind::Write || e.kind == FileEvent::Kind::Flush ? 1 : 0;
    }
    // Per file: 26 writes (view F) or 18 (view H), and the flush.
    const int perFile = record.viewH ? 19 : 27;
    ASSERT_EQ(total, 2 * perFile);

    // (k = total, the last flush, after the loop.)
    for (int k = 1; k < total; ++k) {
      for (const bool diskGone : {false, true}) {
        const std::string what = std::string(record.viewH ? "H" : "F") + " k=" + std::to_string(k) +
                                 (diskGone ? " and after" : " once");
        Start(record);
        FailAt(k, diskGone);
        try {
          Save();
          ADD_FAILURE() << "no error, " << what;
        } catch (const IoError& e) {
          EXPECT_EQ(e.osError(), 28) << what;
          EXPECT_TRUE(EndsWith(e.what(), diskGone ? "при следующем запуске программы."
                                                  : "возвращена к прежнему состоянию."))
              << e.what();
        }
        EXPECT_TRUE(notifier.shown.empty()) << what;
        EXPECT_TRUE(view.windowEnabled) << what;
        files.onWrite = files.onFlush = nullptr;

        if (!diskGone) {
          // The save put the old bytes back itself; the files never changed, nor the log.
          EXPECT_TRUE(ReadBytes(mainPath) == oldMain) << what;
          EXPECT_TRUE(ReadBytes(secondPath) == oldSecond) << what;
          EXPECT_FALSE(std::filesystem::exists(journalPath)) << what;
          EXPECT_TRUE(LogEntries().empty()) << what;
          // And the next save goes through whole.
          Save();
          EXPECT_TRUE(ReadBytes(mainPath) == newMain) << what;
          EXPECT_TRUE(ReadBytes(secondPath) == newSecond) << what;
          continue;
        }

        // What the files hold tells the next start what to do.
        ASSERT_TRUE(std::filesystem::exists(journalPath)) << what;
        Restart();
        EXPECT_FALSE(std::filesystem::exists(journalPath)) << what;
        EXPECT_TRUE(notifier.shown.empty()) << what;
        EXPECT_TRUE(ReadBytes(mainPath) == oldMain) << what;
        EXPECT_TRUE(ReadBytes(secondPath) == oldSecond) << what;
        if (k == 1) {
          // Nothing reached a file: forgotten without a question.
          EXPECT_TRUE(notifier.asked.empty()) << what;
          EXPECT_EQ(LogEntries(), Lines("сохранение прервано до записи в файл, файл не изменён"))
              << what;
          continue;
        }
        ASSERT_EQ(notifier.asked.size(), 1u) << what;
        // Only the files that changed are named.
        EXPECT_NE(notifier.asked[0].find(mainPath.string() + "\n"), std::string::npos) << what;
        EXPECT_EQ(notifier.asked[0].find(secondPath.string()) != std::string::npos, k > perFile + 1)
            << notifier.asked[0];
        // One line per field put back, with the value it held and the one it got back.
        const auto lines = LogEntries();
        EXPECT_FALSE(lines.empty()) << what;
        for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, undone)) << line;
        if (!record.viewH) {
          EXPECT_EQ(lines.front(), "DBB  AI_12.HL : 600 -> 150 (откат)") << what;
        }
      }
    }
    // The last flush failed after every byte was written: that save is whole.
    Start(record);
    FailAt(total, true);
    EXPECT_THROW(Save(), IoError);
    Restart();
    EXPECT_TRUE(notifier.asked.empty());
  }
}

TEST_F(InterruptedSaveTest, CrashAtEachStepThenTheStartUp) {
  enum class Holds { Old, New };
  struct Case {
    const char* what;
    std::function<void()> arm;  // makes the save crash at its step
    bool asks;
    Holds files;
    std::function<std::vector<std::string>()> log;  // after the start-up
  };
  std::vector<std::string> saveLines;
  const std::vector<Case> cases{
      {"during the OPC apply, the journal taken",
       [this] { badApply = [this] { CrashNow(); throw IoError("сбой", 5); }; }, false, Holds::Old,
       [] { return std::vector<std::string>{}; }},
      {"writing the journal",
       [this] { journals.onJournal = [this](std::string_view op) { if (op == "rewrite") { CrashNow(); throw IoError("сбой", 5); } }; },
       false, Holds::Old, [] { return std::vector<std::string>{}; }},
      {"at the main file's first write", [this] { FailAt(1, true); }, false, Holds::Old,
       [this] { return Lines("сохранение прервано до записи в файл, файл не изменён"); }},
      {"after the main file's flush", [this] { FailAt(28, true); }, true, Holds::Old, {}},
      {"removing the journal, every line logged",
       [this] { journals.onJournal = [this](std::string_view op) { if (op == "remove") { CrashNow(); throw IoError("сбой", 5); } }; },
       false, Holds::New,
       [&] {
         auto lines = saveLines;
         for (const auto& l : Lines("сохранение было завершено, журнал удалён")) lines.push_back(l);
         return lines;
       }},
  };
  Start(AnalogueChannel());
  Save();
  const std::string newMain = ReadBytes(mainPath);
  saveLines = LogEntries();
  for (const Case& c : cases) {
    Start(AnalogueChannel());
    badApply = nullptr;
    c.arm();
    try {
      Save();
    } catch (const Error&) {
      // Most steps end the save with an error; a failed removal only tells.
    }
    Recover();
    ASSERT_TRUE(std::filesystem::exists(journalPath)) << c.what;
    notifier.shown.clear();
    Restart();
    EXPECT_EQ(notifier.asked.size(), c.asks ? 1u : 0u) << c.what;
    EXPECT_TRUE(notifier.shown.empty()) << c.what;
    EXPECT_EQ(ReadBytes(mainPath) == newMain, c.files == Holds::New) << c.what;
    EXPECT_EQ(ReadBytes(mainPath) == mainImage, c.files == Holds::Old) << c.what;
    if (c.log) {
      EXPECT_EQ(LogEntries(), c.log()) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(journalPath)) << c.what;
  }
  badApply = nullptr;

  // Cut off again while the start-up put the old bytes back: the next start
  // finds a torn record again, and asks again.
  Start(AnalogueChannel());
  FailAt(20, true);
  EXPECT_THROW(Save(), IoError);
  FailAt(3, true);
  Restart();
  Recover();
  ASSERT_TRUE(std::filesystem::exists(journalPath));
  EXPECT_NE(ReadBytes(mainPath), mainImage);
  Restart();
  EXPECT_EQ(notifier.asked.size(), 2u);
  EXPECT_TRUE(ReadBytes(mainPath) == mainImage);
  EXPECT_TRUE(ReadBytes(secondPath) == secondImage);
  EXPECT_FALSE(std::filesystem::exists(journalPath));
}

TEST_F(InterruptedSaveTest, QuestionAnsweredNoLeavesTheFilesAndForgetsTheJournal) {
  Start(AnalogueChannel());
  FailAt(5, true);
  EXPECT_THROW(Save(), IoError);
  files.onWrite = files.onFlush = nullptr;
  const std::string halfMain = ReadBytes(mainPath);
  ASSERT_NE(halfMain, mainImage);

  notifier.answers.push_back(false);
  Restart();
  EXPECT_EQ(notifier.asked.size(), 1u);
  EXPECT_TRUE(ReadBytes(mainPath) == halfMain);
  EXPECT_TRUE(ReadBytes(secondPath) == secondImage);
  EXPECT_FALSE(std::filesystem::exists(journalPath));
  EXPECT_EQ(LogEntries(), std::vector<std::string>{
                              "DBB  AI_12 : незавершённое сохранение оставлено без отката"});

  // Asked once: the next start finds nothing to roll back.
  Restart();
  EXPECT_EQ(notifier.asked.size(), 1u);
}

TEST_F(InterruptedSaveTest, NoPlaceForTheJournalWritesNothingToTheServerNorTheFiles) {
  WriteBytes(dir / "blocker", "a file where the journal's folder would be");
  journalPath = dir / "blocker" / "chanspect.jnl";
  Start(DiscreteChannel());
  try {
    Save();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("негде создать"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("ни на сервер, ни в файл"), std::string::npos) << e.what();
  }
  EXPECT_EQ(applies, 0);
  EXPECT_TRUE(files.WritesTo("main.dat").empty());
  EXPECT_TRUE(ReadBytes(mainPath) == mainImage);
  EXPECT_TRUE(ReadBytes(secondPath) == secondImage);
  EXPECT_FALSE(std::filesystem::exists(dir / "chanspect.bin"));
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_TRUE(view.windowEnabled);
}

TEST_F(InterruptedSaveTest, JournalsNotToTrustArePutAsideWithAWarning) {
  struct Case {
    const char* what;
    std::function<void()> spoil;  // after a save that failed for good
    std::string warning;          // a part of it
  };
  const std::vector<Case> cases{
      {"journal cut short",
       [this] {
         const std::string bytes = ReadBytes(journalPath);
         WriteBytes(journalPath, bytes.substr(0, bytes.size() - 1));
       },
       "повреждён или не распознан"},
      {"journal of the earlier format",
       [this] {
         std::string bytes = ReadBytes(journalPath);
         bytes[7] = '1';
         WriteBytes(journalPath, bytes);
       },
       "повреждён или не распознан"},
      {"a range beyond the record (another channel's bytes)",
       [this] {
         auto journal = *DecodeSaveJournal(ReadBytes(journalPath));
         journal.files[0].ranges[0].offset -= 300;
         WriteBytes(journalPath, EncodeSaveJournal(journal));
       },
       "повреждён или не распознан"},
      {"journal of another computer sharing the folder",
       [this] {
         auto journal = *DecodeSaveJournal(ReadBytes(journalPath));
         journal.host = "ПУЛЬТ-2";
         WriteBytes(journalPath, EncodeSaveJournal(journal));
       },
       "сделан на другом компьютере (ПУЛЬТ-2)"},
      {"main file replaced by a copy",
       [this] {
         // Made while the original exists, so it cannot get its index.
         WriteBytes(dir / "copy.dat", ReadBytes(mainPath));
         std::filesystem::rename(dir / "copy.dat", mainPath);
       },
       "относится к другому файлу " + mainPath.string()},
      {"main file no longer holds the channel there",
       [this] {
         std::string moved = ReadBytes(mainPath);
         Patch(moved, recordBase, "XX");
         WriteBytes(mainPath, moved);
       },
       "относится к другому файлу " + mainPath.string()},
  };
  for (const auto& c : cases) {
    Start(AnalogueChannel());
    FailAt(30, true);  // the second file's writes
    EXPECT_THROW(Save(), IoError) << c.what;
    files.onWrite = files.onFlush = nullptr;
    c.spoil();
    const std::string mainBefore = ReadBytes(mainPath), secondBefore = ReadBytes(secondPath);
    const std::string journalBytes = ReadBytes(journalPath);

    Passport restartedModel;
    MemoryPassportView restartedView;
    ProjectPassport restarted(restartedModel, restartedView, notifier, log, realFiles, journals,
                              ",");
    restarted.LoadPassport(Location(true));
    EXPECT_TRUE(notifier.asked.empty()) << c.what;
    ASSERT_EQ(notifier.shown.size(), 1u) << c.what;
    EXPECT_EQ(notifier.shown[0].kind, MessageKind::Warning) << c.what;
    EXPECT_NE(notifier.shown[0].text.find(c.warning), std::string::npos) << notifier.shown[0].text;
    EXPECT_TRUE(ReadBytes(mainPath) == mainBefore) << c.what;
    EXPECT_TRUE(ReadBytes(secondPath) == secondBefore) << c.what;
    // Kept, byte for byte, where the warning says.
    const auto aside = std::filesystem::path(journalPath.string() + ".1");
    EXPECT_FALSE(std::filesystem::exists(journalPath)) << c.what;
    EXPECT_EQ(ReadBytes(aside), journalBytes) << c.what;
    EXPECT_NE(notifier.shown[0].text.find(aside.string()), std::string::npos) << c.what;
    ASSERT_EQ(LogEntries().size(), 1u) << c.what;
    EXPECT_NE(LogEntries()[0].find(aside.string()), std::string::npos) << LogEntries()[0];
    std::filesystem::remove(aside);
  }
}

TEST_F(InterruptedSaveTest, KeptJournalRefusesSavesUntilItIsResolved) {
  Start(AnalogueChannel());
  FailAt(30, true);
  EXPECT_THROW(Save(), IoError);
  files.onWrite = files.onFlush = nullptr;
  const std::string journalBytes = ReadBytes(journalPath);
  const std::string halfSecond = ReadBytes(secondPath);

  // The second file cannot be opened at the next start: nothing is touched.
  std::filesystem::rename(secondPath, dir / "away.dat");
  std::filesystem::create_directory(secondPath);
  notifier.answers.push_back(true);
  {
    Passport restartedModel;
    MemoryPassportView restartedView;
    ShowAttributes(restartedModel, AnalogueChannel());
    ProjectPassport restarted(restartedModel, restartedView, notifier, log, files, journals, ",");
    restarted.LoadPassport(Location(true));
    EXPECT_TRUE(notifier.asked.empty());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_NE(notifier.shown[0].text.find("Невозможно открыть файл для записи! " + secondPath.string()),
              std::string::npos);
    EXPECT_EQ(ReadBytes(journalPath), journalBytes);

    // A save of that copy: refused before the server, the journal untouched.
    std::filesystem::remove(secondPath);
    std::filesystem::rename(dir / "away.dat", secondPath);
    restartedView.Text(attr::HL) = "555";
    const int appliesBefore = applies;
    try {
      restarted.SaveToProject(Steps(restartedModel));
      ADD_FAILURE() << "saved over a kept journal";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("Остался журнал незавершённого сохранения канала AI_12"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(applies, appliesBefore);
    EXPECT_EQ(ReadBytes(journalPath), journalBytes);
    EXPECT_TRUE(ReadBytes(secondPath) == halfSecond);
  }
  // The start after that rolls both files back.
  Restart();
  EXPECT_EQ(notifier.asked.size(), 1u);
  EXPECT_TRUE(ReadBytes(mainPath) == mainImage);
  EXPECT_TRUE(ReadBytes(secondPath) == secondImage);
  EXPECT_FALSE(std::filesystem::exists(journalPath));
}

#ifndef _WIN32
// The program installed where its user may not write: the journal goes
// beside the project file; with no place at all the save stops before the
// server is written. Run as an unprivileged user, whom the modes bind.
TEST_F(InterruptedSaveTest, ReadOnlyProgramFolderJournalsElsewhereOrWritesNothing) {
  namespace fs = std::filesystem;
  const fs::path bin = dir / "bin";
  fs::create_directory(bin);
  for (const bool projectFolderWritable : {true, false}) {
    const std::string what = projectFolderWritable ? "project folder writable" : "no place";
    fs::permissions(dir.path(), fs::perms::all);
    Start(AnalogueChannel());
    for (const fs::path& f : {mainPath, secondPath, unitsPath}) {
      fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
    const std::string oldMain = mainImage;
    ProjectLocation location = Location(true);
    location.journals = {bin / "chanspect.0123.jnl", dir / "chanspect.0123.jnl"};
    passport.LoadPassport(location);
    view.Text(attr::HL) = "160";
    fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    if (!projectFolderWritable) fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
      int code = 0;
      try {
        Save();
      } catch (const Error&) {
        code = 1;
      }
      ::_exit(code + 2 * applies);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << what;
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(bin, fs::perms::all);
    EXPECT_TRUE(fs::is_empty(bin)) << what;
    EXPECT_FALSE(fs::exists(dir / "chanspect.0123.jnl")) << what;
    if (projectFolderWritable) {
      EXPECT_EQ(WEXITSTATUS(status), 2) << what << ": saved, after one apply";
      EXPECT_EQ(ReadBytes(mainPath).substr(static_cast<std::size_t>(recordBase + 196), 4),
                F32Bytes(160.0f));
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1) << what << ": refused, the apply not run";
      EXPECT_TRUE(ReadBytes(mainPath) == oldMain) << what;
    }
  }
}
#endif

}  // namespace
}  // namespace chanspect::test
