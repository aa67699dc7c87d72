/*
 * Implements the modal trend dialog, with a QCustomPlot chart on the left and a fixed-width panel
 * of period, scale and command controls on the right. The constructor builds the chart, then the
 * panel, then wires the signals; Create opens the form and queues a replot. The form and archive
 * objects drive the window through its TrendView methods, which map curve numbers to graphs kept
 * in the parallel vectors curves_, series_ and drawn_. User handlers mostly run through
 * RunGuarded, which shows a std::exception in the notifier and always queues a replot. Curves are
 * thinned to the visible range and the pixel columns, and each is redone only when one of these
 * inputs changes.
 */
#include "gui/trend_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "gui/caption_fit.h"
#include "gui/qt_text.h"
#include "gui/trend_icons.h"

// Resources of a static library need their initialiser called, from outside
// any namespace.
static void InitChartTranslations() { Q_INIT_RESOURCE(chart_translations); }

namespace chanspect {

namespace {

// Seconds between 1899-12-30 (OLE day 0) and 1970-01-01.
constexpr double kOleEpochDays = 25569.0;

// Unpacks a colour that keeps red in the low byte and blue in bits 16 to 23: 0x0000FF gives pure
// red and 0xFF0000 pure blue. Bits above 23 are dropped.
QColor ColorOf(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

// Maps the core's five pen styles to Qt's; any other value falls through to a solid line.
Qt::PenStyle QtPenOf(PenStyle style) {
  switch (style) {
    case PenStyle::Solid:
      return Qt::SolidLine;
    case PenStyle::Dash:
      return Qt::DashLine;
    case PenStyle::Dot:
      return Qt::DotLine;
    case PenStyle::DashDot:
      return Qt::DashDotLine;
    case PenStyle::DashDotDot:
      return Qt::DashDotDotLine;
  }
  return Qt::SolidLine;
}

// Whatever step the window sets, the axis draws a readable number of ticks:
// a huge scale at a small step would lay out millions of them.
class ReadableTicker : public QCPAxisTickerFixed {
 protected:
  double getTickStep(const QCPRange& range) override {
    return ReadableAxisStep(range.size(), QCPAxisTickerFixed::getTickStep(range));
  }
};

}  // namespace

// Chart keys are seconds counted from OLE day 25569. An OLE date of 25570.5 gives (25570.5 −
// 25569) × 86400 = 129600, and OleDateOf is the exact inverse.
double TrendWindow::KeyOf(double oleDate) { return (oleDate - kOleEpochDays) * 86400.0; }
double TrendWindow::OleDateOf(double key) { return key / 86400.0 + kOleEpochDays; }

// archive_ and form_ both get this window as their view and share the state and the notifier;
// form_ is given archive_, so archive_ has to exist first.
TrendWindow::TrendWindow(TrendState& state, ArchiveSource& source, ArchiveSetup archiveSetup,
               TrendFormSetup formSetup, ExchangeStore& exchange, QWidget* parent)
    : QDialog(parent),
      state_(state),
      exchange_(exchange),
      formats_(formSetup.formats),
      archive_(state, *this, notifier_, source, std::move(archiveSetup)),
      form_(state, *this, notifier_, archive_, std::move(formSetup)) {
  notifier_.setOwner(this);
  // The passport's limits are read once, here, with the form's decimal separator.
  limits_ = ReadPassportLimits(form_.setup().passport, formats_.decimalSeparator);
  // Qt's own dialogs of the chart (the print preview) speak Russian.
  InitChartTranslations();
  // When the translation is missing from the resources, Qt's dialogs simply stay untranslated.
  if (qtRussian_.load(QStringLiteral(":/translations/qtbase_ru.qm"))) {
    QCoreApplication::installTranslator(&qtRussian_);
  }
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Тренд"));
  // The dialog gets minimise and maximise buttons alongside the close button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  QFont font;
  // The first of these families that the system has is the one used.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
  font.setPointSize(8);
  setFont(font);
  // This is the starting size; resizeEvent lays the chart and the panel out from it.
  resize(767, 471);
  setAccessibleName(QStringLiteral("Тренд"));
  // BuildPanel registers the controls that Wire looks up by name, and Wire connects to chart_, so
  // this order has to stay.
  BuildChart();
  BuildPanel();
  Wire();
}

// form_.Close runs while the chart and the panel still exist, because the QDialog base deletes its
// children only after this body has finished.
TrendWindow::~TrendWindow() {
  // The window takes its connections and queries with it.
  try {
    form_.Close();
  } catch (const std::exception&) {
    // Nothing to tell anyone about a connection that would not close.
  }
}

void TrendWindow::BuildChart() {
  chart_ = new QCustomPlot(this);
  chart_->setObjectName(QStringLiteral("Chart1"));
  chart_->setAccessibleName(QStringLiteral("График"));
  chart_->setBackground(Qt::white);
  // Drag redraws skip antialiasing, and the fast-polyline and label-cache hints trade some look
  // for speed on long curves.
  chart_->setNoAntialiasingOnDrag(true);
  chart_->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);

  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  // Keys are the wall-clock time itself; no zone shifts it.
  ticker->setDateTimeSpec(Qt::UTC);
  // The tick labels take two lines, with the time above and the date below.
  ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss\ndd.MM.yyyy"));
  chart_->xAxis->setTicker(ticker);
  // Only the value axis gets ReadableTicker; SetAxisIncrement and SetAxisAutomatic rely on it
  // being a QCPAxisTickerFixed.
  chart_->yAxis->setTicker(QSharedPointer<ReadableTicker>::create());
  for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis}) {
    // A pen of width 0 is a cosmetic one-pixel line at any zoom or print scale.
    axis->grid()->setPen(QPen(QColor(192, 192, 192), 0, Qt::SolidLine));
    axis->setLabel(QString());
  }
  // This is the starting value scale, used until a range is set.
  chart_->yAxis->setRange(0, 100);

  // Horizontal pan with the left button; Ctrl and the left button draw the
  // zoom rectangle; the wheel zooms the time axis.
  chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  // Dragging and the wheel act on the time axis only; the value axis changes only through
  // SetAxisRange.
  chart_->axisRect()->setRangeDrag(Qt::Horizontal);
  chart_->axisRect()->setRangeZoom(Qt::Horizontal);
  chart_->selectionRect()->setPen(QPen(Qt::blue, 2));
  chart_->selectionRect()->setBrush(QColor(240, 250, 255));

  // The legend under the chart with its title above it.
  chart_->legend->setVisible(true);
  chart_->legend->setIconSize(30, 12);
  auto* bottom = new QCPLayoutGrid;
  // Row 1, under the axis rect, holds a grid with the legend title above the legend; the tiny
  // stretch factor gives that row only the height it needs.
  chart_->plotLayout()->addElement(1, 0, bottom);
  chart_->plotLayout()->setRowStretchFactor(1, 0.001);
  legendTitle_ = new QCPTextElement(chart_, QString::fromUtf8(kLegendTitle));
  bottom->addElement(0, 0, legendTitle_);
  bottom->addElement(1, 0, chart_->legend);
  bottom->setRowSpacing(0);
  chart_->legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
  bottom->setMargins(QMargins(0, 0, 1, 4));
  // The legend wraps after two entries in the fill order set above.
  chart_->legend->setWrap(2);

  // The readout cursor is a straight line placed by MoveCursorTo; it stays hidden until
  // SetCursorShown turns it on.
  cursorLine_ = new QCPItemStraightLine(chart_);
  cursorLine_->setPen(QPen(Qt::blue));
  cursorLine_->setVisible(false);
  cursorLine_->setSelectable(false);
  // The window filters the chart's events to move the cursor, show change-marker hints and choose
  // the selection mode; mouse tracking delivers moves even with no button held.
  chart_->installEventFilter(this);
  chart_->setMouseTracking(true);
}

