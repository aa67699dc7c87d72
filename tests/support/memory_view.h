#pragma once
// An in-memory passport window for core tests. It starts in the window's
// design state; a control name the window does not have throws
// std::out_of_range, so a misspelt name in core code fails the test at once.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/passport/mask_editor.h"
#include "core/passport/passport_view.h"

namespace chanspect::test {

class MemoryPassportView : public PassportView {
 public:
  enum class Kind { Label, Edit, Button, CheckBox, ComboBox, GroupBox, Tab, Panel };

  struct Control {
    Kind kind = Kind::Label;
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    int selected = -1;
  };

  MemoryPassportView() {
    Add(Kind::Label, {"Label1", "Label19", "Label2", "Label13", "Label3", "Label14", "Label20",
                      "Label18"},
        {"Имя канал", "Размерность", "Реальное", "Аппаратное", "Вход", "Выход", "Период",
         "Комментарий"});
    Add(Kind::Label, {"TagName", "Ed_izm", "R", "A", "I", "Q", "WID", "Comment"},
        {"Имя канал", "ед.изм.", "Реальное", "Аппаратное", "Вход", "Выход", "Вид: F",
         "Комментарий"});
    Add(Kind::Label, {"ProjectStatus"}, {""});
    At("ProjectStatus").visible = false;
    Add(Kind::Panel, {"Panel1", "PageControl1", "FPanel", "HPanel"}, {"", "", "", ""});
    Add(Kind::Button, {"SpeedButton4", "Button2", "Button3", "OnOff", "Button1", "SendToOPC",
                       "SendToDBB", "CloseWindow"},
        {"", "~", "?", "OFF", "Обновить", "Применить (OPC)", "Сохранить (DBB)", "Закрыть"});
    Add(Kind::Tab, {"TabSheet1", "TabSheet2"}, {"Основные", "Границы и обработка"});
    Add(Kind::GroupBox, {"GroupBox7", "GroupBox6", "GroupBox1", "GroupBox4"},
        {"При старте", "Архивация", "Границы", "Обработка"});
    Add(Kind::Edit, {"FRQ", "ValOnStart"}, {"1", "0"});
    Add(Kind::Edit, {"HL", "HA", "HW", "LW", "LA", "LL", "HYST", "KX", "Z", "AP", "DP", "DS"},
        std::vector<std::string>(12, "0"));
    Add(Kind::CheckBox, {"Otrab", "AB", "EB", "RB", "MB"},
        {"Отработать", "СПАД", "Отчет тревог", "Регистратор", "Атрибуты"});
    Add(Kind::CheckBox, {"KX_CB", "Z_CB", "AP_CB", "DP_CB", "DS_CB"},
        std::vector<std::string>(5, ""));
    Add(Kind::ComboBox, {"N_FRQ"}, {""});
    controls_.at("N_FRQ").selected = 0;

    SetDisabled({"SendToOPC", "SendToDBB"});
    for (MaskKind kind : {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility}) {
      const MaskEditorNames& names = NamesOf(kind);
      Add(Kind::GroupBox, {std::string(names.group)}, {std::string(names.caption)});
      Add(Kind::Edit, {std::string(names.valueEdit)}, {"0"});
      Add(Kind::CheckBox, {std::string(names.switchBox)}, {""});
      SetDisabled({std::string(names.valueEdit)});
      for (int n = 0; n < 16; ++n) {
        Add(Kind::CheckBox, {BitBoxName(kind, n)}, {""});
        SetDisabled({BitBoxName(kind, n)});
      }
    }
  }

  // The 13 units of the period, in the order the project file numbers them.
  static const std::vector<std::string>& PeriodUnits() {
    static const std::vector<std::string> units{"цикл", "сек",  "мин", "час", "флаг",
                                                "F1",   "F2",   "F3",  "F4",  "быстро",
                                                "на старте", "резерв", " "};
    return units;
  }

  std::string Text(std::string_view control) const override {
    const Control& c = At(control);
    if (c.kind == Kind::Panel) WrongKind(control, "has no text");
    if (c.kind == Kind::ComboBox) {
      const auto& units = PeriodUnits();
      return c.selected >= 0 ? units[static_cast<std::size_t>(c.selected)] : std::string();
    }
    return c.text;
  }
  void SetText(std::string_view control, std::string_view text) override {
    Control& c = At(control);
    if (c.kind == Kind::Panel || c.kind == Kind::ComboBox) WrongKind(control, "takes no text");
    c.text = std::string(text);
  }

