#include "gui/app_resources.h"

#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE names a function in the global namespace.
static void InitResourcesOnce() {
  static const bool done = [] {
    Q_INIT_RESOURCE(app_resources);
    return true;
  }();
  (void)done;
}

namespace chanspect {

void InitAppResources() { InitResourcesOnce(); }

QPixmap SvgPixmap(const QString& path, QSize size, qreal devicePixelRatio) {
  InitAppResources();
  QSvgRenderer renderer(path);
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

QIcon SvgIcon(const QString& path) {
  InitAppResources();
  // The SVG icon engine renders each size on first use; rendering every size
  // up front cost several milliseconds of start-up.
  return QIcon(path);
}

}  // namespace chanspect
