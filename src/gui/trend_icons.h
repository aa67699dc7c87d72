#pragma once
// The trend panel's button pictures, drawn in code so every build carries
// them and they scale with the screen.

#include <QIcon>

namespace chanspect {

enum class TrendPicture { Marks, Preview, Export, Copy, Paste, Limits, Changes, Statistics, Breaks };

QIcon PaintedTrendIcon(TrendPicture picture);

}  // namespace chanspect
