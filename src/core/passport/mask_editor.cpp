/*
 * Turns a 16-bit mask held by the view into its editor's widgets and back, addressing each widget
 * by name. NamesOf picks a mask kind's row of names, and BitBoxName appends a bit number to that
 * row's prefix. ShowMask copies the mask's bits into the boxes. RebuildMaskFromBits reads all 16
 * boxes back, stores the mask in the view and writes its hex text to the value edit.
 * MaskSwitchChanged enables or disables that editor along with its switch.
 */
#include "core/passport/mask_editor.h"

#include <array>
#include <stdexcept>

namespace chanspect {

namespace {

constexpr int kBits = 16;

// Rows follow MaskKind's order: Set, Inversion, Incompatibility.
constexpr std::array<MaskEditorNames, 3> kNames{{
    {"GroupBox5", "Установка", "SET_VAL", "SET_CB", "bs"},
    {"GroupBox2", "Инверсия", "INV_VAL", "INV_CB", "b"},
    {"GroupBox3", "Несовместимость", "NSOV_VAL", "NSOV_CB", "bn"},
}};

}  // namespace

const MaskEditorNames& NamesOf(MaskKind kind) {
  switch (kind) {
    case MaskKind::Set:
      return kNames[0];
    case MaskKind::Inversion:
      return kNames[1];
    case MaskKind::Incompatibility:
      return kNames[2];
  }
  // Reached only for a value outside the three enumerators, such as an integer cast to MaskKind.
  throw std::invalid_argument("unknown mask kind");
}

std::string BitBoxName(MaskKind kind, int bit) {
  if (bit < 0 || bit >= kBits) {
    throw std::out_of_range("mask bit out of range: " + std::to_string(bit));
  }
  return std::string(NamesOf(kind).bitPrefix) + std::to_string(bit);
}

std::string MaskHex(std::uint16_t mask) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    // The lowest nibble fills the rightmost digit first, so 0x1A2B gives B, 2, A, 1 from right to
    // left, which reads "1A2B".
    text[static_cast<std::size_t>(i)] = kDigits[mask & 0xFu];
    mask = static_cast<std::uint16_t>(mask >> 4);
  }
  return text;
}

void ShowMask(PassportView& view, MaskKind kind) {
  const std::uint16_t mask = view.Mask(kind);
  for (int n = 0; n < kBits; ++n) {
    // Bit n decides box n, so mask 5 checks boxes 0 and 2.
    view.SetChecked(BitBoxName(kind, n), ((mask >> n) & 1u) != 0);
  }
}

void MaskSwitchChanged(PassportView& view, MaskKind kind) {
  const MaskEditorNames& names = NamesOf(kind);
  const bool on = view.Checked(names.switchBox);
  view.SetEnabled(names.valueEdit, on);
  for (int n = 0; n < kBits; ++n) {
    view.SetEnabled(BitBoxName(kind, n), on);
  }
}

void RebuildMaskFromBits(PassportView& view, MaskKind kind) {
  std::uint16_t mask = 0;
  for (int n = 0; n < kBits; ++n) {
    if (view.Checked(BitBoxName(kind, n))) {
      mask = static_cast<std::uint16_t>(mask | (1u << n));
    }
  }
  view.SetMask(kind, mask);
  view.SetText(NamesOf(kind).valueEdit, MaskHex(mask));
}

}  // namespace chanspect
