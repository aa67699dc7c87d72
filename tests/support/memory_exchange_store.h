#pragma once
// An exchange store in memory, as the registry key behaves: a paste before
// any copy finds the texts empty and fails on "max"; a store that cannot be
// opened copies and pastes nothing; a value can be made to fail its write.

#include <optional>
#include <string>

#include "core/trend/exchange_store.h"

namespace chanspect::test {

class MemoryExchangeStore : public ExchangeStore {
 public:
  bool Copy(const ExchangeChannel& channel) override {
    if (!opens) return false;
    ++copies;
    for (const char* name : kExchangeValueNames) {
      if (failingValue == name) throw ExchangeStoreError(FailedToSetData(name));
      const std::string value = name;
      if (value == "ch_name") stored.tagName = channel.tagName;
      if (value == "name") stored.name = channel.name;
      if (value == "unt") stored.units = channel.units;
      if (value == "max") stored.max = channel.max, hasNumbers = true;
      if (value == "min") stored.min = channel.min;
    }
    return true;
  }
  std::optional<ExchangeChannel> Paste() override {
    if (!opens) return std::nullopt;
    ++pastes;
    if (!hasNumbers) throw ExchangeStoreError(FailedToGetData("max"));
    return stored;
  }

  ExchangeChannel stored;
  bool hasNumbers = false;  // nothing copied yet under this user
  bool opens = true;
  std::string failingValue;
  int copies = 0;
  int pastes = 0;
};

}  // namespace chanspect::test
