#pragma once
// Code page 1251: the 8-bit text of project files, units list, change log,
// settings and registry. Inside, text is UTF-8.

#include <string>
#include <string_view>

namespace chanspect {

// Throws EncodingError when `utf8` is malformed or holds a character that
// code page 1251 cannot hold (never a silent '?').
std::string Utf8ToCp1251(std::string_view utf8);
// For text that must never be lost (the change log): each character the code
// page cannot hold, and each malformed byte, becomes '?'.
std::string Utf8ToCp1251Lossy(std::string_view utf8);

// Every byte has a meaning except 0x98, which maps to U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-8 to UTF-16 code units (OPC item ids, Windows wide APIs).
// Throws EncodingError on malformed input.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace chanspect
