// The registry exchange store under Wine's HKEY_CURRENT_USER. Each test has
// its own key (and mutex), so tests may run side by side.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/win32/registry_exchange_store.h"
#include "adapters/win32/wide_text.h"
#include "core/common/errors.h"
#include "core/trend/exchange_contract.h"
#include "win32_test_support.h"

namespace chanspect {
namespace {

using win32::RegistryExchangeStore;

// Holds a registry value's type and its bytes exactly as stored, so the tests can check what the
// store wrote and not only what it reads back.
struct RawValue {
  DWORD type = REG_NONE;
  std::vector<unsigned char> data;
};

// Queries the value twice, first with no buffer to learn its size and then into a buffer of that
// size. RRF_NOEXPAND keeps REG_EXPAND_SZ text literal. Any failure, including a missing key or
// value, gives nullopt.
std::optional<RawValue> ReadRaw(const std::wstring& key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  RawValue raw{type, std::vector<unsigned char>(size)};
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                   raw.data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second query reports the bytes it actually returned, which can be fewer than the first
  // call announced.
  raw.data.resize(size);
  return raw;
}

// Any failure to open for reading counts as absent, not only a missing key.
bool KeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Returns the UTF-16 bytes with the terminating zero, as the REG_SZ values here hold them;
// L"AI_12" gives 6 wchar_t of 2 bytes, so 12 bytes.
std::vector<unsigned char> WideBytes(const wchar_t* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  return {p, p + (std::wcslen(text) + 1) * sizeof(wchar_t)};
}

}  // namespace

// The suite's names live in chanspect::test.
namespace test {
namespace {

// A key and a mutex of its own; the key goes with the harness.
struct RegistryHarness {
  // UniqueName adds the process id and a counter, so every harness gets its own root; both stores'
  // keys lie below it.
  const std::wstring root = test::UniqueName(L"Software\\Chanspect\\Test");
  RegistryExchangeStore store{root + L"\\AddChannel", test::UniqueName(L"Local\\chanspect-test-exchange")};
  // A key name longer than the registry allows.
  RegistryExchangeStore closed{root + L"\\" + std::wstring(300, L'k'),
                               test::UniqueName(L"Local\\chanspect-test")};
  // Deletes the root and everything below it. The over-long key was never created, so it leaves
  // nothing behind.
  ~RegistryHarness() { RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }
  ExchangeStore& Store() { return store; }
  ExchangeStore& Unopenable() { return closed; }
};

using Harnesses = ::testing::Types<RegistryHarness>;
// Runs the shared ExchangeContract typed tests against RegistryHarness.
INSTANTIATE_TYPED_TEST_SUITE_P(Registry, ExchangeContract, Harnesses);

}  // namespace
}  // namespace test

namespace {

// Each test gets a fresh root and mutex name; TearDown deletes the whole root, so values planted
// by Set go with it.
class RegistryStore : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str()); }

  // Plants a raw value of any type and size, creating the key if needed, to give Paste data that
  // Copy would never write.
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }
  // The result is ignored, so deleting a value that is not there does nothing.
  void Delete(const wchar_t* name) { RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name); }

  // Turns an ExchangeStoreError from Paste into its message, and any return, nullopt included,
  // into "no error". Other exception types propagate.
  std::string PasteError() {
    try {
      (void)store_.Paste();
    } catch (const ExchangeStoreError& e) {
      return e.what();
    }
    return "no error";
  }

  const std::wstring root_ = test::UniqueName(L"Software\\Chanspect\\Test");
  const std::wstring key_ = root_ + L"\\AddChannel";
  RegistryExchangeStore store_{key_, test::UniqueName(L"Local\\chanspect-test-exchange")};
};

