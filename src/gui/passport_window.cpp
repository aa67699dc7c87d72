/*
 * Builds the channel passport form in fixed pixel geometry and serves the PassportView calls by
 * control name. Every control made through Place is kept in controls_ under its object name;
 * Control, Text, SetText, Checked, SetEnabled and the like look controls up there, building the
 * second page's panels on demand when a name is missing. Show writes a Passport into the controls
 * and parks it in pendingPanels_ until BuildPanels runs, and Values reads it back from the same
 * places. Masks live in masks_, and their bit boxes are kept in step, with settingByProgram_
 * telling the program's settings from user toggles. An event filter on chosen controls handles the
 * unlock chord and refuses characters the key filters reject.
 */
#include "gui/passport_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "core/opc/attribute_table.h"
#include "core/passport/key_filters.h"
#include "gui/field_controls.h"
#include "gui/accessible.h"
#include "gui/app_resources.h"
#include "gui/caption_fit.h"

namespace chanspect {

namespace {

// What the key events of this system carry as native codes; elsewhere the
// letter alone decides.
#ifdef Q_OS_WIN
constexpr NativeKeyCodes kNativeKeyCodes = NativeKeyCodes::Windows;
#elif defined(Q_OS_LINUX)
constexpr NativeKeyCodes kNativeKeyCodes = NativeKeyCodes::Evdev;
#else
constexpr NativeKeyCodes kNativeKeyCodes = NativeKeyCodes::None;
#endif

// A dynamic property that marks the white bars, so SetCaptionTextColour can pick them out among
// all frames.
constexpr char kCaptionTextBar[] = "chanspectCaptionTextBar";

// Tints of a marked field: the server holds something other than was
// written; the project file holds something other than the server.
const QColor kServerHoldsTint(255, 200, 200);
const QColor kProjectHoldsTint(255, 234, 150);

const QString kFileOnlyHint = QStringLiteral("Это значение можно изменить только в файле проекта!");

constexpr MaskKind kMaskKinds[] = {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility};
// The three groups overlap a little, top to bottom.
constexpr int kMaskGroupTop[] = {-3, 50, 103};

// These get the numeric key filter in WireKeys; the panel edits among them exist only after
// BuildPanels, so WireKeys skips them until it runs again.
const char* const kNumericEdits[] = {"FRQ", "ValOnStart", "HL", "HA", "HW", "LL", "LA",
                                     "LW",  "HYST",       "KX", "Z",  "AP", "DP", "DS"};
// Controls that carry the unlock chord besides the numeric edits and the mask editors.
const char* const kChordOnlyControls[] = {"AB",    "EB",   "RB",    "MB",    "N_FRQ", "Otrab",
                                          "KX_CB", "Z_CB", "AP_CB", "DP_CB", "DS_CB"};

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The enum's value indexes masks_ and kMaskGroupTop, so the three kinds must number 0 to 2.
std::size_t MaskIndex(MaskKind kind) { return static_cast<std::size_t>(kind); }

// Every bit of the record shows as a check box but the start state, which
// is the caption of its button.
bool IsCheckBox(std::size_t row) {
  // OffAtStart is a bit of the record but shows as the ON/OFF button caption, so it is left out
  // here and handled separately in Show and Values.
  return kChannelFields[row].stored == Stored::Bit && row != FieldIndex("OffAtStart");
}

// An empty hint leaves any existing tooltip and description as they are.
void Describe(QWidget* widget, const QString& accessibleName, const QString& hint = {}) {
  widget->setAccessibleName(accessibleName);
  if (!hint.isEmpty()) {
    widget->setToolTip(hint);
    widget->setAccessibleDescription(hint);
  }
}

// A bar behind a label, painted in the caption-text colour (SetCaptionTextColour).
QFrame* WhiteBar(QWidget* parent, const char* name, QRect geometry) {
  auto* bar = new QFrame(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setProperty(kCaptionTextBar, true);
  bar->setGeometry(geometry);
  // Autofill makes the bar paint its Window colour, which SetCaptionTextColour sets.
  bar->setAutoFillBackground(true);
  return bar;
}

// Every colour group, so a disabled edit keeps its colour as the classic ones do.
void SetInAllGroups(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  // Setting all three groups keeps the colour when the widget or the whole window is disabled.
  QPalette palette = widget->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, role, colour);
  }
  widget->setPalette(palette);
}

// Labels filled from files and the server: data, not captions.
bool IsDataLabel(const QObject* widget) {
  // These labels carry values, so CaptionOverflow reports 0 for them and their font is never
  // shrunk.
  static const QSet<QString> names = {"TagName", "Ed_izm", "R", "A", "I", "Q", "Comment"};
  return names.contains(widget->objectName());
}

int CaptionOverflow(const QWidget* widget) {
  return IsDataLabel(widget) ? 0 : CaptionOverflowOf(widget);
}

// Inside a RunGuarded handler, the exception ends up as an application error box.
[[noreturn]] void WrongKind(std::string_view control, const char* what) {
  throw std::invalid_argument(std::string(control) + " " + what);
}

}  // namespace

