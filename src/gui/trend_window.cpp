#include "gui/trend_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeZone>
#include <QTableWidget>
#include <QHeaderView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QTranslator>
#include <qcustomplot.h>

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "core/common/errors.h"
#include "core/passport/log_history.h"
#include "core/trend/trend_export.h"
#include "gui/caption_fit.h"

// Resources of a static library need their initialiser called, from outside
// any namespace.
static void InitChartTranslations() { Q_INIT_RESOURCE(chart_translations); }

namespace chanspect {

namespace {

// Seconds between 1899-12-30 (OLE day 0) and 1970-01-01.
constexpr double kOleEpochDays = 25569.0;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ColorOf(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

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

// The speed buttons' pictures, drawn here so both builds carry them.
enum class Picture { Marks, Preview, Export, Copy, Paste, Limits, Changes, Statistics, Breaks };

QIcon PaintedIcon(Picture picture) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPen ink(QColor(0, 0, 128), 1.2);
  p.setPen(ink);
  switch (picture) {
    case Picture::Marks:
      p.drawPolyline(QPolygonF({QPointF(1, 13), QPointF(5, 6), QPointF(10, 10), QPointF(15, 3)}));
      p.setBrush(QColor(200, 0, 0));
      for (const QPointF c : {QPointF(5, 6), QPointF(10, 10), QPointF(15, 3)}) p.drawEllipse(c, 2, 2);
      break;
    case Picture::Preview:
      p.drawRect(2, 1, 9, 12);
      p.drawEllipse(QPointF(10, 10), 3.5, 3.5);
      p.drawLine(QPointF(12.5, 12.5), QPointF(15, 15));
      break;
    case Picture::Export:
      p.drawRect(1, 3, 9, 12);
      p.drawLine(QPointF(6, 8), QPointF(15, 8));
      p.drawPolyline(QPolygonF({QPointF(12, 5), QPointF(15, 8), QPointF(12, 11)}));
      break;
    case Picture::Copy:
      p.drawRect(1, 1, 9, 10);
      p.setBrush(Qt::white);
      p.drawRect(5, 5, 9, 10);
      break;
    case Picture::Limits:
      p.setPen(QPen(QColor(200, 0, 0), 1.2, Qt::DashLine));
      p.drawLine(QPointF(1, 3), QPointF(15, 3));
      p.drawLine(QPointF(1, 13), QPointF(15, 13));
      p.setPen(ink);
      p.drawPolyline(QPolygonF({QPointF(1, 10), QPointF(5, 6), QPointF(10, 9), QPointF(15, 5)}));
      break;
    case Picture::Changes:
      p.drawPolyline(QPolygonF({QPointF(1, 12), QPointF(7, 12), QPointF(7, 5), QPointF(15, 5)}));
      p.setPen(QPen(QColor(200, 100, 0), 1.2, Qt::DashLine));
      p.drawLine(QPointF(7, 1), QPointF(7, 15));
      break;
    case Picture::Statistics:
      p.setBrush(QColor(180, 200, 230));
      p.drawRect(QRectF(2, 8, 3, 7));
      p.drawRect(QRectF(7, 3, 3, 12));
      p.drawRect(QRectF(12, 6, 3, 9));
      break;
    case Picture::Breaks:
      p.drawPolyline(QPolygonF({QPointF(1, 10), QPointF(5, 10), QPointF(5, 6), QPointF(7, 6)}));
      p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(15, 4)}));
      p.setPen(QPen(QColor(200, 0, 0), 1.2, Qt::DotLine));
      p.drawLine(QPointF(8, 6), QPointF(10, 4));
      break;
    case Picture::Paste:
      p.setBrush(QColor(230, 210, 160));
      p.drawRect(2, 2, 10, 13);
      p.setBrush(Qt::white);
      p.drawRect(6, 6, 9, 9);
      p.drawLine(QPointF(8, 9), QPointF(13, 9));
      p.drawLine(QPointF(8, 12), QPointF(13, 12));
      break;
  }
  return QIcon(pixmap);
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

UtcOffsetAt TForm3::UtcOffsetIn(const QTimeZone& zone) {
  return [zone](double oleDate) {
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(KeyOf(oleDate))) * 1000, QTimeZone::utc());
    return QDateTime(wall.date(), wall.time(), zone).offsetFromUtc();
  };
}

