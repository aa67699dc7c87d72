#pragma once
// Every field of a channel's passport in one row: its OPC attribute, the
// window's word for it, where the record holds it, how the
// change log names it and when the OPC apply and the save write it. The
// attribute table, the record's reads and writes, the log lines and the
// write orders are all taken from here, so a field changes in one row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace chanspect {

// How the record holds a field.
enum class Stored : std::uint8_t { None, Float32, Int32, Byte, Bit, Mask16 };
// The view whose save writes it.
enum class InView : std::uint8_t { Both, F, H };

inline constexpr std::int64_t kRecordFlags2 = -2;  // start state, view, archiving
inline constexpr std::int64_t kRecordFlags1 = -1;  // switches, archiving "Атрибуты"
inline constexpr int kNoOrder = -1;

struct ChannelField {
  std::string_view name;     // "HL": the name code uses for it
  std::string_view suffix;   // OPC item name after the channel's name; empty: no attribute
  std::string_view caption;  // the window's word for it, as its label or check box says it
  std::int64_t offset;       // from the first byte of the channel's name in the record
  Stored stored;
  std::uint8_t bit;          // Stored::Bit: its bit in the byte at `offset`
  InView view;
  std::string_view logName;  // after the channel's name in a DBB change log line
  int applyOrder;            // place among the OPC apply's writes, or kNoOrder
  int saveOrder;             // place among a save's writes (and log lines) in its view
};

// The first kAttributeCount rows are the OPC attributes, in client handle
// order; the rest live in the record only.
inline constexpr std::size_t kAttributeCount = 21;
inline constexpr std::array<ChannelField, 37> kChannelFields{{
    // name, suffix, caption, offset, stored, bit, view, log name, apply, save
    {"A", ".A", "Аппаратное", 0, Stored::None, 0, InView::Both, "", kNoOrder, kNoOrder},
    {"R", ".R", "Реальное", 0, Stored::None, 0, InView::Both, "", kNoOrder, kNoOrder},
    {"In", ".In", "Вход", 0, Stored::None, 0, InView::Both, "", kNoOrder, kNoOrder},
    {"Q", ".Q", "Выход", 0, Stored::None, 0, InView::Both, "", kNoOrder, kNoOrder},
    {"HL", ".HL", "ВГ", 196, Stored::Float32, 0, InView::F, ".HL", 0, 0},
    {"HA", ".HA", "ВА", 188, Stored::Float32, 0, InView::F, ".HA", 1, 1},
    {"HW", ".HW", "ВП", 180, Stored::Float32, 0, InView::F, ".HW", 2, 2},
    {"LL", ".LL", "НГ", 200, Stored::Float32, 0, InView::F, ".LL", 3, 3},
    {"LA", ".LA", "НА", 192, Stored::Float32, 0, InView::F, ".LA", 4, 4},
    {"LW", ".LW", "НП", 184, Stored::Float32, 0, InView::F, ".LW", 5, 5},
    {"HYST", ".HYST", "Гистерезис", 204, Stored::Float32, 0, InView::F, ".HYST", 6, 6},
    {"KX", ".KX", "Множитель", 224, Stored::Float32, 0, InView::F, ".KX", 7, 7},
    {"Z", ".Z", "Дрейф", 208, Stored::Float32, 0, InView::F, ".Z", 8, 8},
    {"AP", ".AP", "Апертура", 216, Stored::Float32, 0, InView::F, ".AP", 9, 9},
    {"DP", ".DP", "Пик", 220, Stored::Float32, 0, InView::F, ".DP", 10, 10},
    {"DS", ".DS", "Сглаживание", 212, Stored::Float32, 0, InView::F, ".DS", 11, 11},
    {"AB", ".AB", "СПАД", kRecordFlags2, Stored::Bit, 0x20, InView::Both, ".AB", 13, 16},
    {"RB", ".RB", "Регистратор", kRecordFlags2, Stored::Bit, 0x80, InView::Both, ".RB", 14, 18},
    {"EB", ".EB", "Отчет тревог", kRecordFlags2, Stored::Bit, 0x40, InView::Both, ".EB", 15, 17},
    {"MB", ".MB", "Атрибуты", kRecordFlags1, Stored::Bit, 0x80, InView::Both, ".MB", 16, 19},
    {"Frq", ".Frq", "Период", 166, Stored::Byte, 0, InView::Both, ".Frq", 12, 12},
    // The record only.
    {"N_FRQ", "", "", 167, Stored::Byte, 0, InView::Both, ".N_FRQ", kNoOrder, 13},
    {"OffAtStart", "", "", kRecordFlags2, Stored::Bit, 0x01, InView::Both, ".On_StartValue", kNoOrder, 14},
    {"Otrab", "", "", kRecordFlags2, Stored::Bit, 0x04, InView::Both, ".Otrab_StartValue", kNoOrder, 15},
    {"StartValueF", "", "", 176, Stored::Float32, 0, InView::F, ".StartValue", kNoOrder, 20},
    {"DS_CB", "", "", kRecordFlags1, Stored::Bit, 0x02, InView::F, ".DS_CB", kNoOrder, 21},
    {"AP_CB", "", "", kRecordFlags1, Stored::Bit, 0x04, InView::F, ".AP_CB", kNoOrder, 22},
    {"DP_CB", "", "", kRecordFlags1, Stored::Bit, 0x08, InView::F, ".DP_CB", kNoOrder, 23},
    {"Z_CB", "", "", kRecordFlags1, Stored::Bit, 0x10, InView::F, ".Z_CB", kNoOrder, 24},
    {"KX_CB", "", "", kRecordFlags1, Stored::Bit, 0x20, InView::F, ".KX_CB", kNoOrder, 25},
    {"StartValueH", "", "", 176, Stored::Int32, 0, InView::H, ".StartValue", kNoOrder, 20},
    {"INV_CB", "", "", kRecordFlags1, Stored::Bit, 0x04, InView::H, ".INV_CB", kNoOrder, 21},
    {"INV", "", "", 212, Stored::Mask16, 0, InView::H, ".INV", kNoOrder, 22},
    {"SET_CB", "", "", kRecordFlags1, Stored::Bit, 0x02, InView::H, ".SET_CB", kNoOrder, 23},
    {"SET", "", "", 214, Stored::Mask16, 0, InView::H, ".SET", kNoOrder, 24},
    {"NSOV_CB", "", "", kRecordFlags1, Stored::Bit, 0x01, InView::H, ".NSOV_CB", kNoOrder, 25},
    {"NSOV", "", "", 210, Stored::Mask16, 0, InView::H, ".NSOV", kNoOrder, 26},
}};