PassportWindow::PassportWindow(Notifier& notifier, QWidget* parent)
    : QWidget(parent), notifier_(notifier) {
  // Installed before any widget exists, so the first accessibility query goes through the factory;
  // later windows do not install it again.
  InstallAccessibleFactory();
  setObjectName(QStringLiteral("ChanspectForm"));
  setWindowTitle(QStringLiteral("Паспорт канала"));
  // No minimise or maximise buttons, always on top, and a fixed frame, because the layout is in
  // fixed pixels.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(329, 302);
  setWindowIcon(PictureIcon(kWindowIconPicture));

  // Narrow faces first where the classic one is missing: the layout is in fixed pixels.
  normalFont_.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                           QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans Narrow"),
                           QStringLiteral("DejaVu Sans Condensed")});
  // Eight points in the first available family of the list above.
  normalFont_.setPointSize(8);
  // An explicit weight, so children of a bold group box stay normal.
  normalFont_.setWeight(QFont::Normal);
  boldFont_ = normalFont_;
  boldFont_.setWeight(QFont::Bold);
  // Set on the window so every child inherits it unless it is given a font of its own.
  setFont(normalFont_);

  BuildTopStrip();

  // Place also registers the page control in controls_.
  pageControl_ = Place<QTabWidget>(this, "PageControl1", QRect(0, 80, 329, 193));
  auto* mainPage = new QWidget;
  mainPage->setObjectName(QStringLiteral("TabSheet1"));
  auto* limitsPage = new QWidget;
  limitsPage->setObjectName(QStringLiteral("TabSheet2"));
  // Window-coloured pages, so the white bars stand out as they do on the form.
  mainPage->setAutoFillBackground(true);
  limitsPage->setAutoFillBackground(true);
  pageControl_->addTab(mainPage, QStringLiteral("Основные"));
  pageControl_->addTab(limitsPage, QStringLiteral("Границы и обработка"));
  // Pages are registered by hand because addTab takes them without Place; their names let SetText
  // and SetVisible reach their tabs.
  controls_.emplace("TabSheet1", mainPage);
  controls_.emplace("TabSheet2", limitsPage);
  Describe(pageControl_, QStringLiteral("Паспорт"));
  // Giving the bar a name makes the accessibility factory give it the page-tab-list interface.
  pageControl_->tabBar()->setAccessibleName(QStringLiteral("Страницы паспорта"));
  Describe(mainPage, pageControl_->tabText(0));
  Describe(limitsPage, pageControl_->tabText(1));
  BuildMainPage(mainPage);

  // Panels are opaque, so the one in front hides the other completely.
  // Their contents, two thirds of the window, wait until they are first
  // needed: most starts never open the second page.
  auto* fPanel = Place<QFrame>(limitsPage, "FPanel", QRect(0, 0, 319, 161));
  fPanel->setAutoFillBackground(true);
  Describe(fPanel, QStringLiteral("Границы и обработка"));
  // Both panels take the same rectangle on the limits page; Show makes one visible and hides the
  // other according to the channel kind.
  auto* hPanel = Place<QFrame>(limitsPage, "HPanel", QRect(0, 0, 319, 161));
  hPanel->setAutoFillBackground(true);
  Describe(hPanel, QStringLiteral("Маски"));
  // The first page is selected before the signal is connected, so this selection does not build
  // the panels.
  pageControl_->setCurrentIndex(0);
  connect(pageControl_, &QTabWidget::currentChanged, this, [this](int index) {
    // Builds on the first switch to the second page; later switches return at once from
    // BuildPanels.
    if (pageControl_->widget(index) == controls_.at("TabSheet2")) BuildPanels();
  });

  BuildBottomRow();
  // The three small buttons sit on the tab row of the page control.
  controls_.at("Panel1")->raise();
  controls_.at("HistoryButton")->raise();
  // Runs after every bar and edit of the window exists; it also stores captionColour_, which
  // BuildPanels later uses for the panel edits.
  SetCaptionTextColour(Qt::white);
  // Fitting runs after every caption and font is set, because it measures the final text.
  for (QWidget* widget : findChildren<QWidget*>()) FitCaption(widget, CaptionOverflow);
  // The tabs are fitted after the small buttons have their positions.
  FitTabs();
  // Handlers are wired last, so nothing done during construction fires them.
  WireHandlers();
}

void PassportWindow::BuildPanels() {
  // The flag is set before building, so a Control call that meets a missing name during the build
  // does not recurse into this method.
  if (panelsBuilt_) return;
  panelsBuilt_ = true;
  QWidget* fPanel = controls_.at("FPanel");
  QWidget* hPanel = controls_.at("HPanel");
  // Where the panels' fields stood in the tab order when they were built
  // with the window: before the bottom row.
  QWidget* tabBefore = controls_.at("Button1")->previousInFocusChain();
  while ((tabBefore->focusPolicy() & Qt::TabFocus) == 0) tabBefore = tabBefore->previousInFocusChain();
  BuildLimitsPanel(fPanel);
  // Each group's top comes from kMaskGroupTop, so the three groups overlap by a few pixels.
  for (MaskKind kind : kMaskKinds) BuildMaskGroup(hPanel, kind, kMaskGroupTop[MaskIndex(kind)]);
  for (QWidget* panel : {fPanel, hPanel}) {
    // Children added to a shown window stay hidden until shown.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
    // Each focusable panel widget is chained after the previous one, starting from the control
    // before Button1, so Tab passes through the panel fields before reaching the bottom row.
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
      if ((widget->focusPolicy() & Qt::TabFocus) == 0) continue;
      setTabOrder(tabBefore, widget);
      tabBefore = widget;
    }
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>()) {
      // The panel edits did not exist when SetCaptionTextColour ran, so they take the saved colour
      // here.
      SetInAllGroups(edit, QPalette::Base, captionColour_);
    }
    for (QWidget* widget : panel->findChildren<QWidget*>()) FitCaption(widget, CaptionOverflow);
  }
  // Now that the panel edits and boxes exist, they get their filters and the chord; controls
  // already watched are skipped.
  WireKeys();
  // A passport shown before the panels existed is applied now, once, and then cleared.
  if (pendingPanels_) {
    const Passport passport = std::move(*pendingPanels_);
    pendingPanels_.reset();
    ShowPanels(passport);
  }
}

void PassportWindow::FitTabs() {
  // The tabs end before the small buttons that sit on their row.
  QTabBar* bar = pageControl_->tabBar();
  // The leftmost of the two button groups sets where the tab row must end.
  const int buttons = std::min(controls_.at("Panel1")->x(), controls_.at("HistoryButton")->x());
  FitCaption(bar, [this, bar, buttons](const QWidget*) {
    // adjustSize gives the bar the size its current font needs, so the tab rectangles measured
    // next are fresh after each font step.
    bar->adjustSize();
    const QRect last = bar->tabRect(bar->count() - 1);
    // The overflow is how far the last tab's right edge, in window coordinates, passes the
    // buttons; an edge at 250 against buttons at 236 gives 14.
    return std::max(0, bar->mapTo(this, last.topRight()).x() - buttons);
  });
}

PassportWindow::~PassportWindow() = default;

template <class W>
W* PassportWindow::Place(QWidget* parent, const char* name, QRect geometry) {
  auto* widget = new W(parent);
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(geometry);
  // A duplicate name throws, since every lookup by name must land on exactly one control.
  if (!controls_.emplace(name, widget).second) {
    throw std::logic_error(std::string("control placed twice: ") + name);
  }
  return widget;
}