double TForm3::KeyOf(double oleDate) { return (oleDate - kOleEpochDays) * 86400.0; }
double TForm3::OleDateOf(double key) { return key / 86400.0 + kOleEpochDays; }

TForm3::TForm3(TrendState& state, ArchiveSource& source, ArchiveSetup archiveSetup,
               TrendFormSetup formSetup, ExchangeStore& exchange, QWidget* parent)
    : QDialog(parent),
      state_(state),
      exchange_(exchange),
      formats_(formSetup.formats),
      archive_(state, *this, notifier_, source, std::move(archiveSetup)),
      form_(state, *this, notifier_, archive_, std::move(formSetup)) {
  notifier_.setOwner(this);
  // Qt's own dialogs of the chart (the print preview) speak Russian.
  InitChartTranslations();
  if (qtRussian_.load(QStringLiteral(":/translations/qtbase_ru.qm"))) {
    QCoreApplication::installTranslator(&qtRussian_);
  }
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Тренд"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
  font.setPointSize(8);
  setFont(font);
  resize(767, 471);
  setAccessibleName(QStringLiteral("Тренд"));
  BuildChart();
  BuildPanel();
  Wire();
}

TForm3::~TForm3() {
  // The window takes its connections and queries with it.
  try {
    form_.FormDestroy();
  } catch (const std::exception&) {
    // Nothing to tell anyone about a connection that would not close.
  }
}

void TForm3::BuildChart() {
  chart_ = new QCustomPlot(this);
  chart_->setObjectName(QStringLiteral("Chart1"));
  chart_->setAccessibleName(QStringLiteral("График"));
  chart_->setBackground(Qt::white);
  chart_->setNoAntialiasingOnDrag(true);
  chart_->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);

  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  // Keys are the wall-clock time itself; no zone shifts it.
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss\ndd.MM.yyyy"));
  chart_->xAxis->setTicker(ticker);
  chart_->yAxis->setTicker(QSharedPointer<ReadableTicker>::create());
  for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis}) {
    axis->grid()->setPen(QPen(QColor(192, 192, 192), 0, Qt::SolidLine));
    axis->setLabel(QString());
  }
  chart_->yAxis->setRange(0, 100);

  // Horizontal pan with the left button; Ctrl and the left button draw the
  // zoom rectangle; the wheel zooms the time axis.
  chart_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  chart_->axisRect()->setRangeDrag(Qt::Horizontal);
  chart_->axisRect()->setRangeZoom(Qt::Horizontal);
  chart_->selectionRect()->setPen(QPen(Qt::blue, 2));
  chart_->selectionRect()->setBrush(QColor(240, 250, 255));

  // The legend under the chart with its title above it.
  chart_->legend->setVisible(true);
  chart_->legend->setIconSize(30, 12);
  auto* bottom = new QCPLayoutGrid;
  chart_->plotLayout()->addElement(1, 0, bottom);
  chart_->plotLayout()->setRowStretchFactor(1, 0.001);
  legendTitle_ = new QCPTextElement(chart_, QString::fromUtf8(kLegendTitle));
  bottom->addElement(0, 0, legendTitle_);
  bottom->addElement(1, 0, chart_->legend);
  bottom->setRowSpacing(0);
  chart_->legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
  bottom->setMargins(QMargins(0, 0, 1, 4));
  chart_->legend->setWrap(2);

  cursorLine_ = new QCPItemStraightLine(chart_);
  cursorLine_->setPen(QPen(Qt::blue));
  cursorLine_->setVisible(false);
  cursorLine_->setSelectable(false);
  chart_->installEventFilter(this);
  chart_->setMouseTracking(true);
}

