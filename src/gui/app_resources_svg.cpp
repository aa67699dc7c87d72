// Pictures drawn from the embedded SVG files.

#include <QPainter>
#include <QSvgRenderer>

#include "gui/app_resources.h"

namespace chanspect {

namespace {

QString SvgPath(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

}  // namespace

QPixmap PicturePixmap(const QString& name, QSize size, qreal devicePixelRatio) {
  InitAppResources();
  QSvgRenderer renderer(SvgPath(name));
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  if (!renderer.isValid()) return pixmap;

  QSizeF picture = renderer.defaultSize();
  picture.scale(QSizeF(size), Qt::KeepAspectRatio);
  const QPointF corner((size.width() - picture.width()) / 2,
                       (size.height() - picture.height()) / 2);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(corner, picture));
  return pixmap;
}

QIcon PictureIcon(const QString& name) {
  InitAppResources();
  // The SVG icon engine renders each size on first use; rendering every size
  // up front cost several milliseconds of start-up.
  return QIcon(SvgPath(name));
}

}  // namespace chanspect
