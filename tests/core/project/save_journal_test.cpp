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

// Builds a journal with two file entries whose numbers pass 32 bits and the top bit of 64, and
// whose ranges hold zero bytes and 52-byte runs. A round trip of it therefore exercises wide
// integers and binary strings, not just text.
SaveJournal TwoFiles() {
  return {"Задвижка 1",
          "ПУЛЬТ-2",
          (std::int64_t{1} << 32) + 5,
          {{' ',
            "C:/Проект/main.dat",
            {(std::int64_t{1} << 32) + 9000, 0xC0FFEE, std::uint64_t{1} << 63},
            {{4294967301 - 2, std::string("\x01\x00", 2), std::string("\x21\x00", 2)},
             {4294967471, "ab", "ab"}}},
           {'2', "/srv/df.dat", {70000, 0, 0}, {{4294967481, std::string(52, '\xFF'), std::string(52, '\0')}}}}};
}

// Encoding must round-trip both this journal and an empty one. Decoding must then refuse every
// truncation and every single-byte change, since either is what a crash or a damaged disk leaves
// behind.
TEST(SaveJournalFile, RoundTripsAndRefusesEveryCutOrChangedByte) {
  const SaveJournal journal = TwoFiles();
  const std::string bytes = EncodeSaveJournal(journal);
  EXPECT_EQ(DecodeSaveJournal(bytes), journal);
  EXPECT_EQ(DecodeSaveJournal(EncodeSaveJournal(SaveJournal{})), SaveJournal{});

  // A crash while the journal was written leaves a prefix of it.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // n runs from 0 to size − 1, so the empty string and every proper prefix must fail to decode.
    EXPECT_FALSE(DecodeSaveJournal(bytes.substr(0, n))) << n << " bytes";
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    // Flipping bit 0x10 of each byte in turn covers headers, lengths, numbers and payload alike.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
    EXPECT_FALSE(DecodeSaveJournal(damaged)) << "byte " << i;
  }
  // One extra trailing byte is refused too, so the decoder checks that it ends exactly where the
  // journal ends.
  EXPECT_FALSE(DecodeSaveJournal(bytes + "x"));

  // Old and new bytes of one range of different lengths: no range of ours.
  SaveJournal uneven = journal;
  // The old bytes of this range are "ab", so "abc" makes the lengths 2 and 3. Encoding still
  // produces bytes, but decoding rejects them.
  uneven.files[0].ranges[1].newBytes = "abc";
  EXPECT_FALSE(DecodeSaveJournal(EncodeSaveJournal(uneven)));
}

// The expected name is "chanspect." plus 16 characters plus ".jnl", so 10 + 16 + 4 = 30. It
// ignores the executable's extension, and it differs for a channel that is a prefix of another,
// for different letter case, and for Cyrillic names.
TEST(SaveJournalFile, OnePerChannelInThreePlaces) {
  const std::filesystem::path exe = std::filesystem::path("bin") / "chanspect.exe";
  const std::string a = SaveJournalName(exe, "AI_12");
  EXPECT_EQ(a.substr(0, 10), "chanspect.");
  EXPECT_EQ(a.substr(a.size() - 4), ".jnl");
  EXPECT_EQ(a.size(), 10u + 16 + 4);
  EXPECT_EQ(a, SaveJournalName(std::filesystem::path("bin") / "chanspect", "AI_12"));
  EXPECT_NE(a, SaveJournalName(exe, "AI_1"));
  EXPECT_NE(a, SaveJournalName(exe, "ai_12"));
  EXPECT_NE(SaveJournalName(exe, "Задвижка 1"), SaveJournalName(exe, "Задвижка 2"));

  const std::filesystem::path project = std::filesystem::path("data") / "p.dat";
  const std::filesystem::path local = std::filesystem::path("home") / "chanspect";
  // The three places are the executable's folder, the project file's folder and the local data
  // folder, in that order, each with the same file name.
  EXPECT_EQ(SaveJournalPlaces(exe, "AI_12", project, local),
            (std::vector<std::filesystem::path>{"bin" / std::filesystem::path(a),
                                                "data" / std::filesystem::path(a),
                                                "home/chanspect" / std::filesystem::path(a)}));
  // The project beside the program and no user's folder: one place.
  EXPECT_EQ(SaveJournalPlaces(exe, "AI_12", std::filesystem::path("bin/./p.dat"), {}),
            (std::vector<std::filesystem::path>{"bin" / std::filesystem::path(a)}));
}

