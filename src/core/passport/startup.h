#pragma once
// The passport window's module state and its start-up and closing sequences.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/locale_formats.h"
#include "core/passport/change_log.h"
#include "core/passport/notifier.h"
#include "core/passport/passport_view.h"
#include "core/passport/settings.h"

namespace chanspect {

// Files that live beside the executable.
struct AppPaths {
  std::filesystem::path executable;
  std::filesystem::path settingsFile;  // <exe>.INI
  std::filesystem::path changeLog;     // <exe>.bin
  std::filesystem::path unitsList;     // <exe dir>/INI/razmer.ini
};
AppPaths PathsBesideExecutable(const std::filesystem::path& executable);

// Steps of the start-up sequence and of the closing that later subsystems
// fill in. An empty hook is skipped.
struct StartupHooks {
  std::function<void()> setItemNames;       // step 8
  std::function<void()> connectOpc;         // step 9
  std::function<void()> refreshAttributes;  // step 10
  std::function<void()> takeBaseline;       // step 11
  std::function<void()> loadPassport;       // step 12
  std::function<void()> disconnectOpc;      // first thing at close
};

enum class StartupOutcome { Run, Quit };

class PassportSession {
 public:
  PassportSession(AppPaths paths, LocaleFormats formats, Passport& passport, PassportView& view,
                  Notifier& notifier, ChangeLog::Appender appender = {});

  // FormCreate. `arguments` are the command-line arguments after the
  // program's own name. Quit means: end now, without the close handling.
  // Errors of steps 9 to 12 propagate to the caller's error box.
  StartupOutcome Start(const std::vector<std::string>& arguments, const StartupHooks& hooks = {});

  // FormCloseQuery: disconnect, then store the position and "DefaultPeriod".
  // Never refuses the close; a settings file that cannot be written is shown
  // in the error box.
  void CloseQuery(const StartupHooks& hooks = {});

  const AppPaths& paths() const noexcept { return paths_; }
  const LocaleFormats& formats() const noexcept { return formats_; }
  const std::string& decimalSeparator() const noexcept { return formats_.decimalSeparator; }
  Settings& settings() noexcept { return settings_; }
  const Settings& settings() const noexcept { return settings_; }
  const std::string& channelName() const noexcept { return channelName_; }
  const std::string& mainProjectPath() const noexcept { return mainProject_; }
  const std::string& secondProjectPath() const noexcept { return secondProject_; }
  const ChangeLog& changeLog() const noexcept { return changeLog_; }
  PassportView& view() noexcept { return view_; }
  Notifier& notifier() noexcept { return notifier_; }

 private:
  AppPaths paths_;
  LocaleFormats formats_;
  Passport& passport_;
  PassportView& view_;
  Notifier& notifier_;
  Settings settings_;
  ChangeLog changeLog_;
  std::string channelName_;
  std::string mainProject_;
  std::string secondProject_;
};

}  // namespace chanspect
