// The passport window, the About box and the message boxes, driven through
// real key and mouse events on the offscreen platform.

#include "gui/passport_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QFontInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/common/errors.h"
#include "core/opc/attribute_table.h"
#include "core/passport/key_filters.h"
#include "gui/field_controls.h"
#include "gui/about_dialog.h"
#include "gui/message_dialog.h"
#include "support/recording_notifier.h"
#include "support/second_page.h"

using chanspect::MaskKind;
using chanspect::MessageKind;
using chanspect::PassportWindow;
using chanspect::test::RecordingNotifier;
using chanspect::test::ShownMessage;

namespace {

// A placeholder for a value not pinned down; controlsStandAsDesigned compares no coordinate that
// equals it.
constexpr int kAny = 9999;  // a coordinate the table does not pin down
// Each kind has its own group box, value edit, switch and 16 bit boxes.
constexpr MaskKind kMaskKinds[] = {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility};
constexpr Qt::KeyboardModifiers kChord = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
// Taken from the letter the chord filter listens for, so the test presses the same key.
const Qt::Key kChordKey = static_cast<Qt::Key>(chanspect::kChordLetter);

// The single message the notifier should record for a rejected keystroke.
const ShownMessage kNotADigit{MessageKind::Plain, std::string(chanspect::kNotADigitMessage)};

// Uses the explicit size, so the view need not be null-terminated.
QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// What became of a modal window that a probe acted on.
struct ModalProbe {
  // Set once a modal window appeared and `act` was run on it.
  bool ran = false;
  // True when the window was hidden after `act` returned.
  bool closedByAct = false;
  QString className;
};

// Once a modal window is up, runs `act` on it. A window that `act` left open
// is closed afterwards, so a failed check cannot hang the run.
std::shared_ptr<ModalProbe> WhenModalOpens(std::function<void(QWidget*)> act) {
  // Shared with the timer's lambda, so the caller can read the outcome after the modal call
  // returns.
  auto probe = std::make_shared<ModalProbe>();
  // The timer is made on the heap and deletes itself through deleteLater once it stops. It keeps
  // running while the caller is blocked inside the modal call.
  auto* poll = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, probe, act, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    // Polls every 10 ms and gives up after 500 empty polls, about five seconds, without running
    // `act`.
    if (!modal && ++*tries < 500) return;
    poll->stop();
    poll->deleteLater();
    if (!modal) return;
    probe->ran = true;
    probe->className = QString::fromLatin1(modal->metaObject()->className());
    act(modal);
    probe->closedByAct = !modal->isVisible();
    // A window left open is closed, so the modal call returns and the test goes on.
    if (!probe->closedByAct) modal->close();
  });
  poll->start(10);
  return probe;
}

// Counts the About boxes that still exist anywhere in the application, whether shown or not.
int AboutBoxesAlive() {
  int count = 0;
  for (QWidget* w : QApplication::allWidgets())
    count += qobject_cast<chanspect::TFormAbout*>(w) ? 1 : 0;
  return count;
}

}  // namespace

class PassportWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void controlsStandAsDesigned_data();
  void controlsStandAsDesigned();
  void bitBoxesStandInTwoRowsMostSignificantFirst();
  void windowStartsInItsDesignState();
  void portAddressesControlsByName();
  void showsThePassportAndHandsBackWhatTheUserEdited();
  void panelsOpenedLaterShowWhatWasShownBefore();
  void picturesDrawAtTheSizeAskedAndGreyWhenDisabled();

  void chordTogglesBothWriteButtonsFromEveryListedControl();
  void chordDoesNothingElsewhereOrWithoutAllModifiers();
  void chordIsThePhysicalKeyInEveryLayout();
  void filledEditsShowTheStartOfTheirText();
  void filledLabelsShowPlainText();

  void numericFilter_data();
  void numericFilter();
  void numericFilterLooksAtSingleCharactersOnly();
  void numericFilterRejectsPaste();
  void hexFilter();

  void onOffToggles();
  void fieldMarksTintAndExtendTheHintAndClearBack();

  void maskIsShownOnItsBoxes();
  void clickOnBitBoxRebuildsTheMask();
  void switchEnablesTheEditorAndKeepsTheMask();
  void rightReleaseAndSpaceToggle();
  void accessibleTextsAndStates();
  void fileOnlySwitchesAndMaskValuesLook();
  void captionsShowWhole();

  void buttonsRunTheirHandlers();
  void handlerErrorIsShownAndTheProgramGoesOn();
  void closingRunsCloseQueryOnce();

  void aboutBox();
  void messageBoxes_data();
  void messageBoxes();
  void questionBoxGoesOnByDefault();

 private:
  // Searches the first page, then visits the second page and searches again. qFatal stops the run
  // on a name that matches nothing, instead of handing back null.
  template <class W = QWidget>
  W* find(const char* name) const {
    auto* w = window_->findChild<W*>(QString::fromLatin1(name));
    if (!w) {
      chanspect::test::VisitSecondPage(*window_);
      w = window_->findChild<W*>(QString::fromLatin1(name));
    }
    if (!w) qFatal("no control %s", name);
    return w;
  }
  // Sends the unlock chord to the named control.
  void chord(const char* control) { QTest::keyClick(find(control), kChordKey, kChord); }
  // Switches on all three masks, so their value edits and bit boxes are enabled and can take focus
  // and keys.
  void enableAllMaskEditors() {
    for (MaskKind kind : kMaskKinds) window_->SetChecked(chanspect::NamesOf(kind).switchBox, true);
  }

  // The system's decimal point, read once in initTestCase and given to each window.
  QString separator_;
  std::unique_ptr<RecordingNotifier> notifier_;
  // The window is made with a reference to the notifier; cleanup resets the window first for that
  // reason.
  std::unique_ptr<PassportWindow> window_;
};

void PassportWindowTest::initTestCase() {
  // The numeric filter and the tests that type separators use this character.
  separator_ = QLocale::system().decimalPoint();
  // The comma run must really have a comma, or it would test the point twice.
  if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("ru_RU"))) {
    QCOMPARE(separator_, QStringLiteral(","));
  }
}

