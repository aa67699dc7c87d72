#pragma once
// UTF-8 inside, UTF-16 for the wide Windows functions.

#include <string>
#include <string_view>

#include "core/common/cp1251.h"

namespace chanspect::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Throws EncodingError on malformed UTF-8.
inline std::wstring Wide(std::string_view utf8) {
  const std::u16string u16 = Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

inline std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace chanspect::win32