void PassportWindow::BuildTopStrip() {
  // Each label's text doubles as its accessible name.
  auto label = [this](QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* l = Place<QLabel>(parent, name, geometry);
    l->setText(text);
    Describe(l, text);
    return l;
  };

  label(this, "Label1", QStringLiteral("Имя канал"), QRect(5, 1, 140, 15))->setFont(boldFont_);
  // The label sits inside a white bar, 3 pixels in, so its text has a margin on the bar.
  QLabel* tagName = label(WhiteBar(this, "TagNameBar", QRect(4, 17, 221, 19)), "TagName",
                          QStringLiteral("Имя канал"), QRect(3, 0, 216, 19));
  label(this, "Label19", QStringLiteral("Размерность"), QRect(233, 1, 90, 15));
  QLabel* units = label(WhiteBar(this, "Ed_izmBar", QRect(232, 17, 89, 19)), "Ed_izm",
                        QStringLiteral("ед.изм."), QRect(3, 0, 84, 19));
  // The data labels are named after their headings, so a screen reader reads the heading as the
  // name and SetText puts the value into the description.
  units->setAccessibleName(QStringLiteral("Размерность"));
  tagName->setAccessibleName(QStringLiteral("Имя канал"));

  struct ValueBox {
    const char* heading;
    const char* box;
    const char* text;
    int x;
  };
  // Four framed value boxes, 77 px wide, at x 4, 84, 165 and 244, each under its heading.
  const ValueBox boxes[] = {{"Label2", "R", "Реальное", 4},
                            {"Label13", "A", "Аппаратное", 84},
                            {"Label3", "I", "Вход", 165},
                            {"Label14", "Q", "Выход", 244}};
  for (const ValueBox& b : boxes) {
    const QString text = QString::fromUtf8(b.text);
    label(this, b.heading, text, QRect(b.x, 39, 77, 15));
    QLabel* value = label(this, b.box, text, QRect(b.x, 55, 77, 19));
    value->setFrameShape(QFrame::Box);
    value->setAlignment(Qt::AlignCenter);
    value->setAutoFillBackground(true);
    // A white background and black text fixed in the palette, so the values look the same under
    // any colour scheme.
    QPalette palette = value->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    value->setPalette(palette);
  }

  auto* panel = Place<QFrame>(this, "Panel1", QRect(260, 75, 73, 25));
  Describe(panel, QStringLiteral("Тренд и справка"));
  auto* copy = Place<QToolButton>(panel, "SpeedButton4", QRect(0, 1, 22, 22));
  copy->setAutoRaise(true);
  copy->setIcon(PictureIcon(kCopyPicture));
  copy->setIconSize(QSize(16, 16));
  Describe(copy, QStringLiteral("Копировать параметр"),
           QStringLiteral("Копировать параметр для вставки в другой тренд"));

  auto* trend = Place<QPushButton>(panel, "Button2", QRect(23, 1, 22, 22));
  trend->setText(QStringLiteral("~"));
  QFont tilde(QStringLiteral("Arial"));
  tilde.setPixelSize(24);
  trend->setFont(tilde);
  Describe(trend, QStringLiteral("Тренд"), QStringLiteral("Тренд"));

  auto* about = Place<QPushButton>(panel, "Button3", QRect(46, 1, 22, 22));
  about->setText(QStringLiteral("?"));
  Describe(about, QStringLiteral("О программе"), QStringLiteral("О программе"));

  // Ours: left of the three small buttons, on the free end of the tab row.
  auto* history = Place<QToolButton>(this, "HistoryButton", QRect(236, 76, 22, 22));
  history->setAutoRaise(true);
  history->setIcon(PictureIcon(kHistoryPicture));
  history->setIconSize(QSize(16, 16));
  Describe(history, QStringLiteral("История канала"),
           QStringLiteral("История канала: его строки журнала изменений"));
}

void PassportWindow::BuildMainPage(QWidget* page) {
  auto* periodLabel = Place<QLabel>(page, "Label20", QRect(8, 6, 70, 15));
  periodLabel->setText(QStringLiteral("Период"));
  Describe(periodLabel, periodLabel->text());

  auto* period = Place<QLineEdit>(page, "FRQ", QRect(8, 22, 72, 21));
  period->setText(QStringLiteral("1"));
  Describe(period, QStringLiteral("Период"));

  auto* unit = Place<QComboBox>(page, "N_FRQ", QRect(84, 22, 100, 21));
  unit->setEditable(false);
  for (const char* item : {"цикл", "сек", "мин", "час", "флаг", "F1", "F2", "F3", "F4", "быстро",
                           "на старте", "резерв", " "}) {
    unit->addItem(QString::fromUtf8(item));
  }
  unit->setCurrentIndex(0);
  {
    QPalette palette = unit->palette();
    // The list's text takes the highlight colour, as the file-only check boxes do, matching the
    // file-only hint below.
    palette.setColor(QPalette::Text, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Highlight));
    unit->setPalette(palette);
  }
  Describe(unit, QStringLiteral("Единица периода"), kFileOnlyHint);

  auto* view = Place<QLabel>(page, "WID", QRect(221, 12, 92, 17));
  view->setText(QStringLiteral("Вид: F"));
  view->setAlignment(Qt::AlignCenter);
  Describe(view, QStringLiteral("Вид"));

  // Ours: the one free line of the page, under the view, in the tint of the
  // fields it counts.
  auto* status = Place<QLabel>(page, "ProjectStatus", QRect(188, 31, 131, 16));
  status->setAlignment(Qt::AlignCenter);
  status->setAutoFillBackground(true);
  SetInAllGroups(status, QPalette::Window, kProjectHoldsTint);
  SetInAllGroups(status, QPalette::WindowText, Qt::black);
  // Hidden until Show receives a non-empty project status.
  status->hide();
  Describe(status, QStringLiteral("Сверка с проектом"));

  auto* start = Place<QGroupBox>(page, "GroupBox7", QRect(8, 50, 150, 86));
  start->setTitle(QStringLiteral("При старте"));
  Describe(start, start->title());
  // The start state is this button's caption: ToggleStartState flips it, and Values reads OFF as
  // the OffAtStart bit being set.
  auto* onOff = Place<QPushButton>(start, "OnOff", QRect(10, 20, 33, 25));
  onOff->setText(QStringLiteral("OFF"));
  Describe(onOff, QStringLiteral("Состояние при старте"));
  auto* startValue = Place<QLineEdit>(start, "ValOnStart", QRect(50, 22, 90, 21));
  startValue->setText(QStringLiteral("0"));
  Describe(startValue, QStringLiteral("Значение при старте"));
  auto* work = Place<QCheckBox>(start, "Otrab", QRect(10, 56, 130, 17));
  work->setText(QStringLiteral("Отработать"));
  Describe(work, work->text());

  auto* archive = Place<QGroupBox>(page, "GroupBox6", QRect(166, 50, 147, 86));
  archive->setTitle(QStringLiteral("Архивация"));
  Describe(archive, archive->title());
  const std::pair<const char*, const char*> flags[] = {
      {"AB", "СПАД"}, {"EB", "Отчет тревог"}, {"RB", "Регистратор"}, {"MB", "Атрибуты"}};
  // Check boxes stacked 16 px apart from y 18: 18, 34, 50 and 66.
  int y = 18;
  for (const auto& [name, caption] : flags) {
    auto* box = Place<QCheckBox>(archive, name, QRect(10, y, 130, 17));
    box->setText(QString::fromUtf8(caption));
    Describe(box, box->text());
    y += 16;
  }

  auto* commentLabel = Place<QLabel>(page, "Label18", QRect(4, 145, 71, 15));
  commentLabel->setText(QStringLiteral("Комментарий"));
  Describe(commentLabel, commentLabel->text());
  auto* comment = Place<QLabel>(WhiteBar(page, "CommentBar", QRect(76, 142, 245, 19)), "Comment",
                                QRect(3, 0, 240, 19));
  comment->setText(QStringLiteral("Комментарий"));
  Describe(comment, QStringLiteral("Комментарий"));
}