void PassportWindowTest::init() {
  // Each test gets a fresh notifier and window, so no state carries over between tests.
  notifier_ = std::make_unique<RecordingNotifier>();
  window_ = std::make_unique<PassportWindow>(*notifier_);
  window_->SetDecimalSeparator(separator_);
  window_->show();
  // Waits for the window to be exposed, so mouse and key events reach real geometry.
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void PassportWindowTest::cleanup() {
  window_.reset();
  notifier_.reset();
}

// ---- layout and design state ----

void PassportWindowTest::controlsStandAsDesigned_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("onBar");  // the geometry is that of the white bar behind it
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("hint");
  QTest::addColumn<QString>("accessibleName");

  const QString fileOnly = QStringLiteral("Это значение можно изменить только в файле проекта!");
  // An empty hint means the control must have no tooltip and no description, because both are
  // compared even when empty. An empty accessible name only skips comparing the name.
  auto row = [](const char* name, bool onBar, QRect geometry, const QString& text,
                const QString& hint = {}, const QString& accessible = {}) {
    QTest::newRow(name) << QString::fromLatin1(name) << onBar << geometry << text << hint
                        << accessible;
  };
  row("Label1", false, QRect(5, 1, kAny, kAny), QStringLiteral("Имя канал"));
  row("TagName", true, QRect(4, 17, 221, 19), QStringLiteral("Имя канал"));
  row("Label19", false, QRect(233, 1, kAny, kAny), QStringLiteral("Размерность"));
  row("Ed_izm", true, QRect(232, 17, 89, 19), QStringLiteral("ед.изм."), {},
      QStringLiteral("Размерность"));
  row("R", false, QRect(4, 55, 77, 19), QStringLiteral("Реальное"));
  row("A", false, QRect(84, 55, 77, 19), QStringLiteral("Аппаратное"));
  row("I", false, QRect(165, 55, 77, 19), QStringLiteral("Вход"));
  row("Q", false, QRect(244, 55, 77, 19), QStringLiteral("Выход"));
  row("Panel1", false, QRect(260, 75, 73, 25), {});
  row("SpeedButton4", false, QRect(kAny, kAny, kAny, kAny), {},
      QStringLiteral("Копировать параметр для вставки в другой тренд"));
  row("Button2", false, QRect(kAny, kAny, 22, 22), QStringLiteral("~"), QStringLiteral("Тренд"));
  row("Button3", false, QRect(kAny, kAny, 22, 22), QStringLiteral("?"),
      QStringLiteral("О программе"));
  row("HistoryButton", false, QRect(236, 76, 22, 22), {},
      QStringLiteral("История канала: его строки журнала изменений"),
      QStringLiteral("История канала"));
  row("PageControl1", false, QRect(0, 80, 329, 193), {});
  row("TabSheet1", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Основные"));
  row("FRQ", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("1"), {},
      QStringLiteral("Период"));
  row("N_FRQ", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("цикл"), fileOnly);
  row("WID", false, QRect(221, 12, kAny, kAny), QStringLiteral("Вид: F"));
  row("ProjectStatus", false, QRect(188, 31, 131, 16), {}, {}, QStringLiteral("Сверка с проектом"));
  row("GroupBox7", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("При старте"));
  row("OnOff", false, QRect(kAny, kAny, 33, 25), QStringLiteral("OFF"));
  row("ValOnStart", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("0"));
  row("Otrab", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Отработать"));
  row("GroupBox6", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Архивация"));
  row("AB", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("СПАД"));
  row("EB", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Отчет тревог"));
  row("RB", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Регистратор"));
  row("MB", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Атрибуты"));
  row("Comment", true, QRect(76, 142, 245, 19), QStringLiteral("Комментарий"));
  row("TabSheet2", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Границы и обработка"));
  row("FPanel", false, QRect(kAny, kAny, 319, 161), {});
  row("HPanel", false, QRect(kAny, kAny, 319, 161), {});
  row("GroupBox1", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Границы"));
  row("HL", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("0"), {}, QStringLiteral("ВГ"));
  row("LL", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("0"), {}, QStringLiteral("НГ"));
  row("GroupBox4", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("Обработка"));
  row("DS", false, QRect(kAny, kAny, kAny, kAny), QStringLiteral("0"), {},
      QStringLiteral("Сглаживание"));
  row("KX_CB", false, QRect(kAny, kAny, kAny, kAny), {}, fileOnly);
  row("GroupBox5", false, QRect(32, -3, 257, 58), QStringLiteral("Установка"));
  row("GroupBox2", false, QRect(32, 50, 257, 58), QStringLiteral("Инверсия"));
  row("GroupBox3", false, QRect(32, 103, 257, 58), QStringLiteral("Несовместимость"));
  // SET_VAL and NSOV_VAL share one rectangle, since geometry() is relative to each control's own
  // parent.
  row("SET_VAL", false, QRect(39, 23, 53, 21), QStringLiteral("0"), fileOnly);
  row("NSOV_VAL", false, QRect(39, 23, 53, 21), QStringLiteral("0"), fileOnly);
  row("INV_CB", false, QRect(208, 6, 17, 17), {}, fileOnly);
  row("Button1", false, QRect(kAny, 276, kAny, 25), QStringLiteral("Обновить"),
      QStringLiteral("Получить параметры из OPC-сервера"));
  row("SendToOPC", false, QRect(kAny, 276, kAny, 25), QStringLiteral("Применить (OPC)"),
      QStringLiteral("Передать параметры в OPC-сервер"), QStringLiteral("Применить (OPC)"));
  row("SendToDBB", false, QRect(kAny, 276, kAny, 25), QStringLiteral("Сохранить (DBB)"),
      QStringLiteral("Записать параметры в файл проекта"));
  row("CloseWindow", false, QRect(kAny, 276, kAny, 25), QStringLiteral("Закрыть"),
      QStringLiteral("Закрыть окно"));
}

void PassportWindowTest::controlsStandAsDesigned() {
  QFETCH(QString, name);
  QFETCH(bool, onBar);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(QString, hint);
  QFETCH(QString, accessibleName);

  QWidget* control = find(name.toLatin1().constData());
  // For a value on a bar, the bar behind it, its parent, carries the designed geometry.
  const QRect actual = onBar ? control->parentWidget()->geometry() : control->geometry();
  // Each coordinate is compared only when the table gives it.
  if (geometry.x() != kAny) QCOMPARE(actual.x(), geometry.x());
  if (geometry.y() != kAny) QCOMPARE(actual.y(), geometry.y());
  if (geometry.width() != kAny) QCOMPARE(actual.width(), geometry.width());
  if (geometry.height() != kAny) QCOMPARE(actual.height(), geometry.height());
  // Every control stays inside the client area.
  if (!control->isHidden()) {
    // The control's origin mapped into window coordinates. The bottom must stay below 302, the
    // window's fixed height.
    const QRect inWindow(control->mapTo(window_.get(), QPoint(0, 0)), control->size());
    QVERIFY2(inWindow.left() >= 0 && inWindow.top() >= 0 && inWindow.bottom() < 302,
             qPrintable(name));
  }

  // Text is read back through the port, so a tab reports its tab caption and a label its plain
  // text.
  if (!text.isEmpty()) QCOMPARE(Q(window_->Text(name.toStdString())), text);
  QCOMPARE(control->toolTip(), hint);
  QCOMPARE(control->accessibleDescription(), hint);
  if (!accessibleName.isEmpty()) QCOMPARE(control->accessibleName(), accessibleName);
  // Every control needs some accessible name, even when the row does not say which.
  QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(name));
}

void PassportWindowTest::bitBoxesStandInTwoRowsMostSignificantFirst() {
  for (MaskKind kind : kMaskKinds) {
    const auto& names = chanspect::NamesOf(kind);
    auto* group = find<QGroupBox>(names.group.data());
    for (int bit = 0; bit < 16; ++bit) {
      const std::string name = chanspect::BitBoxName(kind, bit);
      auto* box =
          group->findChild<QCheckBox*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
      QVERIFY2(box, name.c_str());
      // Bits 0 to 7 form the lower row (y 38) and bits 8 to 15 the upper row (y 22), with x
      // falling by 16 per bit. Bit 0 sits at x 208 and bit 15 at 208 - 16*7 = 96, so the most
      // significant bit is on the left.
      QCOMPARE(box->geometry(), QRect(208 - 16 * (bit % 8), bit >= 8 ? 22 : 38, 17, 17));
      QCOMPARE(box->text(), QString());
      QCOMPARE(box->accessibleName(), Q(names.caption) + QStringLiteral(", бит %1").arg(bit));
    }
  }
  // An inversion bit box is named "b" plus the bit number.
  QCOMPARE(chanspect::BitBoxName(MaskKind::Inversion, 10), std::string("b10"));
  // Bit numbers outside 0 to 15 throw instead of making up a name.
  QVERIFY_THROWS_EXCEPTION(std::out_of_range, chanspect::BitBoxName(MaskKind::Set, 16));
  QVERIFY_THROWS_EXCEPTION(std::out_of_range, chanspect::BitBoxName(MaskKind::Set, -1));
}

void PassportWindowTest::windowStartsInItsDesignState() {
  QCOMPARE(window_->windowTitle(), QStringLiteral("Паспорт канала"));
  QCOMPARE(window_->size(), QSize(329, 302));
  // Equal minimum and maximum sizes keep the window from being resized.
  QCOMPARE(window_->minimumSize(), window_->maximumSize());
  const Qt::WindowFlags flags = window_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

  QCOMPARE(find<QTabWidget>("PageControl1")->currentWidget(), find("TabSheet1"));

  auto* units = find<QComboBox>("N_FRQ");
  QVERIFY(!units->isEditable());
  QStringList items;
  for (int i = 0; i < units->count(); ++i) items << units->itemText(i);
  // Thirteen fixed entries, the last a single space; the list cannot be edited.
  QCOMPARE(items, QStringList({"цикл", "сек", "мин", "час", "флаг", "F1", "F2", "F3", "F4",
                               "быстро", "на старте", "резерв", " "}));
  QCOMPARE(window_->SelectedIndex("N_FRQ"), 0);

  // The write buttons start disabled; only the chord enables them.
  QVERIFY(!window_->Enabled("SendToOPC"));
  QVERIFY(!window_->Enabled("SendToDBB"));
  QVERIFY(window_->Enabled("Button1"));
  QVERIFY(window_->Enabled("CloseWindow"));
  QVERIFY(window_->Enabled("HL"));
  // At the start every mask has its switch enabled and off, mask 0, a disabled read-only value
  // edit and disabled, unticked bit boxes.
  for (MaskKind kind : kMaskKinds) {
    const auto& names = chanspect::NamesOf(kind);
    QVERIFY(!window_->Enabled(names.valueEdit));
    QVERIFY(find<QLineEdit>(names.valueEdit.data())->isReadOnly());
    QVERIFY(window_->Enabled(names.switchBox));
    QVERIFY(!window_->Checked(names.switchBox));
    QCOMPARE(window_->Mask(kind), 0);
    for (int bit = 0; bit < 16; ++bit) {
      QVERIFY(!window_->Enabled(chanspect::BitBoxName(kind, bit)));
      QVERIFY(!window_->Checked(chanspect::BitBoxName(kind, bit)));
    }
  }

  // Both panels are shown, the masks panel in front.
  QVERIFY(window_->Visible("FPanel"));
  QVERIFY(window_->Visible("HPanel"));
  const QObjectList& stack = find("TabSheet2")->children();
  // A sibling later in the children list is stacked above earlier ones, so HPanel is drawn over
  // FPanel.
  QVERIFY(stack.indexOf(find("HPanel")) > stack.indexOf(find("FPanel")));
}

void PassportWindowTest::portAddressesControlsByName() {
  // A tab's caption is its tab text.
  window_->SetText("TabSheet2", "Маски");
  auto* pages = find<QTabWidget>("PageControl1");
  QCOMPARE(pages->tabText(1), QStringLiteral("Маски"));
  QCOMPARE(window_->Text("TabSheet2"), std::string("Маски"));

  // The view is the panel's own state, not whether its page is in front.
  window_->SetVisible("HPanel", false);
  QVERIFY(window_->Visible("FPanel"));
  window_->SetVisible("FPanel", false);
  QVERIFY(!window_->Visible("FPanel"));

  // Index 12 is the last entry, the single space.
  window_->SetSelectedIndex("N_FRQ", 12);
  QCOMPARE(window_->Text("N_FRQ"), std::string(" "));
  // An index past the end leaves nothing selected (-1) instead of throwing.
  window_->SetSelectedIndex("N_FRQ", 13);
  QCOMPARE(window_->SelectedIndex("N_FRQ"), -1);

  window_->SetWindowPosition(40, 32);
  QCOMPARE(window_->WindowLeft(), 40);
  QCOMPARE(window_->WindowTop(), 32);

  // A disabled window keeps each control's own enabled state.
  window_->SetWindowEnabled(false);
  QVERIFY(!window_->isEnabled());
  QVERIFY(window_->Enabled("Button1"));
  QVERIFY(!window_->Enabled("SendToOPC"));
  window_->SetWindowEnabled(true);

  // Names the port does not know throw out_of_range: "b16" past the bits, "hl" in the wrong case,
  // and the bar frame TagNameBar. A known control asked for the wrong kind of value throws
  // invalid_argument.
  QVERIFY_THROWS_EXCEPTION(std::out_of_range, window_->Text("b16"));
  QVERIFY_THROWS_EXCEPTION(std::out_of_range, window_->SetText("hl", "1"));
  QVERIFY_THROWS_EXCEPTION(std::out_of_range, window_->Checked("TagNameBar"));
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, window_->Checked("HL"));
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, window_->Text("FPanel"));
  QVERIFY_THROWS_EXCEPTION(std::invalid_argument, window_->SelectedIndex("WID"));
}

// The core's passport in, the user's edits out: through the widgets a user
// touches, not by setting them.
// The second page's panels are built when the page first opens: until then
// the window hands back what it was shown, and then the panels show it, in
// view, in the tab order they always had.
void PassportWindowTest::panelsOpenedLaterShowWhatWasShownBefore() {
  using chanspect::FieldIndex;
  // A new window for each kind, so the second page has not been built in either run.
  for (const auto kind : {chanspect::ChannelKind::F, chanspect::ChannelKind::H}) {
    const bool viewF = kind == chanspect::ChannelKind::F;
    PassportWindow window(*notifier_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    chanspect::Passport p;
    p.kind = kind;
    p.values.Text(chanspect::attr::HL) = "95";
    p.values.Text(chanspect::attr::HA) = "";
    p.values.Checked(FieldIndex("KX_CB")) = true;
    p.values.Checked(FieldIndex("SET_CB")) = true;
    p.values.Mask(MaskKind::Set) = 0x8001;
    p.serverNotes[chanspect::attr::HL] = "на сервере: 100";
    window.Show(p);

    // Before the second page first opens, its edits do not exist.
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("HL")) == nullptr);
    // Even so, Values hands back what Show was given.
    const chanspect::PassportValues before = window.Values();
    QCOMPARE(before.Text(chanspect::attr::HL), std::string("95"));
    QCOMPARE(before.Text(chanspect::attr::HA), std::string());
    QVERIFY(before.Checked(FieldIndex("KX_CB")) && before.Checked(FieldIndex("SET_CB")));
    QCOMPARE(before.Mask(MaskKind::Set), 0x8001);

    QTabBar* bar = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->tabBar();
    // Clicking the second tab's centre opens the page, as a user would, which builds its panels.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    // Kind F shows the limits panel and kind H the masks panel, so each run checks its own panel.
    if (viewF) {
      auto* hl = window.findChild<QLineEdit*>(QStringLiteral("HL"));
      QVERIFY(hl != nullptr && hl->isVisible());
      QCOMPARE(hl->text(), QStringLiteral("95"));
      // The server note given before the panel existed must reach the edit's tooltip.
      QVERIFY(hl->toolTip().contains(QStringLiteral("на сервере: 100")));
      auto* kx = window.findChild<QCheckBox*>(QStringLiteral("KX_CB"));
      QVERIFY(kx->isVisible() && kx->isChecked());
      // Tab runs through the panel's fields, then on to the bottom row.
      hl->setFocus();
      QTest::keyClick(hl, Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("HA"));
      auto* lastBox = window.findChild<QCheckBox*>(QStringLiteral("DS_CB"));
      lastBox->setFocus();
      QTest::keyClick(lastBox, Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Button1"));
    } else {
      // 0x8001 ticks bs15 and bs0 but not bs1. The boxes are enabled because SET_CB was on in the
      // passport.
      auto* bit = window.findChild<QCheckBox*>(QStringLiteral("bs15"));
      QVERIFY(bit != nullptr && bit->isVisible() && bit->isChecked() && bit->isEnabled());
      QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("SET_VAL"))->text(), QStringLiteral("8001"));
      QVERIFY(!window.findChild<QCheckBox*>(QStringLiteral("bs1"))->isChecked());
    }
    // Building the panels changes nothing in what the window hands back.
    QCOMPARE(window.Values().Text(chanspect::attr::HL), std::string("95"));
  }
}

void PassportWindowTest::picturesDrawAtTheSizeAskedAndGreyWhenDisabled() {
  // Counts the pixels with any opacity, to tell a drawn picture from a blank one.
  auto opaque = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
  };
  for (const QIcon& icon : {window_->windowIcon(), find<QToolButton>("SpeedButton4")->icon(),
                            find<QToolButton>("HistoryButton")->icon()}) {
    for (const int side : {16, 48}) {
      const QImage normal = icon.pixmap(QSize(side, side)).toImage();
      QCOMPARE(normal.size(), QSize(side, side));
      // More than an eighth of the area must be drawn at both sizes.
      QVERIFY(opaque(normal) > side * side / 8);
      const QImage disabled = icon.pixmap(QSize(side, side), QIcon::Disabled).toImage();
      QCOMPARE(disabled.size(), QSize(side, side));
      // The disabled picture must differ from the normal one.
      QVERIFY(disabled != normal);
    }
  }
}

void PassportWindowTest::showsThePassportAndHandsBackWhatTheUserEdited() {
  chanspect::Passport p;
  p.channel = "DI_5";
  p.comment = "Насос <2>";
  p.units = "шт";
  // Kind H shows the masks panel and names the second tab after it.
  p.kind = chanspect::ChannelKind::H;
  p.values.Text(chanspect::attr::Frq) = "5";
  p.values.Text(chanspect::FieldIndex("R")) = "1";
  p.values.Checked(chanspect::attr::AB) = true;
  // OffAtStart false shows as ON on the button; the click below turns it off at start.
  p.values.Checked(chanspect::FieldIndex("OffAtStart")) = false;
  p.values.Checked(chanspect::FieldIndex("SET_CB")) = true;
  p.values.Mask(MaskKind::Set) = 0x8001;
  // -1 means no unit is selected; it must come back unchanged, since the unit list is never
  // touched before that check.
  p.values.periodUnit = -1;
  // The start value passes through as text, unchanged even at 32-bit size.
  p.values.startValue = "4294967295";
  // Without a trend the trend button is disabled.
  p.trendAvailable = false;
  p.projectNotes[chanspect::attr::Frq] = "в проекте: 4";
  p.projectStatus = "Отличий от проекта: 1";
  window_->Show(p);

  QCOMPARE(window_->Text("TagName"), std::string("DI_5"));
  QCOMPARE(window_->Text("WID"), std::string("Вид: H"));
  QCOMPARE(window_->Text("TabSheet2"), std::string("Маски"));
  QVERIFY(!window_->Visible("FPanel"));
  QVERIFY(window_->Visible("HPanel"));
  QCOMPARE(window_->Text("OnOff"), std::string("ON"));
  QVERIFY(!window_->Enabled("Button2"));
  QCOMPARE(window_->SelectedIndex("N_FRQ"), -1);
  QCOMPARE(window_->Text("SET_VAL"), std::string("8001"));
  // bs7 is enabled because the Set switch is on, while the inversion boxes stay disabled.
  QVERIFY(window_->Checked("bs15") && window_->Checked("bs0") && window_->Enabled("bs7"));
  QVERIFY(!window_->Enabled("b0"));  // its switch is off
  QCOMPARE(window_->FieldMarkNote("FRQ", chanspect::FieldMark::ProjectHolds), std::string("в проекте: 4"));
  QVERIFY(window_->Visible("ProjectStatus"));
  QCOMPARE(window_->Values().Mask(MaskKind::Set), 0x8001);
  QCOMPARE(window_->Values().startValue, std::string("4294967295"));

  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  // bs4 lies on the second page, so that page is brought to the front before the click.
  find<QTabWidget>("PageControl1")->setCurrentIndex(1);
  QTest::mouseClick(find("bs4"), Qt::LeftButton);
  find<QTabWidget>("PageControl1")->setCurrentIndex(0);
  QTest::mouseClick(find("OnOff"), Qt::LeftButton);
  QTest::mouseClick(find("AB"), Qt::LeftButton, {}, QPoint(6, 8));  // on its box
  auto* period = find<QLineEdit>("FRQ");
  period->setFocus();
  period->selectAll();
  QTest::keyClicks(period, "7");

  // 0x8001 with bit 4 added is 0x8011. QTRY lets events run first, because the mask may follow the
  // click only after the event loop has turned.
  QTRY_COMPARE(window_->Values().Mask(MaskKind::Set), 0x8011);
  const chanspect::PassportValues v = window_->Values();
  QCOMPARE(v.Text(chanspect::attr::Frq), std::string("7"));
  QVERIFY(v.Checked(chanspect::FieldIndex("OffAtStart")));
  QVERIFY(!v.Checked(chanspect::attr::AB));
  QVERIFY(v.Checked(chanspect::FieldIndex("SET_CB")));
  QCOMPARE(v.periodUnit, -1);

  // The start value typed and a unit picked from the list by the keyboard.
  auto* start = find<QLineEdit>("ValOnStart");
  start->setFocus();
  start->selectAll();
  QTest::keyClicks(start, "12");
  auto* unit = find<QComboBox>("N_FRQ");
  unit->setFocus();
  // Two Down presses from no selection pick a unit by keyboard, and periodUnit must follow the
  // list's index.
  QTest::keyClick(unit, Qt::Key_Down);
  QTest::keyClick(unit, Qt::Key_Down);
  QCOMPARE(window_->Values().startValue, std::string("12"));
  QCOMPARE(window_->Values().periodUnit, unit->currentIndex());
  QVERIFY(unit->currentIndex() >= 0);

  // A passport shown again clears what it no longer marks.
  p.projectNotes = {};
  p.projectStatus.clear();
  window_->Show(p);
  QCOMPARE(window_->FieldMarkNote("FRQ", chanspect::FieldMark::ProjectHolds), std::string());
  QVERIFY(!window_->Visible("ProjectStatus"));
}

// ---- the unlock chord ----

void PassportWindowTest::chordTogglesBothWriteButtonsFromEveryListedControl() {
  // Mask controls are disabled until their switch is on, and a disabled control takes no keys.
  enableAllMaskEditors();
  std::vector<std::string> carriers = {
      "AB", "EB", "RB",    "MB",   "FRQ",   "N_FRQ", "ValOnStart", "Otrab", "HL",
      "HA", "HW", "LL",    "LA",   "LW",    "HYST",  "KX",         "Z",     "AP",
      "DP", "DS", "KX_CB", "Z_CB", "AP_CB", "DP_CB", "DS_CB"};
  for (MaskKind kind : kMaskKinds) {
    const auto& names = chanspect::NamesOf(kind);
    carriers.emplace_back(names.valueEdit);
    carriers.emplace_back(names.switchBox);
    for (int bit = 0; bit < 16; ++bit) carriers.push_back(chanspect::BitBoxName(kind, bit));
  }

  // Each chord flips both write buttons, so after each control their state must alternate: on,
  // off, on and so on.
  bool enabled = false;
  for (const std::string& name : carriers) {
    chord(name.c_str());
    enabled = !enabled;
    QVERIFY2(window_->Enabled("SendToOPC") == enabled, name.c_str());
    QVERIFY2(window_->Enabled("SendToDBB") == enabled, name.c_str());
  }
  // The chord is no rejected character and types nothing.
  QCOMPARE(notifier_->shown.size(), 0u);
  // HL still holds its initial 0.
  QCOMPARE(window_->Text("HL"), std::string("0"));
}

void PassportWindowTest::chordDoesNothingElsewhereOrWithoutAllModifiers() {
  // These controls are not chord carriers, and neither is the tab bar.
  for (const char* name : {"Button1", "OnOff", "CloseWindow", "Button3"}) chord(name);
  QTest::keyClick(find<QTabWidget>("PageControl1")->tabBar(), kChordKey, kChord);

  // Each pair lacks one of the three modifiers, so none of them is the chord.
  for (Qt::KeyboardModifiers mods :
       {Qt::ControlModifier | Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier,
        Qt::AltModifier | Qt::ShiftModifier}) {
    QTest::keyClick(find("AB"), kChordKey, mods);
  }
  // The next key code, sent with the full chord, must not count either.
  QTest::keyClick(find("AB"), static_cast<Qt::Key>(kChordKey + 1), kChord);

  QVERIFY(!window_->Enabled("SendToOPC"));
  QVERIFY(!window_->Enabled("SendToDBB"));
}

// The K key as this system reports it under a Latin and a Russian layout.
void PassportWindowTest::chordIsThePhysicalKeyInEveryLayout() {
#ifdef _WIN32
  // Scan and virtual key codes for the chord's key and the key beside it, as this platform reports
  // them.
  const quint32 scan = 0x25, virtualKey = 0x4B, otherScan = 0x26, otherVirtualKey = 0x4C;
#else
  const quint32 scan = 45, virtualKey = 0x6CB, otherScan = 46, otherVirtualKey = 0x6C4;
#endif
  const struct {
    const char* what;
    int key;
    quint32 scan;
    quint32 virtualKey;
    QString text;
    bool toggles;
  } cases[] = {
      {"Latin K", Qt::Key_K, scan, 0x4B, QStringLiteral("K"), true},
      {"Russian Л on the same key", 0x6CB /* Qt::Key_Cyrillic_EL */, scan, virtualKey,
       QStringLiteral("Л"), true},
      {"Russian Д on the key beside it", 0x6C4, otherScan, otherVirtualKey, QStringLiteral("Д"),
       false},
  };
  // The state is read afresh before each case, since a toggling case flips it.
  for (const auto& c : cases) {
    const bool before = window_->Enabled("SendToDBB");
    // The same scan code with a Cyrillic letter must still toggle, so the filter is expected to
    // judge the physical key and not the letter typed.
    QKeyEvent press(QEvent::KeyPress, c.key, kChord, c.scan, c.virtualKey, 0, c.text);
    QApplication::sendEvent(find("HL"), &press);
    QVERIFY2(window_->Enabled("SendToDBB") == (c.toggles ? !before : before), c.what);
    // A chord, whether or not it toggles, puts no character into HL.
    QVERIFY2(window_->Text("HL") == "0", c.what);  // the chord types nothing
  }
  // The letter K from another key (another layout) is no chord either.
  const bool before = window_->Enabled("SendToDBB");
  QKeyEvent otherK(QEvent::KeyPress, Qt::Key_K, kChord, otherScan, otherVirtualKey, 0,
                   QStringLiteral("K"));
  // On AB the Cyrillic Д from the other key is the single character rejected; HL accepted none.
  QApplication::sendEvent(find("AB"), &otherK);
  QCOMPARE(window_->Enabled("SendToDBB"), before);
  // Only the key beside it reached the filter, as the character it is.
  QCOMPARE(notifier_->shown.size(), 1u);
}

void PassportWindowTest::filledEditsShowTheStartOfTheirText() {
  // Long values with comma decimals, wider than some of the edits.
  for (const char* text : {"0,100000001490116", "-0,300000011920929", "1,10000002384186"}) {
    for (const char* name : {"HL", "LL", "KX", "ValOnStart", "FRQ"}) {
      window_->SetText(name, text);
      auto* edit = find<QLineEdit>(name);
      // After a fill the cursor is at 0 with nothing selected, so the start of the number is what
      // shows.
      QVERIFY2(edit->cursorPosition() == 0 && !edit->hasSelectedText(), name);
      QCOMPARE(window_->Text(name), std::string(text));
    }
  }
}

void PassportWindowTest::filledLabelsShowPlainText() {
  for (const char* text : {"<b>Насос</b>", "Давление <2 атм", "a &amp; b"}) {
    for (const char* name : {"TagName", "Comment", "Ed_izm", "R"}) {
      window_->SetText(name, text);
      auto* label = find<QLabel>(name);
      // Plain text keeps tags and entities as typed characters instead of rendering them.
      QVERIFY2(label->textFormat() == Qt::PlainText, name);
      QCOMPARE(label->text(), QString::fromUtf8(text));
    }
  }
}

// ---- input filters ----

void PassportWindowTest::numericFilter_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("text");  // "<sep>" / "<other>": the locale's separator / the other one
  QTest::addColumn<QString>("result");
  QTest::addColumn<bool>("rejected");

  QTest::newRow("digit") << int(Qt::Key_7) << "7"
                         << "127" << false;
  QTest::newRow("minus") << int(Qt::Key_Minus) << "-"
                         << "12-" << false;
  // The separator is sent with Key_unknown, so only the character decides.
  QTest::newRow("separator") << int(Qt::Key_unknown) << "<sep>"
                             << "12<sep>" << false;
  // Backspace from "12" leaves "1".
  QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b"
                             << "1" << false;
  // The separator of the other locale is rejected.
  QTest::newRow("other separator") << int(Qt::Key_unknown) << "<other>"
                                   << "12" << true;
  QTest::newRow("letter") << int(Qt::Key_A) << "a"
                          << "12" << true;
  QTest::newRow("plus") << int(Qt::Key_Plus) << "+"
                        << "12" << true;
  QTest::newRow("exponent") << int(Qt::Key_E) << "E"
                            << "12" << true;
  QTest::newRow("blank") << int(Qt::Key_Space) << " "
                         << "12" << true;
  QTest::newRow("cyrillic") << int(QChar(u'Ж').unicode()) << "ж"
                            << "12" << true;
  // Enter delivers a carriage return, which is rejected as a character.
  QTest::newRow("enter") << int(Qt::Key_Return) << "\r"
                         << "12" << true;
  // Keys that type nothing pass untouched.
  QTest::newRow("left") << int(Qt::Key_Left) << ""
                        << "12" << false;
  // Delete with the cursor at the end removes nothing, and it is not rejected.
  QTest::newRow("delete") << int(Qt::Key_Delete) << "\x7f"
                          << "12" << false;
}

void PassportWindowTest::numericFilter() {
  QFETCH(int, key);
  QFETCH(QString, text);
  QFETCH(QString, result);
  QFETCH(bool, rejected);
  // Whichever of comma and point the system does not use.
  const QString other =
      separator_ == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
  text.replace(QLatin1String("<sep>"), separator_).replace(QLatin1String("<other>"), other);
  result.replace(QLatin1String("<sep>"), separator_);

  for (const char* name : {"HL", "FRQ", "ValOnStart", "DS"}) {
    auto* edit = find<QLineEdit>(name);
    edit->setFocus();
    // setText leaves the cursor at the end, so an accepted character is appended.
    edit->setText(QStringLiteral("12"));
    notifier_->shown.clear();
    QTest::sendKeyEvent(QTest::Click, edit, static_cast<Qt::Key>(key), text, Qt::NoModifier);
    QCOMPARE(edit->text(), result);
    // Each rejection shows exactly one not-a-digit message; an accepted key shows none.
    QCOMPARE(notifier_->shown, rejected ? std::vector{kNotADigit} : std::vector<ShownMessage>{});
  }
}

void PassportWindowTest::numericFilterLooksAtSingleCharactersOnly() {
  auto* edit = find<QLineEdit>("HL");
  edit->clear();
  // "1-2" then two separators then "-": each character is allowed on its own, though together they
  // are no number.
  const QString typed = QStringLiteral("1-2") + separator_ + separator_ + QStringLiteral("-");
  for (QChar ch : typed) {
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  QCOMPARE(edit->text(), typed);
  QVERIFY(notifier_->shown.empty());
}

void PassportWindowTest::numericFilterRejectsPaste() {
  auto* edit = find<QLineEdit>("KX");
  // There is no context menu, so a paste cannot come from a menu either.
  QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
  QGuiApplication::clipboard()->setText(QStringLiteral("55"));
  edit->setFocus();
  edit->setText(QStringLiteral("12"));

  // Ctrl+V, Shift+Insert and the bare paste control character are each rejected with one message.
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
  // The control character a paste chord delivers on its own.
  QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);

  QCOMPARE(edit->text(), QStringLiteral("12"));
  QCOMPARE(notifier_->shown, std::vector({kNotADigit, kNotADigit, kNotADigit}));
}

void PassportWindowTest::hexFilter() {
  // The value edits are enabled but stay read-only, so only the filter's message shows what it
  // decided.
  enableAllMaskEditors();
  struct Case {
    QString text;
    bool rejected;
  };
  // Hex digits in either case and backspace pass; a letter past F, a minus, a point and Cyrillic
  // are rejected.
  const Case cases[] = {{"A", false}, {"f", false}, {"7", false}, {"\b", false},
                        {"G", true},  {"-", true},  {".", true},  {"ж", true}};
  for (MaskKind kind : kMaskKinds) {
    auto* edit = find<QLineEdit>(chanspect::NamesOf(kind).valueEdit.data());
    edit->setFocus();
    for (const Case& c : cases) {
      notifier_->shown.clear();
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, c.text, Qt::NoModifier);
      QCOMPARE(notifier_->shown,
               c.rejected ? std::vector{kNotADigit} : std::vector<ShownMessage>{});
      QCOMPARE(edit->text(), QStringLiteral("0"));  // read-only either way
    }
  }
}

