// What a commissioning engineer meets beyond the original passport, on the
// real window through the program's own wiring, on a staged demo folder with
// the simulated gateway: the read-back after a write, the record against the
// server, the limit question, and the channel's history.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapters/platform.h"
#include "core/common/cp1251.h"
#include "core/common/paths.h"
#include "core/passport/startup.h"
#include "demo_folder.h"
#include "gui/history_dialog.h"
#include "app/passport_app.h"
#include "gui/passport_window.h"
#include "support/second_page.h"
#include "support/temp_dir.h"

using chanspect::test::ReadBytes;
using chanspect::test::TempDir;
using chanspect::test::WriteBytes;

namespace {

// Control, Alt and Shift held together; with K this is the chord that unlock() sends to HL.
constexpr Qt::KeyboardModifiers kChord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// One message box as the answerer saw it; `question` is true when the box offered a Yes button.
struct SeenBox {
  QString text;
  QMessageBox::Icon icon;
  bool question;
};

// Answers every message box as soon as it is up and remembers what it said.
// A question takes the next scripted answer, or Enter (its default).
class BoxAnswerer {
 public:
  // A 5 ms timer polls the active modal widget. A box's exec blocks the click that opened it, so
  // only a timer that runs inside the box's own event loop can answer it.
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Between polls there may be no box, or one not yet shown; both are skipped.
      if (box == nullptr || !box->isVisible()) return;
      // A box that has a Yes button counts as a question; any other box is closed with Ok.
      const bool question = box->button(QMessageBox::Yes) != nullptr;
      seen.push_back({box->text(), box->icon(), question});
      // Scripted answers are used from the front, true for Yes and false for No, until none are
      // left.
      if (question && !answers.empty()) {
        box->button(answers.front() ? QMessageBox::Yes : QMessageBox::No)->click();
        answers.pop_front();
      } else if (question) {
        // Return presses the box's default button.
        QTest::keyClick(box, Qt::Key_Return);
      } else {
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start(5);
  }
  std::vector<SeenBox> seen;
  std::deque<bool> answers;

 private:
  QTimer timer_;
};

// The demo folder beside a program named chanspect, started on `channel`.
class Demo {
 public:
  // Builds a fresh demo folder in a temporary directory and copies the simulator state into
  // opcsim.json, after editState has changed it if given. It then writes an INI naming
  // project.dat, turning logging on and naming the simulator file, and starts the program as if
  // its executable were dir/chanspect, so it finds those files beside itself.
  explicit Demo(const char* channel, const std::function<void(std::string&)>& editState = {}) {
    chanspect::tools::WriteDemoFolder(dir.path());
    std::string state = ReadBytes(CHANSPECT_DEMO_OPCSIM);
    if (editState) editState(state);
    WriteBytes(dir / "opcsim.json", state);
    WriteBytes(dir / "chanspect.INI", "[Options]\r\nTMProject=" +
                                          chanspect::PathToUtf8(dir / "project.dat") +
                                          "\r\nLog=1\r\nOpcSimulator=opcsim.json\r\n");
    app = std::make_unique<chanspect::PassportApp>(
        platform, dir / "chanspect", chanspect::LocaleFormats{});
    // `started` is true only when Start chose to run; each test checks it before touching the
    // window.
    started = app->Start({channel}) == chanspect::StartupOutcome::Run;
    window().show();
  }