void TForm3::BuildPanel() {
  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("Panel1"));
  panel_->setFrameShape(QFrame::StyledPanel);
  panel_->setAccessibleName(QStringLiteral("Управление трендом"));
  controls_.emplace("Panel1", panel_);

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
  auto* automatic = new QCheckBox(QStringLiteral("автоматически"), panel_);
  place(automatic, "CB_Yauto", QRect(17, 200, 97, 17));
  automatic->setAccessibleName(QStringLiteral("Шкала автоматически"));
  line("Shape2", QRect(7, 221, 110, 2));

  auto speed = [&](const char* name, QRect geometry, const QString& hint) {
    auto* b = new QToolButton(panel_);
    place(b, name, geometry, hint);
    b->setAutoRaise(true);
    b->setAccessibleName(hint);
    return b;
  };
  auto* stairs = speed("BStairs", QRect(14, 226, 23, 22), QStringLiteral("Прямые / Лестница"));
  stairs->setText(QStringLiteral("/"));
  QFont arial(QStringLiteral("Arial"));
  arial.setPixelSize(13);
  stairs->setFont(arial);
  speed("SpeedButton3", QRect(38, 226, 23, 22), QStringLiteral("Маркеры"))
      ->setIcon(PaintedIcon(Picture::Marks));
  speed("SpeedButton1", QRect(64, 226, 23, 22), QStringLiteral("Предпросмотр печати"))
      ->setIcon(PaintedIcon(Picture::Preview));
  speed("SpeedButton2", QRect(88, 226, 23, 22), QStringLiteral("Экспорт"))
      ->setIcon(PaintedIcon(Picture::Export));
  speed("SpeedButton4", QRect(14, 249, 23, 22),
        QStringLiteral("Копировать параметр для вставки в другой тренд"))
      ->setIcon(PaintedIcon(Picture::Copy));
  speed("SpeedButton5", QRect(38, 249, 23, 22),
        QStringLiteral("Добавить параметр, скопированный из другого тренда"))
      ->setIcon(PaintedIcon(Picture::Paste));

  for (QWidget* w : panel_->findChildren<QWidget*>()) FitCaption(w);
  // The period fields fit what their mask lays out, whatever the face.
  for (const char* name : {"dt0", "dt1"}) {
    auto* edit = static_cast<QLineEdit*>(controls_.at(name));
    edit->setText(QStringLiteral("00000000000000"));
    FitCaption(edit);
    edit->clear();
  }

  // Ours: the passport's limits as lines, the change log's entries on the
  // time axis, statistics of what is in view.
  auto* limits = speed("LimitsButton", QRect(64, 249, 23, 22),
                       QStringLiteral("Границы канала на тренде"));
  limits->setIcon(PaintedIcon(Picture::Limits));
  limits->setCheckable(true);
  auto* changes = speed("ChangesButton", QRect(88, 249, 23, 22),
                        QStringLiteral("Изменения из журнала на оси времени"));
  changes->setIcon(PaintedIcon(Picture::Changes));
  changes->setCheckable(true);
  speed("StatisticsButton", QRect(14, 300, 23, 22),
        QStringLiteral("Статистика видимого участка"))
      ->setIcon(PaintedIcon(Picture::Statistics));
  auto* breaks = speed("BreaksButton", QRect(38, 300, 23, 22),
                       QStringLiteral("Разрывы кривых там, где в архиве нет данных"));
  breaks->setIcon(PaintedIcon(Picture::Breaks));
  breaks->setCheckable(true);
  breaks->setChecked(true);
  // Enter in a field applies that field's group, never a default button.
  for (const char* name : {"Button1", "Button2", "Button3"}) {
    static_cast<QPushButton*>(controls_.at(name))->setAutoDefault(false);
  }

  status_ = label("Label4", QString(), QRect(10, 278, 113, 13));
  status_->setAlignment(Qt::AlignCenter);
  status_->setAccessibleName(QStringLiteral("Состояние"));
}

