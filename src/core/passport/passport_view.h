#pragma once
// The passive view of the passport window. The logic that loads, refreshes,
// applies and saves works on this port; the Qt window implements it, tests
// use an in-memory view. Controls are addressed by their object names
// ("HL", "OnOff", "TabSheet2", "bs15"); texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace chanspect {

enum class MaskKind { Set, Inversion, Incompatibility };

// Why a field is marked: the server holds something other than what was just
// written to it, or the project file holds something other than the server.
enum class FieldMark { ServerHolds, ProjectHolds };

class PassportView {
 public:
  virtual ~PassportView() = default;

  // Text of an edit, or caption of a label, button, group box, tab or check box.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, std::string_view text) = 0;

  // Check boxes. Setting a mask switch runs its handler, like a click.
  virtual bool Checked(std::string_view control) const = 0;
  virtual void SetChecked(std::string_view control, bool checked) = 0;

  virtual bool Enabled(std::string_view control) const = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;

  virtual bool Visible(std::string_view control) const = 0;
  virtual void SetVisible(std::string_view control, bool visible) = 0;

  // Drop-down list; -1 = no selection.
  virtual int SelectedIndex(std::string_view control) const = 0;
  virtual void SetSelectedIndex(std::string_view control, int index) = 0;

  // The three current masks.
  virtual std::uint16_t Mask(MaskKind kind) const = 0;
  virtual void SetMask(MaskKind kind, std::uint16_t value) = 0;

  // A marked field is tinted and its note is added to its hint and to what a
  // screen reader reads; an empty note clears that mark.
  virtual void SetFieldMark(std::string_view control, FieldMark mark, std::string_view note) = 0;
  virtual std::string FieldMarkNote(std::string_view control, FieldMark mark) const = 0;

  // The window as a whole.
  virtual void SetWindowPosition(int left, int top) = 0;
  virtual int WindowLeft() const = 0;
  virtual int WindowTop() const = 0;
  virtual void SetWindowEnabled(bool enabled) = 0;
  // Asks the window to close; its close handling runs once the current
  // handler has returned.
  virtual void RequestClose() = 0;
};

// View F (analogue) while FPanel is visible, else view H (discrete).
inline bool IsViewF(const PassportView& view) { return view.Visible("FPanel"); }

}  // namespace chanspect