void PassportWindow::BuildLimitsPanel(QWidget* panel) {
  auto edit = [this](QWidget* group, const char* name, const char* caption, QRect geometry) {
    auto* label = new QLabel(group);
    // The normal font is set on each child explicitly, because the enclosing group box gets the
    // bold one.
    label->setFont(normalFont_);
    label->setText(QString::fromUtf8(caption));
    // The caption runs from x 8 to 2 px before its edit, 3 px lower than the edit's top.
    label->setGeometry(8, geometry.y() + 3, geometry.x() - 10, 15);
    auto* e = Place<QLineEdit>(group, name, geometry);
    e->setFont(normalFont_);
    e->setText(QStringLiteral("0"));
    label->setBuddy(e);
    Describe(e, label->text());
    return e;
  };

  auto* limits = Place<QGroupBox>(panel, "GroupBox1", QRect(4, 0, 136, 160));
  limits->setTitle(QStringLiteral("Границы"));
  limits->setFont(boldFont_);
  Describe(limits, limits->title());
  const std::pair<const char*, const char*> limitEdits[] = {
      {"HL", "ВГ"}, {"HA", "ВА"}, {"HW", "ВП"}, {"LW", "НП"}, {"LA", "НА"}, {"LL", "НГ"}};
  // Edits 23 px apart from y 18, so the sixth sits at 18 + 5 × 23 = 133.
  int y = 18;
  for (const auto& [name, caption] : limitEdits) {
    edit(limits, name, caption, QRect(36, y, 92, 21));
    y += 23;
  }

  auto* processing = Place<QGroupBox>(panel, "GroupBox4", QRect(146, 0, 169, 160));
  processing->setTitle(QStringLiteral("Обработка"));
  processing->setFont(boldFont_);
  Describe(processing, processing->title());
  const std::pair<const char*, const char*> processingEdits[] = {
      {"HYST", "Гистерезис"}, {"KX", "Множитель"}, {"Z", "Дрейф"},
      {"AP", "Апертура"},     {"DP", "Пик"},       {"DS", "Сглаживание"}};
  y = 18;
  for (const auto& [name, caption] : processingEdits) {
    QLineEdit* e = edit(processing, name, caption, QRect(86, y, 56, 21));
    // Every processing edit but the hysteresis has an enable box named after it with _CB (KX_CB,
    // for example) to the right of the edit.
    if (std::string_view(name) != "HYST") {
      const std::string boxName = std::string(name) + "_CB";
      auto* box = Place<QCheckBox>(processing, boxName.c_str(), QRect(146, y + 2, 17, 17));
      MarkFileOnly(box);
      Describe(box, e->accessibleName() + QStringLiteral(": включено"), kFileOnlyHint);
    }
    y += 23;
  }
}

// File-only controls are bold and drawn in the highlight colour; the Disabled group is left alone,
// so a disabled box still looks disabled.
void PassportWindow::MarkFileOnly(QCheckBox* box) const {
  box->setFont(boldFont_);
  QPalette palette = box->palette();
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, highlight);
    palette.setColor(group, QPalette::Text, highlight);
  }
  box->setPalette(palette);
}