// Both kinds of mark on one field: the read-back's tint wins, both notes are
// read; clearing them gives the field back its own look and hint.
void PassportWindowTest::fieldMarksTintAndExtendTheHintAndClearBack() {
  using chanspect::FieldMark;
  // An edit, a checkbox and a combo box each take both marks.
  for (const char* name : {"HL", "AB", "N_FRQ"}) {
    QWidget* w = find(name);
    const QPalette own = w->palette();
    const QString hint = w->toolTip();
    const bool fill = w->autoFillBackground();
    // The control's own hint, followed by a newline, when it has one.
    const QString lead = hint.isEmpty() ? QString() : hint + QLatin1Char('\n');

    window_->SetFieldMark(name, FieldMark::ProjectHolds, "в проекте: 1");
    const QColor projectTint = w->palette().color(QPalette::Window);
    QVERIFY2(projectTint != own.color(QPalette::Window), name);
    window_->SetFieldMark(name, FieldMark::ServerHolds, "на сервере: 2, записано: 3");
    // The server note comes before the project note in the hint.
    QCOMPARE(w->toolTip(), lead + QStringLiteral("на сервере: 2, записано: 3\nв проекте: 1"));
    QCOMPARE(w->accessibleDescription(), w->toolTip());
    // The read-back tint on Base must differ from the project tint.
    QVERIFY2(w->palette().color(QPalette::Base) != projectTint, name);
    QCOMPARE(window_->FieldMarkNote(name, FieldMark::ServerHolds), std::string("на сервере: 2, записано: 3"));

    window_->SetFieldMark(name, FieldMark::ServerHolds, "");
    QCOMPARE(w->toolTip(), lead + QStringLiteral("в проекте: 1"));
    // With the server mark gone, the project tint shows again.
    QCOMPARE(w->palette().color(QPalette::Base), projectTint);
    window_->SetFieldMark(name, FieldMark::ProjectHolds, "");
    window_->SetFieldMark(name, FieldMark::ProjectHolds, "");  // clearing twice is harmless
    QCOMPARE(w->toolTip(), hint);
    QCOMPARE(w->accessibleDescription(), hint);
    // The palette and the fill flag are restored exactly as they were before any mark.
    QCOMPARE(w->palette(), own);
    QCOMPARE(w->autoFillBackground(), fill);
  }
}