  chanspect::PassportWindow& window() { return app->window(); }
  template <class W = QWidget>
  W* find(const char* name) {
    // Looks on the first page first. Otherwise it visits the second page, whose panels come into
    // being on the first visit, and searches again; it returns null if the control is still
    // missing.
    auto* w = window().findChild<W*>(QString::fromLatin1(name));
    if (!w) {
      chanspect::test::VisitSecondPage(window());
      w = window().findChild<W*>(QString::fromLatin1(name));
    }
    return w;
  }
  void unlock() { QTest::keyClick(find("HL"), Qt::Key_K, kChord); }
  void type(const char* control, const char* text) {
    // Select-all before typing makes the typed text replace the field instead of adding to it.
    auto* edit = find<QLineEdit>(control);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  void click(const char* button) { QTest::mouseClick(find(button), Qt::LeftButton); }
  // The log file is in CP1251; it is converted so tests can search it with UTF-8 literals.
  std::string log() { return chanspect::Cp1251ToUtf8(ReadBytes(dir / "chanspect.bin")); }
  QString hint(const char* control) { return find(control)->toolTip(); }

  TempDir dir;
  chanspect::Platform platform = chanspect::MakePlatform();
  // Declared after `dir` and `platform`, so the application is destroyed first, before the
  // platform it was given and the folder it uses.
  std::unique_ptr<chanspect::PassportApp> app;
  bool started = false;
};

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class CommissioningWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The demo clamps AI_13.HL to 6 and ignores writes of AI_13.DS.
  void readBackMarksWhatTheServerKeptAndWarnsLast() {
    Demo demo("AI_13");
    QVERIFY(demo.started);
    const QColor plain = demo.find("HL")->palette().color(QPalette::Base);
    // Created after start-up, so it answers only the boxes raised by the clicks below.
    BoxAnswerer boxes;
    demo.unlock();
    demo.type("HL", "8");
    demo.type("DS", "3");
    demo.type("KX", "2");
    // The one click raises three boxes in order: the hysteresis question, the success note, then
    // the read-back warning that lists HL as 8 written and 6 kept, and DS as 3 written and 1 kept.
    demo.click("SendToOPC");

    QCOMPARE(boxes.seen.size(), size_t{3});
    QVERIFY(boxes.seen[0].question);  // the demo's hysteresis fills its narrowest band
    QCOMPARE(boxes.seen[1].text, Q("Параметры канала успешно переданы OPC-серверу!"));
    QCOMPARE(boxes.seen[2].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen[2].text, Q("Сервер хранит не то, что было записано:\n"
                                   "\nВГ: записано 8, на сервере 6"
                                   "\nСглаживание: записано 3, на сервере 1"));
    // After the read-back the field shows what the server kept, not what was typed.
    QCOMPARE(demo.find<QLineEdit>("HL")->text(), QStringLiteral("6"));
    QCOMPARE(demo.hint("HL"), Q("на сервере: 6, записано: 8"));
    QCOMPARE(demo.find("DS")->accessibleDescription(), Q("на сервере: 1, записано: 3"));
    QVERIFY(demo.find("HL")->palette().color(QPalette::Base) != plain);
    // KX was taken as written: no read-back mark, but the record still holds 1.
    QCOMPARE(demo.window().FieldMarkNote("KX", chanspect::FieldMark::ServerHolds), std::string());
    QCOMPARE(demo.hint("KX"), Q("в проекте: 1"));
    // The project tint must differ both from the plain colour and from the read-back tint on HL.
    const QColor projectTint = demo.find("KX")->palette().color(QPalette::Base);
    QVERIFY(projectTint != plain && projectTint != demo.find("HL")->palette().color(QPalette::Base));
    const std::string log = demo.log();
    // Each log line is matched from " : " on, so the time stamp in front of it is not checked.
    QVERIFY2(log.find(" : OPC AI_13.HL : 6 -> 8\r\n") != std::string::npos, log.c_str());
    QVERIFY2(log.find(" : СВЕРКА AI_13.HL : записано 8, на сервере 6\r\n") != std::string::npos,
             log.c_str());
    QVERIFY2(log.find(" : СВЕРКА AI_13.DS : записано 3, на сервере 1\r\n") != std::string::npos,
             log.c_str());
    QVERIFY(log.find("СВЕРКА AI_13.KX") == std::string::npos);

    // "Обновить" is a new reading: the marks of the write go.
    demo.click("Button1");
    QCOMPARE(demo.hint("HL"), QString());
    QCOMPARE(demo.find("HL")->palette().color(QPalette::Base), plain);
    QCOMPARE(demo.hint("KX"), Q("в проекте: 1"));
  }