void TrendWindow::BuildPanel() {
  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("Panel1"));
  panel_->setFrameShape(QFrame::StyledPanel);
  panel_->setAccessibleName(QStringLiteral("Управление трендом"));
  // The panel is registered by name like every control below it, so Control can find it.
  controls_.emplace("Panel1", panel_);

  // Names the widget, sets its fixed position in the panel, makes any non-empty hint both its
  // tooltip and its accessible description, and registers it in controls_.
  auto place = [this](QWidget* w, const char* name, QRect geometry, const QString& hint = {}) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    if (!hint.isEmpty()) {
      w->setToolTip(hint);
      w->setAccessibleDescription(hint);
    }
    controls_.emplace(name, w);
    return w;
  };
  auto label = [&](const char* name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, panel_);
    l->setTextFormat(Qt::PlainText);
    place(l, name, geometry);
    return l;
  };

  label("Label2", QStringLiteral("Период"), QRect(44, 5, 60, 15));
  // Digits only, in the layout day, month, year, hours, minutes, seconds,
  // with the locale's separators kept in the text.
  const QString ds = QStringLiteral("\\") + QString::fromStdString(formats_.dateSeparator);
  const QString ts = QStringLiteral("\\") + QString::fromStdString(formats_.timeSeparator);
  const QString mask = QStringLiteral("99") + ds + QStringLiteral("99") + ds +
                       QStringLiteral("9999 99") + ts + QStringLiteral("99") + ts +
                       QStringLiteral("99;_");
  // The start and end fields sit 21 pixels apart and share the same mask.
  for (const auto& [name, y, hint, accessible] :
       {std::tuple{"dt0", 23, "Значение начала периода", "Начало периода"},
        std::tuple{"dt1", 44, "Значение конца периода", "Конец периода"}}) {
    auto* edit = new QLineEdit(panel_);
    place(edit, name, QRect(13, y, 106, 21), QString::fromUtf8(hint));
    edit->setInputMask(mask);
    edit->setAccessibleName(QString::fromUtf8(accessible));
  }
  auto* apply = new QPushButton(QStringLiteral("Применить"), panel_);
  place(apply, "Button2", QRect(32, 67, 65, 25), QStringLiteral("Изменить интервал"));
  apply->setAccessibleName(QStringLiteral("Применить период"));

  // The bar runs 0 to 100 until SetProgressRange sets the loader's own scale.
  progress_ = new QProgressBar(panel_);
  place(progress_, "pb1", QRect(7, 96, 66, 16));
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setAccessibleName(QStringLiteral("Ход загрузки"));
  // Ends the running load; enabled only while one runs.
  auto* cancelLoad = new QPushButton(QStringLiteral("Отмена"), panel_);
  place(cancelLoad, "CancelLoad", QRect(75, 94, 48, 20), QStringLiteral("Прервать загрузку"));
  cancelLoad->setAccessibleName(QStringLiteral("Прервать загрузку"));
  cancelLoad->setAutoDefault(false);
  cancelLoad->setEnabled(false);

  auto line = [&](const char* name, QRect geometry) {
    auto* f = new QFrame(panel_);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    place(f, name, geometry);
  };
  line("Shape1", QRect(8, 118, 110, 2));
  label("Label5", QStringLiteral("Шкала"), QRect(41, 121, 60, 15));
  auto* y0 = new QLineEdit(panel_);
  place(y0, "y0", QRect(12, 139, 39, 21), QStringLiteral("Начало шкалы"));
  y0->setAccessibleName(QStringLiteral("Начало шкалы"));
  auto* y1 = new QLineEdit(panel_);
  place(y1, "y1", QRect(69, 139, 45, 21), QStringLiteral("Конец шкалы"));
  y1->setAccessibleName(QStringLiteral("Конец шкалы"));
  auto* scale = new QPushButton(QStringLiteral("Применить"), panel_);
  place(scale, "Button1", QRect(8, 167, 65, 25), QStringLiteral("Изменить шкалу"));
  scale->setAccessibleName(QStringLiteral("Применить шкалу"));
  auto* restore = new QPushButton(QStringLiteral("Отмена"), panel_);
  place(restore, "Button3", QRect(73, 167, 50, 25), QStringLiteral("Вернуть шкалу"));
  restore->setAccessibleName(QStringLiteral("Вернуть шкалу"));
  // A click toggles the form's automatic scale, and AutomaticScaleChosen reads the box's state.
  auto* automatic = new QCheckBox(QStringLiteral("автоматически"), panel_);
  place(automatic, "CB_Yauto", QRect(17, 200, 97, 17));
  automatic->setAccessibleName(QStringLiteral("Шкала автоматически"));
  line("Shape2", QRect(7, 221, 110, 2));

  // Makes a flat tool button whose hint is also its accessible name.
  auto speed = [&](const char* name, QRect geometry, const QString& hint) {
    auto* b = new QToolButton(panel_);
    place(b, name, geometry, hint);
    b->setAutoRaise(true);
    b->setAccessibleName(hint);
    return b;
  };
  auto* stairs = speed("BStairs", QRect(14, 226, 23, 22), QStringLiteral("Прямые / Лестница"));
  stairs->setText(FromUtf8(kOfferLinesCaption));
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(13);
  // The stairs button shows a text caption in Arial at 13 pixels rather than an icon;
  // SetStairsCaption replaces that text.
  stairs->setFont(arial);
  speed("SpeedButton3", QRect(38, 226, 23, 22), QStringLiteral("Маркеры"))
      ->setIcon(PaintedTrendIcon(TrendPicture::Marks));
  speed("SpeedButton1", QRect(64, 226, 23, 22), QStringLiteral("Предпросмотр печати"))
      ->setIcon(PaintedTrendIcon(TrendPicture::Preview));
  speed("SpeedButton2", QRect(88, 226, 23, 22), QStringLiteral("Экспорт"))
      ->setIcon(PaintedTrendIcon(TrendPicture::Export));
  speed("SpeedButton4", QRect(14, 249, 23, 22),
        QStringLiteral("Копировать параметр для вставки в другой тренд"))
      ->setIcon(PaintedTrendIcon(TrendPicture::Copy));
  speed("SpeedButton5", QRect(38, 249, 23, 22),
        QStringLiteral("Добавить параметр, скопированный из другого тренда"))
      ->setIcon(PaintedTrendIcon(TrendPicture::Paste));

  for (QWidget* w : panel_->findChildren<QWidget*>()) FitCaption(w);
  // The period fields fit what their mask lays out, whatever the face.
  for (const char* name : {"dt0", "dt1"}) {
    QLineEdit* edit = Field(name);
    // Fourteen zeros fill every digit position of the mask (2+2+4+2+2+2), so the fit is measured
    // on the full text; the field is cleared straight after.
    edit->setText(QStringLiteral("00000000000000"));
    FitCaption(edit);
    edit->clear();
  }

  // Ours: the passport's limits as lines, the change log's entries on the
  // time axis, statistics of what is in view.
  auto* limits = speed("LimitsButton", QRect(64, 249, 23, 22),
                       QStringLiteral("Границы канала на тренде"));
  limits->setIcon(PaintedTrendIcon(TrendPicture::Limits));
  // It is checkable, and its toggled state switches the limit lines through ShowLimits.
  limits->setCheckable(true);
  auto* changes = speed("ChangesButton", QRect(88, 249, 23, 22),
                        QStringLiteral("Изменения из журнала на оси времени"));
  changes->setIcon(PaintedTrendIcon(TrendPicture::Changes));
  changes->setCheckable(true);
  speed("StatisticsButton", QRect(14, 300, 23, 22),
        QStringLiteral("Статистика видимого участка"))
      ->setIcon(PaintedTrendIcon(TrendPicture::Statistics));
  auto* breaks = speed("BreaksButton", QRect(38, 300, 23, 22),
                       QStringLiteral("Разрывы кривых там, где в архиве нет данных"));
  breaks->setIcon(PaintedTrendIcon(TrendPicture::Breaks));
  breaks->setCheckable(true);
  // The button starts checked, and BreaksChosen reads its state.
  breaks->setChecked(true);
  // Enter in a field applies that field's group, never a default button.
  for (const char* name : {"Button1", "Button2", "Button3"}) {
    // The static_cast holds because these three names were registered above as QPushButtons.
    static_cast<QPushButton*>(controls_.at(name))->setAutoDefault(false);
  }

  // This label is the load status line; SetStatusText writes both to it and to loadStatus_.
  status_ = label("Label4", QString(), QRect(10, 278, 113, 13));
  status_->setAlignment(Qt::AlignCenter);
  status_->setAccessibleName(QStringLiteral("Состояние"));
}

