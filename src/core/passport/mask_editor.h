#pragma once
// The three 16-bit mask editors of a discrete channel: value edit, switch and
// 16 bit boxes per mask. The gui's slots call these.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/passport/passport_view.h"

namespace chanspect {

struct MaskEditorNames {
  std::string_view group;      // "GroupBox5"
  std::string_view caption;    // "Установка"
  std::string_view valueEdit;  // "SET_VAL"
  std::string_view switchBox;  // "SET_CB"
  std::string_view bitPrefix;  // "bs"
};

const MaskEditorNames& NamesOf(MaskKind kind);
// "bs0".."bs15", "b0".."b15", "bn0".."bn15".
std::string BitBoxName(MaskKind kind, int bit);

// Four upper-case hexadecimal digits with leading zeros.
std::string MaskHex(std::uint16_t mask);

// Sets the 16 bit boxes from the current mask; touches nothing else.
void ShowMask(PassportView& view, MaskKind kind);
// The switch changed: value edit and bit boxes follow its checked state.
void MaskSwitchChanged(PassportView& view, MaskKind kind);
// A mouse button went up over a bit box: the mask is rebuilt from all 16.
void RebuildMaskFromBits(PassportView& view, MaskKind kind);

}  // namespace chanspect
