// Pictures from the PNGs rendered at build time, one file per size in
// kPictureSizes: ":/icons/<name>-<size>.png".

#include <QPainter>

#include <array>

#include "gui/app_resources.h"

namespace chanspect {

namespace {

// Keep in step with the sizes src/gui/CMakeLists.txt renders.
constexpr std::array kPictureSizes = {16, 24, 32, 48, 64, 128, 256};

QString PngPath(const QString& name, int side) {
  return QStringLiteral(":/icons/%1-%2.png").arg(name).arg(side);
}

}  // namespace

QPixmap PicturePixmap(const QString& name, QSize size, qreal devicePixelRatio) {
  InitAppResources();
  const QSize device = size * devicePixelRatio;
  QPixmap pixmap(device);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);

  // The smallest rendering that is not smaller than asked, so it only shrinks.
  int side = kPictureSizes.back();
  for (const int s : kPictureSizes) {
    if (s >= qMax(device.width(), device.height())) {
      side = s;
      break;
    }
  }
  const QPixmap source(PngPath(name, side));
  if (source.isNull()) return pixmap;
  QPixmap scaled = source.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(devicePixelRatio);
  const QSizeF logical = scaled.deviceIndependentSize();
  QPainter painter(&pixmap);
  painter.drawPixmap(QPointF((size.width() - logical.width()) / 2,
                             (size.height() - logical.height()) / 2),
                     scaled);
  return pixmap;
}

QIcon PictureIcon(const QString& name) {
  InitAppResources();
  QIcon icon;
  for (const int side : kPictureSizes) icon.addFile(PngPath(name, side), QSize(side, side));
  return icon;
}

}  // namespace chanspect
