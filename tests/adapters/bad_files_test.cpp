// The start-up on this platform's adapters (settings, simulated gateway,
// project files, units list, save journal) with one bad file at a time: a
// clear message or a sound default each time, no crash (the asan preset runs
// this too), and not one byte written anywhere.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/platform.h"
#include "core/common/cp1251.h"
#include "core/common/paths.h"
#include "core/opc/opc_link.h"
#include "core/passport/startup.h"
#include "core/project/project_passport.h"
#include "core/project/save_journal.h"
#include "project_image.h"
#include "support/memory_view.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace chanspect::test {
namespace {

namespace fs = std::filesystem;

// The offset at which the fixture places the channel record in a 40000-byte project image, and so
// the record base most cases expect.
constexpr std::uint64_t kBase = 5000;

// The wiring of one passport as the program makes it, without its window.
class Wiring {
 public:
  explicit Wiring(const fs::path& executable) : executable_(executable) {}

  // Any exception that escapes the session start is shown as an application error and reported as
  // Run, so Check treats it as a message box and not as a crash.
  StartupOutcome Start(const std::vector<std::string>& arguments) {
    StartupHooks hooks;
    // The other OPC hooks dereference opc_, so they depend on this hook having run first; the
    // server comes from the settings, which here name the simulator.
    hooks.setItemNames = [this] {
      server_ = platform_.opcServer(session_.settings(), executable_.parent_path());
      opc_ = std::make_unique<OpcLink>(*server_, passport, view, notifier, session_.changeLog(),
                                       ".",
                                       [](std::chrono::milliseconds) {});
      opc_->SetItemNames(session_.channelName());
    };
    hooks.connectOpc = [this] { opc_->ConnectOpc(session_.settings().host); };
    hooks.refreshAttributes = [this] {
      // Attributes are refreshed only while the link reports OPC as working.
      if (opc_->opcOk()) opc_->RefreshAttributes();
    };
    hooks.takeBaseline = [this] { opc_->TakeBaseline(); };
    // Loads the passport from the session's channel, both project paths and the units list, with
    // save-journal places beside the executable.
    hooks.loadPassport = [this] {
      project.LoadPassport({session_.channelName(), session_.mainProjectPath(),
                            session_.secondProjectPath(), session_.paths().unitsList,
                            SaveJournalPlaces(executable_, session_.channelName(),
                                              PathFromUtf8(session_.mainProjectPath()), {}),
                            "host"});
    };
    try {
      return session_.Start(arguments, hooks);
    } catch (const std::exception& e) {
      notifier.Show(MessageKind::ApplicationError, e.what());
      return StartupOutcome::Run;
    }
  }

  // Public so that Check can read the boxes the notifier recorded and the units the view
  // displayed.
  Passport passport;
  MemoryPassportView view;
  RecordingNotifier notifier;

 private:
  fs::path executable_;
  // Members are initialised in declaration order: platform_ and session_ come after executable_,
  // which both use, and session_ takes platform_'s appender.
  Platform platform_ = MakePlatform();
  PassportSession session_{PathsBesideExecutable(executable_), LocaleFormats{}, passport, view,
                           notifier, platform_.appender};
  std::unique_ptr<OpcServer> server_;
  std::unique_ptr<OpcLink> opc_;