// Two stores built with zero milliseconds act as two running copies of the program sharing one
// temporary folder.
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
    // Create returns the held journal together with whatever bytes the file already had; a fresh
    // file is empty.
    auto held = store.Create(path);
    EXPECT_EQ(held.bytes, "");
    EXPECT_EQ(ReadBytes(path), "") << "made empty, before anything is known";
    EXPECT_FALSE(otherCopy.TakeLeftOver(path)) << "a running save's journal";
    EXPECT_THROW((void)otherCopy.Create(path), JournalBusyError) << "two saves of one channel";
    held.journal->Rewrite("longer content");
    EXPECT_EQ(ReadBytes(path), "longer content");
    held.journal->Rewrite("short");
    EXPECT_EQ(ReadBytes(path), "short");
    // Remove deletes the file while the journal is still held, so nothing remains when the hold
    // ends.
    held.journal->Remove();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(otherCopy.TakeLeftOver(path));
  // Any entry left in the folder fails the test, which catches lock or temporary files left
  // behind.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ADD_FAILURE() << "left behind: " << e.path();
  }
}

TEST_F(JournalStoreContract, JournalLetGoIsTakenOnceWithItsBytesAndNeverReplaced) {
  // The handle returned by Create dies at the end of this statement, which releases it while its
  // file stays. The nine bytes include a zero, so the test checks binary content, not C-string
  // content.
  store.Create(path).journal->Rewrite(std::string("left\0over", 9));  // let go at once, kept
  auto left = otherCopy.TakeLeftOver(path);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->bytes, std::string("left\0over", 9));
  EXPECT_FALSE(store.TakeLeftOver(path)) << "held by the copy that took it";
  // Resetting the taker's handle frees the leftover so that Create below can open it.
  left->journal.reset();

  // Create hands a leftover over with its bytes: the caller decides.
  auto again = store.Create(path);
  EXPECT_EQ(again.bytes, std::string("left\0over", 9));
  EXPECT_EQ(ReadBytes(path), std::string("left\0over", 9));

  // Aside under the first free name, an older one aside kept as it is.
  WriteBytes(dir / "chanspect.0123.jnl.1", "older");
  // Suffix .1 is taken, so MoveAside picks .2. The original path is then gone, and no leftover is
  // found there.
  const std::filesystem::path aside = again.journal->MoveAside();
  EXPECT_EQ(aside, dir / "chanspect.0123.jnl.2");
  EXPECT_EQ(ReadBytes(aside), std::string("left\0over", 9));
  EXPECT_EQ(ReadBytes(dir / "chanspect.0123.jnl.1"), "older");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(store.TakeLeftOver(path));
}

TEST_F(JournalStoreContract, FailuresCarryTheOsError) {
  const auto nowhere = dir / "missing" / "x.jnl";
  try {
    (void)store.Create(nowhere);
    ADD_FAILURE() << "no error";
  } catch (const JournalBusyError&) {
    ADD_FAILURE() << "a missing folder taken for another copy";
  } catch (const IoError& e) {
    EXPECT_NE(e.osError(), 0);
    EXPECT_NE(std::string(e.what()).find("x.jnl"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(store.TakeLeftOver(nowhere));

  // A directory at the journal's path makes TakeLeftOver throw, unlike a missing file, which
  // TakeLeftOver reports as no leftover.
  std::filesystem::create_directory(path);  // a folder in its place
  EXPECT_THROW((void)store.TakeLeftOver(path), IoError);
  EXPECT_THROW((void)store.Create(path), IoError);
}

}  // namespace
}  // namespace chanspect::test
