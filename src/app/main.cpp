#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/message_dialog.h"
#include "app/startup.h"
#include "common/locale_formats.h"
#include "common/paths.h"
#include "opc/opc_link.h"
#include "opc/server_factory.h"
#include "project/project_passport.h"
#ifdef _WIN32
#include "win32/win32_project_file.h"
#else
#include "project/posix_project_file.h"
#endif
#include "passport/passport_window.h"
#include "win32/executable_version.h"
#ifdef _WIN32
#include "win32/append_whole_win32.h"
#include "win32/com_apartment.h"
#endif

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

// Read once; the core never asks the C locale.
chanspect::LocaleFormats FormatsFromSystemLocale() {
  const QLocale locale = QLocale::system();
  chanspect::LocaleFormats f;
  f.decimalSeparator = Utf8(locale.decimalPoint());
  f.shortDateFormat = Utf8(locale.dateFormat(QLocale::ShortFormat));
  f.longTimeFormat = chanspect::StripTimeZone(Utf8(locale.timeFormat(QLocale::LongFormat)));
  auto firstSeparator = [](const QString& format, const char* fallback) {
    for (const QChar c : format)
      if (!c.isLetter() && c != QLatin1Char('\'')) return Utf8(QString(c));
    return std::string(fallback);
  };
  f.dateSeparator = firstSeparator(locale.dateFormat(QLocale::ShortFormat), ".");
  f.timeSeparator = firstSeparator(locale.timeFormat(QLocale::ShortFormat), ":");
  return f;
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
  // First in, last out: the OPC references below are released before COM goes.
  chanspect::win32::ComApartment com;
#endif
  QApplication app(argc, argv);
  app.setWindowIcon(QIcon(QStringLiteral(":/icons/chanspect.svg")));

  const chanspect::LocaleFormats formats = FormatsFromSystemLocale();

  std::vector<std::string> arguments;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) arguments.push_back(Utf8(args[i]));

  chanspect::QtNotifier notifier;
  TChanspectForm form(notifier);
  notifier.setOwner(&form);
  form.setDecimalSeparator(QString::fromStdString(formats.decimalSeparator));

  const std::filesystem::path executable =
      chanspect::PathFromUtf8(Utf8(QCoreApplication::applicationFilePath()));
#ifdef _WIN32
  // The C runtime's append mode seeks and writes in two steps there.
  chanspect::ChangeLog::Appender appender = chanspect::win32::AppendWholeWin32;
#else
  chanspect::ChangeLog::Appender appender = chanspect::AppendWhole;
#endif
  chanspect::PassportSession session(chanspect::PathsBesideExecutable(executable), formats, form,
                                     notifier, appender);
  chanspect::StartupHooks hooks;

  // OPC link: made once the settings and the channel name are known.
  std::unique_ptr<chanspect::OpcServer> opcServer;
  std::unique_ptr<chanspect::OpcLink> opc;
  hooks.setItemNames = [&] {
    opcServer = chanspect::MakeOpcServer(session.settings(), session.paths().executable.parent_path());
    opc = std::make_unique<chanspect::OpcLink>(*opcServer, form, notifier, session.changeLog(),
                                               session.decimalSeparator());
    opc->SetItemNames(session.channelName());
  };
  hooks.connectOpc = [&] { opc->ConnectOpc(session.settings().host); };
  // A failed connection has closed the window already: no read messages on top.
  hooks.refreshAttributes = [&] {
    if (opc->opcOk()) opc->RefreshAttributes();
  };
  hooks.takeBaseline = [&] { opc->TakeBaseline(); };
  hooks.disconnectOpc = [&] {
    if (opc) opc->DisconnectOpc();
  };
  form.onButton1Click = [&] {
    if (opc) opc->Button1Click();
  };
  form.onSendToOPCClick = [&] {
    if (opc) opc->SendToOPCClick();
  };

  // Project file: the record is found at start-up and patched by the save.
#ifdef _WIN32
  chanspect::win32::Win32ProjectFileSystem projectFiles;
#else
  chanspect::PosixProjectFileSystem projectFiles;
#endif
  chanspect::ProjectPassport project(form, notifier, session.changeLog(), projectFiles,
                                     session.decimalSeparator());
  hooks.loadPassport = [&] {
    project.LoadPassport({session.channelName(), session.mainProjectPath(), session.secondProjectPath(),
                          session.paths().unitsList});
  };
  form.onSendToDBBClick = [&] {
    chanspect::OpcSaveSteps steps;
    if (opc) {
      steps.attributes = &opc->table();
      steps.checkApplyInput = [&] { chanspect::CheckApplyInput(form, session.decimalSeparator()); };
      steps.applyAttributes = [&] { opc->ApplyAttributes(); };
      steps.takeBaseline = [&] { opc->TakeBaseline(); };
    }
    project.SendToDBBClick(steps);
  };

  form.onButton3Click = [&form, &executable] {
    ShowAboutBox(&form, QString::fromStdString(chanspect::ExecutableVersionText(executable)));
  };
  form.onCloseQuery = [&session, &hooks] { session.CloseQuery(hooks); };

  chanspect::StartupOutcome outcome = chanspect::StartupOutcome::Run;
  try {
    outcome = session.Start(arguments, hooks);
  } catch (const std::exception& e) {
    // A failed step leaves the window as far as it was filled; the program goes on.
    notifier.Show(chanspect::MessageKind::ApplicationError, e.what());
  }
  if (outcome == chanspect::StartupOutcome::Quit) return 0;

  form.show();
  // For the start-up benchmark and the smoke test: close (with the usual close
  // handling) as soon as the filled window is up.
  if (qEnvironmentVariableIsSet("CHANSPECT_CLOSE_WHEN_SHOWN")) QTimer::singleShot(0, &form, &QWidget::close);
  return app.exec();
}
