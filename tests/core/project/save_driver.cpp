// One running copy of the program without its window: the start-up (settings
// beside the executable, the project file's check, the load with its
// rollback of an unfinished save) and then saves one after another, on this
// platform's own adapters (project files, save journal, change-log appender).
//   chanspect_save_driver <executable to act as> <channel> <saves> <seed>
// saves: that many, 0 = until killed, -1 = start-up only. Save n types the
// values of ValuesOfRound(seed, n). Exit 0 when no error was shown.

#include <cstdio>
#include <exception>
#include <string>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "core/opc/attribute_table.h"
#include "core/passport/startup.h"
#include "core/project/project_passport.h"
#include "core/project/save_journal.h"
#include "save_rounds.h"
#include "support/memory_view.h"

namespace {

using namespace chanspect;

// Errors go to stderr; a question about an unfinished save is answered yes.
class ConsoleNotifier final : public Notifier {
 public:
  void Show(MessageKind kind, std::string_view text, bool) override {
    if (kind == MessageKind::Information) return;
    ++errors;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
  bool AskToGoOn(std::string_view) override { return true; }
  int errors = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <executable> <channel> <saves> <seed>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path executable = PathFromUtf8(argv[1]);
    const std::string channel = argv[2];
    const int saves = std::stoi(argv[3]);
    const auto seed = static_cast<std::uint32_t>(std::stoul(argv[4]));

    Platform platform = MakePlatform();
    Passport passport;
    test::MemoryPassportView view;
    ConsoleNotifier notifier;
    PassportSession session(PathsBesideExecutable(executable), LocaleFormats{}, passport, view,
                            notifier, platform.appender);
    AttributeTable table;
    ProjectPassport project(passport, view, notifier, session.changeLog(), *platform.projectFiles,
                            *platform.saveJournals, ".");
    StartupHooks hooks;
    hooks.setItemNames = [&] { table.SetItemNames(session.channelName()); };
    hooks.loadPassport = [&] {
      project.LoadPassport({session.channelName(), session.mainProjectPath(),
                            session.secondProjectPath(), session.paths().unitsList,
                            SaveJournalPlaces(executable, session.channelName(),
                                              PathFromUtf8(session.mainProjectPath()),
                                              platform.localDataFolder),
                            platform.hostName});
    };
    if (session.Start({channel}, hooks) == StartupOutcome::Quit) return 3;
    if (project.RecordBase() == kNoRecord) return 4;

    const bool viewF = view.shown.IsViewF();
    OpcSaveSteps steps;
    steps.attributes = &table;
    steps.applyAttributes = [&](const PassportInput&) -> bool {
      test::EchoIntoTable(passport.values, table);
      return true;
    };
    steps.takeBaseline = [&] { table.TakeBaseline(); };
    for (int round = 1; saves == 0 || round <= saves; ++round) {
      test::ShowRound(view.values, test::ValuesOfRound(seed, round), viewF);
      project.SaveToProject(steps);
    }
    return notifier.errors == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
