#pragma once
// Pictures compiled into the gui library, by name. A build with Qt SVG embeds
// the SVG files and draws them at any size; a build without it (the Windows
// one) embeds PNGs that the build machine rendered from the same files.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace chanspect {

inline const QString kLogoPicture = QStringLiteral("logo");
inline const QString kWindowIconPicture = QStringLiteral("chanspect");
inline const QString kCopyPicture = QStringLiteral("copy");
inline const QString kHistoryPicture = QStringLiteral("history");

// A static library's resources register only when asked; calling it again is harmless.
void InitAppResources();

// The picture drawn into `size` logical pixels, keeping its aspect ratio and
// centred on a transparent background.
QPixmap PicturePixmap(const QString& name, QSize size, qreal devicePixelRatio = 1.0);
QIcon PictureIcon(const QString& name);

}  // namespace chanspect
