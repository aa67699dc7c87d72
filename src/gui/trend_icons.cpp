/*
 * Draws each trend-panel button picture with QPainter onto a 16 by 16 transparent pixmap and
 * returns it as a QIcon. Each TrendPicture value picks its own set of lines, rectangles and
 * ellipses in one switch.
 */
#include "gui/trend_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace chanspect {


QIcon PaintedTrendIcon(TrendPicture picture) {
  // The transparent fill comes before any drawing, so every pixel the picture does not cover stays
  // clear over the button face.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // One navy pen, 1.2 pixels wide, is shared by every picture; Limits switches to a red dashed pen
  // and then goes back to this one for its curve.
  const QPen ink(QColor(0, 0, 128), 1.2);
  p.setPen(ink);
  switch (picture) {
    case TrendPicture::Marks:
      p.drawPolyline(QPolygonF({QPointF(1, 13), QPointF(5, 6), QPointF(10, 10), QPointF(15, 3)}));
      // This brush fills the three dots drawn next, which sit on the corners of the polyline.
      p.setBrush(QColor(200, 0, 0));
      for (const QPointF c : {QPointF(5, 6), QPointF(10, 10), QPointF(15, 3)}) p.drawEllipse(c, 2, 2);
      break;
    case TrendPicture::Preview:
      p.drawRect(2, 1, 9, 12);
      p.drawEllipse(QPointF(10, 10), 3.5, 3.5);
      p.drawLine(QPointF(12.5, 12.5), QPointF(15, 15));
      break;
    case TrendPicture::Export:
      p.drawRect(1, 3, 9, 12);
      p.drawLine(QPointF(6, 8), QPointF(15, 8));
      p.drawPolyline(QPolygonF({QPointF(12, 5), QPointF(15, 8), QPointF(12, 11)}));
      break;
    case TrendPicture::Copy:
      p.drawRect(1, 1, 9, 10);
      // The white fill of the second rectangle hides the overlapping part of the first, so it
      // reads as a sheet lying on top of another.
      p.setBrush(Qt::white);
      p.drawRect(5, 5, 9, 10);
      break;
    case TrendPicture::Limits:
      p.setPen(QPen(QColor(200, 0, 0), 1.2, Qt::DashLine));
      p.drawLine(QPointF(1, 3), QPointF(15, 3));
      p.drawLine(QPointF(1, 13), QPointF(15, 13));
      p.setPen(ink);
      p.drawPolyline(QPolygonF({QPointF(1, 10), QPointF(5, 6), QPointF(10, 9), QPointF(15, 5)}));
      break;
    case TrendPicture::Changes:
      p.drawPolyline(QPolygonF({QPointF(1, 12), QPointF(7, 12), QPointF(7, 5), QPointF(15, 5)}));
      p.setPen(QPen(QColor(200, 100, 0), 1.2, Qt::DashLine));
      p.drawLine(QPointF(7, 1), QPointF(7, 15));
      break;
    case TrendPicture::Statistics:
      p.setBrush(QColor(180, 200, 230));
      // Three bars of different heights stand on the same bottom edge at y 15 (8+7, 3+12, 6+9).
      p.drawRect(QRectF(2, 8, 3, 7));
      p.drawRect(QRectF(7, 3, 3, 12));
      p.drawRect(QRectF(12, 6, 3, 9));
      break;
    case TrendPicture::Breaks:
      p.drawPolyline(QPolygonF({QPointF(1, 10), QPointF(5, 10), QPointF(5, 6), QPointF(7, 6)}));
      p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(15, 4)}));
      p.setPen(QPen(QColor(200, 0, 0), 1.2, Qt::DotLine));
      // The dotted stroke bridges the gap between the two solid pieces drawn above.
      p.drawLine(QPointF(8, 6), QPointF(10, 4));
      break;
    case TrendPicture::Paste:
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

}  // namespace chanspect