TEST_F(RegistryStore, CopyWritesTheFiveValuesWithTheirRegistryTypes) {
  // The key must not exist yet, so Copy has to create it.
  ASSERT_FALSE(KeyExists(key_));
  ASSERT_TRUE(store_.Copy({"AI_12", "Давление в котле", "°C", -1.0, 2.0}));

  const auto chName = ReadRaw(key_, L"ch_name");
  ASSERT_TRUE(chName);
  EXPECT_EQ(chName->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(chName->data, WideBytes(L"AI_12"));
  const auto name = ReadRaw(key_, L"name");
  ASSERT_TRUE(name);
  // The same text as the narrow literal passed to Copy, spelled as UTF-16 code units; the store
  // widens the text before storing it.
  EXPECT_EQ(name->data, WideBytes(L"\x0414\x0430\x0432\x043B\x0435\x043D\x0438\x0435 \x0432 "
                                  L"\x043A\x043E\x0442\x043B\x0435"));
  const auto max = ReadRaw(key_, L"max");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->type, static_cast<DWORD>(REG_BINARY));
  // IEEE 754 stores 2.0 as 0x4000000000000000, so only the last little-endian byte is nonzero;
  // -1.0 is 0xBFF0000000000000, hence F0 BF at the end.
  EXPECT_EQ(max->data,
            (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0x40}));  // 2.0, little-endian
  const auto min = ReadRaw(key_, L"min");
  ASSERT_TRUE(min);
  EXPECT_EQ(min->data, (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0xF0, 0xBF}));  // -1.0

  const auto pasted = store_.Paste();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->tagName, "AI_12");
  EXPECT_EQ(pasted->name, "Давление в котле");
  EXPECT_EQ(pasted->units, "°C");
  EXPECT_EQ(pasted->max, 2.0);
  EXPECT_EQ(pasted->min, -1.0);
}

// Copy throws EncodingError for "漢" in the units. Paste still returns tag "X", which shows the
// refused copy did not replace even the tag.
TEST_F(RegistryStore, TextOutsideTheCodePageIsRefusedBeforeAnyWrite) {
  ASSERT_TRUE(store_.Copy({"X", "x", "", 0.0, 1.0}));
  EXPECT_THROW((void)store_.Copy({"Y", "y", "漢", 4.0, 5.0}), EncodingError);
  EXPECT_EQ(store_.Paste()->tagName, "X");
}

// Paste on a missing key leaves the key created and throws. The missing texts read as empty, so
// 'max' is the first value it reports.
TEST_F(RegistryStore, PasteUnderAFreshUserCreatesTheKeyAndFailsOnMax) {
  EXPECT_EQ(PasteError(), "Failed to get data for 'max'");
  EXPECT_TRUE(KeyExists(key_));
}

// Each case starts from a complete Copy and then deletes or replaces one value. A 4-byte max is
// "Invalid data type" but a 16-byte max is "Failed to get data". Eight binary bytes in 'ch_name'
// are still refused, because a text must have a string type.
TEST_F(RegistryStore, ValuesOfAnotherTypeOrSizeAreReportedByName) {
  const double one = 1.0;
  const unsigned char four[4] = {};
  const unsigned char sixteen[16] = {};
  const DWORD dword = 1;
  const wchar_t text[] = L"1";
  const struct {
    const char* name;
    const wchar_t* value;
    DWORD type;
    const void* data;
    DWORD size;
    const char* error;
  } cases[] = {
      {"max missing", L"max", REG_NONE, nullptr, 0, "Failed to get data for 'max'"},
      {"min missing", L"min", REG_NONE, nullptr, 0, "Failed to get data for 'min'"},
      {"max of 4 bytes", L"max", REG_BINARY, four, sizeof four, "Invalid data type for 'max'"},
      {"max of 16 bytes", L"max", REG_BINARY, sixteen, sizeof sixteen,
       "Failed to get data for 'max'"},
      {"max as a text", L"max", REG_SZ, text, sizeof text, "Invalid data type for 'max'"},
      {"min as a DWORD", L"min", REG_DWORD, &dword, sizeof dword, "Invalid data type for 'min'"},
      {"unt as a DWORD", L"unt", REG_DWORD, &dword, sizeof dword, "Invalid data type for 'unt'"},
      {"ch_name as 8 binary bytes", L"ch_name", REG_BINARY, &one, sizeof one,
       "Invalid data type for 'ch_name'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Re-copying restores all values, so one case's damage does not carry into the next.
    ASSERT_TRUE(store_.Copy({"AI_1", "n", "u", 0.0, 1.0}));
    if (c.type == REG_NONE) {
      Delete(c.value);
    } else {
      Set(c.value, c.type, c.data, c.size);
    }
    EXPECT_EQ(PasteError(), c.error);
  }
}

// Only max, min and name exist. The absent ch_name and unt read as empty strings, and
// REG_EXPAND_SZ text comes back unexpanded.
TEST_F(RegistryStore, MissingTextsReadEmptyAndExpandableTextsCount) {
  const double max = 10.0;
  const double min = -10.0;
  const wchar_t expandable[] = L"%NOT_EXPANDED%";
  Set(L"max", REG_BINARY, &max, sizeof max);
  Set(L"min", REG_BINARY, &min, sizeof min);
  Set(L"name", REG_EXPAND_SZ, expandable, sizeof expandable);
  const auto pasted = store_.Paste();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->tagName, "");
  EXPECT_EQ(pasted->name, "%NOT_EXPANDED%");
  EXPECT_EQ(pasted->units, "");
  EXPECT_EQ(pasted->max, 10.0);
  EXPECT_EQ(pasted->min, -10.0);
}

