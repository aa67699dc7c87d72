/*
 * Builds the application object that ties the platform ports, the session, project saving and the
 * main form together, and gives the form's buttons and the session's start-up steps their work.
 * The constructor does not make the OPC link: the setItemNames hook creates the server and the
 * OpcLink. So the hooks and handlers that may run before it test opc_, while connectOpc,
 * refreshAttributes and takeBaseline assume it exists. Start hands the hooks to the session, shows
 * an escaped exception in a message box, and ends the run when a step asked the window to close.
 * The exchange store and the archive source are made on first use.
 */
#include "app/passport_app.h"

#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QLocale>
#include <QStringList>

#include <chrono>
#include <exception>

#include "core/common/errors.h"
#include "core/common/ole_date.h"
#include "core/common/paths.h"
#include "core/trend/archive_sql.h"
#include "core/trend/trend_form.h"
#include "gui/about_dialog.h"
#include "gui/history_dialog.h"

namespace chanspect {

namespace {

// QString::toStdString gives UTF-8, the encoding the core code works in.
std::string Utf8(const QString& s) { return s.toStdString(); }

}  // namespace

LocaleFormats SystemLocaleFormats() {
  const QLocale locale = QLocale::system();
  LocaleFormats f;
  f.decimalSeparator = Utf8(locale.decimalPoint());
  f.shortDateFormat = Utf8(locale.dateFormat(QLocale::ShortFormat));
  f.longTimeFormat = StripTimeZone(Utf8(locale.timeFormat(QLocale::LongFormat)));
  // Takes the first character that is neither a letter nor a quote: "dd.MM.yyyy" gives ".",
  // "HH:mm:ss" gives ":", and a format of letters alone gives the fallback.
  auto firstSeparator = [](const QString& format, const char* fallback) {
    for (const QChar c : format)
      if (!c.isLetter() && c != QLatin1Char('\'')) return Utf8(QString(c));
    return std::string(fallback);
  };
  f.dateSeparator = firstSeparator(locale.dateFormat(QLocale::ShortFormat), ".");
  f.timeSeparator = firstSeparator(locale.timeFormat(QLocale::ShortFormat), ":");
  return f;
}

std::vector<std::string> ProgramArguments() {
  std::vector<std::string> arguments;
  const QStringList args = QCoreApplication::arguments();
  // Index 0 is the program's own path and is skipped.
  for (qsizetype i = 1; i < args.size(); ++i) arguments.push_back(Utf8(args[i]));
  return arguments;
}

// The choice is made at build time: with CHANSPECT_TREND_MODULE set, the trend runs from that
// module beside the executable; otherwise it runs from code linked in.
TrendRunner ProgramTrendRunner() {
#ifdef CHANSPECT_TREND_MODULE
  return ModuleTrendRunner(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(CHANSPECT_TREND_MODULE));
#else
  return LinkedTrendRunner();
#endif
}

// The initialisers pass form_ and notifier_ by reference into session_ and project_, and project_
// takes session_.changeLog(), so those members must already be constructed when these are built.
PassportApp::PassportApp(Platform& platform, const std::filesystem::path& executable,
                         const LocaleFormats& formats, TrendRunner trend)
    : ports_(platform),
      executable_(executable),
      form_(notifier_),
      session_(PathsBesideExecutable(executable), formats, passport_, form_, notifier_,
               ports_.appender),
      project_(passport_, form_, notifier_, session_.changeLog(), *ports_.projectFiles,
               *ports_.saveJournals, session_.decimalSeparator()),
      runTrend_(std::move(trend)) {
  notifier_.setOwner(&form_);
  // captionTextRgb is handed to QColor as a QRgb, so it must hold the colour in QRgb's packed
  // form.
  form_.SetCaptionTextColour(QColor::fromRgb(static_cast<QRgb>(ports_.captionTextRgb)));
  form_.SetDecimalSeparator(QString::fromStdString(formats.decimalSeparator));

  // Running this again replaces both opcServer_ and opc_; onRefreshed is set only after
  // SetItemNames has filled the link.
  hooks_.setItemNames = [this] {
    opcServer_ = ports_.opcServer(session_.settings(), session_.paths().executable.parent_path());
    opc_ = std::make_unique<OpcLink>(*opcServer_, passport_, form_, notifier_,
                                     session_.changeLog(), session_.decimalSeparator());
    opc_->SetItemNames(session_.channelName());
    // The record against what the window now shows from the server.
    opc_->onRefreshed = [this] { project_.CompareWithServer(opc_->table()); };
  };
  // Dereferences opc_ without a check, so setItemNames must have run first.
  hooks_.connectOpc = [this] { opc_->ConnectOpc(session_.settings().host); };
  // A failed connection has closed the window already: no read messages on top.
  hooks_.refreshAttributes = [this] {
    if (opc_->opcOk()) opc_->RefreshAttributes();
  };
  hooks_.takeBaseline = [this] { opc_->TakeBaseline(); };
  // Passes nullptr for the server's table when there is no OPC link, so the passport loads without
  // one.
  hooks_.loadPassport = [this] {
    project_.LoadPassport(
        {session_.channelName(), session_.mainProjectPath(), session_.secondProjectPath(),
         session_.paths().unitsList,
         SaveJournalPlaces(session_.paths().executable, session_.channelName(),
                           PathFromUtf8(session_.mainProjectPath()), ports_.localDataFolder),
         ports_.hostName},
        opc_ ? &opc_->table() : nullptr);
  };
  hooks_.disconnectOpc = [this] {
    if (opc_) opc_->DisconnectOpc();
  };

  form_.onRefresh = [this] {
    if (opc_) opc_->Refresh();
  };
  form_.onApplyToServer = [this] {
    if (opc_) opc_->ApplyToServer();
  };
  // Without an OPC link the steps stay empty, and SaveToProject runs with no server steps.
  form_.onSaveToProject = [this] {
    OpcSaveSteps steps;
    if (opc_) {
      steps.attributes = &opc_->table();
      steps.checkApplyInput = [](const PassportInput& input) { CheckApplyInput(input); };
      steps.applyAttributes = [this](const PassportInput& input) {
        return opc_->ApplyAttributes(input);
      };
      steps.takeBaseline = [this] { opc_->TakeBaseline(); };
      steps.reportReadBack = [this] { opc_->ReportReadBack(); };
    }
    project_.SaveToProject(steps);
  };
  form_.onOpenTrend = [this] { OpenTrend(); };
  // TakeEdits comes first so the copied channel includes edits not yet saved.
  form_.onCopyChannel = [this] {
    TakeEdits(passport_, form_);
    CopyPassportChannel(trendState_, passport_, session_.decimalSeparator(), Exchange());
  };
  form_.onShowAbout = [this] {
    ShowAboutBox(&form_, QString::fromStdString(ports_.versionText(executable_)));
  };
  form_.onShowHistory = [this] {
    ShowChannelHistory(&form_, session_.paths().changeLog, session_.channelName(),
                       session_.formats(), session_.settings().log == 1);
  };
  form_.onCloseQuery = [this] { session_.CloseQuery(hooks_); };
}

// Made once on first use and then kept; a build whose ports give no exchange store factory throws
// Error here, when a copy or trend is asked for, not at start.
ExchangeStore& PassportApp::Exchange() {
  if (!exchangeStore_) {
    if (!ports_.exchangeStore) throw Error("В этой сборке нет обмена каналами.");
    exchangeStore_ = ports_.exchangeStore();
  }
  return *exchangeStore_;
}

void PassportApp::OpenTrend() {
  // The dialog callback sets trend_ while a run is under way, so a second request during it
  // returns at once.
  if (trend_ != nullptr) return;  // one at a time
  if (!archiveSource_) {
    if (!ports_.archiveSource) throw Error("В этой сборке нет доступа к архиву.");
    archiveSource_ = ports_.archiveSource();
  }
  const LocaleFormats& formats = session_.formats();
  // Holds the connection string, a check of passport_.IsViewF(), and the archive timeout taken as
  // seconds from the settings.
  ArchiveSetup archive{ArchiveConnectionString(session_.settings()),
                       [this] { return passport_.IsViewF(); },
                       std::chrono::seconds(session_.settings().archiveTimeout)};
  // The trend charts the channel as the window shows it, edits included.
  TakeEdits(passport_, form_);
  TrendFormSetup setup{passport_, formats, IniFile(session_.paths().settingsFile),
                       [] { return ToOleDate(LocalNow()); }, session_.paths().changeLog};
  TrendRequest request{trendState_, *archiveSource_, std::move(archive), std::move(setup),
                       Exchange(), &form_, [this](QDialog* dialog) { trend_ = dialog; }};
  try {
    runTrend_(request);
  } catch (...) {
    trend_ = nullptr;  // however the run ended, no dialog is left named open
    throw;
  }
  trend_ = nullptr;
}

StartupOutcome PassportApp::Start(const std::vector<std::string>& arguments) {
  StartupOutcome outcome = StartupOutcome::Run;
  try {
    // A throw leaves outcome at Run, so the close check below still runs.
    outcome = session_.Start(arguments, hooks_);
  } catch (const std::exception& e) {
    // A failed step leaves the window as far as it was filled; the program goes on.
    notifier_.Show(MessageKind::ApplicationError, e.what());
  }
  // A step that asked to close (a failed connection, a refused item) ends
  // the run, its close handling run once, even when a later box let the
  // close happen while the window was still hidden.
  if (outcome == StartupOutcome::Run && form_.CloseRequested()) {
    // Closes the still-hidden window here and reports Quit, so main returns without ever showing
    // it.
    form_.close();
    return StartupOutcome::Quit;
  }
  return outcome;
}

}  // namespace chanspect