void TForm3::Wire() {
  auto edit = [this](const char* name) { return static_cast<QLineEdit*>(controls_.at(name)); };
  auto button = [this](const char* name) {
    return static_cast<QAbstractButton*>(controls_.at(name));
  };
  // editingFinished never fires for a masked field with "_" left in it.
  for (const char* name : {"dt0", "dt1", "y0", "y1"}) edit(name)->installEventFilter(this);
  connect(button("Button2"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.Button2Click(); }); });
  connect(button("Button1"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.Button1Click(); }); });
  connect(button("Button3"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.Button3Click(); }); });
  connect(button("CancelLoad"), &QAbstractButton::clicked, this, [this] { archive_.CancelLoad(); });
  connect(button("CB_Yauto"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.CB_YautoClick(); }); });
  connect(button("BStairs"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.BStairsClick(); }); });
  connect(button("SpeedButton3"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.SpeedButton3Click(); }); });
  connect(button("SpeedButton1"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { PrintPreview(); }); });
  connect(button("SpeedButton2"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { ExportChart(); }); });
  connect(button("SpeedButton4"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.SpeedButton4Click(exchange_); }); });
  connect(button("SpeedButton5"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.SpeedButton5Click(exchange_); }); });
  connect(button("LimitsButton"), &QAbstractButton::toggled, this,
          [this](bool on) { RunGuarded([this, on] { ShowLimits(on); }); });
  connect(button("ChangesButton"), &QAbstractButton::toggled, this,
          [this](bool on) { RunGuarded([this, on] { ShowChanges(on); }); });
  connect(button("StatisticsButton"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { ShowStatistics(); }); });
  connect(button("BreaksButton"), &QAbstractButton::clicked, this,
          [this] { RunGuarded([this] { form_.BreaksClick(); }); });
  // The statistics follow zoom and pan, once per burst of range changes.
  connect(chart_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
    if (statistics_ != nullptr) QMetaObject::invokeMethod(this, [this] { UpdateStatistics(); }, Qt::QueuedConnection);
  });
  connect(chart_, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* event) {
    RunGuarded([this] { form_.Chart1DblClick(); });
    if (cursorLine_->visible()) MoveCursorTo(event->position().x());
  });
}

void TForm3::Create() {
  form_.FormCreate();
  Replot();
}

void TForm3::RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    notifier_.Show(MessageKind::ApplicationError, error.what());
  }
  Replot();
}

void TForm3::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The chart grows with the window; the panel keeps its width on the right.
  const int panelWidth = 128;
  panel_->setGeometry(width() - panelWidth, 0, panelWidth, height());
  chart_->setGeometry(0, 0, std::max(0, width() - panelWidth + 1), height());
}

void TForm3::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    setWindowTitle(QString::fromStdString(form_.ActivationCaption()));
  }
}

void TForm3::closeEvent(QCloseEvent* event) {
  // A load in progress ends at its next step, its connection released.
  if (archive_.Loading()) archive_.CancelLoad();
  QDialog::closeEvent(event);
}

void TForm3::done(int result) {
  if (archive_.Loading()) archive_.CancelLoad();
  QDialog::done(result);
}

void TForm3::keyPressEvent(QKeyEvent* event) {
  // Esc would reject the dialog and drop the pasted curves with it.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TForm3::FieldEvent(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (field == nullptr) return false;
  const QString name = field->objectName();
  const bool period = name == QLatin1String("dt0") || name == QLatin1String("dt1");
  const auto leave = [this, &name] {
    RunGuarded([this, &name] {
      if (name == QLatin1String("dt0")) {
        form_.dt0Exit();
      } else {
        form_.dt1Exit();
      }
    });
  };
  if (event->type() == QEvent::FocusOut && period) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching windows or opening a menu is no leaving; a field disabled
    // by a load neither.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MenuBarFocusReason && field->isEnabled()) {
      leave();
    }
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (period) {
      leave();
      if (Control("Button2")->isEnabled()) RunGuarded([this] { form_.Button2Click(); });
    } else if (Control("Button1")->isEnabled()) {
      RunGuarded([this] { form_.Button1Click(); });
    }
    return true;
  }
  return false;
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  if (watched != chart_ && FieldEvent(watched, event)) return true;
  if (watched == chart_) {
    if (event->type() == QEvent::MouseMove) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (cursorFollows_ && cursorLine_->visible()) MoveCursorTo(mouse->position().x());
      if (const ChangeMarker* marker = MarkerNear(mouse->position().x())) {
        QToolTip::showText(mouse->globalPosition().toPoint(), FromUtf8(marker->text), chart_);
      }
    } else if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      chart_->setSelectionRectMode(mouse->modifiers() & Qt::ControlModifier ? QCP::srmZoom
                                                                            : QCP::srmNone);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TForm3::MoveCursorTo(double pixelX) {
  double key = chart_->xAxis->pixelToCoord(pixelX);
  // Snap to the nearest point of the first curve that has points.
  for (QCPGraph* curve : curves_) {
    const auto points = curve->data();
    if (points->isEmpty()) continue;
    auto it = points->findBegin(key, false);
    if (it == points->constEnd()) --it;
    double best = it->key;
    if (it != points->constBegin()) {
      const double before = (it - 1)->key;
      if (std::abs(before - key) < std::abs(best - key)) best = before;
    }
    key = best;
    break;
  }
  cursorLine_->point1->setCoords(key, 0);
  cursorLine_->point2->setCoords(key, 1);
  RunGuarded([this, key] { form_.ChartTool1Change(OleDateOf(key)); });
}

