#pragma once
// The per-user exchange through which running copies pass one channel from a
// window's copy button to another's paste: five named values, "ch_name",
// "name", "unt" (texts, CP1251 in the store) and "max", "min" (8-byte
// little-endian IEEE 754 doubles). Adapters: the registry key on Windows
// (adapters/win32/registry_exchange_store.h), one file elsewhere
// (adapters/exchange_file/exchange_store_file.h). A copy and a paste never mix two channels,
// also across processes.

#include <memory>
#include <optional>
#include <string>

#include "core/common/errors.h"
#include "core/trend/trend_state.h"

namespace chanspect {

// The store holds a trend channel: "ch_name" is its tag name, "unt" its units.
using ExchangeChannel = TrendChannel;

// The store's own failures with the value's name: "Failed to set data for
// 'max'", "Failed to get data for 'max'", "Invalid data type for 'unt'".
class ExchangeStoreError : public Error {
 public:
  using Error::Error;
};

std::string FailedToSetData(const std::string& valueName);
std::string FailedToGetData(const std::string& valueName);
std::string InvalidDataType(const std::string& valueName);

inline constexpr const char* kExchangeValueNames[] = {"ch_name", "name", "unt", "max", "min"};

class ExchangeStore {
 public:
  virtual ~ExchangeStore() = default;

  // Writes the five values in the order above, creating the store when
  // missing. False (nothing written) when the store cannot be opened.
  // Throws EncodingError for a text CP1251 cannot hold (before writing) and
  // ExchangeStoreError when a value cannot be written (the values before it
  // stay written).
  [[nodiscard]] virtual bool Copy(const ExchangeChannel& channel) = 0;

  // Reads the five values, creating the store when missing. Nothing when the
  // store cannot be opened. A missing text reads as empty; a missing "max" or
  // "min" throws "Failed to get data", a value of another type or size
  // "Invalid data type" (ExchangeStoreError).
  [[nodiscard]] virtual std::optional<ExchangeChannel> Paste() = 0;
};

}  // namespace chanspect
