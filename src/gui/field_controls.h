#pragma once
// The passport window's controls by the core's names for what they show:
// each field of kChannelFields and the parts of the three mask editors.
// Object names are the window's public face (screen readers, tests, the
// commissioning scripts), so they stay as the form has always had them.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/passport/channel_fields.h"
#include "core/passport/passport.h"

namespace chanspect {

struct FieldControl {
  std::string_view field;    // the row's name in kChannelFields
  std::string_view control;  // the object name of the control showing it
  bool onPanel = false;      // on the second page's limits or masks panel
};

inline constexpr std::array<FieldControl, kChannelFields.size()> kFieldControls{{
    {"A", "A"},
    {"R", "R"},
    {"In", "I"},
    {"Q", "Q"},
    {"HL", "HL", true},
    {"HA", "HA", true},
    {"HW", "HW", true},
    {"LL", "LL", true},
    {"LA", "LA", true},
    {"LW", "LW", true},
    {"HYST", "HYST", true},
    {"KX", "KX", true},
    {"Z", "Z", true},
    {"AP", "AP", true},
    {"DP", "DP", true},
    {"DS", "DS", true},
    {"AB", "AB"},
    {"RB", "RB"},
    {"EB", "EB"},
    {"MB", "MB"},
    {"Frq", "FRQ"},
    {"N_FRQ", "N_FRQ"},
    {"OffAtStart", "OnOff"},
    {"Otrab", "Otrab"},
    {"StartValueF", "ValOnStart"},
    {"DS_CB", "DS_CB", true},
    {"AP_CB", "AP_CB", true},
    {"DP_CB", "DP_CB", true},
    {"Z_CB", "Z_CB", true},
    {"KX_CB", "KX_CB", true},
    {"StartValueH", "ValOnStart"},
    {"INV_CB", "INV_CB", true},
    {"INV", "INV_VAL", true},
    {"SET_CB", "SET_CB", true},
    {"SET", "SET_VAL", true},
    {"NSOV_CB", "NSOV_CB", true},
    {"NSOV", "NSOV_VAL", true},
}};

namespace field_controls_checks {
consteval bool InRowOrder() {
  for (std::size_t i = 0; i < kChannelFields.size(); ++i) {
    if (kFieldControls[i].field != kChannelFields[i].name) return false;
  }
  return true;
}
static_assert(InRowOrder(), "one control per channel field, in the table's row order");
}  // namespace field_controls_checks

inline constexpr std::string_view ControlOf(std::size_t row) { return kFieldControls.at(row).control; }
inline constexpr bool OnPanel(std::size_t row) { return kFieldControls.at(row).onPanel; }

struct MaskEditorNames {
  std::string_view group;      // "GroupBox5"
  std::string_view caption;    // "Установка"
  std::string_view valueEdit;  // "SET_VAL"
  std::string_view switchBox;  // "SET_CB"
  std::string_view bitPrefix;  // "bs"
};

inline const MaskEditorNames& NamesOf(MaskKind kind) {
  static constexpr std::array<MaskEditorNames, 3> kNames{{
      {"GroupBox5", "Установка", "SET_VAL", "SET_CB", "bs"},
      {"GroupBox2", "Инверсия", "INV_VAL", "INV_CB", "b"},
      {"GroupBox3", "Несовместимость", "NSOV_VAL", "NSOV_CB", "bn"},
  }};
  switch (kind) {
    case MaskKind::Set:
      return kNames[0];
    case MaskKind::Inversion:
      return kNames[1];
    case MaskKind::Incompatibility:
      return kNames[2];
  }
  throw std::invalid_argument("unknown mask kind");
}

// "bs0".."bs15", "b0".."b15", "bn0".."bn15".
inline std::string BitBoxName(MaskKind kind, int bit) {
  if (bit < 0 || bit >= 16) throw std::out_of_range("mask bit out of range: " + std::to_string(bit));
  return std::string(NamesOf(kind).bitPrefix) + std::to_string(bit);
}

}  // namespace chanspect