void TForm3::Replot() { chart_->replot(QCustomPlot::rpQueuedReplot); }

void TForm3::RescaleAutomatic() {
  if (axisAutomatic_) chart_->yAxis->rescale(true);
}

// ---- TrendView ----

void TForm3::SetStatusText(std::string_view text) { status_->setText(FromUtf8(text)); }

void TForm3::SetProgressRange(int minimum, int maximum) { progress_->setRange(minimum, maximum); }

void TForm3::SetProgressPosition(int position) { progress_->setValue(position); }

void TForm3::SetWaitCursor(bool waiting) {
  for (QWidget* w : {static_cast<QWidget*>(chart_), static_cast<QWidget*>(panel_)}) {
    if (waiting) {
      w->setCursor(Qt::WaitCursor);
    } else {
      w->unsetCursor();
    }
  }
}

void TForm3::ProcessMessages() { QCoreApplication::processEvents(); }

int TForm3::AddCurve() {
  QCPGraph* graph = chart_->addGraph();
  graph->setAdaptiveSampling(true);
  graph->setLineStyle(QCPGraph::lsStepLeft);
  // Room under the text for descenders and underscores ("AI_12").
  if (QCPPlottableLegendItem* item = chart_->legend->itemWithPlottable(graph)) {
    item->setMargins(QMargins(8, 2, 8, 4));
  }
  curves_.push_back(graph);
  outages_.emplace_back();
  return static_cast<int>(curves_.size()) - 1;
}

int TForm3::CurveCount() const { return static_cast<int>(curves_.size()); }

QCPGraph* TForm3::Graph(int curve) const {
  if (curve < 0 || curve >= CurveCount()) {
    throw std::out_of_range("no curve " + std::to_string(curve));
  }
  return curves_[static_cast<std::size_t>(curve)];
}

void TForm3::ClearCurve(int curve) {
  Graph(curve)->data()->clear();
  outages_[static_cast<std::size_t>(curve)].clear();
  Replot();
}

void TForm3::AddPoints(int curve, std::span<const TrendPoint> points) {
  QVector<double> keys;
  QVector<double> values;
  keys.reserve(static_cast<qsizetype>(points.size()));
  values.reserve(static_cast<qsizetype>(points.size()));
  std::vector<double>& outages = outages_[static_cast<std::size_t>(curve)];
  for (const TrendPoint& p : points) {
    const double key = KeyOf(p.x);
    if (std::isnan(p.y)) {
      outages.push_back(key);
      if (!breaksShown_) continue;
    }
    keys.push_back(key);
    values.push_back(p.y);
  }
  Graph(curve)->addData(keys, values, true);
  RescaleAutomatic();
  Replot();
}

std::size_t TForm3::PointCount(int curve) const {
  return static_cast<std::size_t>(Graph(curve)->data()->size());
}

TrendPoint TForm3::Point(int curve, std::size_t index) const {
  const auto points = Graph(curve)->data();
  const auto it = points->constBegin() + static_cast<int>(index);
  return {OleDateOf(it->key), it->value};
}

void TForm3::SetBreaksShown(bool shown) {
  if (shown == breaksShown_) return;
  breaksShown_ = shown;
  for (std::size_t c = 0; c < curves_.size(); ++c) {
    QCPGraph* graph = curves_[c];
    if (shown) {
      const std::vector<double>& outages = outages_[c];
      graph->addData(QVector<double>(outages.begin(), outages.end()),
                     QVector<double>(static_cast<qsizetype>(outages.size()),
                                     std::numeric_limits<double>::quiet_NaN()));
    } else {
      QVector<QCPGraphData> kept;
      kept.reserve(graph->data()->size());
      for (const QCPGraphData& point : *graph->data()) {
        if (!std::isnan(point.value)) kept.push_back(point);
      }
      graph->data()->set(kept, true);
    }
  }
  Replot();
}

void TForm3::SetCurveActive(int curve, bool active) { Graph(curve)->setVisible(active); }
bool TForm3::CurveActive(int curve) const { return Graph(curve)->visible(); }

