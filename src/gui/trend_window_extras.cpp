// The trend window's own additions: the passport's limits as lines, the
// change log's entries on the time axis, statistics of what is in view.

#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

#include "core/common/errors.h"
#include "core/passport/log_history.h"
#include "gui/qt_text.h"
#include "gui/trend_window.h"

namespace chanspect {

// Each call first removes every limit line it drew before, so showing twice leaves one set and
// hiding leaves none. When shown and there are no limits, it throws after that removal and before
// the replot, so the chart is left with no limit lines.
void TrendWindow::ShowLimits(bool shown) {
  for (QCPGraph* line : limitLines_) chart_->removeGraph(line);
  limitLines_.clear();
  if (shown) {
    const std::optional<PassportLimits>& limits = limits_;
    if (!limits) {
      throw Error("У канала нет границ: они есть только у аналоговых каналов (вид F) с числами "
                  "в полях границ.");
    }
    for (const LimitLine& limit : LimitLines(*limits, formats_.decimalSeparator)) {
      QCPGraph* line = chart_->addGraph();
      // Far beyond any period, so panning never finds its end.
      line->setData({-1e12, 1e12}, {limit.value, limit.value}, true);
      // Alarm is red and dashed, Warning orange and dotted, and any other kind grey with dash-dot.
      // Style differs as well as colour, so the kinds can be told apart without colour.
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

// Rebuilds the change markers from scratch. It clears the old ones, reads the change log, and asks
// ChangeMarkers for the entries within the state's period that concern the curves' channels. It
// then draws one vertical line per marker.
void TrendWindow::ShowChanges(bool shown) {
  for (QCPItemStraightLine* line : markerLines_) chart_->removeItem(line);
  markerLines_.clear();
  markers_.clear();
  if (shown) {
    const LogFileText log = ReadLogFile(form_.setup().changeLog);
    if (!log.readable) {
      throw Error("Журнал изменений не читается: \"" + form_.setup().changeLog.string() + "\".");
    }
    std::vector<std::string> channels;
    // Curve k's tag is state_.channels[k - 1]. With three curves, the tags of channels 0, 1 and 2
    // are passed in curve order.
    for (int k = 1; k <= form_.CurveCount(); ++k) {
      channels.push_back(state_.channels[static_cast<std::size_t>(k - 1)].tagName);
    }
    markers_ = ChangeMarkers(log.bytes, channels, formats_, state_.periodStart, state_.periodEnd);
    for (const ChangeMarker& marker : markers_) {
      auto* line = new QCPItemStraightLine(chart_);
      // Both points share the key and differ only in y, which makes the line vertical at that time
      // whatever the value range.
      line->point1->setCoords(KeyOf(marker.x), 0);
      line->point2->setCoords(KeyOf(marker.x), 1);
      // A rollback in red, dotted: a step there is a value put back.
      line->setPen(marker.rollback ? QPen(QColor(200, 0, 0), 1, Qt::DotLine)
                                   : QPen(QColor(200, 100, 0), 1, Qt::DashLine));
      line->setSelectable(false);
      markerLines_.push_back(line);
    }
    const QString count = markers_.empty()
                              ? QStringLiteral("Изменений нет")
                              : QStringLiteral("Изменений: %1").arg(markers_.size());
    // The count reaches the status line only when the last load left no message. The load's
    // message wins, but the count always goes into the button's accessible description.
    if (loadStatus_.empty()) status_->setText(count);
    QAbstractButton* button = Button("ChangesButton");
    button->setAccessibleDescription(button->toolTip() + QLatin1Char('\n') + count);
  } else {
    // Hiding puts back the load's message, or an empty text if there was none, in place of any
    // count.
    status_->setText(QString::fromStdString(loadStatus_));
    Button("ChangesButton")->setAccessibleDescription(Button("ChangesButton")->toolTip());
  }
  Replot();
}

// Converts each marker's time to a pixel on the current axis and returns the first one within 3
// pixels, in markers_ order. A marker at pixel 100 matches any pixelX from 97 to 103. Returns null
// when none is that close.
const ChangeMarker* TrendWindow::MarkerNear(double pixelX) const {
  for (const ChangeMarker& marker : markers_) {
    if (std::abs(chart_->xAxis->coordToPixel(KeyOf(marker.x)) - pixelX) <= 3.0) return &marker;
  }
  return nullptr;
}

void TrendWindow::ShowStatistics() {
  // The dialog is built on the first call and kept as a child of the window. A non-null
  // statistics_ means it exists, so later calls only refresh it and bring it forward.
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

// Does nothing until the dialog has been opened. The visible key range is turned back into OLE
// dates, because the series' x values are OLE dates.
void TrendWindow::UpdateStatistics() {
  if (statistics_ == nullptr) return;
  const QCPRange range = chart_->xAxis->range();
  const double from = OleDateOf(range.lower);
  const double to = OleDateOf(range.upper);
  const std::optional<PassportLimits>& limits = limits_;
  const std::string& separator = formats_.decimalSeparator;
  // A NaN statistic shows as a dash rather than a number.
  auto number = [&](double v) {
    return std::isnan(v) ? QStringLiteral("—") : FromUtf8(FormatReadout(v, separator));
  };
  // Turns days into whole seconds, rounded, and shows them as hours:minutes:seconds with the hours
  // unpadded. For example, 0.0625 days is 5400 seconds, which shows as "1:30:00".
  auto duration = [](double days) {
    const auto seconds = static_cast<long long>(std::llround(days * 86400.0));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  };
  statistics_->setRowCount(CurveCount());
  for (int c = 0; c < CurveCount(); ++c) {
    const TrendSeries& series = *series_[static_cast<std::size_t>(c)];
    // Only the first curve is measured against the passport's limits. Other curves get no limits,
    // and their four limit columns stay empty.
    const CurveStatistics stats = StepStatistics(
        series.size(), [&](std::size_t i) { return series[i].x; },
        [&](std::size_t i) { return series[i].y; }, from, to, c == 0 ? limits : std::nullopt,
        !breaksShown_);
    const QStringList cells = {
        FromUtf8(state_.curves[static_cast<std::size_t>(c)].title),
        number(stats.minimum),
        number(stats.maximum),
        number(stats.mean),
        QString::number(stats.rows),
        c == 0 && limits ? duration(stats.aboveHA) : QString(),
        c == 0 && limits ? duration(stats.aboveHW) : QString(),
        c == 0 && limits ? duration(stats.belowLW) : QString(),
        c == 0 && limits ? duration(stats.belowLA) : QString()};
    // Existing cells are reused, and only new cells get an item. setRowCount has already trimmed
    // or added rows to match the curve count.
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

}  // namespace chanspect