void PassportWindowTest::onOffToggles() {
  auto* onOff = find<QPushButton>("OnOff");
  QTest::mouseClick(onOff, Qt::LeftButton);
  QCOMPARE(window_->Text("OnOff"), std::string("ON"));
  QTest::mouseClick(onOff, Qt::LeftButton);
  QCOMPARE(window_->Text("OnOff"), std::string("OFF"));
  // After the port sets a text other than ON or OFF, the next click shows ON.
  window_->SetText("OnOff", "вкл");
  QTest::mouseClick(onOff, Qt::LeftButton);
  QCOMPARE(window_->Text("OnOff"), std::string("ON"));
}

// ---- mask editors ----

void PassportWindowTest::maskIsShownOnItsBoxes() {
  // The mask and its value text are set separately; ShowMask puts the mask on the bit boxes.
  window_->SetMask(MaskKind::Inversion, 0x8001);
  window_->SetText("INV_VAL", chanspect::MaskHex(0x8001));
  window_->ShowMask(MaskKind::Inversion);

  QCOMPARE(find<QLineEdit>("INV_VAL")->text(), QStringLiteral("8001"));
  QList<QPoint> checked;
  for (auto* box : find("GroupBox2")->findChildren<QCheckBox*>()) {
    if (box->isChecked()) checked << box->pos();
  }
  // Upper left and lower right.
  QCOMPARE(checked.size(), 2);
  // (96, 22) is bit 15 and (208, 38) is bit 0, the two bits of 0x8001.
  QVERIFY(checked.contains(QPoint(96, 22)));
  QVERIFY(checked.contains(QPoint(208, 38)));
  // The Set mask's boxes stay unticked.
  for (auto* box : find("GroupBox5")->findChildren<QCheckBox*>()) QVERIFY(!box->isChecked());
}

