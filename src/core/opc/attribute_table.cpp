/*
 * Builds each item name from the channel name and its field's suffix, copies every current value
 * into its baseline, and makes and tests the failed-read mark by its exact bit pattern.
 */
#include "core/opc/attribute_table.h"

#include <bit>
#include <cstdint>

namespace chanspect {

namespace {
constexpr std::uint32_t kNoValueBits = 0xBE9EC803u;
}

float NoValueMark() noexcept { return std::bit_cast<float>(kNoValueBits); }

bool IsNoValueMark(float value) noexcept { return std::bit_cast<std::uint32_t>(value) == kNoValueBits; }

void AttributeTable::SetItemNames(std::string_view channelName) {
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    entries_[i].itemName = std::string(channelName) + std::string(kAttributes[i].suffix);
  }
}

void AttributeTable::TakeBaseline() noexcept {
  for (auto& e : entries_) e.baseline = e.current;
}

}  // namespace chanspect