void TrendWindow::Wire() {
  // editingFinished never fires for a masked field with "_" left in it.
  for (const char* name : {"dt0", "dt1", "y0", "y1"}) Field(name)->installEventFilter(this);
  connect(Button("Button2"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.ApplyPeriod(); }); });
  connect(Button("Button1"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.ApplyScale(); }); });
  connect(Button("Button3"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.RestoreScale(); }); });
  // This handler is called directly, not through RunGuarded, so no replot follows it.
  connect(Button("CancelLoad"), &QAbstractButton::clicked, this, [this] { archive_.CancelLoad(); });
  connect(Button("CB_Yauto"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.ToggleAutomaticScale(); }); });
  connect(Button("BStairs"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.ToggleStairs(); }); });
  connect(Button("SpeedButton3"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.ToggleMarks(); }); });
  connect(Button("SpeedButton1"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { PrintPreview(); }); });
  connect(Button("SpeedButton2"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { ExportChart(); }); });
  connect(Button("SpeedButton4"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.CopyChannel(exchange_); }); });
  connect(Button("SpeedButton5"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.PasteChannel(exchange_); }); });
  // It listens to toggled, not clicked, so a change of state made by code runs the same handler.
  connect(Button("LimitsButton"), &QAbstractButton::toggled, this,
          [this](bool on) { RunGuarded([this, on] { ShowLimits(on); }); });
  connect(Button("ChangesButton"), &QAbstractButton::toggled, this,
          [this](bool on) { RunGuarded([this, on] { ShowChanges(on); }); });
  connect(Button("StatisticsButton"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { ShowStatistics(); }); });
  connect(Button("BreaksButton"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.ToggleBreaks(); }); });
  // Pan and zoom draw the newly visible time; a resize more or fewer columns.
  connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
          [this] { ThinCurves(); });
  // Curves are also rethinned before every replot, so a resized axis rect gets more or fewer
  // columns.
  connect(chart_, &QCustomPlot::beforeReplot, this, [this] { ThinCurves(); });
  // The statistics follow zoom and pan, once per burst of range changes.
  connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    // The call is queued, so the update runs after the range change has finished, and only while a
    // statistics view exists.
    if (statistics_ != nullptr) QMetaObject::invokeMethod(this, [this] { UpdateStatistics(); }, Qt::QueuedConnection);
  });
  connect(chart_, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
    // The cursor mode is cycled first; if the line is now visible, it jumps to the click at once
    // instead of waiting for the next move.
    RunGuarded([this] { form_.CycleCursor(); });
    if (cursorLine_->visible()) MoveCursorTo(event->position().x());
  });
}

