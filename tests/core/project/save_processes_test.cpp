// Saves of real processes on one project file (the save driver, on this
// platform's adapters): killed in the middle of their save loops, and eight
// copies serving eight channels at once.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/common/cp1251.h"
#include "core/project/save_journal.h"
#include "passport_fixture.h"
#include "save_rounds.h"

extern char** environ;

namespace chanspect::test {
namespace {

class Driver {
 public:
  // Starts the driver acting as `executable`; its stderr goes to `errors`.
  Driver(const std::filesystem::path& executable, const std::string& channel, int saves,
         std::uint32_t seed, const std::filesystem::path& errors) {
    const std::vector<std::string> args{CHANSPECT_SAVE_DRIVER, executable.string(), channel,
                                        std::to_string(saves), std::to_string(seed)};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
  }
  bool started() const { return pid_ > 0; }
  void Kill() { ::kill(pid_, SIGKILL); }
  // The wait status.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

 private:
  pid_t pid_ = -1;
};

bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

struct Channel {
  tools::ChannelRecord record;
  std::size_t base;
};

std::string ImageOf(const std::vector<Channel>& channels, std::size_t size) {
  std::vector<tools::Placement> placed;
  for (const auto& c : channels) placed.push_back({c.base, c.record});
  return tools::BuildImage(size, placed, 11);
}

std::string RecordSpan(const std::string& image, std::size_t base) {
  return image.substr(base - tools::kRecordBefore, tools::kRecordSpan);
}

// The log's entries; every line must be whole: a stamp, " : " and an entry,
// ended by CR LF.
std::vector<std::string> WholeEntries(const std::string& log) {
  static const std::regex stamp(R"(^\d{2}\.\d{2}\.\d{4}( \d{1,2}:\d{2}:\d{2})? : )");
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t end = log.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without its end: " << log.substr(at, 80);
    if (end == std::string::npos) break;
    const std::string line = log.substr(at, end - at);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
    out.push_back(line.substr(static_cast<std::size_t>(m.length(0))));
    at = end + 2;
  }
  return out;
}

class SaveProcesses : public ::testing::Test {
 protected:
  void Stage(const std::vector<Channel>& channels, std::size_t size, bool withSecond) {
    image = ImageOf(channels, size);
    WriteBytes(mainPath, image);
    std::string ini = "[Options]\r\nTMProject=" + mainPath.string() + "\r\n";
    if (withSecond) {
      WriteBytes(secondPath, image);
      ini += "TMProject2=" + secondPath.string() + "\r\n";
    }
    WriteBytes(dir / "chanspect.INI", ini);
  }
  std::string Errors() const { return ReadBytes(errors); }

  TempDir dir;
  std::filesystem::path exe = dir / "chanspect";
  std::filesystem::path mainPath = dir / "project.dat";
  std::filesystem::path secondPath = dir / "project2.dat";
  std::filesystem::path errors = dir / "errors.txt";
  std::string image;
};

TEST_F(SaveProcesses, SaveLoopsKilledAtRandomLeaveEachFileOldOrNew) {
  tools::ChannelRecord f = AnalogueChannel("AI_12");
  f.units = 0;
  tools::ChannelRecord h = DiscreteChannel("Задвижка 1");
  h.name = Utf8ToCp1251(h.name);
  // The view H record straddles the search's block border.
  std::vector<Channel> channels{{f, 5000}, {h, 32768 - 3}};
  Stage(channels, 70000, true);

  constexpr int kKills = 40;
  constexpr int kMaxRounds = 5000;
  std::mt19937 gen(20240613);
  int midSave = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    Channel& c = channels[static_cast<std::size_t>(kill % 2)];
    const std::string name = Cp1251ToUtf8(c.record.name);
    const auto journal = dir / SaveJournalName(exe, name);
    Driver loop(exe, name, 0, static_cast<std::uint32_t>(kill), errors);
    ASSERT_TRUE(loop.started());
    // Once the loop saves (its journal shows up), a kill at a random moment.
    for (int waited = 0; !std::filesystem::exists(journal) && waited < 20000; ++waited) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(gen() % 30000));
    loop.Kill();
    ASSERT_TRUE(WIFSIGNALED(loop.Wait())) << "the loop ended by itself: " << Errors();
    if (std::filesystem::exists(journal)) ++midSave;