void PassportWindowTest::clickOnBitBoxRebuildsTheMask() {
  // The switch must be on before its bit boxes take clicks.
  window_->SetChecked("SET_CB", true);
  auto* bit4 = find<QCheckBox>("bs4");

  QTest::mouseClick(bit4, Qt::LeftButton);
  QVERIFY(bit4->isChecked());
  QTRY_COMPARE(window_->Mask(MaskKind::Set), 0x0010);
  // The value is shown as four upper-case hex digits.
  QCOMPARE(window_->Text("SET_VAL"), std::string("0010"));

  QTest::mouseClick(bit4, Qt::LeftButton);
  QTRY_COMPARE(window_->Mask(MaskKind::Set), 0x0000);
  QCOMPARE(window_->Text("SET_VAL"), std::string("0000"));
  // A click on a Set box leaves the inversion mask alone.
  QCOMPARE(window_->Mask(MaskKind::Inversion), 0);
}

void PassportWindowTest::switchEnablesTheEditorAndKeepsTheMask() {
  window_->SetMask(MaskKind::Set, 0x00F0);
  window_->SetText("SET_VAL", "00F0");
  window_->ShowMask(MaskKind::Set);
  auto* onOff = find<QCheckBox>("SET_CB");

  // Switching on enables this mask's value edit and its 16 boxes; the other masks stay disabled.
  QTest::mouseClick(onOff, Qt::LeftButton);
  QVERIFY(window_->Enabled("SET_VAL"));
  for (int bit = 0; bit < 16; ++bit)
    QVERIFY(window_->Enabled(chanspect::BitBoxName(MaskKind::Set, bit)));
  QVERIFY(!window_->Enabled("b0"));

  // Switching off disables the editor but keeps the boxes, the mask 0x00F0 and its text.
  QTest::mouseClick(onOff, Qt::LeftButton);
  QVERIFY(!window_->Enabled("SET_VAL"));
  for (int bit = 0; bit < 16; ++bit) {
    QVERIFY(!window_->Enabled(chanspect::BitBoxName(MaskKind::Set, bit)));
    QCOMPARE(window_->Checked(chanspect::BitBoxName(MaskKind::Set, bit)), bit >= 4 && bit < 8);
  }
  QCOMPARE(window_->Mask(MaskKind::Set), 0x00F0);
  QCOMPARE(window_->Text("SET_VAL"), std::string("00F0"));

  // A disabled box takes no click and rebuilds nothing.
  QTest::mouseClick(find("bs4"), Qt::LeftButton);
  QTest::qWait(20);
  QCOMPARE(window_->Mask(MaskKind::Set), 0x00F0);
  QVERIFY(window_->Checked("bs4"));
}

