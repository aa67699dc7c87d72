#pragma once
// The channel's 21 OPC attributes: item names, values as last read, the
// baseline a change is judged against, and the server's item handles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace chanspect {

inline constexpr std::size_t kAttributeCount = 21;

struct AttributeEntry {
  std::string itemName;  // channel name + suffix, UTF-8
  float current = 0.0f;
  float baseline = 0.0f;
  std::uint32_t serverHandle = 0;
};

struct AttributeInfo {
  std::string_view suffix;   // ".HL"
  std::string_view control;  // the passport window's control showing it: "HL"
};

// Index order is the OPC client handle order.
inline constexpr std::array<AttributeInfo, kAttributeCount> kAttributes{{
    {".A", "A"},     {".R", "R"},       {".In", "I"},   {".Q", "Q"},   {".HL", "HL"},
    {".HA", "HA"},   {".HW", "HW"},     {".LL", "LL"},  {".LA", "LA"}, {".LW", "LW"},
    {".HYST", "HYST"}, {".KX", "KX"},   {".Z", "Z"},    {".AP", "AP"}, {".DP", "DP"},
    {".DS", "DS"},   {".AB", "AB"},     {".RB", "RB"},  {".EB", "EB"}, {".MB", "MB"},
    {".Frq", "FRQ"},
}};

// The window's word for each attribute, as its label or check box says it.
inline constexpr std::array<std::string_view, kAttributeCount> kAttributeCaptions{{
    "Аппаратное", "Реальное", "Вход", "Выход", "ВГ", "ВА", "ВП", "НГ", "НА", "НП", "Гистерезис",
    "Множитель", "Дрейф", "Апертура", "Пик", "Сглаживание", "СПАД", "Регистратор", "Отчет тревог",
    "Атрибуты", "Период",
}};

// Indices other code names.
namespace attr {
inline constexpr std::size_t HL = 4, HA = 5, HW = 6, LL = 7, LA = 8, LW = 9, HYST = 10, KX = 11,
                             Z = 12, AP = 13, DP = 14, DS = 15, AB = 16, RB = 17, EB = 18, MB = 19,
                             Frq = 20;
}

// A failed read's value: the float with bit pattern BE9EC803. Compare with
// IsNoValueMark, bit for bit.
float NoValueMark() noexcept;
bool IsNoValueMark(float value) noexcept;

// The four archiving flags, shown as check boxes.
inline constexpr bool IsFlagAttribute(std::size_t index) { return index >= attr::AB && index <= attr::MB; }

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