void TrendWindow::Create() {
  // form_.Open runs before the replot is queued.
  form_.Open();
  Replot();
}

// Only std::exception is caught. The replot is queued even after an error, so any change made
// before the throw still shows.
void TrendWindow::RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    notifier_.Show(MessageKind::ApplicationError, error.what());
  }
  Replot();
}

void TrendWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The chart grows with the window; the panel keeps its width on the right.
  const int panelWidth = 128;
  panel_->setGeometry(width() - panelWidth, 0, panelWidth, height());
  // In a window 767 pixels wide the panel sits at x 639 and is 128 wide, while the chart is 640
  // wide, so their edges overlap by one pixel. max keeps the chart's width from going negative.
  chart_->setGeometry(0, 0, std::max(0, width() - panelWidth + 1), height());
}

void TrendWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Each time the dialog becomes active, its title is taken afresh from the form.
    setWindowTitle(QString::fromStdString(form_.ActivationCaption()));
  }
}

void TrendWindow::closeEvent(QCloseEvent* event) {
  // A load in progress ends at its next step, its connection released.
  if (archive_.Loading()) archive_.CancelLoad();
  QDialog::closeEvent(event);
}

void TrendWindow::done(int result) {
  // done also ends the dialog (through accept or reject), so it cancels a running load just as
  // closeEvent does.
  if (archive_.Loading()) archive_.CancelLoad();
  QDialog::done(result);
}