void PassportWindowTest::rightReleaseAndSpaceToggle() {
  window_->SetChecked("SET_CB", true);
  // The space bar ticks the box and the mask follows, so what the window
  // shows is what a save writes.
  auto* bit5 = find<QCheckBox>("bs5");
  bit5->setFocus();
  QTest::keyClick(bit5, Qt::Key_Space);
  // QTRY waits for the rebuilt mask, 0x0020 for bit 5.
  QTRY_COMPARE(window_->Mask(MaskKind::Set), 0x0020);
  QVERIFY(bit5->isChecked());
  QCOMPARE(window_->Text("SET_VAL"), std::string("0020"));

  // A right button ticks nothing; the mask stays what the boxes say.
  auto* bit3 = find<QCheckBox>("bs3");
  QTest::mouseClick(bit3, Qt::RightButton);
  QTest::qWait(20);
  QVERIFY(!bit3->isChecked());
  QCOMPARE(window_->Mask(MaskKind::Set), 0x0020);

  // So does an accessibility action, as a screen reader or automation uses it.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(find("bs3"));
  QVERIFY(box && box->actionInterface());
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // Bit 3 added to 0x0020 gives 0x0028.
  QTRY_COMPARE(window_->Mask(MaskKind::Set), 0x0028);
  QCOMPARE(window_->Text("SET_VAL"), std::string("0028"));

  // The program's own showing of a mask is not taken for a toggle.
  window_->SetMask(MaskKind::Set, 0x8001);
  window_->ShowMask(MaskKind::Set);
  // Showing a mask leaves it exactly as set; ticking boxes in code must not rebuild it.
  QCOMPARE(window_->Mask(MaskKind::Set), 0x8001);
  QVERIFY(find<QCheckBox>("bs15")->isChecked() && !find<QCheckBox>("bs5")->isChecked());
}

