#pragma once
// The channel's 21 OPC attributes: item names, values as last read, the
// baseline a change is judged against, and the server's item handles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/passport/channel_fields.h"

namespace chanspect {

struct AttributeEntry {
  std::string itemName;  // channel name + suffix, UTF-8
  float current = 0.0f;
  float baseline = 0.0f;
  std::uint32_t serverHandle = 0;
};

struct AttributeInfo {
  std::string_view suffix;  // ".HL"
};

namespace detail {
consteval std::array<AttributeInfo, kAttributeCount> AttributesOfFields() {
  std::array<AttributeInfo, kAttributeCount> out{};
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    out[i] = {kChannelFields[i].suffix};
  }
  return out;
}
consteval std::array<std::string_view, kAttributeCount> CaptionsOfFields() {
  std::array<std::string_view, kAttributeCount> out{};
  for (std::size_t i = 0; i < kAttributeCount; ++i) out[i] = kChannelFields[i].caption;
  return out;
}
}  // namespace detail

// Index order is the OPC client handle order.
inline constexpr std::array<AttributeInfo, kAttributeCount> kAttributes = detail::AttributesOfFields();

// The window's word for each attribute, as its label or check box says it.
inline constexpr std::array<std::string_view, kAttributeCount> kAttributeCaptions =
    detail::CaptionsOfFields();

// Indices other code names.
namespace attr {
inline constexpr std::size_t HL = FieldIndex("HL"), HA = FieldIndex("HA"), HW = FieldIndex("HW"),
                             LL = FieldIndex("LL"), LA = FieldIndex("LA"), LW = FieldIndex("LW"),
                             HYST = FieldIndex("HYST"), KX = FieldIndex("KX"), Z = FieldIndex("Z"),
                             AP = FieldIndex("AP"), DP = FieldIndex("DP"), DS = FieldIndex("DS"),
                             AB = FieldIndex("AB"), RB = FieldIndex("RB"), EB = FieldIndex("EB"),
                             MB = FieldIndex("MB"), Frq = FieldIndex("Frq");
}

// A failed read's value: the float with bit pattern BE9EC803. Compare with
// IsNoValueMark, bit for bit.
float NoValueMark() noexcept;
bool IsNoValueMark(float value) noexcept;

// The four archiving flags, shown as check boxes.
inline constexpr bool IsFlagAttribute(std::size_t index) {
  return index < kAttributeCount && kChannelFields[index].stored == Stored::Bit;
}

class AttributeTable {
 public:
  // Item name of every entry := channel name + suffix.
  void SetItemNames(std::string_view channelName);
  // Every baseline := its current value, bit for bit.
  void TakeBaseline() noexcept;

  AttributeEntry& operator[](std::size_t index) { return entries_.at(index); }
  const AttributeEntry& operator[](std::size_t index) const { return entries_.at(index); }
  auto begin() noexcept { return entries_.begin(); }
  auto end() noexcept { return entries_.end(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

 private:
  std::array<AttributeEntry, kAttributeCount> entries_{};
};

}  // namespace chanspect