  bool Checked(std::string_view control) const override {
    return Typed(control, Kind::CheckBox).checked;
  }
  void SetChecked(std::string_view control, bool checked) override {
    Control& c = Typed(control, Kind::CheckBox);
    if (c.checked == checked) return;
    c.checked = checked;
    for (MaskKind kind : {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility}) {
      if (control == NamesOf(kind).switchBox) MaskSwitchChanged(*this, kind);
    }
  }

  bool Enabled(std::string_view control) const override { return At(control).enabled; }
  void SetEnabled(std::string_view control, bool enabled) override {
    At(control).enabled = enabled;
  }

  bool Visible(std::string_view control) const override { return At(control).visible; }
  void SetVisible(std::string_view control, bool visible) override {
    At(control).visible = visible;
  }

  int SelectedIndex(std::string_view control) const override {
    return Typed(control, Kind::ComboBox).selected;
  }
  // Like the drop-down list, an index outside the items clears the selection.
  void SetSelectedIndex(std::string_view control, int index) override {
    const int count = static_cast<int>(PeriodUnits().size());
    Typed(control, Kind::ComboBox).selected = index >= 0 && index < count ? index : -1;
  }

  std::uint16_t Mask(MaskKind kind) const override { return masks_[Index(kind)]; }
  void SetMask(MaskKind kind, std::uint16_t value) override { masks_[Index(kind)] = value; }

  void SetFieldMark(std::string_view control, FieldMark mark, std::string_view note) override {
    (void)At(control);
    const auto key = std::make_pair(std::string(control), mark);
    if (note.empty()) {
      marks_.erase(key);
    } else {
      marks_[key] = std::string(note);
    }
  }
  std::string FieldMarkNote(std::string_view control, FieldMark mark) const override {
    (void)At(control);
    const auto it = marks_.find(std::make_pair(std::string(control), mark));
    return it == marks_.end() ? std::string() : it->second;
  }
  // Every marked control of one kind with its note.
  std::map<std::string, std::string> Marks(FieldMark mark) const {
    std::map<std::string, std::string> out;
    for (const auto& [key, note] : marks_) {
      if (key.second == mark) out.emplace(key.first, note);
    }
    return out;
  }

  void SetWindowPosition(int left, int top) override {
    windowLeft = left;
    windowTop = top;
  }
  int WindowLeft() const override { return windowLeft; }
  int WindowTop() const override { return windowTop; }
  void SetWindowEnabled(bool enabled) override { windowEnabled = enabled; }
  void RequestClose() override { ++closeRequests; }

  // Direct access for tests that arrange or inspect more than the port offers.
  Control& At(std::string_view control) {
    auto it = controls_.find(control);
    if (it == controls_.end()) throw std::out_of_range("no control " + std::string(control));
    return it->second;
  }
  const Control& At(std::string_view control) const {
    return const_cast<MemoryPassportView*>(this)->At(control);
  }

  int windowLeft = 0;
  int windowTop = 0;
  bool windowEnabled = true;
  int closeRequests = 0;

 private:
  void Add(Kind kind, const std::vector<std::string>& names,
           const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      Control c;
      c.kind = kind;
      c.text = texts.at(i);
      if (!controls_.emplace(names[i], c).second) {
        throw std::logic_error("control added twice: " + names[i]);
      }
    }
  }
  void SetDisabled(const std::vector<std::string>& names) {
    for (const auto& name : names) At(name).enabled = false;
  }
  [[noreturn]] static void WrongKind(std::string_view control, const char* what) {
    throw std::invalid_argument(std::string(control) + " " + what);
  }
  Control& Typed(std::string_view control, Kind kind) {
    Control& c = At(control);
    if (c.kind != kind) WrongKind(control, "is the wrong kind of control");
    return c;
  }
  const Control& Typed(std::string_view control, Kind kind) const {
    return const_cast<MemoryPassportView*>(this)->Typed(control, kind);
  }
  static std::size_t Index(MaskKind kind) { return static_cast<std::size_t>(kind); }

  std::map<std::string, Control, std::less<>> controls_;
  std::map<std::pair<std::string, FieldMark>, std::string> marks_;
  std::uint16_t masks_[3] = {0, 0, 0};
};

}  // namespace chanspect::test
