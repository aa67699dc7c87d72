/*
 * Tests FileExchangeStore: it runs the shared ExchangeContract suite on a file harness and then
 * checks the exact bytes of the AddChannel file, errors naming the failing value, refusal of text
 * with no CP1251 form, folders that cannot be created, the choice of directory by
 * ExchangeDirectoryFor, and, on POSIX, that racing copies never mix within one paste. Record and
 * Text build the expected bytes independently of the store.
 */
#include "adapters/exchange_file/exchange_store_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/common/errors.h"
#include "core/trend/exchange_contract.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Each record is the name, a NUL, a type byte, the data length as 4 bytes little-endian, then the
// data; Record("max", 'B', kTwo) is 5 + 4 + 8 = 17 bytes.
std::string Record(const std::string& name, char type, const std::string& data) {
  std::string r = name;
  r.push_back('\0');
  r.push_back(type);
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
  return r + data;
}

// The terminating NUL is part of the data, so Text("AI_12") is 6 bytes long.
std::string Text(const std::string& cp1251) { return cp1251 + std::string(1, '\0'); }

const std::string kTwo("\0\0\0\0\0\0\0\x40", 8);         // 2.0, little-endian
const std::string kMinusOne("\0\0\0\0\0\0\xF0\xBF", 8);  // -1.0

}  // namespace

// The suite's names live in chanspect::test.
namespace test {
namespace {

struct FileHarness {
  TempDir dir;
  FileExchangeStore store{dir / "cfg" / "chanspect"};
  // A file where its folder should be.
  FileExchangeStore blocked{(WriteBytes(dir / "blocker", "x"), dir / "blocker" / "chanspect")};
  ExchangeStore& Store() { return store; }
  ExchangeStore& Unopenable() { return blocked; }
};

using Harnesses = ::testing::Types<FileHarness>;
// Runs every test of the typed ExchangeContract suite with FileHarness, under the prefix File.
INSTANTIATE_TYPED_TEST_SUITE_P(File, ExchangeContract, Harnesses);

}  // namespace
}  // namespace test

namespace {

// Only ExchangeStoreError is caught; any other exception escapes the test.
std::string PasteError(FileExchangeStore& store) {
  try {
    (void)store.Paste();
  } catch (const ExchangeStoreError& e) {
    return e.what();
  }
  return "no error";
}

TEST(FileExchangeStore, CopyStoresTheFiveNamedValuesAndPasteReadsThem) {
  TempDir dir;
  FileExchangeStore store(dir / "cfg" / "chanspect");
  // The fields are tag, name, units, min -1 and max 2; they are written in the order ch_name,
  // name, unt, max, min, with the texts in CP1251.
  ASSERT_TRUE(store.Copy({"AI_12", "Давление", "°C", -1.0, 2.0}));
  EXPECT_EQ(store.file(), dir / "cfg" / "chanspect" / "AddChannel");
  EXPECT_EQ(ReadBytes(store.file()),
            Record("ch_name", 'S', Text("AI_12")) +
                Record("name", 'S', Text("\xC4\xE0\xE2\xEB\xE5\xED\xE8\xE5")) +
                Record("unt", 'S',
                       Text("\xB0"
                            "C")) +
                Record("max", 'B', kTwo) + Record("min", 'B', kMinusOne));
  // Paste converts the CP1251 texts back to UTF-8.
  const auto pasted = store.Paste();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->tagName, "AI_12");
  EXPECT_EQ(pasted->name, "Давление");
  EXPECT_EQ(pasted->units, "°C");
  EXPECT_EQ(pasted->max, 2.0);
  EXPECT_EQ(pasted->min, -1.0);
  // The replacement leaves only the one file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "cfg" / "chanspect"),
                          std::filesystem::directory_iterator{}),
            1);
}

TEST(FileExchangeStore, PasteBeforeAnyCopyCreatesTheFolderAndFailsOnMax) {
  TempDir dir;
  FileExchangeStore store(dir / "chanspect");
  // Absent texts read as empty, so the first missing value to be reported is 'max'.
  EXPECT_EQ(PasteError(store), "Failed to get data for 'max'");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "chanspect"));
}

TEST(FileExchangeStore, ValuesOfAnotherTypeOrSizeAreReportedByName) {
  const std::string texts = Record("ch_name", 'S', Text("A")) + Record("name", 'S', Text("n")) +
                            Record("unt", 'S', Text("u"));
  // The cut case keeps 10 of the 17 bytes of min: its 9-byte header and one data byte.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"min missing", texts + Record("max", 'B', kTwo), "Failed to get data for 'min'"},
      {"max as a text", texts + Record("max", 'S', Text("2")) + Record("min", 'B', kTwo),
       "Invalid data type for 'max'"},
      {"max of 4 bytes", texts + Record("max", 'B', "\0\0\0\0") + Record("min", 'B', kTwo),
       "Invalid data type for 'max'"},
      {"unt as binary",
       Record("unt", 'B', kTwo) + Record("max", 'B', kTwo) + Record("min", 'B', kTwo),
       "Invalid data type for 'unt'"},
      {"cut inside min", texts + Record("max", 'B', kTwo) + Record("min", 'B', kTwo).substr(0, 10),
       "Failed to get data for 'min'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FileExchangeStore store(dir.path());
    // The bytes go straight into the store's file, bypassing Copy.
    WriteBytes(store.file(), c.bytes);
    EXPECT_EQ(PasteError(store), c.error);
  }
}

