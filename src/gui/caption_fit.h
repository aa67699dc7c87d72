#pragma once
// Captions in a fixed-pixel layout drawn for a narrow classic face: where the
// face this system gives is wider, a caption gets a smaller font rather than
// being cut.

#include <functional>

class QWidget;

namespace chanspect {

// How many pixels a label's, check box's, push button's or group box's
// caption, or a line edit's text, lacks in the font it has; 0 when it shows
// whole (and for other widgets).
int CaptionOverflowOf(const QWidget* widget);

// Steps the widget's font down a pixel at a time (not below 7 px) until
// `overflow` says it fits.
void FitCaption(QWidget* widget,
                const std::function<int(const QWidget*)>& overflow = CaptionOverflowOf);

}  // namespace chanspect
