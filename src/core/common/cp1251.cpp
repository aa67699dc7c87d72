/*
 * Converts text between UTF-8 and code page 1251, and between UTF-8 and UTF-16. Both code page
 * directions use kHighHalf, indexed by byte minus 0x80, while bytes below 0x80 pass through
 * unchanged. UTF-8 input is read one code point at a time by NextCodePoint, which throws
 * EncodingError on malformed bytes, and UTF-8 output is built by AppendUtf8.
 */
#include "core/common/cp1251.h"

#include <array>
#include <cstdint>
#include <optional>

#include "core/common/errors.h"

namespace chanspect {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Bytes 0x80..0xFF; 0x98 has no character in the code page.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Writes the shortest 1 to 4 byte form; e.g. 0x414 is below 0x800, so it becomes 0xC0|0x10 = 0xD0
// and then 0x80|0x14 = 0x94.
void AppendUtf8(std::string& out, char32_t cp) {
  auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  const auto c = static_cast<std::uint32_t>(cp);
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

// The offset is that of the sequence's lead byte, even when a later continuation byte is the
// faulty one.
[[noreturn]] void ThrowMalformed(std::size_t offset) {
  throw EncodingError("Текст не является правильным UTF-8 (байт " + std::to_string(offset) + ")");
}

// Decodes the code point at `pos` and advances past it. Overlong forms,
// surrogates and values above U+10FFFF are malformed.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos) {
  const std::size_t start = pos;
  const auto lead = static_cast<unsigned char>(utf8[pos++]);
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  std::uint32_t cp = 0;
  std::uint32_t minimum = 0;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above only values past
  // U+10FFFF, so they fall to the malformed branch along with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07u;
    minimum = 0x10000;
  } else {
    ThrowMalformed(start);
  }
  for (std::size_t i = 0; i < extra; ++i) {
    if (pos >= utf8.size()) ThrowMalformed(start);
    const auto next = static_cast<unsigned char>(utf8[pos]);
    if ((next & 0xC0) != 0x80) ThrowMalformed(start);
    cp = (cp << 6) | (next & 0x3Fu);
    ++pos;
  }
  // e.g. E0 80 80 decodes to 0, which is below the minimum 0x800, so it is rejected as overlong.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ThrowMalformed(start);
  return static_cast<char32_t>(cp);
}

// Uppercase hex padded to at least four digits, e.g. 0x3A9 gives "U+03A9" and 0x1F600 gives
// "U+1F600".
std::string HexCode(char32_t cp) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  auto c = static_cast<std::uint32_t>(cp);
  do {
    hex.insert(hex.begin(), kDigits[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  while (hex.size() < 4) hex.insert(hex.begin(), '0');
  return "U+" + hex;
}

// The code page's byte for `cp`, or nothing when it has none.
std::optional<char> Cp1251Byte(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  // kHighHalf holds U+FFFD in the slot of 0x98, so without this check U+FFFD would be written as
  // byte 0x98.
  if (cp == kReplacement) return std::nullopt;
  // Linear search of the 128 entries; the first match gives the byte 0x80 plus its index.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == cp) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(utf8, pos);
    const std::optional<char> byte = Cp1251Byte(cp);
    if (!byte) {
      // The message quotes the character's own UTF-8 bytes (start to pos) and its code; malformed
      // input has already thrown inside NextCodePoint.
      throw EncodingError("Символ " +
                          QuoteForMessage(std::string(utf8.substr(start, pos - start))) + " (" +
                          HexCode(cp) + ") нельзя записать в кодировке 1251");
    }
    out.push_back(*byte);
  }
  return out;
}

std::string Utf8ToCp1251Lossy(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    std::optional<char> byte;
    try {
      byte = Cp1251Byte(NextCodePoint(utf8, pos));
    } catch (const EncodingError&) {
      pos = start + 1;  // a malformed byte stands for one character
    }
    out.push_back(byte.value_or('?'));
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Only a capacity hint: ASCII bytes take one output byte, the others two or three.
  out.reserve(cp1251.size() * 2);
  for (const char ch : cp1251) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      out.push_back(ch);
    } else {
      AppendUtf8(out, kHighHalf[byte - 0x80u]);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto cp = static_cast<std::uint32_t>(NextCodePoint(utf8, pos));
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // Values above 0xFFFF become a surrogate pair; e.g. 0x1F600 gives v = 0xF600, high unit
      // 0xD800 + 0x3D = 0xD83D, low unit 0xDC00 + 0x200 = 0xDE00.
      const std::uint32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

// A lone surrogate (possible in Windows text) becomes U+FFFD rather than an
// error: this direction only ever shows text.
std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    // A high surrogate counts as a pair only when a low one follows; the extra ++i then skips the
    // low unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                          (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace chanspect
