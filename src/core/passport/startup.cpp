#include "core/passport/startup.h"

#include <system_error>
#include <utility>

#include "core/common/errors.h"
#include "core/common/ini_file.h"
#include "core/common/paths.h"

namespace chanspect {
namespace {

bool FileExists(const std::string& utf8Path) {
  // A zero byte would end the name early and name another file.
  if (utf8Path.empty() || utf8Path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(PathFromUtf8(utf8Path), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void Run(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

AppPaths PathsBesideExecutable(const std::filesystem::path& executable) {
  AppPaths p;
  p.executable = executable;
  p.settingsFile = WithExtension(executable, ".INI");
  p.changeLog = WithExtension(executable, ".bin");
  p.unitsList = executable.parent_path() / "INI" / "razmer.ini";
  return p;
}

PassportSession::PassportSession(AppPaths paths, LocaleFormats formats, Passport& passport,
                                 PassportView& view, Notifier& notifier,
                                 ChangeLog::Appender appender)
    : paths_(std::move(paths)),
      formats_(std::move(formats)),
      passport_(passport),
      view_(view),
      notifier_(notifier),
      changeLog_(paths_.changeLog, settings_, formats_, LocalNow, std::move(appender)) {}

StartupOutcome PassportSession::Start(const std::vector<std::string>& arguments,
                                      const StartupHooks& hooks) {
  settings_ = ReadSettings(IniFile(paths_.settingsFile));
  view_.SetWindowPosition(settings_.left, settings_.top);

  if (arguments.empty()) {
    notifier_.Show(MessageKind::Warning, "В параметрах не указано имя канала!");
    return StartupOutcome::Quit;
  }

  mainProject_ = settings_.tmProject;
  secondProject_ = settings_.tmProject2;

  // Both checks run, so the user learns of both missing files at once.
  bool missing = false;
  if (!FileExists(mainProject_)) {
    notifier_.Show(MessageKind::Error, "Невозможно найти файл проекта: \"" + mainProject_ + "\"!");
    missing = true;
  }
  if (!secondProject_.empty() && !FileExists(secondProject_)) {
    notifier_.Show(MessageKind::Error,
                   "Невозможно найти файл проекта (DF): \"" + secondProject_ + "\"!");
    missing = true;
  }
  // The run ends here: connecting to the server for a project that is not
  // there would only add messages about a session nobody will use.
  if (missing) return StartupOutcome::Quit;

  channelName_ = arguments.front();
  passport_.channel = channelName_;
  view_.Show(passport_);

  Run(hooks.setItemNames);
  Run(hooks.connectOpc);
  Run(hooks.refreshAttributes);
  Run(hooks.takeBaseline);
  Run(hooks.loadPassport);
  return StartupOutcome::Run;
}

void PassportSession::CloseQuery(const StartupHooks& hooks) {
  Run(hooks.disconnectOpc);
  try {
    WriteSettings(IniFile(paths_.settingsFile), view_.WindowTop(), view_.WindowLeft(),
                  settings_.defaultPeriod);
  } catch (const Error& e) {
    // The error names the file and the OS error number.
    notifier_.Show(MessageKind::Error, std::string("Невозможно сохранить настройки. ") + e.what());
  }
}

}  // namespace chanspect