void TrendWindow::keyPressEvent(QKeyEvent* event) {
  // Esc would reject the dialog and drop the pasted curves with it.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Returns true only for Return or Enter in one of the filtered line edits, and that key is
// consumed; every other event goes on to the field.
bool TrendWindow::FieldEvent(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (field == nullptr) return false;
  const QString name = field->objectName();
  const bool period = name == QLatin1String("dt0") || name == QLatin1String("dt1");
  // name is captured by reference, and leave runs only within this call.
  const auto leave = [this, &name] {
    RunGuarded([this, &name] {
      if (name == QLatin1String("dt0")) {
        form_.LeavePeriodStart();
      } else {
        form_.LeavePeriodEnd();
      }
    });
  };
  // A focus-out from the scale fields does nothing; only the period fields react to being left.
  if (event->type() == QEvent::FocusOut && period) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching windows or opening a menu is no leaving; a field disabled
    // by a load neither.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MenuBarFocusReason && field->isEnabled()) {
      leave();
    }
    // The focus event still goes on to the field.
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (period) {
      // The field is left first, so the form has taken its text before Apply runs. Apply runs only
      // while its button is enabled, so Enter cannot do what a click could not.
      leave();
      if (Control("Button2")->isEnabled()) RunGuarded([this] { form_.ApplyPeriod(); });
    } else if (Control("Button1")->isEnabled()) {
      RunGuarded([this] { form_.ApplyScale(); });
    }
    // Enter is consumed even when the button is disabled, so the dialog never sees it.
    return true;
  }
  return false;
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
  // Field events are tried first; FieldEvent returns false for anything that is not a line edit.
  if (watched != chart_ && FieldEvent(watched, event)) return true;
  if (watched == chart_) {
    if (event->type() == QEvent::MouseMove) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (cursorFollows_ && cursorLine_->visible()) MoveCursorTo(mouse->position().x());
      // A hint appears whenever the pointer is near a change marker, whichever cursor mode is on.
      if (const ChangeMarker* marker = MarkerNear(mouse->position().x())) {
        QToolTip::showText(mouse->globalPosition().toPoint(), FromUtf8(marker->text), chart_);
      }
    } else if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Ctrl held at the press turns the left drag into a zoom rectangle; without it the rectangle
      // is off and the drag pans.
      chart_->setSelectionRectMode(mouse->modifiers() & Qt::ControlModifier ? QCP::srmZoom
                                                                            : QCP::srmNone);
    }
  }
  // No chart event is consumed here, so the chart's own handling still runs.
  return QDialog::eventFilter(watched, event);
}

