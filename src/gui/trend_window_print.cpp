// The trend window on paper and in files: print preview, pictures, PDF and
// the CSV table.

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimeZone>
#include <qcustomplot.h>

#include <cmath>

#include "core/common/errors.h"
#include "core/trend/trend_export.h"
#include "gui/trend_window.h"

namespace chanspect {

// The returned function captures the zone by value, takes the rounded KeyOf value of the OLE date
// as whole seconds since the epoch, reads that instant's UTC date and time, and returns the zone's
// offset from UTC in seconds at that same wall-clock date and time.
UtcOffsetAt TrendWindow::UtcOffsetIn(const QTimeZone& zone) {
  return [zone](double oleDate) {
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(KeyOf(oleDate))) * 1000, QTimeZone::utc());
    // The date and time fields are reinterpreted as local time in `zone` rather than converted, so
    // the offset is the one in force at that wall time.
    return QDateTime(wall.date(), wall.time(), zone).offsetFromUtc();
  };
}

void TrendWindow::PrintPreview() {
  // At screen resolution the chart's point-sized texts keep their size
  // relative to the scaled drawing.
  QPrinter printer(QPrinter::ScreenResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName(QStringLiteral("ChartPreviewer1"));
  preview.setWindowTitle(QStringLiteral("Предпросмотр печати"));
  // The lambda draws the whole chart on a single page each time the dialog asks for its pages.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
    QCPPainter painter(p);
    // Each setMode call switches on one more flag, so all three modes apply together: vector
    // output, no cached pixmaps, and pens that scale with the drawing.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic);
    // For a page of 1000 by 700 the area starts at 70, 42 and measures 890 by 623.
    const QRect page = painter.viewport();
    // Margins 7, 6, 4, 5 per cent: left, top, right, bottom.
    const QRect area(page.left() + page.width() * 7 / 100, page.top() + page.height() * 6 / 100,
                     page.width() * (100 - 7 - 4) / 100, page.height() * (100 - 6 - 5) / 100);
    // Stretched to the area, not kept in proportion.
    painter.translate(area.topLeft());
    // The two factors differ, so the chart's pixel size fills the area exactly on both axes.
    painter.scale(area.width() / double(chart_->width()), area.height() / double(chart_->height()));
    // The chart is rendered at its own on-screen size; the scale set above maps that size onto the
    // area.
    chart_->toPainter(&painter, chart_->width(), chart_->height());
  });
  preview.exec();
}

void TrendWindow::ExportChart() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Экспорт"), QString(),
      QStringLiteral("Рисунок PNG (*.png);;Рисунок JPEG (*.jpg);;Рисунок BMP (*.bmp);;"
                     "Документ PDF (*.pdf);;Таблица CSV (*.csv)"));
  // A cancelled dialog gives an empty path, and nothing is written.
  if (!path.isEmpty()) ExportTo(path);
}

void TrendWindow::ExportTo(const QString& path) {
  // The format follows the typed suffix, in any case, not the filter chosen in the dialog: "a.PNG"
  // becomes a PNG picture.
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
      // The table gets the system zone's id and, through UtcOffsetIn, the zone's offset at each
      // time it writes.
      const std::string table = TrendCsv(state_, form_.CurveCount(),
                                         zone.id().toStdString(), UtcOffsetIn(zone));
      // A short write or a failed flush leaves `written` false, as does a file that cannot be
      // opened.
      written = file.write(table.data(), static_cast<qint64>(table.size())) ==
                    static_cast<qint64>(table.size()) &&
                file.flush();
    }
  } else {
    // An unknown suffix throws before any file is opened or written.
    throw Error("Неизвестный формат файла: \"" + path.toStdString() +
                "\". Выберите PNG, JPEG, BMP, PDF или CSV.");
  }
  // This single check also covers the chart's save functions returning false.
  if (!written) throw Error("Не удалось записать файл \"" + path.toStdString() + "\".");
}

}  // namespace chanspect
