/*
 * Stores one channel for copy and paste between running copies of the program, as five values
 * under a key in HKEY_CURRENT_USER. Copy converts the three texts to UTF-16 first, then takes the
 * named mutex, opens or creates the key, and writes the three texts and the two doubles. Paste
 * takes the same mutex and reads the values back by the same kExchangeValueNames indexes.
 * NamedLock and Key are scope guards, and because the lock is built before the key, the key closes
 * before the mutex is released. A failed write or read throws ExchangeStoreError, while a key that
 * cannot be opened gives false or nullopt instead.
 */
#include "adapters/win32/registry_exchange_store.h"

#include <windows.h>

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "adapters/win32/wide_text.h"
#include "core/common/cp1251.h"

namespace chanspect::win32 {

namespace {

// max and min are written as their raw object bytes and read back by memcpy, so the stored byte
// order is the host's; this assert holds it to one order.
static_assert(std::endian::native == std::endian::little,
              "REG_BINARY doubles are stored little-endian");

// A lock that waits a while and then goes on without it: a copy that hangs
// elsewhere must not freeze this window.
class NamedLock {
 public:
  explicit NamedLock(const std::wstring& name)
      : mutex_(CreateMutexW(nullptr, FALSE, name.c_str())) {
    // Without a mutex the store goes on unlocked: owned_ stays false and the destructor has
    // nothing to release.
    if (mutex_ == nullptr) return;
    // Waits up to 5000 ms; on a timeout or WAIT_FAILED, owned_ stays false and the caller goes on
    // without the lock.
    const DWORD wait = WaitForSingleObject(mutex_, 5000);
    // An abandoned mutex is ours now; the values it guarded are whole or
    // half-written, as without any lock.
    owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~NamedLock() {
    // The mutex is released only when owned, and before its handle is closed.
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

 private:
  HANDLE mutex_;
  bool owned_ = false;
};

class Key {
 public:
  explicit Key(const std::wstring& path) {
    // Creates the key when it is missing, so even a store that was never copied to still opens; on
    // failure key_ stays null, which Copy turns into false and Paste into nullopt.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  explicit operator bool() const noexcept { return key_ != nullptr; }
  HKEY get() const noexcept { return key_; }

 private:
  HKEY key_ = nullptr;
};

void SetValue(HKEY key, const char* name, DWORD type, const void* data, std::size_t size) {
  const std::wstring wideName = Wide(name);
  if (RegSetValueExW(key, wideName.c_str(), 0, type, static_cast<const BYTE*>(data),
                     static_cast<DWORD>(size)) != ERROR_SUCCESS)
    throw ExchangeStoreError(FailedToSetData(name));
}

// Asks for the size first, then reads into a zero-filled buffer one wchar_t longer, so the text
// ends even when the stored value has no terminator; if the value grew between the two calls, the
// loop goes round again.
std::string GetText(HKEY key, const char* name) {
  const std::wstring wideName = Wide(name);
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
    // A missing text, like an empty one, reads as empty.
    if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && size == 0)) return {};
    if (status != ERROR_SUCCESS) throw ExchangeStoreError(FailedToGetData(name));
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ExchangeStoreError(InvalidDataType(name));
    // Example: a size of 10 bytes gives 5 + 1 = 6 wchar_t, and the last one is always left L'\0'.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = size;
    status = RegQueryValueExW(key, wideName.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &got);
    if (status == ERROR_MORE_DATA) continue;  // changed meanwhile by someone without our lock
    if (status != ERROR_SUCCESS) throw ExchangeStoreError(FailedToGetData(name));
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ExchangeStoreError(InvalidDataType(name));
    // Stops at the first null within the bytes read: "abc" stored with its terminator comes back
    // as got = 8 bytes, which is 4 wchar_t, and wcsnlen gives 3.
    return Narrow(std::wstring_view(buffer.data(), wcsnlen(buffer.data(), got / sizeof(wchar_t))));
  }
}

double GetDouble(HKEY key, const char* name) {
  const std::wstring wideName = Wide(name);
  unsigned char bytes[sizeof(double)] = {};
  DWORD type = 0;
  DWORD size = sizeof bytes;
  // Missing, or larger than 8 bytes (ERROR_MORE_DATA): the data cannot be had.
  if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, bytes, &size) != ERROR_SUCCESS)
    throw ExchangeStoreError(FailedToGetData(name));
  // The value must be REG_BINARY of exactly 8 bytes; a shorter value, or one of another type, is
  // InvalidDataType.
  if (type != REG_BINARY || size != sizeof bytes) throw ExchangeStoreError(InvalidDataType(name));
  double value = 0.0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

RegistryExchangeStore::RegistryExchangeStore(std::wstring keyPath, std::wstring mutexName)
    : keyPath_(std::move(keyPath)), mutexName_(std::move(mutexName)) {}

bool RegistryExchangeStore::Copy(const ExchangeChannel& channel) {
  // The registry holds UTF-16; the texts must still be ones CP1251 can hold.
  const std::string* texts[] = {&channel.tagName, &channel.name, &channel.units};
  std::wstring wide[3];
  for (std::size_t i = 0; i < 3; ++i) {
    (void)Utf8ToCp1251(*texts[i]);
    wide[i] = Wide(*texts[i]);
  }

  NamedLock lock(mutexName_);
  const Key key(keyPath_);
  if (!key) return false;
  for (std::size_t i = 0; i < 3; ++i)
    SetValue(key.get(), kExchangeValueNames[i], REG_SZ, wide[i].c_str(),
             (wide[i].size() + 1) * sizeof(wchar_t));
  SetValue(key.get(), kExchangeValueNames[3], REG_BINARY, &channel.max, sizeof channel.max);
  SetValue(key.get(), kExchangeValueNames[4], REG_BINARY, &channel.min, sizeof channel.min);
  // A throw from any SetValue leaves the values written before it in place; true comes only after
  // all five.
  return true;
}

std::optional<ExchangeChannel> RegistryExchangeStore::Paste() {
  NamedLock lock(mutexName_);
  const Key key(keyPath_);
  // Texts missing from the key read as empty, while a missing max or min makes GetDouble throw
  // instead of returning nullopt.
  if (!key) return std::nullopt;
  ExchangeChannel channel;
  channel.tagName = GetText(key.get(), kExchangeValueNames[0]);
  channel.name = GetText(key.get(), kExchangeValueNames[1]);
  channel.units = GetText(key.get(), kExchangeValueNames[2]);
  channel.max = GetDouble(key.get(), kExchangeValueNames[3]);
  channel.min = GetDouble(key.get(), kExchangeValueNames[4]);
  return channel;
}

}  // namespace chanspect::win32