void PassportWindow::BuildMaskGroup(QWidget* panel, MaskKind kind, int top) {
  const MaskEditorNames& names = NamesOf(kind);
  const QString caption = FromUtf8(names.caption);
  // The names in NamesOf come from string literals, so data() yields a terminated C string.
  auto* group = Place<QGroupBox>(panel, names.group.data(), QRect(32, top, 257, 58));
  group->setTitle(caption);
  group->setFont(boldFont_);
  Describe(group, caption);

  auto* value = Place<QLineEdit>(group, names.valueEdit.data(), QRect(39, 23, 53, 21));
  value->setFont(normalFont_);
  value->setText(QStringLiteral("0"));
  // Read-only and disabled at first; MaskSwitchChanged enables it along with its switch, and
  // RebuildMaskFromBits writes into it.
  value->setReadOnly(true);
  value->setEnabled(false);
  Describe(value, caption + QStringLiteral(", значение"), kFileOnlyHint);

  auto* onOff = Place<QCheckBox>(group, names.switchBox.data(), QRect(208, 6, 17, 17));
  MarkFileOnly(onOff);
  Describe(onOff, caption + QStringLiteral(", включена"), kFileOnlyHint);
  // Any toggle of the switch, whether by the user or through SetChecked, enables or disables the
  // whole editor.
  connect(onOff, &QAbstractButton::toggled, this,
          [this, kind] { RunGuarded([this, kind] { MaskSwitchChanged(kind); }); });

  // The most significant bit stands at the upper left, as in the written number.
  for (int bit = 15; bit >= 0; --bit) {
    const std::string name = BitBoxName(kind, bit);
    // Bits 15 to 8 fill the upper row (y 22) and bits 7 to 0 the lower row (y 38), each row
    // running right to left. Bit 15 sits at x 208 − 16 × 7 = 96, while bits 8 and 0 sit at x 208.
    const QRect geometry(208 - 16 * (bit % 8), bit >= 8 ? 22 : 38, 17, 17);
    auto* box = Place<QCheckBox>(group, name.c_str(), geometry);
    MarkFileOnly(box);
    box->setEnabled(false);
    Describe(box, caption + QStringLiteral(", бит %1").arg(bit), kFileOnlyHint);
    // bitBoxes_ lets the event filter find the mask a clicked box belongs to.
    bitBoxes_.insert(box, kind);
    // The mask follows its boxes after every toggle the user makes, by mouse,
    // space bar or an accessibility action; the program's own settings of a
    // box (ShowMask) come through SetChecked and are left alone.
    connect(box, &QCheckBox::toggled, this, [this, kind] {
      if (!settingByProgram_) RunGuarded([this, kind] { RebuildMaskFromBits(kind); });
    });
  }
}

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& colour) {
  // Channels are sRGB values from 0 to 1, made linear with the 0.03928 threshold and the 2.4
  // exponent.
  auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The ratio runs from 1 for equal colours to 21 for black against white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

void PassportWindow::SetCaptionTextColour(const QColor& schemeColour) {
  // Current schemes write captions in black, which behind black text would
  // hide every value; then the edits keep the window's edit colour.
  const QColor text = palette().color(QPalette::Active, QPalette::Text);
  // 4.5 is the guidelines' minimum contrast for normal text. White against black text gives 21 and
  // is kept; black against black gives 1, and the window's edit background is used instead.
  const QColor colour = Contrast(schemeColour, text) >= 4.5
                            ? schemeColour
                            : palette().color(QPalette::Active, QPalette::Base);
  // Kept for panel edits that BuildPanels creates later.
  captionColour_ = colour;
  for (QFrame* bar : findChildren<QFrame*>()) {
    if (bar->property(kCaptionTextBar).toBool()) SetInAllGroups(bar, QPalette::Window, colour);
  }
  // The mask value edits too: they look like the window's other edits, also
  // while their switch is off.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) SetInAllGroups(edit, QPalette::Base, colour);
  // The period unit list follows the same colour.
  SetInAllGroups(Control("N_FRQ"), QPalette::Base, colour);
}

void PassportWindow::BuildBottomRow() {
  struct Bottom {
    const char* name;
    const char* caption;
    const char* hint;
    int x;
    int width;
  };
  const Bottom buttons[] = {
      {"Button1", "Обновить", "Получить параметры из OPC-сервера", 4, 66},
      {"SendToOPC", "Применить (OPC)", "Передать параметры в OPC-сервер", 72, 92},
      {"SendToDBB", "Сохранить (DBB)", "Записать параметры в файл проекта", 166, 92},
      {"CloseWindow", "Закрыть", "Закрыть окно", 260, 65},
  };
  for (const Bottom& b : buttons) {
    // All four buttons sit at y 276 and are 25 px high, with the x positions and widths from the
    // table.
    auto* button = Place<QPushButton>(this, b.name, QRect(b.x, 276, b.width, 25));
    button->setText(QString::fromUtf8(b.caption));
    Describe(button, button->text(), QString::fromUtf8(b.hint));
  }
  // The write buttons start disabled; the unlock chord toggles them.
  controls_.at("SendToOPC")->setEnabled(false);
  controls_.at("SendToDBB")->setEnabled(false);
}

void PassportWindow::WireHandlers() {
  // Every name used here belongs to a button, so the static cast holds.
  auto button = [this](const char* name) { return static_cast<QAbstractButton*>(Control(name)); };
  auto forward = [this](std::function<void()> PassportWindow::*handler) {
    // Each slot reads the std::function member when it fires, not when it is wired, so handlers
    // assigned after construction still take effect; an empty one does nothing.
    return [this, handler] { RunGuarded(this->*handler); };
  };
  connect(button("Button1"), &QAbstractButton::clicked, this,
          forward(&PassportWindow::onRefresh));
  connect(button("SendToOPC"), &QAbstractButton::clicked, this,
          forward(&PassportWindow::onApplyToServer));
  connect(button("SendToDBB"), &QAbstractButton::clicked, this,
          forward(&PassportWindow::onSaveToProject));
  connect(button("Button2"), &QAbstractButton::clicked, this,
          forward(&PassportWindow::onOpenTrend));
  connect(button("SpeedButton4"), &QAbstractButton::clicked, this,
          forward(&PassportWindow::onCopyChannel));
  connect(button("Button3"), &QAbstractButton::clicked, this,
          forward(&PassportWindow::onShowAbout));
  connect(button("HistoryButton"), &QAbstractButton::clicked, this,
          forward(&PassportWindow::onShowHistory));
  // Closing goes through closeEvent, which runs onCloseQuery.
  connect(button("CloseWindow"), &QAbstractButton::clicked, this, &QWidget::close);
  connect(button("OnOff"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { ToggleStartState(); }); });

  WireKeys();
}

// The chord and the key filters on every control built so far; BuildPanels
// runs it again for the panels'.
void PassportWindow::WireKeys() {
  auto watch = [this](std::string_view name) {
    const auto it = controls_.find(name);
    // Each control is watched only once, however often WireKeys runs; missing names, such as panel
    // controls before BuildPanels, are skipped.
    if (it == controls_.end() || chordControls_.contains(it->second)) return;
    chordControls_.insert(it->second);
    it->second->installEventFilter(this);
  };
  // Text may reach a filtered edit only through the filter: no paste from a
  // menu, no drop, no input method.
  auto filtered = [this, &watch](std::string_view name, CharFilter filter) {
    const auto it = controls_.find(name);
    if (it == controls_.end() || filteredEdits_.contains(it->second)) return;
    QWidget* edit = it->second;
    filteredEdits_.insert(edit, filter);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAcceptDrops(false);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    watch(name);
  };
  for (const char* name : kChordOnlyControls) watch(name);
  for (const char* name : kNumericEdits) filtered(name, CharFilter::Numeric);
  for (MaskKind kind : kMaskKinds) {
    const MaskEditorNames& names = NamesOf(kind);
    filtered(names.valueEdit, CharFilter::Hex);
    watch(names.switchBox);
    // All sixteen bit boxes of each mask carry the chord.
    for (int bit = 0; bit < 16; ++bit) watch(BitBoxName(kind, bit));
  }
}

void PassportWindow::SetDecimalSeparator(const QString& separator) {
  // An empty separator falls back to a point, so the numeric filter always has a separator
  // character to compare against.
  decimalSeparator_ = separator.isEmpty() ? QStringLiteral(".") : separator;
}

