#pragma once
// An in-memory passport window for core tests: what was shown last, the
// values it hands back (the user's edits go there), and the window's own
// state. It starts showing nothing read yet, like the window.

#include <cstddef>
#include <map>
#include <string>

#include "core/passport/passport_view.h"

namespace chanspect::test {

struct MemoryPassportView : PassportView {
  // What the window shows: the last passport shown.
  Passport shown;
  // What the user sees in the edits and boxes: what was shown, then edited.
  PassportValues values;
  int shows = 0;

  int windowLeft = 0;
  int windowTop = 0;
  bool windowEnabled = true;
  int closeRequests = 0;

  void Show(const Passport& passport) override {
    shown = passport;
    values = passport.values;
    ++shows;
  }
  PassportValues Values() const override { return values; }

  void SetWindowPosition(int left, int top) override {
    windowLeft = left;
    windowTop = top;
  }
  int WindowLeft() const override { return windowLeft; }
  int WindowTop() const override { return windowTop; }
  void SetWindowEnabled(bool enabled) override { windowEnabled = enabled; }
  void RequestClose() override { ++closeRequests; }

  // Every field marked for `mark` as last shown, by field name, with its note.
  std::map<std::string, std::string> Marks(FieldMark mark) const {
    std::map<std::string, std::string> out;
    const auto& notes = shown.Notes(mark);
    for (std::size_t row = 0; row < notes.size(); ++row) {
      if (!notes[row].empty()) out.emplace(kChannelFields[row].name, notes[row]);
    }
    return out;
  }

  // The user's edits, as the tests make them.
  std::string& Text(std::size_t row) { return values.Text(row); }
  bool& Checked(std::size_t row) { return values.Checked(row); }
};

}  // namespace chanspect::test