void TrendWindow::MoveCursorTo(double pixelX) {
  // When no curve has points, the line stays at the pointer's exact key.
  double key = chart_->xAxis->pixelToCoord(pixelX);
  // Snap to the nearest point of the first curve that has points.
  for (const TrendSeries* series : series_) {
    if (series->empty()) continue;
    const auto points = series->points();
    const double x = OleDateOf(key);
    // Finds the first point at or after the target, or the last point if there is none; the point
    // before it wins only when strictly nearer. With points at 1 and 3, a target of 2.2 picks 3
    // (0.8 against 1.2), and at 2.0 the tie keeps 3. The points must be sorted by x.
    auto it = std::lower_bound(points.begin(), points.end(), x,
                               [](const TrendPoint& p, double v) { return p.x < v; });
    if (it == points.end()) --it;
    double best = it->x;
    if (it != points.begin() && std::abs((it - 1)->x - x) < std::abs(best - x)) best = (it - 1)->x;
    key = KeyOf(best);
    break;
  }
  // Two points at the same key, at y 0 and 1, make a vertical line whatever the value scale.
  cursorLine_->point1->setCoords(key, 0);
  cursorLine_->point2->setCoords(key, 1);
  // The readout is given the snapped time, not the pointer's.
  RunGuarded([this, key] { form_.ShowReadoutAt(OleDateOf(key)); });
}

// The replot is queued, so many calls within one event pass cost a single redraw.
void TrendWindow::Replot() { chart_->replot(QCustomPlot::rpQueuedReplot); }

void TrendWindow::RescaleAutomatic() {
  // Returns at once when the scale is set by hand.
  if (!axisAutomatic_) return;
  // From every point of the curves shown, not only the part in view.
  std::optional<std::pair<double, double>> all;
  for (std::size_t c = 0; c < curves_.size(); ++c) {
    if (!curves_[c]->visible()) continue;
    // series_ and curves_ share their indexes, so the visibility of curve c decides whether series
    // c counts.
    const auto range = series_[c]->ValueRange();
    if (!range) continue;
    if (!all) {
      all = range;
    } else {
      all->first = std::min(all->first, range->first);
      all->second = std::max(all->second, range->second);
    }
  }
  // The limit lines in view count, as any curve on the axis would.
  for (QCPGraph* line : limitLines_) {
    if (!line->visible() || line->data()->isEmpty()) continue;
    // A limit line is level, so its first point stands for the whole line.
    const double value = line->data()->constBegin()->value;
    if (!all) all.emplace(value, value);
    all->first = std::min(all->first, value);
    all->second = std::max(all->second, value);
  }
  // With no visible points and no limit line, the axis keeps its range.
  if (all) SetAxisRange(all->first, all->second);
}

// ---- TrendView ----

void TrendWindow::SetStatusText(std::string_view text) {
  loadStatus_ = std::string(text);
  status_->setText(FromUtf8(text));
}

void TrendWindow::SetProgressRange(int minimum, int maximum) { progress_->setRange(minimum, maximum); }

void TrendWindow::SetProgressPosition(int position) { progress_->setValue(position); }

void TrendWindow::SetWaitCursor(bool waiting) {
  // The chart and the panel get the wait cursor and lose it together.
  for (QWidget* w : {static_cast<QWidget*>(chart_), static_cast<QWidget*>(panel_)}) {
    if (waiting) {
      w->setCursor(Qt::WaitCursor);
    } else {
      w->unsetCursor();
    }
  }
}

// Lets a long load keep the window painting and answering clicks such as CancelLoad; other
// handlers can run inside this call.
void TrendWindow::ProcessMessages() { QCoreApplication::processEvents(); }

int TrendWindow::AddCurve(const TrendSeries& points) {
  // Adds a graph and returns its index, which is the curve number every other curve method takes.
  QCPGraph* graph = chart_->addGraph();
  // Thinned here already, to what draws the same pixels.
  graph->setAdaptiveSampling(false);
  // New curves start as stairs, and CurveStairs reports this.
  graph->setLineStyle(QCPGraph::lsStepLeft);
  // Room under the text for descenders and underscores ("AI_12").
  if (QCPPlottableLegendItem* item = chart_->legend->itemWithPlottable(graph)) {
    item->setMargins(QMargins(8, 2, 8, 4));
  }
  curves_.push_back(graph);
  // Only a pointer to the series is kept, so it must outlive the window's use of it; ThinCurves
  // reads it whenever the range changes and before every replot.
  series_.push_back(&points);
  // Each curve has one cache entry, kept in step with curves_ and series_.
  drawn_.emplace_back();
  return static_cast<int>(curves_.size()) - 1;
}

int TrendWindow::CurveCount() const { return static_cast<int>(curves_.size()); }