void TForm3::SetCurveStairs(int curve, bool stairs) {
  Graph(curve)->setLineStyle(stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
}
bool TForm3::CurveStairs(int curve) const {
  return Graph(curve)->lineStyle() == QCPGraph::lsStepLeft;
}

void TForm3::SetCurveMarks(int curve, bool shown) {
  Graph(curve)->setScatterStyle(shown ? QCPScatterStyle(QCPScatterStyle::ssCircle, 5)
                                      : QCPScatterStyle(QCPScatterStyle::ssNone));
}
bool TForm3::CurveMarks(int curve) const {
  return Graph(curve)->scatterStyle().shape() != QCPScatterStyle::ssNone;
}

void TForm3::SetCurveTitle(int curve, std::string_view title) {
  Graph(curve)->setName(FromUtf8(title));
}

void TForm3::SetCurvePen(int curve, std::uint32_t color, PenStyle style, int width) {
  Graph(curve)->setPen(QPen(ColorOf(color), width, QtPenOf(style)));
}

double TForm3::AxisMinimum() const { return chart_->yAxis->range().lower; }
double TForm3::AxisMaximum() const { return chart_->yAxis->range().upper; }

void TForm3::SetAxisRange(double minimum, double maximum) {
  if (!(minimum <= maximum)) throw std::invalid_argument("an axis range the wrong way round");
  // The chart ignores a range of no size; one unit either way keeps the line in view.
  if (minimum == maximum) {
    chart_->yAxis->setRange(minimum - 1.0, maximum + 1.0);
  } else {
    chart_->yAxis->setRange(minimum, maximum);
  }
}

void TForm3::SetTimeRange(double from, double to) {
  chart_->xAxis->setRange(KeyOf(from), to > from ? KeyOf(to) : KeyOf(from) + 1.0);
  Replot();
}

void TForm3::SetAxisIncrement(double increment) {
  auto ticker = chart_->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
  if (ticker && increment > 0 && std::isfinite(increment)) ticker->setTickStep(increment);
}

void TForm3::SetAxisAutomatic(bool automatic) {
  axisAutomatic_ = automatic;
  RescaleAutomatic();
  auto ticker = chart_->yAxis->ticker().dynamicCast<QCPAxisTickerFixed>();
  if (ticker) {
    ticker->setScaleStrategy(automatic ? QCPAxisTickerFixed::ssMultiples
                                       : QCPAxisTickerFixed::ssNone);
  }
}

void TForm3::SetLegendTitle(std::string_view title) { legendTitle_->setText(FromUtf8(title)); }

void TForm3::SetCursorShown(bool shown) {
  cursorLine_->setVisible(shown);
  if (shown) MoveCursorTo(chart_->mapFromGlobal(QCursor::pos()).x());
}

void TForm3::SetCursorFollowsMouse(bool follows) { cursorFollows_ = follows; }

void TForm3::SetCaption(std::string_view caption) { setWindowTitle(FromUtf8(caption)); }

QWidget* TForm3::Control(std::string_view name) const {
  const auto it = controls_.find(name);
  if (it == controls_.end()) throw std::out_of_range("no control " + std::string(name));
  return it->second;
}

std::string TForm3::Text(std::string_view control) const {
  QWidget* w = Control(control);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // A masked field as the user sees it, "_" in its empty positions.
    return (e->inputMask().isEmpty() ? e->text() : e->displayText()).toStdString();
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  throw std::invalid_argument(std::string(control) + " has no text");
}

void TForm3::SetText(std::string_view control, std::string_view text) {
  QWidget* w = Control(control);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(FromUtf8(text));
    e->setCursorPosition(0);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(FromUtf8(text));
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(FromUtf8(text));
  } else {
    throw std::invalid_argument(std::string(control) + " takes no text");
  }
}

bool TForm3::Enabled(std::string_view control) const {
  return !Control(control)->testAttribute(Qt::WA_ForceDisabled);
}
void TForm3::SetEnabled(std::string_view control, bool enabled) {
  Control(control)->setEnabled(enabled);
}
bool TForm3::Checked(std::string_view control) const {
  auto* b = qobject_cast<QAbstractButton*>(Control(control));
  if (!b) throw std::invalid_argument(std::string(control) + " is no check box");
  return b->isChecked();
}
void TForm3::SetChecked(std::string_view control, bool checked) {
  auto* b = qobject_cast<QAbstractButton*>(Control(control));
  if (!b) throw std::invalid_argument(std::string(control) + " is no check box");
  b->setChecked(checked);
}