 public:
  // Declared after the private members because it uses session_ and platform_; moving it higher
  // would use them before they are constructed.
  ProjectPassport project{passport, view, notifier, session_.changeLog(), *platform_.projectFiles,
                          *platform_.saveJournals, "."};
};

// Size and last change of every file in the folder, and the bytes of the
// small ones.
struct FolderState {
  std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> stamps;
  std::map<fs::path, std::string> bytes;
  explicit FolderState(const fs::path& folder) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      // Size and last write time are kept for every regular file, including ones too large to
      // read.
      stamps[e.path()] = {e.file_size(), e.last_write_time()};
      // Only files under 1 MiB have their bytes compared; the 3 GiB sparse project is checked by
      // size and time alone.
      if (e.file_size() < (1u << 20)) bytes[e.path()] = ReadBytes(e.path());
    }
  }
  // The files that differ between two states.
  std::string Changed(const FolderState& later) const {
    // Changed files are listed by name, removed ones with a leading "-"; an empty string means the
    // folder is unchanged.
    std::string out;
    for (const auto& [path, stamp] : later.stamps) {
      const auto it = stamps.find(path);
      // A file counts as changed if it is new, its size or time differs, its bytes were read in
      // only one state, or its bytes differ.
      if (it == stamps.end() || it->second != stamp || bytes.count(path) != later.bytes.count(path) ||
          (bytes.count(path) != 0 && bytes.at(path) != later.bytes.at(path))) {
        out += " " + path.filename().string();
      }
    }
    for (const auto& [path, stamp] : stamps) {
      if (later.stamps.count(path) == 0) out += " -" + path.filename().string();
    }
    return out;
  }
};

// Each kAttributes suffix gives one item "AI_12"+suffix set to 1; `extra` is inserted after the
// items object inside the outer braces, so it must start with a comma, as in ", \"deep\": [[]]".
std::string StateWithItems(const std::string& extra = "") {
  std::string items;
  for (const auto& a : kAttributes) {
    items += std::string(items.empty() ? "" : ", ") + "\"AI_12" + std::string(a.suffix) + "\": 1";
  }
  return "{\"items\": {" + items + "}" + extra + "}";
}

// std::filesystem::copy of a folder into an existing one fails with some
// standard libraries (mingw's).
void CopyFolder(const fs::path& from, const fs::path& to) {
  // copy_file fails on an existing target, so the caller empties the destination first.
  for (const auto& e : fs::directory_iterator(from)) {
    const fs::path target = to / e.path().filename();
    if (e.is_directory()) {
      fs::create_directory(target);
      CopyFolder(e.path(), target);
    } else {
      fs::copy_file(e.path(), target);
    }
  }
}

class BadFilesAtStartUp : public ::testing::Test {
 protected:
  // Builds one good set of files: the project image, the units list, the simulator state and its
  // lock, and the settings.
  BadFilesAtStartUp() {
    tools::ChannelRecord r;
    r.name = "AI_12";
    // Units code 2 selects the second line of the units list, "кПа", which is why the good case
    // expects that text.
    r.units = 2;
    r.comment = Utf8ToCp1251("Температура");
    record = r;
    WriteBytes(project, tools::BuildImage(40000, {{kBase, r}}));
    fs::create_directories(dir / "INI");
    // The list is CP1251 with CRLF endings: code 1 is "°C" and code 2 is "кПа".
    WriteBytes(units, Utf8ToCp1251("°C\r\nкПа\r\n"));
    WriteBytes(state, StateWithItems());
    // The simulator's lock beside its state, as every run but the first finds it.
    WriteBytes(dir / "opcsim.json.lock", "");
    // The project path is absolute, while the simulator state is given by a bare name that is
    // resolved beside the executable.
    WriteSettings("TMProject=" + PathToUtf8(project) + "\r\nOpcSimulator=opcsim.json\r\n");
  }

  void WriteSettings(const std::string& options) {
    WriteBytes(settings, "[Options]\r\n" + options);
  }

  // Whatever is at the path, file or folder, is removed before `make` builds its replacement.
  void Replace(const fs::path& file, const std::function<void(const fs::path&)>& make) {
    fs::remove_all(file);
    make(file);
  }

  TempDir dir;
  // The executable is never created; Wiring uses only its path and its parent folder.
  fs::path exe = dir / "chanspect";
  fs::path settings = dir / "chanspect.INI";
  fs::path project = dir / "project.dat";
  fs::path units = dir / "INI" / "razmer.ini";
  fs::path state = dir / "opcsim.json";
  tools::ChannelRecord record;
};

struct Expected {
  StartupOutcome outcome = StartupOutcome::Run;
  std::vector<std::string> messages;  // a part of each box's text, in order
  // -1 means no record is expected; units are compared only when a base is expected.
  std::int64_t recordBase = -1;
  std::string units;
};