void PassportWindow::RunGuarded(const std::function<void()>& handler) {
  // An unassigned handler is a no-op.
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& e) {
    notifier_.Show(MessageKind::ApplicationError, e.what());
  } catch (...) {
    notifier_.Show(MessageKind::ApplicationError, "Неизвестная ошибка");
  }
}

bool PassportWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // Key presses are decided wholly by HandleKeyPress; returning true swallows the key.
      return HandleKeyPress(watched, *static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The middle button pastes the selection on X11.
      if (mouse->button() == Qt::MiddleButton && filteredEdits_.contains(watched)) return true;
      const auto bit = bitBoxes_.constFind(watched);
      // Only enabled bit boxes count, since a disabled box does not change state on a click.
      if (event->type() == QEvent::MouseButtonRelease && bit != bitBoxes_.cend() &&
          static_cast<QWidget*>(watched)->isEnabled()) {
        // Rebuilt once the box has taken the click, so its new state counts.
        const MaskKind kind = bit.value();
        // RebuildMaskFromBits reads every box, so running it again after the toggled signal has
        // already rebuilt the mask gives the same value.
        QMetaObject::invokeMethod(
            this, [this, kind] { RunGuarded([this, kind] { RebuildMaskFromBits(kind); }); },
            Qt::QueuedConnection);
      }
      break;
    }
    default:
      break;
  }
  // Other events, and the clicks that were not swallowed, go on to the control.
  return QWidget::eventFilter(watched, event);
}

bool PassportWindow::HandleKeyPress(QObject* watched, QKeyEvent& key) {
  // While the bare copy of a chord key is being sent, this filter lets it through untouched.
  if (forwarding_) return false;
  if (chordControls_.contains(watched)) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    const int code = key.key();
    // Only the key codes A to Z count as a letter; any other code passes 0, and the native codes
    // alone decide.
    const char32_t letter =
        code >= Qt::Key_A && code <= Qt::Key_Z ? static_cast<char32_t>(code) : char32_t{0};
    // By the physical key: under the Russian layout the same key says "Л".
    const bool chordKey =
        IsChordKey(letter, key.nativeScanCode(), key.nativeVirtualKey(), kNativeKeyCodes);
    // The modifiers and the key decide the chord together; a key that is not the chord key passes
    // a 0 letter.
    if (IsUnlockChord(mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::AltModifier),
                      mods.testFlag(Qt::ShiftModifier), chordKey ? kChordLetter : char32_t{0})) {
      RunGuarded([this] { ToggleWriteButtons(); });
      const QString text = key.text();
      // A key with no printable text is passed on unchanged after the toggle.
      if (std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isPrint(); })) {
        return false;  // the key still reaches the control
      }
      // Where the platform puts the letter itself into the event, the control
      // gets the key without it: the chord types nothing.
      QKeyEvent bare(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                     key.nativeVirtualKey(), key.nativeModifiers(), QString(), key.isAutoRepeat(),
                     static_cast<quint16>(key.count()));
      // forwarding_ stops this filter from handling the copy it sends.
      forwarding_ = true;
      QCoreApplication::sendEvent(watched, &bare);
      forwarding_ = false;
      // The original event is consumed, since the control has already received the copy.
      return true;
    }
  }
  const auto filter = filteredEdits_.constFind(watched);
  // Unfiltered controls and accepted keys go on to the control; a refused key is swallowed after
  // the message.
  if (filter == filteredEdits_.cend() || Accepts(key, filter.value())) return false;
  notifier_.Show(MessageKind::Plain, kNotADigitMessage);
  return true;
}

bool PassportWindow::Accepts(const QKeyEvent& key, CharFilter filter) const {
  // A paste would bring in text the filter never saw.
  if (key.matches(QKeySequence::Paste)) return false;
  switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return true;  // navigation and editing keys, not typed characters
    default:
      break;
  }
  // Only the first character of the separator counts.
  const char32_t separator = decimalSeparator_.toUcs4().value(0);
  // Every character of the key's text must pass; keys with no text, such as arrows or Backspace,
  // give the loop nothing to refuse and are accepted.
  for (char32_t ch : key.text().toUcs4()) {
    const bool ok =
        filter == CharFilter::Numeric ? NumericFilterAccepts(ch, separator) : HexFilterAccepts(ch);
    if (!ok) return false;
  }
  return true;
}

void PassportWindow::ToggleWriteButtons() {
  // Each button flips on its own state, so if one is enabled and the other disabled, they swap.
  for (const char* name : {"SendToOPC", "SendToDBB"}) SetEnabled(name, !Enabled(name));
}

// Any caption other than ON becomes ON.
void PassportWindow::ToggleStartState() { SetText("OnOff", Text("OnOff") == "ON" ? "OFF" : "ON"); }

void PassportWindow::showEvent(QShowEvent* event) {
  // Every showing re-arms the close query, so a window shown again after closing asks again.
  closeHandled_ = false;
  QWidget::showEvent(event);
}

void PassportWindow::closeEvent(QCloseEvent* event) {
  if (!closeHandled_) {
    closeHandled_ = true;
    // onCloseQuery runs once per showing even if closing is asked for repeatedly, and the close is
    // accepted whatever it does or throws.
    RunGuarded(onCloseQuery);
  }
  event->accept();
}

// ---- PassportView ----

void PassportWindow::ShowText(std::string_view control, std::string_view text) {
  // An unchanged text is not set again, which spares the label refit and leaves an edit's cursor
  // where the user put it.
  if (Text(control) != text) SetText(control, text);
}