// A number out of range throws std::out_of_range; inside RunGuarded that error reaches the
// notifier.
QCPGraph* TrendWindow::Graph(int curve) const {
  if (curve < 0 || curve >= CurveCount()) {
    throw std::out_of_range("no curve " + std::to_string(curve));
  }
  return curves_[static_cast<std::size_t>(curve)];
}

void TrendWindow::ShowPoints(int curve) {
  // Graph is called only to check the number; after it the axis is fitted, the curves are
  // rethinned and a redraw is queued.
  Graph(curve);
  RescaleAutomatic();
  ThinCurves();
  Replot();
}

void TrendWindow::SetBreaksShown(bool shown) {
  // The flag is stored before the rethin, which compares it with each curve's cache.
  breaksShown_ = shown;
  ThinCurves();
  Replot();
}

void TrendWindow::ThinCurves() {
  const QCPRange range = chart_->xAxis->range();
  const double from = OleDateOf(range.lower);
  const double to = OleDateOf(range.upper);
  // The axis rect's width in pixels sets how many columns a curve is thinned to; it is at least 1
  // even when the chart has collapsed.
  const int columns = std::max(1, chart_->axisRect()->width());
  std::vector<TrendPoint> thinned;
  for (std::size_t c = 0; c < curves_.size(); ++c) {
    const TrendSeries& series = *series_[c];
    Drawn& drawn = drawn_[c];
    // A curve is skipped when its range, width, series version and breaks setting all match what
    // it was last thinned with.
    if (drawn.from == from && drawn.to == to && drawn.columns == columns &&
        drawn.version == series.version() && drawn.breaks == breaksShown_) {
      continue;
    }
    drawn = {from, to, columns, series.version(), breaksShown_};
    series.Thin(from, to, columns, breaksShown_, thinned);
    QVector<QCPGraphData> data;
    data.reserve(static_cast<qsizetype>(thinned.size()));
    for (const TrendPoint& p : thinned) data.push_back(QCPGraphData(KeyOf(p.x), p.y));
    // true tells the chart the points are already sorted by key.
    curves_[c]->data()->set(data, true);
  }
}

void TrendWindow::SetCurveActive(int curve, bool active) { Graph(curve)->setVisible(active); }
bool TrendWindow::CurveActive(int curve) const { return Graph(curve)->visible(); }