void PassportWindowTest::fileOnlySwitchesAndMaskValuesLook() {
  // The switches and mask bit boxes draw their text bold in the palette's highlight colour.
  const QColor highlight = window_->palette().color(QPalette::Active, QPalette::Highlight);
  for (const char* name : {"KX_CB", "Z_CB", "AP_CB", "DP_CB", "DS_CB", "NSOV_CB", "INV_CB",
                           "SET_CB", "bs0", "b15", "bn7"}) {
    auto* box = find<QCheckBox>(name);
    QVERIFY2(box->font().bold(), name);
    QVERIFY2(box->palette().color(QPalette::Active, QPalette::Text) == highlight, name);
  }
  // The archiving box AB keeps the normal weight.
  QVERIFY(!find<QCheckBox>("AB")->font().bold());  // archiving boxes stay as they are
  for (MaskKind kind : kMaskKinds) {
    auto* value = find<QLineEdit>(std::string(chanspect::NamesOf(kind).valueEdit).c_str());
    QVERIFY(!value->isEnabled());
    // The disabled value edits keep the base colour of an active edit, so they look like fields.
    QCOMPARE(value->palette().color(QPalette::Disabled, QPalette::Base),
             find<QLineEdit>("HL")->palette().color(QPalette::Active, QPalette::Base));
  }

  // The edits, the unit list and the bars follow the system's caption-text
  // colour, white until told, in every state.
  QCOMPARE(find<QFrame>("CommentBar")->palette().color(QPalette::Window), QColor(Qt::white));
  // Black, as current schemes give it, would hide the black text: the edit colour stays.
  window_->SetCaptionTextColour(Qt::black);
  // With black as caption-text colour, the bars and edits take the window's own base colour
  // instead.
  QCOMPARE(find<QFrame>("CommentBar")->palette().color(QPalette::Window),
           window_->palette().color(QPalette::Base));
  QCOMPARE(find<QWidget>("HL")->palette().color(QPalette::Base),
           window_->palette().color(QPalette::Base));
  const QColor scheme(0xFF, 0xF0, 0xC0);
  // Any other colour is used as given, on bars, edits and the unit list, in both the active and
  // the disabled group.
  window_->SetCaptionTextColour(scheme);
  for (const char* bar : {"TagNameBar", "Ed_izmBar", "CommentBar"}) {
    QVERIFY2(find<QFrame>(bar)->palette().color(QPalette::Window) == scheme, bar);
  }
  for (const char* edit : {"FRQ", "ValOnStart", "HL", "HYST", "SET_VAL", "INV_VAL"}) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
      QVERIFY2(find<QWidget>(edit)->palette().color(group, QPalette::Base) == scheme, edit);
    }
  }
  QCOMPARE(find<QWidget>("N_FRQ")->palette().color(QPalette::Base), scheme);
}

// Every caption fits its control in the font this system gives the window
// (the classic face on Windows, the fallback here); labels filled from files
// and the server are not captions.
void PassportWindowTest::captionsShowWhole() {
  // Labels filled from files and the server are left out, since their length depends on the data.
  const QSet<QString> filled = {"TagName", "Ed_izm", "R", "A", "I", "Q", "Comment"};
  QStringList clipped;
  // Records each caption whose needed width exceeds its room, so that a single failure can list
  // all of them.
  auto check = [&](const QWidget* w, const QString& text, int need, int room) {
    if (need > room) {
      clipped << QStringLiteral("%1 \"%2\": %3 > %4").arg(w->objectName(), text).arg(need).arg(room);
    }
  };
  // The second page's controls exist only once it has been visited.
  chanspect::test::VisitSecondPage(*window_);
  for (const QLabel* label : window_->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || filled.contains(label->objectName())) continue;
    check(label, label->text(), label->fontMetrics().horizontalAdvance(label->text()),
          label->contentsRect().width());
  }
  for (const QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty()) continue;
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    if (qobject_cast<const QCheckBox*>(button) != nullptr) {
      // For a checkbox the size hint covers both the box and the text.
      check(button, button->text(), button->sizeHint().width(), button->width());
    } else if (const auto* push = qobject_cast<const QPushButton*>(button)) {
      // The ink, inside the frame the style draws ("~" is a glyph drawn large).
      QStyleOptionButton option;
      option.initFrom(push);
      option.text = push->text();
      const int room =
          push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
      check(push, push->text(), push->fontMetrics().tightBoundingRect(push->text()).width(), room);
    } else {
      check(button, button->text(), text, button->width());
    }
  }
  for (const QGroupBox* group : window_->findChildren<QGroupBox*>()) {
    if (group->title().isEmpty()) continue;
    // Eight pixels are allowed for the frame around a group box title.
    check(group, group->title(), QFontMetrics(group->font()).horizontalAdvance(group->title()) + 8,
          group->width());
  }
  const auto* unit = find<QComboBox>("N_FRQ");
  for (int i = 0; i < unit->count(); ++i) {
    // Twenty pixels are allowed for the combo box's arrow and margins.
    check(unit, unit->itemText(i), unit->fontMetrics().horizontalAdvance(unit->itemText(i)) + 20,
          unit->width());
  }
  // The tabs end before the small buttons that sit on their row.
  for (const bool hView : {false, true}) {
    window_->SetVisible("FPanel", !hView);
    window_->SetVisible("HPanel", hView);
    auto* pages = find<QTabWidget>("PageControl1");
    window_->SetText("TabSheet2", hView ? "Маски" : "Границы и обработка");
    QTabBar* bar = pages->tabBar();
    bar->adjustSize();
    // The right edge of the last tab in window coordinates, for each of the two captions the
    // second tab can carry.
    const int end = bar->mapTo(window_.get(), bar->tabRect(bar->count() - 1).topRight()).x();
    // The room ends at whichever comes first of Panel1 and the history button.
    check(bar, pages->tabText(1), end, std::min(find("Panel1")->x(), find("HistoryButton")->x()));
  }
  // The failure message names the font family, because the widths depend on it.
  QVERIFY2(clipped.isEmpty(), qPrintable(QFontInfo(window_->font()).family() + QStringLiteral(": ") +
                                          clipped.join(QStringLiteral("; "))));
}

// What a screen reader reads: each value label's text besides its heading,
// the start state, the window as a window.
void PassportWindowTest::accessibleTextsAndStates() {
  window_->SetText("TagName", "Задвижка 1");
  window_->SetText("R", "42,75");
  window_->SetText("Comment", "Насос <2>");
  window_->SetText("OnOff", "OFF");
  // The description carries the shown value as plain text, with no markup taken from it.
  for (const auto& [name, text] : {std::pair{"TagName", "Задвижка 1"}, std::pair{"R", "42,75"},
                                   std::pair{"Comment", "Насос <2>"}, std::pair{"OnOff", "OFF"}}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(find(name));
    QVERIFY2(a != nullptr, name);
    QVERIFY2(!a->text(QAccessible::Name).isEmpty(), name);
    QCOMPARE(a->text(QAccessible::Description), QString::fromUtf8(text));
  }
  // The description follows the button's text after a click.
  find<QPushButton>("OnOff")->click();
  QCOMPARE(QAccessible::queryAccessibleInterface(find("OnOff"))->text(QAccessible::Description),
           QStringLiteral("ON"));
  QCOMPARE(QAccessible::queryAccessibleInterface(window_.get())->role(), QAccessible::Window);

  // The tab list is called by what it is, not by its current tab, and a
  // screen reader can pick a page through it.
  auto* pages = find<QTabWidget>("PageControl1");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pages->tabBar());
  QCOMPARE(list->role(), QAccessible::PageTabList);
  QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Страницы паспорта"));
  QCOMPARE(list->childCount(), 2);
  QAccessibleInterface* limits = list->child(1);
  QCOMPARE(limits->role(), QAccessible::PageTab);
  QCOMPARE(limits->text(QAccessible::Name), QStringLiteral("Границы и обработка"));
  QCOMPARE(list->indexOfChild(limits), 1);
  // The first tab starts selected.
  QVERIFY(list->child(0)->state().selected && !limits->state().selected);
  // The press action through the accessible tab switches the page and moves the selected state.
  limits->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(pages->currentIndex(), 1);
  QVERIFY(limits->state().selected && !list->child(0)->state().selected);
  QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Страницы паспорта"));
}

