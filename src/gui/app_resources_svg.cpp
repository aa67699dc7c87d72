// Pictures drawn from the embedded SVG files.

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <utility>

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

namespace {

// Renders each size when it is first asked for. Qt's own SVG icon engine does
// the same, but it is a plugin, and finding and loading it cost more of the
// start-up than all the drawing.
class PictureIconEngine final : public QIconEngine {
 public:
  explicit PictureIconEngine(QString name) : name_(std::move(name)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    painter->drawPixmap(rect, drawn);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    const auto key = (static_cast<quint64>(size.width()) << 34) |
                     (static_cast<quint64>(size.height()) << 4) | static_cast<quint64>(mode);
    const auto cached = cache_.constFind(key);
    if (cached != cache_.cend()) return *cached;
    QPixmap drawn = PicturePixmap(name_, size);
    if (mode != QIcon::Normal && QApplication::style() != nullptr) {
      // Disabled and selected looks as the style makes them from the picture.
      QStyleOption option;
      option.palette = QApplication::palette();
      drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    cache_.insert(key, drawn);
    return drawn;
  }

  QIconEngine* clone() const override { return new PictureIconEngine(*this); }
  QString key() const override { return QStringLiteral("ChanspectPicture"); }

 private:
  QString name_;
  QHash<quint64, QPixmap> cache_;
};

}  // namespace

QIcon PictureIcon(const QString& name) {
  InitAppResources();
  return QIcon(new PictureIconEngine(name));
}

}  // namespace chanspect
