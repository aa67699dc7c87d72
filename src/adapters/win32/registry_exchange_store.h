#pragma once
// The exchange store in the registry: HKEY_CURRENT_USER
// "Software\Chanspect\AddChannel", texts as REG_SZ, "max" and "min" as
// 8-byte REG_BINARY. A named mutex is held around the five writes of a copy
// and the five reads of a paste, so two running copies never mix channels.

#include <string>

#include "core/trend/exchange_store.h"

namespace chanspect::win32 {

inline constexpr wchar_t kExchangeKeyPath[] = L"Software\\Chanspect\\AddChannel";
inline constexpr wchar_t kExchangeMutexName[] = L"Local\\Chanspect.AddChannel";

class RegistryExchangeStore final : public ExchangeStore {
 public:
  // The key under HKEY_CURRENT_USER and the mutex that guards it.
  explicit RegistryExchangeStore(std::wstring keyPath = kExchangeKeyPath,
                                 std::wstring mutexName = kExchangeMutexName);

  bool Copy(const ExchangeChannel& channel) override;
  std::optional<ExchangeChannel> Paste() override;

 private:
  std::wstring keyPath_;
  std::wstring mutexName_;
};

}  // namespace chanspect::win32
