#pragma once
// Pictures compiled into the gui library.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace chanspect {

inline const QString kLogoPicture = QStringLiteral(":/icons/logo.svg");
inline const QString kWindowIconPicture = QStringLiteral(":/icons/chanspect.svg");
inline const QString kCopyPicture = QStringLiteral(":/icons/copy.svg");

// A static library's resources register only when asked; calling it again is harmless.
void InitAppResources();

// `path` drawn into `size` logical pixels, keeping its aspect ratio and centred.
QPixmap SvgPixmap(const QString& path, QSize size, qreal devicePixelRatio = 1.0);
QIcon SvgIcon(const QString& path);

}  // namespace chanspect
