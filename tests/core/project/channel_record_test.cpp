/*
 * Tests the reads a channel record relies on in a project file. FindChannelRecord searches for a
 * channel name block by block. Typed reads fetch floats, 32-bit integers, bytes and text at file
 * offsets, and ReadUnits looks a units code up as a line of a list file. Test images are filler
 * bytes with runs patched in at chosen offsets, written to a temporary file and opened through the
 * real file adapter, so the search meets the same block borders as with a real file. A sparse
 * in-memory file system checks offsets past 2 GiB without writing that much.
 */
#include "core/project/channel_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/common/errors.h"
#include "passport_fixture.h"

namespace chanspect::test {
namespace {

// Kept as signed 64-bit so it mixes with file offsets and name lengths in one type.
constexpr std::int64_t kBlock = static_cast<std::int64_t>(kSearchBlock);

// Opens `bytes` written to a fresh file through the real adapter.
class FileWith {
 public:
  // The constructor throws instead of using an assertion. Members are destroyed in reverse order,
  // so the open file is released before the adapter and the temporary folder.
  explicit FileWith(const std::string& bytes) {
    WriteBytes(dir_ / "project.dat", bytes);
    OpenResult opened = files_.OpenForReading(dir_ / "project.dat");
    if (!opened.file) throw std::runtime_error("cannot open the test file");
    file_ = std::move(opened.file);
  }
  ProjectFile& operator*() { return *file_; }