void TrendWindow::SetCurveStairs(int curve, bool stairs) {
  Graph(curve)->setLineStyle(stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
}
bool TrendWindow::CurveStairs(int curve) const {
  return Graph(curve)->lineStyle() == QCPGraph::lsStepLeft;
}

void TrendWindow::SetCurveMarks(int curve, bool shown) {
  Graph(curve)->setScatterStyle(shown ? QCPScatterStyle(QCPScatterStyle::ssCircle, 5)
                                      : QCPScatterStyle(QCPScatterStyle::ssNone));
}
bool TrendWindow::CurveMarks(int curve) const {
  return Graph(curve)->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

void TrendWindow::SetCurveTitle(int curve, std::string_view title) {
  Graph(curve)->setName(FromUtf8(title));
}

void TrendWindow::SetCurvePen(int curve, std::uint32_t color, PenStyle style, int width) {
  Graph(curve)->setPen(QPen(ColorOf(color), width, QtPenOf(style)));
}

double TrendWindow::AxisMinimum() const { return chart_->yAxis->range().lower; }
double TrendWindow::AxisMaximum() const { return chart_->yAxis->range().upper; }

void TrendWindow::SetAxisRange(double minimum, double maximum) {
  // The check also throws for NaN, because the comparison is then false.
  if (!(minimum <= maximum)) throw std::invalid_argument("an axis range the wrong way round");
  // The chart ignores a range of no size; one unit either way keeps the line in view.
  if (minimum == maximum) {
    // A range of 5 to 5 becomes 4 to 6.
    chart_->yAxis->setRange(minimum - 1.0, maximum + 1.0);
  } else {
    chart_->yAxis->setRange(minimum, maximum);
  }
}

void TrendWindow::SetTimeRange(double from, double to) {
  // An end at or before the start gives a one-second range beginning at the start.
  chart_->xAxis->setRange(KeyOf(from), to > from ? KeyOf(to) : KeyOf(from) + 1.0);
  ThinCurves();
  Replot();
}

void TrendWindow::SetAxisIncrement(double increment) {
  auto ticker = chart_->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
  // Steps that are zero, negative, infinite or NaN are ignored, and the ticker keeps its last
  // step.
  if (ticker && increment > 0 && std::isfinite(increment)) ticker->setTickStep(increment);
}

void TrendWindow::SetAxisAutomatic(bool automatic) {
  // The flag is stored first, because RescaleAutomatic returns at once unless it is set.
  axisAutomatic_ = automatic;
  RescaleAutomatic();
  auto ticker = chart_->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
  if (ticker) {
    // With the automatic scale the ticker may use multiples of the step; set by hand, it uses the
    // exact step.
    ticker->setScaleStrategy(automatic ? QCPAxisTickerFixed::ssMultiples
                                       : QCPAxisTickerFixed::ssNone);
  }
}

void TrendWindow::SetLegendTitle(std::string_view title) { legendTitle_->setText(FromUtf8(title)); }

void TrendWindow::SetCursorShown(bool shown) {
  cursorLine_->setVisible(shown);
  // The pointer's screen position, mapped into the chart, places the line at once.
  if (shown) MoveCursorTo(chart_->mapFromGlobal(QCursor::pos()).x());
}

void TrendWindow::SetCursorFollowsMouse(bool follows) { cursorFollows_ = follows; }

void TrendWindow::SetCaption(std::string_view caption) { setWindowTitle(FromUtf8(caption)); }

// Throws std::out_of_range for a name that was never registered.
QWidget* TrendWindow::Control(std::string_view name) const {
  const auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + std::string(name));
  return it->second;
}

QLineEdit* TrendWindow::Field(std::string_view name) const {
  // The cast is unchecked, so the caller must name a QLineEdit.
  return static_cast<QLineEdit*>(Control(name));
}

QAbstractButton* TrendWindow::Button(std::string_view name) const {
  return static_cast<QAbstractButton*>(Control(name));
}

namespace {

// A masked field as the user sees it, "_" in its empty positions.
std::string FieldText(const QLineEdit* field) {
  // A masked field returns its display text, such as __.__.____ __:__:__ when empty; an unmasked
  // field returns its plain text.
  return (field->inputMask().isEmpty() ? field->text() : field->displayText()).toStdString();
}

void SetFieldText(QLineEdit* field, std::string_view text) {
  field->setText(FromUtf8(text));
  // The cursor goes to position 0, so a long text shows from its beginning.
  field->setCursorPosition(0);
}

// The object names stay what screen readers and tests know them by.
std::string_view ControlOf(TrendCommand command) {
  switch (command) {
    case TrendCommand::PeriodStart:
      return "dt0";
    case TrendCommand::PeriodEnd:
      return "dt1";
    case TrendCommand::ApplyPeriod:
      return "Button2";
    case TrendCommand::ScaleMinimum:
      return "y0";
    case TrendCommand::ScaleMaximum:
      return "y1";
    case TrendCommand::ApplyScale:
      return "Button1";
    case TrendCommand::RestoreScale:
      return "Button3";
    case TrendCommand::Paste:
      return "SpeedButton5";
    case TrendCommand::Print:
      return "SpeedButton1";
    case TrendCommand::Export:
      return "SpeedButton2";
    case TrendCommand::CancelLoad:
      return "CancelLoad";
  }
  // Reached only for a value outside the enum.
  throw std::invalid_argument("no such trend command");
}

}  // namespace

std::string TrendWindow::PeriodStartText() const { return FieldText(Field("dt0")); }
std::string TrendWindow::PeriodEndText() const { return FieldText(Field("dt1")); }

void TrendWindow::SetPeriodTexts(std::string_view start, std::string_view end) {
  SetFieldText(Field("dt0"), start);
  SetFieldText(Field("dt1"), end);
}

std::string TrendWindow::ScaleMinimumText() const { return FieldText(Field("y0")); }
std::string TrendWindow::ScaleMaximumText() const { return FieldText(Field("y1")); }

void TrendWindow::SetScaleTexts(std::string_view minimum, std::string_view maximum) {
  SetFieldText(Field("y0"), minimum);
  SetFieldText(Field("y1"), maximum);
}

bool TrendWindow::AutomaticScaleChosen() const { return Button("CB_Yauto")->isChecked(); }
bool TrendWindow::BreaksChosen() const { return Button("BreaksButton")->isChecked(); }

void TrendWindow::SetStairsCaption(std::string_view caption) {
  Button("BStairs")->setText(FromUtf8(caption));
}

bool TrendWindow::CommandEnabled(TrendCommand command) const {
  // The command's own state, whatever its parent's.
  return !Control(ControlOf(command))->testAttribute(Qt::WA_ForceDisabled);
}

void TrendWindow::SetCommandEnabled(TrendCommand command, bool enabled) {
  // Acts on the control itself; a disabled parent still greys it out whatever is set here.
  Control(ControlOf(command))->setEnabled(enabled);
}

}  // namespace chanspect