// With a key name the registry cannot hold, Copy returns false and Paste returns nullopt instead
// of throwing.
TEST_F(RegistryStore, KeyThatCannotBeOpenedWritesAndReadsNothing) {
  // A key name longer than the registry allows.
  RegistryExchangeStore store(root_ + L"\\" + std::wstring(300, L'k'),
                              test::UniqueName(L"Local\\chanspect-test"));
  EXPECT_FALSE(store.Copy({"AI_1", "n", "u", 0.0, 1.0}));
  EXPECT_EQ(store.Paste(), std::nullopt);
}

// Without arguments the store uses Software\Chanspect\AddChannel under HKEY_CURRENT_USER. The test
// writes the real key and leaves it, so it runs only under Wine builds.
TEST(RegistryExchangeStore, DefaultKeyIsTheUsersAddChannelKey) {
#ifndef CHANSPECT_TEST_UNDER_WINE
  GTEST_SKIP() << "would overwrite this user's exchange key";
#endif
  RegistryExchangeStore store;
  ASSERT_TRUE(store.Copy({"AI_7", "n", "u", 1.0, 3.0}));
  const auto raw = ReadRaw(L"Software\\Chanspect\\AddChannel", L"ch_name");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->data, WideBytes(L"AI_7"));
}

// Two other processes copy different channels as fast as they can while this
// one pastes: every paste is one channel's five values.
TEST_F(RegistryStore, PasteNeverMixesTwoCopiesInOtherProcesses) {
  // This mutex name is passed to both helpers, so all three processes lock the same mutex. store_
  // uses a different one, which is why a second store is made.
  const std::wstring mutex = test::UniqueName(L"Local\\chanspect-test-exchange-mp");
  RegistryExchangeStore store(key_, mutex);
  // Seeds a whole channel before the helpers start, so the first Paste succeeds even if no helper
  // has copied yet.
  ASSERT_TRUE(store.Copy({"X", "X-name", "X-unt", -1.0, 100.0}));
  test::StartSignal start;
  test::Processes helpers;
  // Each helper copies 800 times. The tags differ in length, so a mixed paste would show in max
  // and min as well as in the texts.
  ASSERT_TRUE(helpers.StartHelper({L"copy", start.name(), key_, mutex, L"X", L"800"}));
  ASSERT_TRUE(helpers.StartHelper({L"copy", start.name(), key_, mutex, L"YYYY", L"800"}));
  // The manual-reset event releases both helpers at once.
  start.Go();
  int pastes = 0;
  const ULONGLONG until = GetTickCount64() + 30000;
  // A do-while makes at least one paste even if both helpers have already finished.
  do {
    const auto pasted = store.Paste();
    ASSERT_TRUE(pasted);
    const std::string& tag = pasted->tagName;
    ASSERT_TRUE(tag == "X" || tag == "YYYY") << tag;
    ASSERT_EQ(pasted->name, tag + "-name");
    ASSERT_EQ(pasted->units, tag + "-unt");
    // The helper sets max to the tag length times 100 and min to minus the length: "X" gives 100
    // and -1, "YYYY" gives 400 and -4.
    ASSERT_EQ(pasted->max, static_cast<double>(tag.size()) * 100.0);
    ASSERT_EQ(pasted->min, -static_cast<double>(tag.size()));
    ++pastes;
  } while (!helpers.AllEnded() && GetTickCount64() < until);
  // Exit code 0 means all of that helper's copies succeeded; Wait reports 98 for a helper that did
  // not end in time.
  for (const DWORD code : helpers.Wait()) EXPECT_EQ(code, 0u);
  // At least two pastes must have run while the helpers were copying.
  EXPECT_GT(pastes, 1);
}

}  // namespace
}  // namespace chanspect
