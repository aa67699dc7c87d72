/*
 * Measures by how many pixels a widget's caption or text exceeds the room its style gives it, and
 * shrinks the widget's font one pixel at a time until a given measure reports no overflow.
 * CaptionOverflowOf handles labels, check boxes, push buttons, group boxes and line edits, and
 * returns 0 for any other type or for an empty text. FitCaption takes any overflow function, so
 * callers can measure in their own way, for example against neighbouring widgets.
 */
#include "gui/caption_fit.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <algorithm>

namespace chanspect {

int CaptionOverflowOf(const QWidget* widget) {
  int need = 0;
  int room = 0;
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    // Word-wrapped labels grow downwards instead of overflowing, so they report 0.
    if (label->text().isEmpty() || label->wordWrap()) return 0;
    need = label->fontMetrics().horizontalAdvance(label->text());
    room = label->contentsRect().width();
  } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
    if (box->text().isEmpty()) return 0;
    // The size hint covers the indicator, the spacing and the text, so it is compared with the
    // whole box width.
    need = box->sizeHint().width();
    room = box->width();
  } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
    if (button->text().isEmpty()) return 0;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // tightBoundingRect is used instead of the advance, so the glyphs' side bearings are not
    // charged against the button's contents rect.
    need = button->fontMetrics().tightBoundingRect(button->text()).width();
    room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
  } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
    if (group->title().isEmpty()) return 0;
    // The title is charged 8 pixels beyond its advance and compared with the full width of the
    // box.
    need = QFontMetrics(group->font()).horizontalAdvance(group->title()) + 8;
    room = group->width();
  } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    // The text, or what its input mask lays out; the frame and the margin
    // of the style stay clear.
    const QString text = edit->displayText();
    if (text.isEmpty()) return 0;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? 1 : 0;
    const QRect inside =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // Four pixels beyond the advance are required; for example, a 50-pixel text in 52 pixels of
    // contents gives an overflow of 2.
    need = edit->fontMetrics().horizontalAdvance(text) + 4;
    room = inside.width();
  }
  // Never negative: a caption with room to spare reports 0.
  return std::max(0, need - room);
}

void FitCaption(QWidget* widget, const std::function<int(const QWidget*)>& overflow) {
  constexpr int kSmallestPixels = 7;
  // Most captions fit: no font lookup for them.
  if (overflow(widget) <= 0) return;
  QFont font = widget->font();
  // QFontInfo resolves the pixel size the font actually gets, even when the font was set in
  // points.
  int pixels = QFontInfo(font).pixelSize();
  // Each step sets the font on the widget, so the next overflow call measures the smaller size.
  // The loop stops at 7 px even if the caption still overflows; starting at 11 px, it tries 10, 9,
  // 8 and 7 at most.
  while (overflow(widget) > 0 && pixels > kSmallestPixels) {
    font.setPixelSize(--pixels);
    widget->setFont(font);
  }
}

}  // namespace chanspect