 private:
  TempDir dir_;
  RealFileSystem files_;
  std::unique_ptr<ProjectFile> file_;
};

// Cyrillic noise of `size` bytes with raw byte runs put at offsets.
std::string Image(std::size_t size, std::vector<std::pair<std::int64_t, std::string>> puts) {
  std::string img = tools::Noise(size, 3);
  // A later run overwrites an earlier one where they overlap.
  for (const auto& [at, bytes] : puts) Patch(img, at, bytes);
  return img;
}

// Start of search block k for a name of `length` bytes: each block begins
// name-length bytes before the end of the one before it.
std::int64_t BlockStart(int k, std::int64_t length) { return k * (kBlock - length); }

// expected is the offset of the name's first byte, or kNoRecord.
struct SearchCase {
  const char* what;
  std::string image;
  std::string name;
  std::int64_t expected;
};

TEST(FindChannelRecord, Cases) {
  const std::string n = "AI_12";
  const auto len = static_cast<std::int64_t>(n.size());
  // With a 5-byte name, the second block starts at kBlock - 5 and ends at 2 * kBlock - 5.
  const std::int64_t end2 = BlockStart(1, len) + kBlock;  // end of the second block
  // The first cases put the name exactly at or across each block border, because blocks overlap by
  // only the name's length. A zero byte after the name beats any other ending anywhere in the
  // file; without one, the earliest name ending with a non-name byte wins. "XAI_12\0" at 500
  // yields 501, so the byte before the name is not checked. A name that ends the file counts.
  // Other letter case, an empty name and an empty file give kNoRecord.
  const std::vector<SearchCase> cases{
      {"ends with the first block", Image(70000, {{kBlock - len, n + '\0'}}), n, kBlock - len},
      {"straddles the first border", Image(70000, {{kBlock - 2, n + '\0'}}), n, kBlock - 2},
      {"ends with the second block", Image(70000, {{end2 - len, n + '\0'}}), n, end2 - len},
      {"straddles the second border", Image(70000, {{end2 - 3, n + '\0'}}), n, end2 - 3},
      {"at offset 0", Image(100, {{0, n + '\0'}}), n, 0},
      {"ends the file", Image(40000, {{40000 - len, n}}), n, 40000 - len},
      {"ends a file of exactly one block", Image(32768, {{kBlock - len, n}}), n, kBlock - len},
      {"the first zero-ended occurrence wins",
       Image(90000, {{80000, n + '\0'}, {300, n + ' '}, {40000, n + '.'}, {85000, n + '\0'}}), n,
       80000},
      {"without a zero-ended one, the first that ends a name",
       Image(90000, {{80000, n + '-'}, {300, n + ' '}, {40000, n + '.'}}), n, 300},
      {"a longer stored name with a blank, then the name itself",
       Image(50000, {{100, Utf8ToCp1251("Задвижка 1 резерв") + '\0'},
                     {9000, Utf8ToCp1251("Задвижка 1") + '\0'}}),
       Utf8ToCp1251("Задвижка 1"), 9000},
      {"a dotted name first, the name itself across a border",
       Image(70000, {{100, "AI_12.old" + std::string(1, '\0')}, {kBlock - 2, n + '\0'}}), n,
       kBlock - 2},
      {"only the dotted name", Image(70000, {{100, "AI_12.old" + std::string(1, '\0')}}), n, 100},
      {"inside a longer name, then alone",
       Image(50000, {{100, "AI_123"},
                     {200, "AI_12_"},
                     {300, "AI_12a"},
                     {400, n + '\xC0'},
                     {500, "XAI_12" + std::string(1, '\0')}}),
       n, 501},
      {"longer name across the border, then alone",
       Image(70000, {{kBlock - len, n + 'X'}, {60000, n + '\0'}}), n, 60000},
      {"zero byte inside the name", Image(50000, {{100, std::string("AI\0_12", 6) + '\0'}}), n,
       kNoRecord},
      {"other letter case", Image(50000, {{100, "ai_12 "}, {200, "Ai_12 "}}), n, kNoRecord},
      {"not there", Image(50000, {}), n, kNoRecord},
      {"empty name", Image(50000, {{100, n + '\0'}}), "", kNoRecord},
      {"empty file", std::string(), n, kNoRecord},
      {"Cyrillic name", Image(50000, {{45000, Utf8ToCp1251("Задвижка 1") + '\0'}}),
       Utf8ToCp1251("Задвижка 1"), 45000},
  };
  for (const auto& c : cases) {
    // Each case gets its own file, which is closed and deleted when the loop turns.
    FileWith file(c.image);
    EXPECT_EQ(FindChannelRecord(*file, c.name), c.expected) << c.what;
  }
}

TEST(FindChannelRecord, ByteAfterTheNameDecides) {
  struct Case {
    char after;
    bool taken;
  };
  // Zero, space, '.', '-' and 0x7F end a name; digits, letters, '_' and bytes from 0x80 continue
  // it. In the second image, an earlier non-zero ending loses to the zero-ended match at 700.
  const std::vector<Case> cases{{'\0', true},   {' ', true},  {'.', true},     {'-', true},
                                {'\x7F', true}, {'0', false}, {'9', false},    {'A', false},
                                {'z', false},   {'_', false}, {'\x80', false}, {'\xFF', false}};
  for (const auto& c : cases) {
    // Alone, and before a zero-ended occurrence, which only a zero byte beats.
    FileWith alone(Image(1000, {{100, std::string("DI_5") + c.after}}));
    FileWith before(
        Image(1000, {{100, std::string("DI_5") + c.after}, {700, std::string("DI_5") + '\0'}}));
    EXPECT_EQ(FindChannelRecord(*alone, "DI_5"), c.taken ? 100 : kNoRecord)
        << "byte " << static_cast<int>(static_cast<unsigned char>(c.after));
    EXPECT_EQ(FindChannelRecord(*before, "DI_5"), c.after == '\0' ? 100 : 700)
        << "byte " << static_cast<int>(static_cast<unsigned char>(c.after));
  }
}

TEST(FindChannelRecord, OffsetsBeyondTwoGibibytes) {
  SparseFileSystem files;
  auto& content = files.files["big"];
  // 2^31 + 12345 lies past what a signed 32-bit offset holds. "AI_120" goes 100000 bytes earlier
  // and must be skipped, because '0' continues the name.
  const std::int64_t at = (std::int64_t{1} << 31) + 12345;
  content.size = at + 1000;
  content.Put(at - 100000, "AI_120");  // a longer name first
  content.Put(at, "AI_12");
  OpenResult opened = files.OpenForReading("big");
  EXPECT_EQ(FindChannelRecord(*opened.file, "AI_12"), at);
}

// Twenty bytes: ReadInt32 at 18 gets 0x03 and 0x04 plus two zeros past the end, little-endian
// 0x0403. ReadText at 16 returns only the four bytes present. Only negative offsets throw IoError.
TEST(TypedReads, ValuesAndReadsPastTheEnd) {
  std::string img(20, '\0');
  Patch(img, 0, F32Bytes(0.1f));
  Patch(img, 4, U32Bytes(0xFFFFFFFFu));
  img[8] = '\xAB';
  Patch(img, 16, "\x01\x02\x03\x04");
  FileWith file(img);
  EXPECT_EQ(ReadFloat32(*file, 0), 0.1f);
  EXPECT_EQ(ReadInt32(*file, 4), 0xFFFFFFFFu);
  EXPECT_EQ(ReadByte(*file, 8), 0xAB);
  // Past the end: the bytes there read as 0, and nothing fails.
  EXPECT_EQ(ReadInt32(*file, 18), 0x0403u);
  EXPECT_EQ(ReadInt32(*file, 20), 0u);
  EXPECT_EQ(ReadByte(*file, 1000), 0);
  EXPECT_EQ(ReadText(*file, 16, 39), "\x01\x02\x03\x04");
  EXPECT_THROW(ReadByte(*file, -1), IoError);
  EXPECT_THROW(ReadInt32(*file, -2), IoError);
}

TEST(TypedReads, TextEndsAtTheFirstZeroByte) {
  // Exactly 39 bytes in CP1251, so a 39-byte read takes none of "tail"; the text is returned
  // converted to UTF-8.
  const std::string full = Utf8ToCp1251("Задание мощности, 39 символов ровно!!!!");
  ASSERT_EQ(full.size(), 39u);
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases{
      {full + "tail", Cp1251ToUtf8(full)},
      {std::string("\0abc", 4), ""},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& c : cases) {
    FileWith file(c.bytes + std::string(50, 'z'));
    EXPECT_EQ(ReadText(*file, 0, 39), c.expected);
  }
}

class ReadUnitsTest : public ::testing::Test {
 protected:
  // Writes the code little-endian at offset 3 of a ten-byte image and reads it back through a file
  // system that counts opens of the list.
  std::string Units(std::uint16_t code, const std::filesystem::path& list) {
    std::string img(10, '\0');
    img[3] = static_cast<char>(code & 0xFF);
    img[4] = static_cast<char>(code >> 8);
    FileWith file(img);
    return ReadUnits(*file, 3, list, recording);
  }
  TempDir dir;
  RealFileSystem real;
  RecordingFileSystem recording{real};
};

// Code n picks line n counted from 1, with CRLF and LF both ending lines. A blank line, a code
// past the last line, and 0x0100 all give "". Each lookup opens the list once and closes it again.
TEST_F(ReadUnitsTest, LineOfTheCode) {
  const auto list = dir / "razmer.ini";
  WriteBytes(list, Utf8ToCp1251("°C\r\nкПа\nм3/ч\r\n\r\nlast"));
  const std::vector<std::pair<std::uint16_t, std::string>> cases{
      {1, "°C"}, {2, "кПа"}, {3, "м3/ч"}, {4, ""}, {5, "last"}, {6, ""}, {0x0100, ""}};
  for (const auto& [code, expected] : cases) EXPECT_EQ(Units(code, list), expected) << code;
  EXPECT_EQ(recording.opens, static_cast<int>(cases.size()));
  EXPECT_EQ(recording.openNow, 0) << "the list is closed again";

  WriteBytes(list, "a\r\nb\r\n");
  // "a\r\nb\r\n" has two lines, so code 2 is "b" and code 3 is past the end.
  EXPECT_EQ(Units(2, list), "b");
  EXPECT_EQ(Units(3, list), "") << "a list that ends with a line end has no further line";
}

// Code 0 returns "" before the list is opened, so a missing list is no error then.
TEST_F(ReadUnitsTest, CodeZeroNeverOpensTheList) {
  EXPECT_EQ(Units(0, dir / "missing.ini"), "");
  EXPECT_EQ(recording.opens, 0);
}

// A nonzero code with a missing list throws IoError carrying ENOENT, and its text names the list
// file.
TEST_F(ReadUnitsTest, MissingListFailsWithTheOsError) {
  try {
    Units(1, dir / "missing.ini");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.osError(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("missing.ini"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace chanspect::test
