// The start-up and closing sequences with the real window and real message
// boxes, offscreen.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "core/common/value_text.h"
#include "core/passport/settings.h"
#include "core/passport/startup.h"
#include "core/project/save_journal.h"
#include "gui/message_dialog.h"
#include "app/passport_app.h"
#include "gui/passport_window.h"
#include "project_image.h"
#include "support/temp_dir.h"

using chanspect::AppPaths;
using chanspect::PassportSession;
using chanspect::StartupOutcome;
using chanspect::test::ReadBytes;
using chanspect::test::TempDir;
using chanspect::test::WriteBytes;

namespace {

// One box as the answerer found it. Button captions are sorted so that a comparison does not
// depend on the order in which the box lays them out.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QStringList buttons;
};

// Answers every message box as soon as it is up ("Да" to a question) and
// remembers what it said.
class BoxAnswerer {
 public:
  // The session's boxes are modal and block inside Start, so the test cannot answer them after the
  // call returns. The timer ticks from within each box's own event loop, so every box is recorded
  // and clicked while Start is still waiting on it.
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // A tick only acts on a QMessageBox that is the active modal widget. When there is none, or
      // the modal widget is something else, the tick passes.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        QStringList buttons;
        for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text());
        buttons.sort();
        seen.push_back({box->windowTitle(), box->text(), box->icon(), buttons});
        // Yes is preferred, so a question gets the affirmative "Да". A box without Yes gets Ok.
        QAbstractButton* answer = box->button(QMessageBox::Yes);
        (answer != nullptr ? answer : box->button(QMessageBox::Ok))->click();
      }
    });
    timer_.start(5);
  }
  // Boxes are kept in the order they appeared, which is the order the tests index them by.
  std::vector<SeenBox> seen;

 private:
  // The timer is a member, so polling stops once the answerer goes out of scope at the end of a
  // test.
  QTimer timer_;
};

// Members initialise in declaration order. The paths come from the temporary folder, the form
// takes the notifier, and the session is built last from objects that already exist. The settings
// file therefore lives inside the temporary folder.
struct Rig {
  TempDir dir;
  AppPaths paths = chanspect::PathsBesideExecutable(dir / "chanspect");
  QtNotifier notifier;
  chanspect::PassportWindow form{notifier};
  chanspect::Passport passport;
  PassportSession session{paths, {}, passport, form, notifier};
  // setOwner makes the form the owner of the notifier's boxes. onCloseQuery sends the window's
  // close request to the session, where the position is written back to the settings.
  Rig() {
    notifier.setOwner(&form);
    form.onCloseQuery = [this] { session.CloseQuery(); };
  }
};

}  // namespace

class StartupWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Without a channel argument there is one warning and Quit. The settings file must not exist
  // afterwards, so a quit this early writes nothing.
  void noArgumentWarnsAndWritesNoSettings() {
    Rig rig;
    BoxAnswerer answerer;
    QCOMPARE(rig.session.Start({}), StartupOutcome::Quit);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].text, QStringLiteral("В параметрах не указано имя канала!"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
    QVERIFY(!std::filesystem::exists(rig.paths.settingsFile));
  }

  // Both project entries name files that do not exist. The empty TMProject still gets its own box,
  // showing empty quotes. The DF project is reported second, under the name exactly as written in
  // the settings.
  void missingProjectFilesAreNamedInErrorBoxes() {
    Rig rig;
    WriteBytes(rig.paths.settingsFile, "[Options]\r\nTMProject=\r\nTMProject2=df.dat\r\n");
    BoxAnswerer answerer;
    QCOMPARE(rig.session.Start({"AI_12"}), StartupOutcome::Quit);
    QCOMPARE(answerer.seen.size(), size_t{2});
    QCOMPARE(answerer.seen[0].caption, QStringLiteral("Ошибка"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Невозможно найти файл проекта: \"\"!"));
    QCOMPARE(answerer.seen[1].text, QStringLiteral("Невозможно найти файл проекта (DF): \"df.dat\"!"));
  }

  // Top=0x20 is read as hexadecimal, which places the window at y 32. Moving the window and
  // pressing CloseWindow must store the new position, keep DefaultPeriod at 2.5 and leave the
  // TMProject entry in place.
  void closingByTheButtonStoresThePosition() {
    Rig rig;
    WriteBytes(rig.dir / "main.dat", "x");
    WriteBytes(rig.paths.settingsFile,
               "[Options]\r\nTop=0x20\r\nTMProject=" + chanspect::PathToUtf8(rig.dir / "main.dat") +
                   "\r\nDefaultPeriod=2.5\r\n");
    QCOMPARE(rig.session.Start({"Задвижка 1"}), StartupOutcome::Run);
    QCOMPARE(rig.form.pos(), QPoint(255, 32));
    QCOMPARE(rig.form.Text("TagName"), std::string("Задвижка 1"));
    rig.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.form));
    rig.form.move(140, 60);
    rig.form.findChild<QPushButton*>(QStringLiteral("CloseWindow"))->click();
    // The close goes through the event loop, so the test waits for it instead of checking at once.
    QTRY_VERIFY(!rig.form.isVisible());
    const chanspect::Settings stored = chanspect::ReadSettings(chanspect::IniFile(rig.paths.settingsFile));
    QCOMPARE(stored.left, 140);
    QCOMPARE(stored.top, 60);
    QCOMPARE(stored.defaultPeriod, 2.5);
    QVERIFY(ReadBytes(rig.paths.settingsFile).find("TMProject=") != std::string::npos);
  }

  // The read of an attribute is refused (its box asks for the close), and a
  // later step fails too (the units list is missing): the close happens in
  // that second box, before the window was ever shown. The run must end.
  void closeAskedForDuringStartUpEndsTheRun() {
    TempDir dir;
    // If the demo file lacked the literal text, find would return npos and replace would throw.
    // The verification before it makes that case a plain test failure.
    std::string state = ReadBytes(CHANSPECT_DEMO_OPCSIM);
    const std::string noRefusal = "\"read\": []";
    QVERIFY(state.find(noRefusal) != std::string::npos);
    state.replace(state.find(noRefusal), noRefusal.size(), "\"read\": [\"AI_12.HL\"]");
    WriteBytes(dir / "opcsim.json", state);
    chanspect::tools::ChannelRecord record;
    record.name = "AI_12";
    record.units = 1;
    // The project holds the single AI_12 record. The INI names both the project and the simulator
    // file, the latter relative to the folder.
    WriteBytes(dir / "main.dat", chanspect::tools::BuildImage(4000, {{1000, record}}));
    WriteBytes(dir / "chanspect.INI",
               "[Options]\r\nTop=0x20\r\nTMProject=" + chanspect::PathToUtf8(dir / "main.dat") +
                   "\r\nOpcSimulator=opcsim.json\r\n");

    // Unlike the Rig, this builds the whole program on the real platform, so its own boxes and
    // close handling run as they do in the program.
    chanspect::Platform platform = chanspect::MakePlatform();
    chanspect::PassportApp app(
        platform, dir / "chanspect", chanspect::LocaleFormats{});
    BoxAnswerer answerer;
    QCOMPARE(app.Start({"AI_12"}), StartupOutcome::Quit);
    QCOMPARE(answerer.seen.size(), size_t{2});
    QVERIFY(answerer.seen[0].text.contains(QStringLiteral("AI_12.HL")));
    QVERIFY(answerer.seen[1].text.contains(QStringLiteral("razmer.ini")));
    QVERIFY(!app.window().isVisible());
    // The close handling ran: the position went back to the settings.
    const std::string ini = ReadBytes(dir / "chanspect.INI");
    // On failure the INI is printed, so the stored position can be seen.
    QVERIFY2(ini.find("Top=0x20") == std::string::npos && ini.find("Left=") != std::string::npos,
             ini.c_str());
  }

  // A save that was cut short left its journal: the start-up asks, in a box
  // naming the file, and "Да" puts the old bytes back before the load.
  void unfinishedSaveIsRolledBackAfterTheQuestion() {
    TempDir dir;
    WriteBytes(dir / "opcsim.json", ReadBytes(CHANSPECT_DEMO_OPCSIM));
    chanspect::tools::ChannelRecord record;
    record.name = "AI_12";
    const std::string old = chanspect::tools::BuildImage(4000, {{1000, record}});
    std::string half = old;
    // The interrupted file differs from the old image only in these four bytes, as a partly
    // written field would.
    half.replace(1000 + 196, 4, "\x01\x02\x03\x04");
    const auto project = dir / "main.dat";
    WriteBytes(project, half);
    const std::string path = chanspect::PathToUtf8(project);
    // The save was to write 120 into ВГ and got cut off inside that field.
    std::string saved = old;
    saved.replace(1000 + 196, 4, std::string("\0\0\xF0\x42", 4));
    chanspect::JournalFile file{' ', path, {4000, 0, 0}, {}};
    // Each range carries its offset together with the old and the intended bytes at that place.
    // The range starting at 1176 spans 52 bytes, up to 1227, so it covers the four changed bytes
    // at 1196 to 1199.
    for (const auto& [offset, size] : {std::pair<std::size_t, std::size_t>{998, 2}, {1166, 2}, {1176, 52}}) {
      file.ranges.push_back(
          {static_cast<std::int64_t>(offset), old.substr(offset, size), saved.substr(offset, size)});
    }
    chanspect::Platform platform = chanspect::MakePlatform();
    // Made on this computer: another's would be put aside unasked.
    chanspect::SaveJournal journal{"AI_12", platform.hostName, 1000, {file}};
    // The journal's name is derived from the program stem and the channel, which is how Start
    // finds it for AI_12.
    const auto journalPath = dir / chanspect::SaveJournalName(dir / "chanspect", "AI_12");
    WriteBytes(journalPath, chanspect::EncodeSaveJournal(journal));
    WriteBytes(dir / "chanspect.INI",
               "[Options]\r\nTMProject=" + path + "\r\nOpcSimulator=opcsim.json\r\n");

    chanspect::PassportApp app(
        platform, dir / "chanspect", chanspect::LocaleFormats{});
    BoxAnswerer answerer;
    // There is exactly one question box, with "Да" and "Нет", and "Да" is the answer given. The
    // project must then equal the old bytes again and the journal must be gone.
    QCOMPARE(app.Start({"AI_12"}), StartupOutcome::Run);
    QCOMPARE(answerer.seen.size(), size_t{1});
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen[0].buttons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
    QVERIFY(answerer.seen[0].text.contains(QString::fromStdString(path)));
    QVERIFY(answerer.seen[0].text.contains(QStringLiteral("AI_12")));
    QCOMPARE(ReadBytes(project), old);
    QVERIFY(!std::filesystem::exists(journalPath));
    const std::string log = ReadBytes(dir / "chanspect.bin");
    // The restored value in the log must be record.hl as FormatValue prints it with a point
    // separator. The log is printed on failure.
    QVERIFY2(log.find("DBB  AI_12.HL : ") != std::string::npos &&
                 log.find(" -> " + chanspect::FormatValue(static_cast<double>(record.hl), ".") + " (") != std::string::npos,
             log.c_str());
  }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs each private slot as a test.
QTEST_MAIN(StartupWindowTest)
#include "startup_window_test.moc"
