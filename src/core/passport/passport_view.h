#pragma once
// The passport window as the core sees it: it shows a Passport and hands
// back what the user edited. The Qt window implements it; core tests use a
// plain struct.

#include "core/passport/passport.h"

namespace chanspect {

class PassportView {
 public:
  virtual ~PassportView() = default;

  // Every field, the kind's panel and tab, the mask editors, the marks and
  // the comparison's line.
  virtual void Show(const Passport& passport) = 0;
  // What the window shows now, the user's edits included.
  virtual PassportValues Values() const = 0;

  // The window as a whole.
  virtual void SetWindowPosition(int left, int top) = 0;
  virtual int WindowLeft() const = 0;
  virtual int WindowTop() const = 0;
  virtual void SetWindowEnabled(bool enabled) = 0;
  // Asks the window to close; its close handling runs once the current
  // handler has returned.
  virtual void RequestClose() = 0;
};

// The user's edits into `passport`, before anything reads them.
inline void TakeEdits(Passport& passport, const PassportView& view) {
  passport.values = view.Values();
}

}  // namespace chanspect
