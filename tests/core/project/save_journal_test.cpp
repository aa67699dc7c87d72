// The save journal's file and the contract of the platform's journal store.

#include "core/project/save_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/common/errors.h"
#include "platform_files.h"
#include "support/temp_dir.h"

namespace chanspect::test {
namespace {

SaveJournal TwoFiles() {
  return {"Задвижка 1",
          (std::int64_t{1} << 32) + 5,
          {{' ', "C:/Проект/main.dat", {{4294967301 - 2, std::string("\x01\x00", 2)}, {4294967471, "ab"}}},
           {'2', "/srv/df.dat", {{4294967481, std::string(52, '\xFF')}}}}};
}

TEST(SaveJournalFile, RoundTripsAndRefusesEveryCutOrChangedByte) {
  const SaveJournal journal = TwoFiles();
  const std::string bytes = EncodeSaveJournal(journal);
  EXPECT_EQ(DecodeSaveJournal(bytes), journal);
  EXPECT_EQ(DecodeSaveJournal(EncodeSaveJournal(SaveJournal{})), SaveJournal{});

  // A crash while the journal was written leaves a prefix of it.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeSaveJournal(bytes.substr(0, n))) << n << " bytes";
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
    EXPECT_FALSE(DecodeSaveJournal(damaged)) << "byte " << i;
  }
  EXPECT_FALSE(DecodeSaveJournal(bytes + "x"));
}

TEST(SaveJournalFile, OnePerChannelBesideTheExecutable) {
  const std::filesystem::path exe = std::filesystem::path("bin") / "chanspect.exe";
  const auto a = SaveJournalPath(exe, "AI_12");
  EXPECT_EQ(a.parent_path(), exe.parent_path());
  EXPECT_EQ(a.extension(), ".jnl");
  EXPECT_EQ(a.stem().stem(), "chanspect");
  EXPECT_EQ(a, SaveJournalPath(std::filesystem::path("bin") / "chanspect", "AI_12"));
  EXPECT_NE(a, SaveJournalPath(exe, "AI_1"));
  EXPECT_NE(a, SaveJournalPath(exe, "ai_12"));
  EXPECT_NE(SaveJournalPath(exe, "Задвижка 1"), SaveJournalPath(exe, "Задвижка 2"));
}

class JournalStoreContract : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path path = dir / "chanspect.0123.jnl";
  RealJournalStore store{std::chrono::milliseconds(0)};
  RealJournalStore otherCopy{std::chrono::milliseconds(0)};
};

TEST_F(JournalStoreContract, HeldJournalIsNoLeftOverAndRemovalLeavesNothing) {
  EXPECT_FALSE(store.TakeLeftOver(path));
  {
    const auto held = store.Create(path, "first");
    EXPECT_EQ(ReadBytes(path), "first");
    EXPECT_FALSE(otherCopy.TakeLeftOver(path)) << "a running save's journal";
    EXPECT_THROW((void)otherCopy.Create(path, "second"), IoError) << "two saves of one channel";
    held->Rewrite("longer content");
    EXPECT_EQ(ReadBytes(path), "longer content");
    held->Remove();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(otherCopy.TakeLeftOver(path));
}

TEST_F(JournalStoreContract, JournalLetGoIsTakenOnceWithItsBytes) {
  (void)store.Create(path, std::string("left\0over", 9));  // let go at once, kept
  auto left = otherCopy.TakeLeftOver(path);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->bytes, std::string("left\0over", 9));
  EXPECT_FALSE(store.TakeLeftOver(path)) << "held by the copy that took it";
  left->journal->Rewrite("rest");
  left->journal.reset();

  // A new save replaces a leftover nobody holds.
  const auto held = store.Create(path, "new");
  EXPECT_EQ(ReadBytes(path), "new");
  held->Remove();
}

TEST_F(JournalStoreContract, FailuresCarryTheOsError) {
  const auto nowhere = dir / "missing" / "x.jnl";
  try {
    (void)store.Create(nowhere, "x");
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(e.osError(), 0);
    EXPECT_NE(std::string(e.what()).find("x.jnl"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(store.TakeLeftOver(nowhere));

  std::filesystem::create_directory(path);  // a folder in its place
  EXPECT_THROW((void)store.TakeLeftOver(path), IoError);
  EXPECT_THROW((void)store.Create(path, "x"), IoError);
}

}  // namespace
}  // namespace chanspect::test
