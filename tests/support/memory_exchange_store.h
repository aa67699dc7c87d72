#pragma once
// An exchange store in memory, as the registry key behaves: a paste before
// any copy finds the texts empty and fails on "max"; a text the code page
// cannot hold is refused before anything is written; a store that cannot be
// opened copies and pastes nothing; a value can be made to fail its write.
// It keeps the exchange contract (tests/core/trend/exchange_contract.h).

#include <optional>
#include <string>

#include "core/common/cp1251.h"
#include "core/trend/exchange_store.h"

namespace chanspect::test {

class MemoryExchangeStore : public ExchangeStore {
 public:
  bool Copy(const ExchangeChannel& channel) override {
    if (!opens) return false;
    for (const std::string* text : {&channel.tagName, &channel.name, &channel.units}) {
      (void)Utf8ToCp1251(*text);  // throws EncodingError
    }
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