// The count of boxes is asserted, so a mismatch stops this check and prints the first box's text;
// a message is matched when it contains the fragment, in order, and no question may be asked.
void Check(Wiring& p, StartupOutcome outcome, const Expected& e, const std::string& what) {
  EXPECT_EQ(outcome, e.outcome) << what;
  ASSERT_EQ(p.notifier.shown.size(), e.messages.size()) << what << ": "
      << (p.notifier.shown.empty() ? "" : p.notifier.shown.front().text);
  for (std::size_t i = 0; i < e.messages.size(); ++i) {
    EXPECT_NE(p.notifier.shown[i].text.find(e.messages[i]), std::string::npos)
        << what << ": " << p.notifier.shown[i].text;
  }
  EXPECT_TRUE(p.notifier.asked.empty()) << what;
  if (e.outcome == StartupOutcome::Run) {
    EXPECT_EQ(p.project.RecordBase(), e.recordBase) << what;
    if (e.recordBase >= 0) {
      EXPECT_EQ(p.view.shown.units, e.units) << what;
    }
  }
}

// For each case the good folder is restored and spoiled, a snapshot is taken, the program is
// started, and the folder must be byte-for-byte unchanged afterwards.
TEST_F(BadFilesAtStartUp, EachGivesAMessageOrADefaultAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    Expected expected;
  };
  const std::string projectText = PathToUtf8(project);
  // In "cut inside the record" the file ends 100 bytes past kBase, so the record is still found at
  // kBase but its units read empty.
  const std::vector<Case> cases{
      {"nothing wrong", [] {}, {StartupOutcome::Run, {}, kBase, "кПа"}},
      {"zero-byte project file", [&] { WriteBytes(project, ""); }, {StartupOutcome::Run, {}, -1, ""}},
      {"project file cut inside the record",
       [&] { fs::resize_file(project, kBase + 100); },
       {StartupOutcome::Run, {}, kBase, ""}},
      {"3 GiB project file, the record near its end",
       [&] {
         // 3 << 30 is 3221225472 bytes and the record base sits 1 MiB below the end, at
         // 3220176896.
         const std::uint64_t size = std::uint64_t{3} << 30;
         const std::uint64_t base = size - (1u << 20);
         // Shrinking to zero first leaves the file as zeros apart from the record written below.
         fs::resize_file(project, 0);
         fs::resize_file(project, size);  // sparse
         std::fstream out(project, std::ios::in | std::ios::out | std::ios::binary);
         // Writing starts kRecordBefore bytes ahead of the base so that the record lands at the
         // base.
         out.seekp(static_cast<std::streamoff>(base - tools::kRecordBefore));
         const std::string bytes = tools::RecordBytes(record);
         out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
       },
       {StartupOutcome::Run, {}, (std::int64_t{3} << 30) - (1 << 20), "кПа"}},
      {"folder in place of the project file",
       [&] { Replace(project, [](const fs::path& p) { fs::create_directory(p); }); },
       {StartupOutcome::Quit, {"Невозможно найти файл проекта: \"" + projectText + "\"!"}, -1, ""}},
      {"folder in place of the units list",
       [&] { Replace(units, [](const fs::path& p) { fs::create_directory(p); }); },
       {StartupOutcome::Run, {"razmer.ini"}, kBase, "ед.изм."}},
      {"folder in place of the settings file",
       [&] { Replace(settings, [](const fs::path& p) { fs::create_directory(p); }); },
       {StartupOutcome::Quit, {"Невозможно найти файл проекта: \"\"!"}, -1, ""}},
      {"folder in place of the simulator state",
       [&] { Replace(state, [](const fs::path& p) { fs::create_directory(p); }); },
       {StartupOutcome::Run, {"opcsim.json\": это папка, а не файл"}, kBase, "кПа"}},
      {"folder in place of the save journal",
       [&] { fs::create_directory(dir / SaveJournalName(exe, "AI_12")); },
       {StartupOutcome::Run, {"Невозможно прочитать журнал незавершённого сохранения"}, kBase, "кПа"}},
      {"units list of a million lines, code 65535",
       [&] {
         std::string list;
         for (int n = 1; n <= 1000000; ++n) list += "u" + std::to_string(n) + "\r\n";
         WriteBytes(units, list);
         std::string image = ReadBytes(project);
         // These two bytes of the record are set to 0xFF to give units code 65535; in the
         // million-line list that line is "u65535", while the short list has no such line and
         // gives "".
         image[kBase + 169] = '\xFF';
         image[kBase + 170] = '\xFF';
         WriteBytes(project, image);
       },
       {StartupOutcome::Run, {}, kBase, "u65535"}},
      {"units code 65535 in a short list",
       [&] {
         std::string image = ReadBytes(project);
         image[kBase + 169] = '\xFF';
         image[kBase + 170] = '\xFF';
         WriteBytes(project, image);
       },
       {StartupOutcome::Run, {}, kBase, ""}},
      {"settings file of 100000 lines, the keys at its end",
       [&] {
         std::string text;
         // 100000 empty sections precede [Options], so the keys can only be found by reading to
         // the end.
         for (int n = 0; n < 100000; ++n) text += "[S" + std::to_string(n) + "]\r\n";
         WriteBytes(settings, text + "[Options]\r\nTMProject=" + projectText +
                                  "\r\nOpcSimulator=opcsim.json\r\n");
       },
       {StartupOutcome::Run, {}, kBase, "кПа"}},
      {"settings saved as UTF-8 with a Cyrillic path",
       [&] { WriteSettings("TMProject=/нет/проект.dat\r\nOpcSimulator=opcsim.json\r\n"); },
       {StartupOutcome::Quit, {"Невозможно найти файл проекта: \"/" + Cp1251ToUtf8("нет")}, -1, ""}},
      {"settings with a zero byte and 0x98 in the path",
       [&] {
         // The explicit length 3 keeps the zero byte; the path is followed by NUL, 'x' and 0x98.
         WriteSettings("TMProject=" + Utf8ToCp1251(projectText) + std::string("\0x\x98", 3) +
                       "\r\nOpcSimulator=opcsim.json\r\n");
       },
       {StartupOutcome::Quit, {"Невозможно найти файл проекта"}, -1, ""}},
      {"settings of binary noise",
       [&] { WriteBytes(settings, tools::Noise(5000, 3)); },
       {StartupOutcome::Quit, {"Невозможно найти файл проекта: \"\"!"}, -1, ""}},
      {"simulator state of 100 MB",
       [&] {
         // The 100 MiB padding value is expected to be refused as too large before it is parsed.
         WriteBytes(state, StateWithItems(", \"padding\": \"" + std::string(100u << 20, 'x') + "\""));
       },
       {StartupOutcome::Run, {"opcsim.json\": файл слишком велик"}, kBase, "кПа"}},
      {"simulator state nested 100000 deep",
       [&] {
         // 100000 nested arrays, expected to be refused by the depth limit.
         WriteBytes(state, StateWithItems(", \"deep\": " + std::string(100000, '[') +
                                          std::string(100000, ']')));
       },
       {StartupOutcome::Run, {"opcsim.json\": вложенность глубже"}, kBase, "кПа"}},
  };
  TempDir good;
  // The good state is copied once and restored before each case, so spoils never accumulate.
  CopyFolder(dir.path(), good.path());
  for (const Case& c : cases) {
    // The folder is emptied first because CopyFolder fails on targets that already exist.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    CopyFolder(good.path(), dir.path());
    c.spoil();
    const FolderState before(dir.path());
    {
      // The inner scope destroys the Wiring, releasing its files, before the second snapshot.
      Wiring wiring(exe);
      Check(wiring, wiring.Start({"AI_12"}), c.expected, c.what);
    }
    // Any file written, created or removed during the start-up fails the case.
    EXPECT_EQ(before.Changed(FolderState(dir.path())), "") << c.what;
    EXPECT_FALSE(fs::exists(dir / "chanspect.bin")) << c.what;
  }
}

}  // namespace
}  // namespace chanspect::test