// The row of `name`; a name no row has does not compile where a constant
// is asked for.
consteval std::size_t FieldIndex(std::string_view name) {
  for (std::size_t i = 0; i < kChannelFields.size(); ++i) {
    if (kChannelFields[i].name == name) return i;
  }
  throw "no channel field of this name";
}

inline constexpr std::size_t StoredWidth(Stored stored) {
  switch (stored) {
    case Stored::Float32:
    case Stored::Int32:
      return 4;
    case Stored::Mask16:
      return 2;
    case Stored::Byte:
    case Stored::Bit:
      return 1;
    case Stored::None:
      break;
  }
  return 0;
}

inline constexpr bool SavedInView(const ChannelField& f, bool viewF) {
  return f.stored != Stored::None && (f.view == InView::Both || (f.view == InView::F) == viewF);
}

// The `count` rows that have an `order`, by it; a place may be empty (view H
// has no limits), never taken twice.
template <std::size_t count, class Order>
consteval std::array<std::size_t, count> RowsInOrder(Order order, bool viewF) {
  std::array<std::size_t, count> rows{};
  std::size_t found = 0;
  for (int place = 0; found < count && place <= static_cast<int>(kChannelFields.size()); ++place) {
    std::size_t hits = 0;
    for (std::size_t i = 0; i < kChannelFields.size(); ++i) {
      if (order(kChannelFields[i], viewF) == place) {
        rows[found++] = i;
        ++hits;
      }
    }
    if (hits > 1) throw "two fields in one place of a write order";
  }
  if (found != count) throw "a write order with places past the table's size";
  return rows;
}

consteval std::size_t CountSaved(bool viewF) {
  std::size_t n = 0;
  for (const ChannelField& f : kChannelFields) n += SavedInView(f, viewF) ? 1u : 0u;
  return n;
}

inline constexpr auto kSaveOrderF = RowsInOrder<CountSaved(true)>(
    [](const ChannelField& f, bool viewF) { return SavedInView(f, viewF) ? f.saveOrder : kNoOrder; },
    true);
inline constexpr auto kSaveOrderH = RowsInOrder<CountSaved(false)>(
    [](const ChannelField& f, bool viewF) { return SavedInView(f, viewF) ? f.saveOrder : kNoOrder; },
    false);

consteval std::size_t CountApplied() {
  std::size_t n = 0;
  for (const ChannelField& f : kChannelFields) n += f.applyOrder != kNoOrder ? 1u : 0u;
  return n;
}
// The OPC apply's writes: every number first, then the archiving flags.
inline constexpr auto kApplyOrder = RowsInOrder<CountApplied()>(
    [](const ChannelField& f, bool) { return f.applyOrder; }, true);

// A save's writes, and its log lines, in order.
inline constexpr std::span<const std::size_t> SaveOrder(bool viewF) {
  return viewF ? std::span<const std::size_t>(kSaveOrderF) : std::span<const std::size_t>(kSaveOrderH);
}

namespace channel_fields_checks {
consteval bool Valid() {
  for (std::size_t i = 0; i < kChannelFields.size(); ++i) {
    const ChannelField& f = kChannelFields[i];
    if ((i < kAttributeCount) == f.suffix.empty()) return false;   // attributes first
    if ((f.stored == Stored::None) != f.logName.empty()) return false;
    if ((f.stored == Stored::Bit) != (f.bit != 0)) return false;
    if ((f.applyOrder != kNoOrder) && i >= kAttributeCount) return false;
    if ((f.stored == Stored::None) != (f.saveOrder == kNoOrder)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      const ChannelField& g = kChannelFields[j];
      if (g.name == f.name) return false;
      if (!f.suffix.empty() && g.suffix == f.suffix) return false;
      // Two fields of one view sharing bytes would overwrite each other.
      const bool oneView = f.view == InView::Both || g.view == InView::Both || f.view == g.view;
      if (oneView && f.stored != Stored::None && g.stored != Stored::None) {
        const bool overlap = f.offset < g.offset + static_cast<std::int64_t>(StoredWidth(g.stored)) &&
                             g.offset < f.offset + static_cast<std::int64_t>(StoredWidth(f.stored));
        const bool sameByteOtherBit =
            f.stored == Stored::Bit && g.stored == Stored::Bit && f.offset == g.offset && f.bit != g.bit;
        if (overlap && !sameByteOtherBit) return false;
      }
    }
  }
  bool flags = false;
  for (std::size_t row : kApplyOrder) {
    if (flags && kChannelFields[row].stored != Stored::Bit) return false;
    flags = kChannelFields[row].stored == Stored::Bit;
  }
  return true;
}
static_assert(Valid(), "channel fields: attributes first, unique names, suffixes, bits and bytes");
}  // namespace channel_fields_checks

}  // namespace chanspect