// ---- handlers ----

void PassportWindowTest::buttonsRunTheirHandlers() {
  std::vector<std::string> ran;
  // Each button name is paired with the window's handler member it runs.
  const std::pair<const char*, std::function<void()> PassportWindow::*> wiring[] = {
      {"Button1", &PassportWindow::onRefresh},
      {"SendToOPC", &PassportWindow::onApplyToServer},
      {"SendToDBB", &PassportWindow::onSaveToProject},
      {"Button2", &PassportWindow::onOpenTrend},
      {"SpeedButton4", &PassportWindow::onCopyChannel},
      {"Button3", &PassportWindow::onShowAbout},
  };
  for (const auto& [name, handler] : wiring) {
    // Each handler is replaced by one that records its button's name.
    window_.get()->*handler = [&ran, name = name] { ran.emplace_back(name); };
  }
  // The chord enables the two write buttons, so clicks on them are not lost on disabled controls.
  chord("HL");
  for (const auto& [name, handler] : wiring) QTest::mouseClick(find(name), Qt::LeftButton);
  QCOMPARE(ran, std::vector<std::string>(
                    {"Button1", "SendToOPC", "SendToDBB", "Button2", "SpeedButton4", "Button3"}));
}

void PassportWindowTest::handlerErrorIsShownAndTheProgramGoesOn() {
  // The error thrown from a handler is caught by the window and shown as an application error with
  // its own text.
  window_->onRefresh = [] {
    throw chanspect::ConversionError("\"abc\" is not a valid floating point value");
  };
  QTest::mouseClick(find("Button1"), Qt::LeftButton);
  QCOMPARE(notifier_->shown,
           std::vector<ShownMessage>(
               {{MessageKind::ApplicationError, "\"abc\" is not a valid floating point value"}}));

  int runs = 0;
  window_->onRefresh = [&runs] { ++runs; };
  // The next handler runs normally and no new message appears.
  QTest::mouseClick(find("Button1"), Qt::LeftButton);
  QCOMPARE(runs, 1);
  QCOMPARE(notifier_->shown.size(), 1u);
  QVERIFY(window_->isVisible());
}

void PassportWindowTest::closingRunsCloseQueryOnce() {
  int queries = 0;
  window_->onCloseQuery = [&queries] { ++queries; };
  // The close is deferred until the current handler has returned.
  window_->RequestClose();
  QVERIFY(window_->isVisible());  // only once the current handler has returned
  QTRY_VERIFY(!window_->isVisible());
  QCOMPARE(queries, 1);

  // A failing close query never keeps the window open.
  window_->show();
  window_->onCloseQuery = [&queries] {
    ++queries;
    throw std::runtime_error("settings not written");
  };
  // The close query throws, yet the window still closes, and the error text is shown.
  QTest::mouseClick(find("CloseWindow"), Qt::LeftButton);
  QVERIFY(!window_->isVisible());
  QCOMPARE(queries, 2);
  QCOMPARE(notifier_->shown,
           std::vector<ShownMessage>({{MessageKind::ApplicationError, "settings not written"}}));
}

// ---- About box and message boxes ----

void PassportWindowTest::aboutBox() {
  auto secondCallReturned = std::make_shared<bool>(false);
  // The probe opens a second About box call from inside the first one's event loop.
  auto probe = WhenModalOpens([this, secondCallReturned](QWidget* modal) {
    QCOMPARE(modal->windowTitle(), QStringLiteral("О программе Chanspect"));
    QCOMPARE(modal->size(), QSize(299, 145));
    QCOMPARE(modal->minimumSize(), modal->maximumSize());
    QCOMPARE(modal->findChild<QLabel*>("Label1")->text(),
             QStringLiteral("Chanspect, версия: 1.2.3.0"));
    QVERIFY(!modal->findChild<QLabel*>("Image1")->pixmap().isNull());
    // While one box is open a second call opens none and returns at once.
    chanspect::ShowAboutBox(window_.get(), QStringLiteral("9"));
    *secondCallReturned = true;
    QCOMPARE(AboutBoxesAlive(), 1);
    QTest::mouseClick(modal->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  });
  // Blocks until the box is closed; the probe runs meanwhile.
  chanspect::ShowAboutBox(window_.get(), QStringLiteral("1.2.3.0"));
  QVERIFY(probe->ran);
  QCOMPARE(probe->className, QStringLiteral("chanspect::TFormAbout"));
  QVERIFY(*secondCallReturned);
  QVERIFY(probe->closedByAct);
  // Once closed, the box no longer exists.
  QCOMPARE(AboutBoxesAlive(), 0);

  // A click on the picture closes it too; no version leaves the line bare.
  probe = WhenModalOpens([](QWidget* modal) {
    QCOMPARE(modal->findChild<QLabel*>("Label1")->text(), QStringLiteral("Chanspect, версия: "));
    QTest::mouseClick(modal->findChild<QLabel*>("Image1"), Qt::LeftButton);
  });
  // An empty version leaves the line ending after the colon.
  chanspect::ShowAboutBox(window_.get(), QString());
  QVERIFY(probe->ran);
  QVERIFY(probe->closedByAct);
}

void PassportWindowTest::messageBoxes_data() {
  QTest::addColumn<int>("kind");
  // A system-modal box also stays on top and is application modal.
  QTest::addColumn<bool>("systemModal");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("icon");

  const QString title = Q(chanspect::kApplicationTitle);
  QTest::newRow("error") << int(MessageKind::Error) << false << QStringLiteral("Ошибка")
                         << int(QMessageBox::Critical);
  QTest::newRow("warning") << int(MessageKind::Warning) << false << QStringLiteral("Предупреждение")
                           << int(QMessageBox::Warning);
  // Information and application errors are the system-modal kinds; plain boxes and application
  // errors use the program's own title.
  QTest::newRow("information") << int(MessageKind::Information) << true
                               << QStringLiteral("Информация") << int(QMessageBox::Information);
  QTest::newRow("plain") << int(MessageKind::Plain) << false << title << int(QMessageBox::NoIcon);
  QTest::newRow("application error")
      << int(MessageKind::ApplicationError) << true << title << int(QMessageBox::Critical);
}

void PassportWindowTest::messageBoxes() {
  QFETCH(int, kind);
  QFETCH(bool, systemModal);
  QFETCH(QString, caption);
  QFETCH(int, icon);

  chanspect::QtNotifier notifier;
  // Each box must have the window as its parent.
  notifier.setOwner(window_.get());
  auto probe = WhenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), caption);
    QCOMPARE(box->text(), QStringLiteral("Текст сообщения"));
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->parentWidget(), window_.get());
    QCOMPARE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), systemModal);
    if (systemModal) QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    box->button(QMessageBox::Ok)->click();
  });
  // Show blocks until the probe presses Ok.
  notifier.Show(static_cast<MessageKind>(kind), "Текст сообщения", systemModal);
  QVERIFY(probe->ran);
  QVERIFY(probe->closedByAct);
}

// Enter takes "Да" and goes on; "Нет" and Esc stop.
void PassportWindowTest::questionBoxGoesOnByDefault() {
  chanspect::QtNotifier notifier;
  notifier.setOwner(window_.get());
  // Return takes the default, Yes, and goes on; Esc stops.
  const std::pair<Qt::Key, bool> keys[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
  for (const auto& [key, goesOn] : keys) {
    auto probe = WhenModalOpens([key = key](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      QCOMPARE(box->windowTitle(), QStringLiteral("Предупреждение"));
      QCOMPARE(box->icon(), QMessageBox::Warning);
      QCOMPARE(box->text(), QStringLiteral("Продолжить?"));
      QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("Да"));
      QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("Нет"));
      QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
      QTest::keyClick(box, key);
    });
    QCOMPARE(notifier.AskToGoOn("Продолжить?"), goesOn);
    QVERIFY(probe->closedByAct);
  }
  auto probe = WhenModalOpens([](QWidget* modal) {
    // Clicking No stops as well.
    qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
  });
  QVERIFY(!notifier.AskToGoOn("Продолжить?"));
  QVERIFY(probe->ran);
}

QTEST_MAIN(PassportWindowTest)
#include "passport_window_test.moc"