// ---- limits, changes, statistics ----

void TForm3::ShowLimits(bool shown) {
  for (QCPGraph* line : limitLines_) chart_->removeGraph(line);
  limitLines_.clear();
  if (shown) {
    const auto limits =
        ReadPassportLimits(form_.setup().passport, formats_.decimalSeparator);
    if (!limits) {
      throw Error("У канала нет границ: они есть только у аналоговых каналов (вид F) с числами "
                  "в полях границ.");
    }
    for (const LimitLine& limit : LimitLines(*limits, formats_.decimalSeparator)) {
      QCPGraph* line = chart_->addGraph();
      // Far beyond any period, so panning never finds its end.
      line->setData({-1e12, 1e12}, {limit.value, limit.value}, true);
      const QColor colour = limit.kind == LimitKind::Alarm     ? QColor(200, 0, 0)
                            : limit.kind == LimitKind::Warning ? QColor(230, 140, 0)
                                                               : QColor(90, 90, 90);
      const Qt::PenStyle style = limit.kind == LimitKind::Alarm     ? Qt::DashLine
                                 : limit.kind == LimitKind::Warning ? Qt::DotLine
                                                                    : Qt::DashDotLine;
      line->setPen(QPen(colour, 1, style));
      line->setName(FromUtf8(limit.label));
      line->setSelectable(QCP::stNone);
      limitLines_.push_back(line);
    }
  }
  Replot();
}

void TForm3::ShowChanges(bool shown) {
  for (QCPItemStraightLine* line : markerLines_) chart_->removeItem(line);
  markerLines_.clear();
  markers_.clear();
  if (shown) {
    const LogFileText log = ReadLogFile(form_.setup().changeLog);
    if (!log.readable) {
      throw Error("Журнал изменений не читается: \"" + form_.setup().changeLog.string() + "\".");
    }
    std::vector<std::string> channels;
    for (int k = 1; k <= form_.CurveCount(); ++k) {
      channels.push_back(state_.TrendChannels[static_cast<std::size_t>(k - 1)].ch_name);
    }
    markers_ = ChangeMarkers(log.bytes, channels, formats_, state_.PeriodStart, state_.PeriodEnd);
    for (const ChangeMarker& marker : markers_) {
      auto* line = new QCPItemStraightLine(chart_);
      line->point1->setCoords(KeyOf(marker.x), 0);
      line->point2->setCoords(KeyOf(marker.x), 1);
      line->setPen(QPen(QColor(200, 100, 0), 1, Qt::DashLine));
      line->setSelectable(false);
      markerLines_.push_back(line);
    }
    SetStatusText(markers_.empty() ? std::string("Изменений нет")
                                   : "Изменений: " + std::to_string(markers_.size()));
  } else {
    SetStatusText("");
  }
  Replot();
}

const ChangeMarker* TForm3::MarkerNear(double pixelX) const {
  for (const ChangeMarker& marker : markers_) {
    if (std::abs(chart_->xAxis->coordToPixel(KeyOf(marker.x)) - pixelX) <= 3.0) return &marker;
  }
  return nullptr;
}

void TForm3::ShowStatistics() {
  if (statistics_ == nullptr) {
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("StatisticsDialog"));
    dialog->setWindowTitle(QStringLiteral("Статистика видимого участка"));
    dialog->setAccessibleName(dialog->windowTitle());
    statistics_ = new QTableWidget(dialog);
    statistics_->setObjectName(QStringLiteral("StatisticsTable"));
    statistics_->setAccessibleName(QStringLiteral("Статистика по кривым"));
    statistics_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statistics_->setColumnCount(9);
    statistics_->setHorizontalHeaderLabels(
        {QStringLiteral("Кривая"), QStringLiteral("Мин."), QStringLiteral("Макс."),
         QStringLiteral("Среднее по времени"), QStringLiteral("Строк"), QStringLiteral("Выше ВА"),
         QStringLiteral("Выше ВП"), QStringLiteral("Ниже НП"), QStringLiteral("Ниже НА")});
    statistics_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(statistics_);
    dialog->resize(760, 220);
  }
  UpdateStatistics();
  statistics_->parentWidget()->show();
  statistics_->parentWidget()->raise();
}