  // The demo's server holds another ВП, hysteresis and "Отчет тревог" for
  // AO_7 than its record.
  void projectFileAgainstServerIsMarkedAndCountedAndWritesNothing() {
    Demo demo("AO_7");
    QVERIFY(demo.started);
    // The project file is kept as read here, so the end of the test can show that the comparison
    // wrote nothing to it.
    const std::string project = ReadBytes(demo.dir / "project.dat");
    auto* status = demo.find<QLabel>("ProjectStatus");
    QVERIFY(status->isVisible());
    // Three fields differ: HW, HYST and EB. HA agrees, so it has no hint.
    QCOMPARE(status->text(), Q("Отличий от проекта: 3"));
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description),
             Q("Отличий от проекта: 3"));
    QCOMPARE(demo.hint("HW"), Q("в проекте: 80"));
    QCOMPARE(demo.hint("HYST"), Q("в проекте: 0.5"));
    QCOMPARE(demo.hint("EB"), Q("в проекте: выключено"));
    // The checkbox fills its background so that its tint can show.
    QVERIFY(demo.find("EB")->autoFillBackground());
    QCOMPARE(demo.hint("HA"), QString());
    // The line sits in the free space of the first page and shows whole.
    QCOMPARE(status->geometry(), QRect(188, 31, 131, 16));
    // The status text must fit the label's contents rect in the font in use.
    QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width());

    // The server takes the record's ВП; a refresh sees it.
    const std::string state = ReadBytes(demo.dir / "opcsim.json");
    std::string edited = state;
    // The replaced length, 13, is exactly the characters of "\"AO_7.HW\": 85". After the change
    // the server holds the record's 80 for HW.
    edited.replace(edited.find("\"AO_7.HW\": 85"), 13, "\"AO_7.HW\": 80");
    WriteBytes(demo.dir / "opcsim.json", edited);
    demo.click("Button1");
    // After the refresh HW agrees, so the count drops to 2 and HW loses its hint.
    QCOMPARE(status->text(), Q("Отличий от проекта: 2"));
    QCOMPARE(demo.hint("HW"), QString());
    // The project file is unchanged and no log exists, so marking differences wrote nothing
    // anywhere.
    QCOMPARE(ReadBytes(demo.dir / "project.dat"), project);
    QVERIFY(!std::filesystem::exists(demo.dir / "chanspect.bin"));
  }

  void limitsOutOfOrderAreAskedAboutBeforeAnApplyOrASave() {
    Demo demo("AI_12");
    QVERIFY(demo.started);
    BoxAnswerer boxes;
    // The first question is answered No.
    boxes.answers = {false};
    demo.unlock();
    demo.type("HL", "85");  // below ВА 90
    demo.click("SendToOPC");
    // Only the limits question was shown. With the No answer the apply stops: the simulator still
    // holds 100, no log is written, and the field keeps the typed 85.
    QCOMPARE(boxes.seen.size(), size_t{1});
    QVERIFY(boxes.seen[0].question);
    QVERIFY2(boxes.seen[0].text.contains(Q("\nВА 90 больше ВГ 85\n")), qPrintable(boxes.seen[0].text));
    QVERIFY(ReadBytes(demo.dir / "opcsim.json").find("\"AI_12.HL\": 100,") != std::string::npos);
    QVERIFY(!std::filesystem::exists(demo.dir / "chanspect.bin"));
    QCOMPARE(demo.find<QLineEdit>("HL")->text(), QStringLiteral("85"));

    // Enter takes the default: the save goes on as it always did.
    demo.click("SendToDBB");
    // The boxes now are the first question, the same question again for the save, and the save's
    // success note.
    QCOMPARE(boxes.seen.size(), size_t{3});
    QVERIFY(boxes.seen[1].question);
    QCOMPARE(boxes.seen[2].text, Q("Параметры канала успешно сохранены в файл проекта!"));
    const std::string log = demo.log();
    // After the save the log holds both an OPC line and a DBB line for the 100 -> 85 change.
    QVERIFY2(log.find(" : OPC AI_12.HL : 100 -> 85\r\n") != std::string::npos, log.c_str());
    QVERIFY2(log.find(" : DBB  AI_12.HL : 100 -> 85\r\n") != std::string::npos, log.c_str());
  }

  void historyListsTheChannelsLinesNewestFirstByKind() {
    Demo demo("AI_12");
    QVERIFY(demo.started);
    std::string log;
    // Of the five lines, one belongs to AI_13 and must be left out. One DBB line has a date but no
    // time.
    for (const char* line : {"01.03.2026 09:00:00 : OPC AI_12.HL : 100 -> 120",
                             "01.03.2026 09:00:01 : СВЕРКА AI_12.HL : записано 120, на сервере 110",
                             "01.03.2026 09:00:02 : OPC AI_13.HL : 6 -> 8",
                             "02.03.2026 : DBB  AI_12.HL : 100 -> 110",
                             "02.03.2026 10:15:00 : DBB2 AI_12.HL : 100 -> 110"}) {
      // Written in CP1251, the encoding the program's own log uses.
      log += chanspect::Utf8ToCp1251(line) + "\r\n";
    }
    WriteBytes(demo.dir / "chanspect.bin", log);
    auto* button = demo.find<QToolButton>("HistoryButton");
    QCOMPARE(button->accessibleName(), Q("История канала"));
    QVERIFY(!button->toolTip().isEmpty());
    QCOMPARE(button->geometry(), QRect(236, 76, 22, 22));

    bool seen = false;
    // The click opens a modal dialog whose exec blocks, so the checks run from a timer inside that
    // dialog's event loop. A failed QVERIFY there leaves only the lambda, and the `seen` flag
    // catches a dialog that never came.
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<chanspect::HistoryDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      seen = true;
      QCOMPARE(dialog->windowTitle(), Q("История канала AI_12"));
      auto* table = dialog->findChild<QTableView*>("HistoryTable");
      auto* kind = dialog->findChild<QComboBox*>("HistoryKind");
      auto* count = dialog->findChild<QLabel*>("HistoryCount");
      QCOMPARE(table->accessibleName(), Q("Записи журнала"));
      QCOMPARE(kind->accessibleName(), Q("Вид записей"));
      // Four lines are for AI_12. Newest first puts the 10:15 DBB2 line at the top and the oldest,
      // the OPC line, last.
      QCOMPARE(table->model()->rowCount(), 4);
      QCOMPARE(table->model()->index(0, 0).data().toString(), Q("02.03.2026 10:15:00"));
      QCOMPARE(table->model()->index(0, 2).data().toString(), Q("DBB2 AI_12.HL : 100 -> 110"));
      QCOMPARE(table->model()->index(3, 1).data().toString(), Q("OPC"));
      QCOMPARE(count->text(), Q("Записей: 4 из 4"));
      // Filtering by kind leaves one row, and the counter shows it out of the full 4.
      kind->setCurrentIndex(kind->findText(Q("Сверка")));
      QCOMPARE(table->model()->rowCount(), 1);
      QCOMPARE(table->model()->index(0, 1).data().toString(), Q("Сверка"));
      QCOMPARE(count->text(), Q("Записей: 1 из 4"));
      kind->setCurrentIndex(kind->findText(Q("DBB")));
      // The DBB kind shows two rows, so the DBB2 line counts as DBB too.
      QCOMPARE(table->model()->rowCount(), 2);
      // When a log exists, no note label is created.
      QVERIFY(dialog->findChild<QLabel*>("HistoryNote") == nullptr);
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    demo.click("HistoryButton");
    QVERIFY(seen);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(ReadBytes(demo.dir / "chanspect.bin"), log);  // only read

    // No log yet: an empty list that says so.
    std::filesystem::remove(demo.dir / "chanspect.bin");
    seen = false;
    QTimer::singleShot(50, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog != nullptr);
      seen = true;
      QCOMPARE(dialog->findChild<QTableView*>("HistoryTable")->model()->rowCount(), 0);
      auto* note = dialog->findChild<QLabel*>("HistoryNote");
      QVERIFY(note != nullptr);
      QVERIFY(note->text().startsWith(Q("Журнал изменений ещё не создан: ")));
      dialog->close();
    });
    demo.click("HistoryButton");
    QVERIFY(seen);
  }
};

QTEST_MAIN(CommissioningWindowTest)
#include "commissioning_window_test.moc"