void PassportWindow::Show(const Passport& passport) {
  ShowText("TagName", passport.channel);
  ShowText("Comment", passport.comment);
  ShowText("Ed_izm", passport.units);
  // Without a kind, the view label, the panels and the second tab's caption keep their current
  // state.
  if (passport.kind) {
    const bool viewH = *passport.kind == ChannelKind::H;
    ShowText("WID", viewH ? "Вид: H" : "Вид: F");
    // H channels show the masks panel; every other kind shows the limits panel, and the second
    // tab's caption follows.
    SetVisible("FPanel", !viewH);
    ShowText("TabSheet2", viewH ? "Маски" : "Границы и обработка");
    SetVisible("HPanel", viewH);
  }

  const PassportValues& values = passport.values;
  for (std::size_t row = 0; row < kAttributeCount; ++row) {
    // Text fields off the panels only; panel fields wait for ShowPanels.
    if (!IsCheckBox(row) && !OnPanel(row)) ShowText(ControlOf(row), values.Text(row));
  }
  SetEnabled("Button2", passport.trendAvailable);
  // An index outside the list leaves the drop-down list with no selection.
  SetSelectedIndex("N_FRQ", values.periodUnit);
  // A set start-state bit shows as OFF.
  ShowText("OnOff", values.Checked(FieldIndex("OffAtStart")) ? "OFF" : "ON");
  ShowText("ValOnStart", values.startValue);
  // masks_ is updated even while the panels are unbuilt, so Values returns these masks in either
  // case.
  for (MaskKind kind : kMaskKinds) SetMask(kind, values.Mask(kind));
  for (std::size_t row = 0; row < kChannelFields.size(); ++row) {
    if (IsCheckBox(row) && !OnPanel(row)) SetChecked(ControlOf(row), values.Checked(row));
  }
  ShowMarks(passport, false);
  ShowText("ProjectStatus", passport.projectStatus);
  // The status line shows only for a non-empty status.
  SetVisible("ProjectStatus", !passport.projectStatus.empty());

  if (panelsBuilt_) {
    ShowPanels(passport);
  } else {
    // Kept whole, so BuildPanels can show its panel part and Values can return it while the panels
    // stay unbuilt.
    pendingPanels_ = passport;
  }
}

void PassportWindow::ShowPanels(const Passport& passport) {
  const PassportValues& values = passport.values;
  for (std::size_t row = 0; row < kAttributeCount; ++row) {
    if (!IsCheckBox(row) && OnPanel(row)) ShowText(ControlOf(row), values.Text(row));
  }
  for (MaskKind kind : kMaskKinds) {
    // First the value edit, then the bit boxes from masks_, which Show has just set.
    ShowText(NamesOf(kind).valueEdit, MaskHex(values.Mask(kind)));
    ShowMask(kind);
  }
  // After the masks: a mask's switch runs its handler, which enables or
  // disables its editor.
  for (std::size_t row = 0; row < kChannelFields.size(); ++row) {
    if (IsCheckBox(row) && OnPanel(row)) SetChecked(ControlOf(row), values.Checked(row));
  }
  ShowMarks(passport, true);
}

void PassportWindow::ShowMarks(const Passport& passport, bool panels) {
  // Marks start at attr::HL, so earlier rows never get one; `panels` picks which half of the rows
  // is painted now.
  for (std::size_t row = attr::HL; row < kAttributeCount; ++row) {
    if (OnPanel(row) != panels) continue;
    for (const FieldMark mark : {FieldMark::ServerHolds, FieldMark::ProjectHolds}) {
      // An empty note removes the mark, so each call also clears marks left from an earlier
      // passport.
      SetFieldMark(ControlOf(row), mark, passport.Notes(mark)[row]);
    }
  }
}

PassportValues PassportWindow::Values() const {
  PassportValues values;
  for (std::size_t row = 0; row < kChannelFields.size(); ++row) {
    if (OnPanel(row) && !panelsBuilt_) {
      // Never built, so never edited: what was last shown there, or what
      // the window shows before anything is read.
      static const PassportValues designed;
      const PassportValues& shown = pendingPanels_ ? pendingPanels_->values : designed;
      if (IsCheckBox(row)) {
        values.Checked(row) = shown.Checked(row);
      } else if (row < kAttributeCount) {
        values.Text(row) = shown.Text(row);
      }
    } else if (IsCheckBox(row)) {
      values.Checked(row) = Checked(ControlOf(row));
    } else if (row < kAttributeCount) {
      values.Text(row) = Text(ControlOf(row));
    }
  }
  values.periodUnit = SelectedIndex("N_FRQ");
  // OffAtStart comes from the button caption, with OFF meaning set.
  values.Checked(FieldIndex("OffAtStart")) = Text("OnOff") == "OFF";
  values.startValue = Text("ValOnStart");
  // Masks come from masks_, not from the bit boxes or the value edits.
  for (MaskKind kind : kMaskKinds) values.Mask(kind) = Mask(kind);
  return values;
}

void PassportWindow::ShowMask(MaskKind kind) {
  const std::uint16_t mask = Mask(kind);
  // Bit n of the mask checks box n, so 0x0005 checks bits 0 and 2; SetChecked marks these as the
  // program's settings, so no rebuild follows.
  for (int n = 0; n < 16; ++n) SetChecked(BitBoxName(kind, n), ((mask >> n) & 1u) != 0);
}

void PassportWindow::MaskSwitchChanged(MaskKind kind) {
  const MaskEditorNames& names = NamesOf(kind);
  const bool on = Checked(names.switchBox);
  SetEnabled(names.valueEdit, on);
  for (int n = 0; n < 16; ++n) SetEnabled(BitBoxName(kind, n), on);
}

void PassportWindow::RebuildMaskFromBits(MaskKind kind) {
  std::uint16_t mask = 0;
  for (int n = 0; n < 16; ++n) {
    // Bit n is set when box n is checked, so boxes 0 and 2 give 5.
    if (Checked(BitBoxName(kind, n))) mask = static_cast<std::uint16_t>(mask | (1u << n));
  }
  SetMask(kind, mask);
  // The value edit shows the new mask as MaskHex formats it.
  SetText(NamesOf(kind).valueEdit, MaskHex(mask));
}

QWidget* PassportWindow::Control(std::string_view name) const {
  auto it = controls_.find(name);
  // Only unbuilt panels can explain a missing name; once they are built, a missing name throws.
  if (it == controls_.end() && !panelsBuilt_) {
    // A panel's control asked for before its page was opened.
    const_cast<PassportWindow*>(this)->BuildPanels();
    it = controls_.find(name);
  }
  if (it == controls_.end()) {
    throw std::out_of_range("no control named " + std::string(name));
  }
  return it->second;
}

bool PassportWindow::IsTabPage(const QWidget* widget) const {
  return pageControl_->indexOf(const_cast<QWidget*>(widget)) >= 0;
}

std::string PassportWindow::Text(std::string_view control) const {
  QWidget* w = Control(control);
  QString text;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    text = e->text();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    text = l->text();
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    text = b->text();
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    text = g->title();
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    text = c->currentText();
  } else if (IsTabPage(w)) {
    text = pageControl_->tabText(pageControl_->indexOf(w));
  } else {
    WrongKind(control, "has no text");
  }
  // Returned as UTF-8.
  return text.toStdString();
}