TEST(FileExchangeStore, MissingTextsReadEmpty) {
  TempDir dir;
  FileExchangeStore store(dir.path());
  // With only the numbers present, both texts come back empty.
  WriteBytes(store.file(), Record("max", 'B', kTwo) + Record("min", 'B', kMinusOne));
  const auto pasted = store.Paste();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->tagName, "");
  EXPECT_EQ(pasted->units, "");
  EXPECT_EQ(pasted->max, 2.0);
}

TEST(FileExchangeStore, TextOutsideTheCodePageIsRefusedAndTheFileKept) {
  TempDir dir;
  FileExchangeStore store(dir.path());
  ASSERT_TRUE(store.Copy({"X", "x", "", 0.0, 1.0}));
  const std::string before = ReadBytes(store.file());
  // The encoding fails before anything is written, so the earlier file survives byte for byte.
  EXPECT_THROW((void)store.Copy({"Y", "漢", "", 0.0, 1.0}), EncodingError);
  EXPECT_EQ(ReadBytes(store.file()), before);
}

TEST(FileExchangeStore, FolderThatCannotBeMadeStoresAndReadsNothing) {
  TempDir dir;
  WriteBytes(dir / "blocker", "a file where the folder should be");
  FileExchangeStore store(dir / "blocker" / "chanspect");
  // An unusable folder makes Copy return false rather than throw, and Paste gives nothing; an
  // empty path behaves the same way.
  EXPECT_FALSE(store.Copy({"X", "x", "", 0.0, 1.0}));
  EXPECT_EQ(store.Paste(), std::nullopt);
  FileExchangeStore nowhere{std::filesystem::path()};
  EXPECT_FALSE(nowhere.Copy({"X", "x", "", 0.0, 1.0}));
}

TEST(FileExchangeStore, FileThatCannotBeReplacedFailsTheCopyAndLeavesNoTemporary) {
  TempDir dir;
  FileExchangeStore store(dir.path());
  // A folder under the file's name makes the replacement fail; the error names the first value,
  // and the folder still holds only that one entry, so no temporary file is left.
  std::filesystem::create_directories(store.file() /
                                      "inside");  // the file's name is taken by a folder
  try {
    (void)store.Copy({"X", "x", "", 0.0, 1.0});
    ADD_FAILURE() << "copied";
  } catch (const ExchangeStoreError& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'ch_name'");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator{}),
            1);
  // Nor can it be read.
  EXPECT_EQ(store.Paste(), std::nullopt);
}

// XDG_CONFIG_HOME counts only when it is absolute, otherwise HOME/.config is used; a relative
// HOME, or neither variable set, gives an empty path.
TEST(ExchangeDirectoryFor, XdgConfigHomeThenHome) {
  const struct {
    const char* xdg;
    const char* home;
    std::filesystem::path expected;
  } cases[] = {
#ifdef _WIN32
      {"C:\\cfg", "C:\\home", std::filesystem::path("C:\\cfg") / "chanspect"},
      {"relative", "C:\\home", std::filesystem::path("C:\\home") / ".config" / "chanspect"},
#else
      {"/cfg", "/home/u", "/cfg/chanspect"},
      {"", "/home/u", "/home/u/.config/chanspect"},
      {nullptr, "/home/u", "/home/u/.config/chanspect"},
      {"relative/cfg", "/home/u", "/home/u/.config/chanspect"},  // only an absolute path counts
      {"/cfg", nullptr, "/cfg/chanspect"},
      {"/тест", nullptr, std::filesystem::path(u8"/тест/chanspect")},
      {nullptr, "relative", {}},
#endif
      {nullptr, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(ExchangeDirectoryFor(c.xdg, c.home), c.expected);
  }
}

#ifndef _WIN32
// Copies of two channels race a paste: a paste always gets one whole channel.
// (POSIX only: on Windows a rename over a file another handle reads fails,
// and Windows uses the registry store.)
TEST(FileExchangeStore, PasteNeverMixesTwoConcurrentCopies) {
  TempDir dir;
  FileExchangeStore reader(dir.path());
  // The first copy ensures a file exists, so every paste must succeed.
  ASSERT_TRUE(reader.Copy({"X", "X-name", "X-unt", -1.0, 100.0}));
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  auto copier = [&](const std::string& tag) {
    FileExchangeStore store(dir.path());
    // The values follow the tag's length: "X" gives min -1 and max 100, "YYYY" gives min -4 and
    // max 400; the check below recomputes them from the pasted tag.
    const ExchangeChannel channel{tag, tag + "-name", tag + "-unt",
                                  -static_cast<double>(tag.size()),
                                  static_cast<double>(tag.size()) * 100.0};
    while (!stop) {
      try {
        // A false return and a thrown Error both count as failures, and none are allowed.
        if (!store.Copy(channel)) ++failures;
      } catch (const Error&) {
        ++failures;
      }
    }
  };
  std::thread x(copier, "X");
  std::thread y(copier, "YYYY");
  for (int i = 0; i < 3000; ++i) {
    const auto pasted = reader.Paste();
    ASSERT_TRUE(pasted);
    const std::string& tag = pasted->tagName;
    if (tag != "X" && tag != "YYYY") ADD_FAILURE() << tag;
    if (pasted->name != tag + "-name" || pasted->units != tag + "-unt" ||
        pasted->max != static_cast<double>(tag.size()) * 100.0 ||
        pasted->min != -static_cast<double>(tag.size())) {
      ADD_FAILURE() << "mixed channels at paste " << i;
      break;
    }
  }
  // Reached after 3000 pastes or the first mixed one; the copiers stop before being joined.
  stop = true;
  x.join();
  y.join();
  EXPECT_EQ(failures, 0);
}
#endif

}  // namespace
}  // namespace chanspect
