#pragma once
// What the save driver types before its save number `round`, and the record
// a file holds after that save: the driver and the tests that check the
// files it leaves share them.

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/passport/passport.h"
#include "project_image.h"

namespace chanspect::test {

struct RoundValues {
  std::array<float, 12> limits{};  // HL, HA, HW, LL, LA, LW, HYST, KX, Z, AP, DP, DS
  float startF = 0;
  std::uint32_t startH = 0;
  std::uint8_t frq = 0, nFrq = 0;
  bool off = false, otrab = false, ab = false, eb = false, rb = false, mb = false;
  bool dsCb = false, apCb = false, dpCb = false, zCb = false, kxCb = false;
  bool invCb = false, setCb = false, nsovCb = false;
  std::uint16_t inv = 0, set = 0, nsov = 0;
};

inline RoundValues ValuesOfRound(std::uint32_t seed, int round) {
  std::mt19937 gen(seed * 7919u + static_cast<std::uint32_t>(round));
  // Quarters print and parse back exactly.
  const auto quarter = [&] { return static_cast<float>(static_cast<int>(gen() % 8001) - 4000) / 4.0f; };
  const auto bit = [&] { return (gen() & 1u) != 0; };
  RoundValues v;
  for (float& f : v.limits) f = quarter();
  v.startF = quarter();
  v.startH = static_cast<std::uint32_t>(gen());
  v.frq = static_cast<std::uint8_t>(gen() % 256);
  v.nFrq = static_cast<std::uint8_t>(gen() % 13);
  for (bool* b : {&v.off, &v.otrab, &v.ab, &v.eb, &v.rb, &v.mb, &v.dsCb, &v.apCb, &v.dpCb, &v.zCb,
                  &v.kxCb, &v.invCb, &v.setCb, &v.nsovCb}) {
    *b = bit();
  }
  v.inv = static_cast<std::uint16_t>(gen());
  v.set = static_cast<std::uint16_t>(gen());
  v.nsov = static_cast<std::uint16_t>(gen());
  return v;
}

// The window's values as the user leaves them before the save (the decimal point).
inline void ShowRound(PassportValues& values, const RoundValues& v, bool viewF) {
  for (std::size_t i = 0; i < v.limits.size(); ++i) {
    values.Text(attr::HL + i) = FormatValue(static_cast<double>(v.limits[i]), ".");
  }
  values.startValue =
      viewF ? FormatValue(static_cast<double>(v.startF), ".") : std::to_string(v.startH);
  values.Text(attr::Frq) = std::to_string(v.frq);
  values.periodUnit = v.nFrq;
  const std::pair<std::size_t, bool> boxes[] = {
      {FieldIndex("OffAtStart"), v.off}, {FieldIndex("Otrab"), v.otrab},
      {attr::AB, v.ab},                  {attr::EB, v.eb},
      {attr::RB, v.rb},                  {attr::MB, v.mb},
      {FieldIndex("DS_CB"), v.dsCb},     {FieldIndex("AP_CB"), v.apCb},
      {FieldIndex("DP_CB"), v.dpCb},     {FieldIndex("Z_CB"), v.zCb},
      {FieldIndex("KX_CB"), v.kxCb},     {FieldIndex("INV_CB"), v.invCb},
      {FieldIndex("SET_CB"), v.setCb},   {FieldIndex("NSOV_CB"), v.nsovCb}};
  for (const auto& [row, checked] : boxes) values.Checked(row) = checked;
  values.Mask(MaskKind::Inversion) = v.inv;
  values.Mask(MaskKind::Set) = v.set;
  values.Mask(MaskKind::Incompatibility) = v.nsov;
}

// What the OPC apply's read-back leaves in the table: the passport's values.
inline void EchoIntoTable(const PassportValues& values, AttributeTable& table) {
  for (std::size_t i = attr::HL; i <= attr::DS; ++i) {
    table[i].current = static_cast<float>(ParseNumber(values.Text(i), "."));
  }
  for (std::size_t i = attr::AB; i <= attr::MB; ++i) {
    table[i].current = values.Checked(i) ? 1.0f : 0.0f;
  }
  table[attr::Frq].current = static_cast<float>(ParseInt32(values.Text(attr::Frq)));
}

// The record after a save of the round; the bits no save touches stay.
inline tools::ChannelRecord AfterRound(tools::ChannelRecord r, const RoundValues& v) {
  const auto set = [](std::uint8_t& byte, std::uint8_t bit, bool on) {
    byte = static_cast<std::uint8_t>(on ? (byte | bit) : (byte & ~bit));
  };
  set(r.flags2, 0x01, v.off);
  set(r.flags2, 0x04, v.otrab);
  set(r.flags2, 0x20, v.ab);
  set(r.flags2, 0x40, v.eb);
  set(r.flags2, 0x80, v.rb);
  set(r.flags1, 0x80, v.mb);
  r.period = v.frq;
  r.periodUnit = v.nFrq;
  if (r.viewH) {
    set(r.flags1, 0x01, v.nsovCb);
    set(r.flags1, 0x02, v.setCb);
    set(r.flags1, 0x04, v.invCb);
    r.startH = v.startH;
    r.inv = v.inv;
    r.set = v.set;
    r.nsov = v.nsov;
  } else {
    set(r.flags1, 0x02, v.dsCb);
    set(r.flags1, 0x04, v.apCb);
    set(r.flags1, 0x08, v.dpCb);
    set(r.flags1, 0x10, v.zCb);
    set(r.flags1, 0x20, v.kxCb);
    r.startF = v.startF;
    float* const limits[] = {&r.hl, &r.ha, &r.hw, &r.ll, &r.la, &r.lw,
                             &r.hyst, &r.kx, &r.z, &r.ap, &r.dp, &r.ds};
    for (std::size_t i = 0; i < v.limits.size(); ++i) *limits[i] = v.limits[i];
  }
  return r;
}

}  // namespace chanspect::test
