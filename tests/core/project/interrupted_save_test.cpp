// A save cut short at any write or flush, of either view, to both files: each
// file ends up with its old record or its new one, byte for byte, whether the
// save rolls itself back or the next start-up has to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passport_fixture.h"

namespace chanspect::test {
namespace {

class InterruptedSaveTest : public PassportFixture {
 protected:
  // Every field the view saves gets another value, so every write happens.
  void ChangeEverything() {
    const bool viewF = IsViewF(view);
    if (viewF) {
      // In order, so the save asks nothing about them.
      const std::pair<const char*, const char*> limits[] = {
          {"HL", "600"}, {"HA", "500"}, {"HW", "400"}, {"LW", "300"}, {"LA", "200"}, {"LL", "100"},
          {"HYST", "7"}, {"KX", "2"},   {"Z", "0,5"},  {"AP", "3"},   {"DP", "4,5"}, {"DS", "5"}};
      for (const auto& [control, text] : limits) view.SetText(control, text);
      view.SetText("ValOnStart", "-7,5");
    } else {
      view.SetText("ValOnStart", "4000000000");
      for (MaskKind kind : {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility}) {
        view.SetMask(kind, static_cast<std::uint16_t>(~view.Mask(kind)));
      }
    }
    view.SetText("FRQ", "200");
    view.SetSelectedIndex("N_FRQ", 9);
    view.SetText("OnOff", view.Text("OnOff") == "ON" ? "OFF" : "ON");
    for (const char* box : {"Otrab", "AB", "EB", "RB", "MB", "DS_CB", "AP_CB", "DP_CB", "Z_CB",
                            "KX_CB", "SET_CB", "INV_CB", "NSOV_CB"}) {
      view.SetChecked(box, !view.Checked(box));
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

  std::vector<std::string> RollbackLines(bool second) const {
    std::vector<std::string> lines{"DBB  " + channel + " : откат незавершённого сохранения"};
    if (second) lines.push_back("DBB2 " + channel + " : откат незавершённого сохранения");
    return lines;
  }

  std::vector<std::string> LastEntries(std::size_t n) const {
    const auto all = LogEntries();
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
  }

  int operations = 0;
};

TEST_F(InterruptedSaveTest, EachFileIsOldOrNewAfterAFailureAtAnyWrite) {
  for (const ChannelRecord& record : {AnalogueChannel(), DiscreteChannel()}) {
    // The whole save once, to learn its disk operations and its new images.
    Start(record);
    const std::string oldMain = mainImage, oldSecond = secondImage;
    Save();
    ASSERT_EQ(notifier.shown, SuccessOnly());
    const std::string newMain = ReadBytes(mainPath), newSecond = ReadBytes(secondPath);
    ASSERT_NE(newMain, oldMain);
    std::vector<std::string> fileOf;  // the file of each disk operation
    for (const FileEvent& e : files.events) {
      if (e.kind == FileEvent::Kind::Write || e.kind == FileEvent::Kind::Flush) fileOf.push_back(e.file);
    }
    const int total = static_cast<int>(fileOf.size());
    // Per file: 26 writes (view F) or 18 (view H), and the flush.
    ASSERT_EQ(total, record.viewH ? 2 * 19 : 2 * 27);

    for (int k = 1; k <= total; ++k) {
      const bool inSecond = fileOf[static_cast<std::size_t>(k - 1)] == "second.dat";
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
          // The save put the old bytes back itself.
          EXPECT_EQ(ReadBytes(mainPath), oldMain) << what;
          EXPECT_EQ(ReadBytes(secondPath), oldSecond) << what;
          EXPECT_FALSE(std::filesystem::exists(journalPath)) << what;
          EXPECT_EQ(LastEntries(inSecond ? 2 : 1), RollbackLines(inSecond)) << what;
          // And the next save goes through whole.
          Save();
          EXPECT_EQ(ReadBytes(mainPath), newMain) << what;
          EXPECT_EQ(ReadBytes(secondPath), newSecond) << what;
          continue;
        }

        // The next start-up asks, names both files and rolls both back.
        ASSERT_TRUE(std::filesystem::exists(journalPath)) << what;
        MemoryPassportView restartedView;
        ProjectPassport restarted(restartedView, notifier, log, realFiles, journals, ",");
        restarted.LoadPassport(Location(true));
        ASSERT_EQ(notifier.asked.size(), 1u) << what;
        EXPECT_NE(notifier.asked[0].find(mainPath.string() + "\n" + secondPath.string() + "\n"),
                  std::string::npos)
            << notifier.asked[0];
        EXPECT_EQ(ReadBytes(mainPath), oldMain) << what;
        EXPECT_EQ(ReadBytes(secondPath), oldSecond) << what;
        EXPECT_FALSE(std::filesystem::exists(journalPath)) << what;
        EXPECT_EQ(LastEntries(2), RollbackLines(true)) << what;
        EXPECT_EQ(restarted.RecordBase(), recordBase) << what;
        EXPECT_TRUE(notifier.shown.empty()) << what;
      }
    }
  }
}

TEST_F(InterruptedSaveTest, QuestionAnsweredNoLeavesTheFilesAndForgetsTheJournal) {
  Start(AnalogueChannel());
  FailAt(5, true);
  EXPECT_THROW(Save(), IoError);
  files.onWrite = files.onFlush = nullptr;
  const std::string halfMain = ReadBytes(mainPath);
  ASSERT_NE(halfMain, mainImage);

  notifier.answers.push_back(false);
  MemoryPassportView restartedView;
  ProjectPassport restarted(restartedView, notifier, log, realFiles, journals, ",");
  restarted.LoadPassport(Location(true));
  EXPECT_EQ(notifier.asked.size(), 1u);
  EXPECT_EQ(ReadBytes(mainPath), halfMain);
  EXPECT_EQ(ReadBytes(secondPath), secondImage);
  EXPECT_FALSE(std::filesystem::exists(journalPath));
  EXPECT_EQ(LastEntries(2), (std::vector<std::string>{
                                "DBB  AI_12 : незавершённое сохранение оставлено без отката",
                                "DBB2 AI_12 : незавершённое сохранение оставлено без отката"}));

  // Asked once: the next start finds nothing to roll back.
  restarted.LoadPassport(Location(true));
  EXPECT_EQ(notifier.asked.size(), 1u);
}

TEST_F(InterruptedSaveTest, JournalThatCannotBeWrittenStopsTheSaveBeforeAnyByte) {
  journalPath = dir / "missing" / "chanspect.jnl";
  Start(DiscreteChannel());
  EXPECT_THROW(Save(), IoError);
  EXPECT_TRUE(files.WritesTo("main.dat").empty());
  EXPECT_TRUE(files.WritesTo("second.dat").empty());
  EXPECT_EQ(ReadBytes(mainPath), mainImage);
  EXPECT_EQ(ReadBytes(secondPath), secondImage);
  EXPECT_FALSE(std::filesystem::exists(dir / "chanspect.bin"));
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(InterruptedSaveTest, LeftOversThatCannotBeRolledBackAreDroppedOrReported) {
  struct Case {
    const char* what;
    std::function<void()> spoil;  // after a save that failed for good
    bool asks;
    std::vector<ShownMessage> shown;
    bool mainRestored;
  };
  const std::vector<Case> cases{
      // Cut short while it was written: no project byte had been written yet.
      {"journal cut short",
       [this] {
         const std::string bytes = ReadBytes(journalPath);
         WriteBytes(journalPath, bytes.substr(0, bytes.size() - 1));
         WriteBytes(mainPath, mainImage);
         WriteBytes(secondPath, secondImage);
       },
       false, {}, true},
      {"main file no longer holds the channel there",
       [this] {
         std::string moved = ReadBytes(mainPath);
         Patch(moved, recordBase, "XX");
         WriteBytes(mainPath, moved);
       },
       true,
       {{MessageKind::Error, "Канал AI_12 не находится в файле " + mainPath.string() +
                                 " на месте незавершённого сохранения! Файл не изменён."}},
       false},
  };
  for (const auto& c : cases) {
    Start(AnalogueChannel());
    FailAt(30, true);  // the second file's writes
    EXPECT_THROW(Save(), IoError) << c.what;
    files.onWrite = files.onFlush = nullptr;
    c.spoil();
    const std::string mainBefore = ReadBytes(mainPath);

    MemoryPassportView restartedView;
    ProjectPassport restarted(restartedView, notifier, log, realFiles, journals, ",");
    restarted.LoadPassport(Location(true));
    EXPECT_EQ(notifier.asked.size(), c.asks ? 1u : 0u) << c.what;
    EXPECT_EQ(notifier.shown, c.shown) << c.what;
    EXPECT_EQ(ReadBytes(mainPath), c.mainRestored ? mainImage : mainBefore) << c.what;
    EXPECT_EQ(ReadBytes(secondPath), secondImage) << c.what;
    EXPECT_FALSE(std::filesystem::exists(journalPath)) << c.what;
  }
}

}  // namespace
}  // namespace chanspect::test
