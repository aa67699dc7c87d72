/*
 * Checks conversion between code page 1251 bytes and UTF-8, and between UTF-8 and UTF-16. Each
 * defined byte must decode and encode back to itself, and known characters are checked in both
 * directions. An undefined byte decodes to the replacement character, and text outside the code
 * page or malformed UTF-8 throws EncodingError.
 */
#include "core/common/cp1251.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/errors.h"

namespace chanspect {
namespace {

TEST(Cp1251, EveryDefinedByteSurvivesTheRoundTrip) {
  // Byte 0 is left to the NUL check below, which needs a string built with an explicit length.
  for (int b = 1; b < 256; ++b) {
    // 0x98 is the undefined byte: it decodes to the replacement character, which encoding refuses,
    // so it cannot round-trip.
    if (b == 0x98) continue;
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp1251ToUtf8(byte);
    // ASCII bytes stay one byte, and every byte from 0x80 up must become a multi-byte UTF-8
    // sequence.
    EXPECT_EQ(utf8.size() == 1, b < 0x80);
    EXPECT_EQ(Utf8ToCp1251(utf8), byte);
  }
}

TEST(Cp1251, KnownCharacters) {
  const struct {
    const char* utf8;
    const char* cp1251;
  } cases[] = {
      {"Паспорт канала", "\xCF\xE0\xF1\xEF\xEE\xF0\xF2 \xEA\xE0\xED\xE0\xEB\xE0"},
      {"АЯаяЁё", "\xC0\xDF\xE0\xFF\xA8\xB8"},
      {"€", "\x88"},
      {"№", "\xB9"},
      {"—–", "\x97\x96"},
      {"«»", "\xAB\xBB"},
      {"ЂЉЏђџ", "\x80\x8A\x8F\x90\x9F"},
      {"ҐґІіЇїЄєЎў", "\xA5\xB4\xB2\xB3\xAF\xBF\xAA\xBA\xA1\xA2"},
      {"\xC2\xA0°±µ", "\xA0\xB0\xB1\xB5"},
      {"™", "\x99"},
  };
  // Each pair must hold both ways, so encoding and decoding agree on every listed character.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
    EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
  }
}

TEST(Cp1251, UndefinedByteDecodesAsReplacementCharacter) {
  EXPECT_EQ(Cp1251ToUtf8(std::string("a\x98z")), "a\xEF\xBF\xBDz");
  // Built with length 1 so the NUL byte is really in the string; it must come through unchanged.
  EXPECT_EQ(Cp1251ToUtf8(std::string("\0", 1)), std::string("\0", 1));
}

TEST(Cp1251, CharactersOutsideTheCodePageAreErrorsNamingThem) {
  // The replacement character itself is among the refused texts, so a decoded undefined byte
  // cannot be written back.
  for (const char* text : {"中", "\xEF\xBF\xBD", "é", "😀"}) {
    SCOPED_TRACE(text);
    try {
      Utf8ToCp1251(std::string("Канал ") + text);
      ADD_FAILURE() << "encoded";
    } catch (const EncodingError& e) {
      const std::string message = e.what();
      // The message must quote the offending character.
      EXPECT_NE(message.find(text), std::string::npos) << message;
    }
  }
}

TEST(Utf8, MalformedInputIsAnError) {
  const char* cases[] = {
      "\xC3",              // truncated
      "a\x80",             // stray continuation byte
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
      "\xE2\x82",          // truncated euro sign
  };
  for (const char* text : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    // Both UTF-8 readers must reject the same malformed sequences.
    EXPECT_THROW(Utf8ToCp1251(text), EncodingError);
    EXPECT_THROW(Utf8ToUtf16(text), EncodingError);
  }
}

TEST(Utf16, RoundTripIncludingSurrogatePairs) {
  const std::string utf8 = "AI_12.HL Задвижка €😀";
  // U+1F600 lies above U+FFFF, so in UTF-16 it takes a surrogate pair.
  const std::u16string utf16 = u"AI_12.HL Задвижка €\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
  // A lone surrogate cannot be UTF-8; it shows as the replacement character.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t{0xD800}, u'b'}), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace chanspect