    // The next start of that channel rolls an unfinished save back.
    Driver next(exe, name, -1, 0, errors);
    ASSERT_TRUE(ExitedWith(next.Wait(), 0)) << Errors();
    EXPECT_FALSE(std::filesystem::exists(journal));

    // The record is the one before the loop's last save or the one after it.
    const std::string main = ReadBytes(mainPath);
    const std::string span = RecordSpan(main, c.base);
    tools::ChannelRecord found = c.record;
    int round = 0;
    while (span != tools::RecordBytes(found) && round < kMaxRounds) {
      found = AfterRound(c.record, ValuesOfRound(static_cast<std::uint32_t>(kill), ++round));
    }
    ASSERT_EQ(span, tools::RecordBytes(found)) << "kill " << kill << ": a record half written";
    c.record = found;
    tools::PlaceRecord(image, c.base, found);
    ASSERT_EQ(main, image) << "kill " << kill << ": a byte outside the record changed";
    ASSERT_EQ(ReadBytes(secondPath), image) << "kill " << kill;
  }
  WholeEntries(Cp1251ToUtf8(ReadBytes(dir / "chanspect.bin")));
  // Kills land mostly inside a save, where a save spends its time (fsync).
  RecordProperty("kills", kKills);
  RecordProperty("kills_inside_a_save", midSave);
  std::printf("%d kills, %d inside a save\n", kKills, midSave);
  EXPECT_GT(midSave, 0);
}

TEST_F(SaveProcesses, EightCopiesKeepEveryChannelsLastValuesAndWholeLogLines) {
  const std::vector<std::string> names{"AI_21", "AI_32", "Насос 3", "AI_54",
                                       "DI_61", "DI_72", "Задвижка 7", "DI_94"};
  std::vector<Channel> channels;
  for (std::size_t i = 0; i < names.size(); ++i) {
    tools::ChannelRecord r = i < 4 ? AnalogueChannel(Utf8ToCp1251(names[i]))
                                   : DiscreteChannel(Utf8ToCp1251(names[i]));
    r.units = 0;
    // One record straddles the search's block border.
    channels.push_back({r, i == 3 ? 32768 - 100 : 3000 + i * 7000});
  }
  Stage(channels, 80000, false);

  constexpr int kSaves = 100;
  std::vector<std::unique_ptr<Driver>> copies;
  for (std::size_t i = 0; i < names.size(); ++i) {
    copies.push_back(std::make_unique<Driver>(exe, names[i], kSaves, 100 + i, errors));
    ASSERT_TRUE(copies.back()->started());
  }
  for (auto& copy : copies) EXPECT_TRUE(ExitedWith(copy->Wait(), 0)) << Errors();

  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i].record = AfterRound(channels[i].record,
                                    ValuesOfRound(static_cast<std::uint32_t>(100 + i), kSaves));
  }
  EXPECT_EQ(ReadBytes(mainPath), ImageOf(channels, 80000));

  // Every line whole; per channel and value, each line starts from where the
  // one before it left off, and the last one ends at the last save's value.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> changes;
  static const std::regex entry(R"(^DBB  (.+)\.(\w+) : (\S+) ->  ?(\S+)$)");
  for (const std::string& e : WholeEntries(Cp1251ToUtf8(ReadBytes(dir / "chanspect.bin")))) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(e, m, entry)) << e;
    ASSERT_NE(std::find(names.begin(), names.end(), m[1].str()), names.end()) << e;
    changes[m[1].str() + "." + m[2].str()].emplace_back(m[3].str(), m[4].str());
  }
  for (const auto& [value, lines] : changes) {
    for (std::size_t k = 1; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].first, lines[k - 1].second) << value << " line " << k;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& hl = changes[names[i] + ".HL"];
    ASSERT_FALSE(hl.empty()) << names[i];
    EXPECT_EQ(hl.back().second, FormatValue(static_cast<double>(channels[i].record.hl), "."));
    const auto& start = changes[names[i + 4] + ".StartValue"];
    ASSERT_FALSE(start.empty()) << names[i + 4];
    EXPECT_EQ(start.back().second, std::to_string(channels[i + 4].record.startH));
  }
}

}  // namespace
}  // namespace chanspect::test
#endif