void PassportWindow::SetText(std::string_view control, std::string_view utf8) {
  QWidget* w = Control(control);
  const QString text = FromUtf8(utf8);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // The start of the text shows, as in the original edits: a widened float
    // must not show only its tail ("00000001490116" for 0.1).
    e->setText(text);
    e->setCursorPosition(0);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    // Texts from files and the server are never markup ("Давление <2 атм").
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    // The accessible name is the heading; a screen reader reads the text here.
    l->setAccessibleDescription(text);
    // Data labels keep their font, because CaptionOverflow reports 0 for them.
    FitCaption(l, CaptionOverflow);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
    // The start state is the caption of a button named by its purpose.
    if (control == "OnOff") b->setAccessibleDescription(text);
    FitCaption(b, CaptionOverflow);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
    FitCaption(g, CaptionOverflow);
  } else if (IsTabPage(w)) {
    pageControl_->setTabText(pageControl_->indexOf(w), text);
    // The page's accessible name follows its tab text.
    w->setAccessibleName(text);
    // A longer tab text may reach the small buttons, so the tabs are fitted again.
    FitTabs();
    return;
  } else {
    WrongKind(control, "takes no text");
  }
}

bool PassportWindow::Checked(std::string_view control) const {
  auto* box = qobject_cast<QCheckBox*>(Control(control));
  if (!box) WrongKind(control, "is no check box");
  return box->isChecked();
}

void PassportWindow::SetChecked(std::string_view control, bool checked) {
  auto* box = qobject_cast<QCheckBox*>(Control(control));
  if (!box) WrongKind(control, "is no check box");
  // The previous flag is restored instead of cleared, so nested settings stay marked as the
  // program's until the outermost one returns.
  const bool outer = settingByProgram_;
  settingByProgram_ = true;
  box->setChecked(checked);
  settingByProgram_ = outer;
}

bool PassportWindow::Enabled(std::string_view control) const {
  // The control's own state, whatever its parents' (the window is disabled while saving).
  return !Control(control)->testAttribute(Qt::WA_ForceDisabled);
}

void PassportWindow::SetEnabled(std::string_view control, bool enabled) {
  Control(control)->setEnabled(enabled);
}

bool PassportWindow::Visible(std::string_view control) const {
  QWidget* w = Control(control);
  // Not isVisible(): a control on a page in the background still counts as shown.
  return IsTabPage(w) ? pageControl_->isTabVisible(pageControl_->indexOf(w)) : !w->isHidden();
}

void PassportWindow::SetVisible(std::string_view control, bool visible) {
  QWidget* w = Control(control);
  if (IsTabPage(w)) {
    // A page is shown or hidden as its tab, not as a widget.
    pageControl_->setTabVisible(pageControl_->indexOf(w), visible);
  } else {
    w->setVisible(visible);
  }
}

int PassportWindow::SelectedIndex(std::string_view control) const {
  auto* combo = qobject_cast<QComboBox*>(Control(control));
  if (!combo) WrongKind(control, "is no drop-down list");
  return combo->currentIndex();
}

void PassportWindow::SetSelectedIndex(std::string_view control, int index) {
  auto* combo = qobject_cast<QComboBox*>(Control(control));
  if (!combo) WrongKind(control, "is no drop-down list");
  // An out-of-range index becomes -1, an empty selection, instead of leaving a stale item
  // selected.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// at() throws for any kind outside the three.
std::uint16_t PassportWindow::Mask(MaskKind kind) const { return masks_.at(MaskIndex(kind)); }

void PassportWindow::SetMask(MaskKind kind, std::uint16_t value) {
  masks_.at(MaskIndex(kind)) = value;
}

void PassportWindow::SetFieldMark(std::string_view control, FieldMark mark, std::string_view note) {
  QWidget* w = Control(control);
  auto it = marked_.find(w);
  if (note.empty()) {
    // Removing a mark that is absent does nothing and skips the repaint.
    if (it == marked_.end() || it->second.notes.erase(mark) == 0) return;
  } else {
    if (it == marked_.end()) {
      // The first mark on a widget saves its palette, autofill and tooltip, so clearing the last
      // mark restores them exactly.
      it = marked_.emplace(w, Marked{w->palette(), w->autoFillBackground(), w->toolTip(), {}}).first;
    }
    // A second note of the same mark replaces the first.
    it->second.notes[mark] = FromUtf8(note);
  }
  PaintMarks(w);
}

std::string PassportWindow::FieldMarkNote(std::string_view control, FieldMark mark) const {
  const auto it = marked_.find(Control(control));
  if (it == marked_.end()) return {};
  const auto note = it->second.notes.find(mark);
  return note == it->second.notes.end() ? std::string() : note->second.toStdString();
}

void PassportWindow::PaintMarks(QWidget* widget) {
  const auto it = marked_.find(widget);
  // Called only after SetFieldMark has found or created the entry, so it exists.
  Marked& m = it->second;
  if (m.notes.empty()) {
    widget->setPalette(m.palette);
    widget->setAutoFillBackground(m.autoFill);
    widget->setToolTip(m.hint);
    widget->setAccessibleDescription(m.hint);
    // The entry is removed, so the next mark saves the widget's state afresh.
    marked_.erase(it);
    return;
  }
  // A read-back outweighs the file: it is about what was just written.
  const QColor tint =
      m.notes.count(FieldMark::ServerHolds) != 0 ? kServerHoldsTint : kProjectHoldsTint;
  QPalette palette = m.palette;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, tint);
    palette.setColor(group, QPalette::Window, tint);
  }
  widget->setPalette(palette);
  // A check box shows the tint behind it; an edit inside its frame.
  if (qobject_cast<QCheckBox*>(widget) != nullptr) widget->setAutoFillBackground(true);
  QStringList lines;
  if (!m.hint.isEmpty()) lines << m.hint;
  // The original hint comes first, then one line per mark in the map's order.
  for (const auto& [kind, note] : m.notes) lines << note;
  const QString hint = lines.join(QLatin1Char('\n'));
  widget->setToolTip(hint);
  widget->setAccessibleDescription(hint);
}

void PassportWindow::SetWindowPosition(int left, int top) { move(left, top); }
int PassportWindow::WindowLeft() const { return x(); }
int PassportWindow::WindowTop() const { return y(); }
// Disabling the window disables every child without setting their own flags, which Enabled reads.
void PassportWindow::SetWindowEnabled(bool enabled) { setEnabled(enabled); }

void PassportWindow::RequestClose() {
  closeRequested_ = true;
  // Queued, so the caller returns before the window closes and closeEvent runs.
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

}  // namespace chanspect