void TForm3::UpdateStatistics() {
  if (statistics_ == nullptr) return;
  const QCPRange range = chart_->xAxis->range();
  const double from = OleDateOf(range.lower);
  const double to = OleDateOf(range.upper);
  const auto limits = ReadPassportLimits(form_.setup().passport, formats_.decimalSeparator);
  const std::string& separator = formats_.decimalSeparator;
  auto number = [&](double v) {
    return std::isnan(v) ? QStringLiteral("—") : FromUtf8(FormatReadout(v, separator));
  };
  auto duration = [](double days) {
    const auto seconds = static_cast<long long>(std::llround(days * 86400.0));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  };
  statistics_->setRowCount(CurveCount());
  for (int c = 0; c < CurveCount(); ++c) {
    const auto points = Graph(c)->data();
    const auto begin = points->constBegin();
    const CurveStatistics stats = StepStatistics(
        static_cast<std::size_t>(points->size()),
        [&](std::size_t i) { return OleDateOf((begin + static_cast<int>(i))->key); },
        [&](std::size_t i) { return (begin + static_cast<int>(i))->value; }, from, to,
        c == 0 ? limits : std::nullopt);
    const QStringList cells = {
        FromUtf8(state_.TrendSeries[static_cast<std::size_t>(c)].title),
        number(stats.minimum),
        number(stats.maximum),
        number(stats.mean),
        QString::number(stats.rows),
        c == 0 && limits ? duration(stats.aboveHA) : QString(),
        c == 0 && limits ? duration(stats.aboveHW) : QString(),
        c == 0 && limits ? duration(stats.belowLW) : QString(),
        c == 0 && limits ? duration(stats.belowLA) : QString()};
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = statistics_->item(c, column);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        statistics_->setItem(c, column, item);
      }
      item->setText(cells[column]);
    }
  }
}

// ---- print preview and export ----

void TForm3::PrintPreview() {
  // At screen resolution the chart's point-sized texts keep their size
  // relative to the scaled drawing.
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName(QStringLiteral("ChartPreviewer1"));
  preview.setWindowTitle(QStringLiteral("Предпросмотр печати"));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
    QCPPainter painter(p);
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic);
    const QRect page = painter.viewport();
    // Margins 7, 6, 4, 5 per cent: left, top, right, bottom.
    const QRect area(page.left() + page.width() * 7 / 100, page.top() + page.height() * 6 / 100,
                     page.width() * (100 - 7 - 4) / 100, page.height() * (100 - 6 - 5) / 100);
    // Stretched to the area, not kept in proportion.
    painter.translate(area.topLeft());
    painter.scale(area.width() / double(chart_->width()), area.height() / double(chart_->height()));
    chart_->toPainter(&painter, chart_->width(), chart_->height());
  });
  preview.exec();
}

void TForm3::ExportChart() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Экспорт"), QString(),
      QStringLiteral("Рисунок PNG (*.png);;Рисунок JPEG (*.jpg);;Рисунок BMP (*.bmp);;"
                     "Документ PDF (*.pdf);;Таблица CSV (*.csv)"));
  if (!path.isEmpty()) ExportTo(path);
}

void TForm3::ExportTo(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  bool written = false;
  if (suffix == QLatin1String("png")) {
    written = chart_->savePng(path);
  } else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
    written = chart_->saveJpg(path);
  } else if (suffix == QLatin1String("bmp")) {
    written = chart_->saveBmp(path);
  } else if (suffix == QLatin1String("pdf")) {
    written = chart_->savePdf(path);
  } else if (suffix == QLatin1String("csv")) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      const QTimeZone zone = QTimeZone::systemTimeZone();
      const std::string table = TrendCsv(state_, *this, form_.CurveCount(),
                                         zone.id().toStdString(), UtcOffsetIn(zone));
      written = file.write(table.data(), static_cast<qint64>(table.size())) ==
                    static_cast<qint64>(table.size()) &&
                file.flush();
    }
  } else {
    throw Error("Неизвестный формат файла: \"" + path.toStdString() +
                "\". Выберите PNG, JPEG, BMP, PDF или CSV.");
  }
  if (!written) throw Error("Не удалось записать файл \"" + path.toStdString() + "\".");
}

}  // namespace chanspect
