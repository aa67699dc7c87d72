/*
 * Tests the key filters: which characters a numeric field and a hex field accept, and when a key
 * press counts as the unlock chord. The chord is judged by the typed letter and by the physical
 * key's native scan and virtual-key codes. Each predicate is run over a table of cases, and a
 * failure prints the offending character as a number.
 */
#include "core/passport/key_filters.h"

#include <gtest/gtest.h>

namespace chanspect {
namespace {

// One character and whether the filter under test should let it through.
struct CharCase {
  char32_t ch;
  bool accepted;
};

TEST(NumericFilter, AcceptsDigitsMinusBackspaceAndOnlyTheLocaleSeparator) {
  // Both separators are tried, to show that the filter follows the separator it is given rather
  // than a fixed one.
  for (char32_t separator : {U'.', U','}) {
    const char32_t other = separator == U'.' ? U',' : U'.';
    // Backspace, minus and digits pass under either separator. Exponent letters, plus, space,
    // letters of other scripts and other control characters are refused, as is the other
    // separator.
    const CharCase cases[] = {
        {kBackspace, true}, {U'-', true},  {U'0', true},   {U'9', true},  {separator, true},
        {other, false},     {U'/', false}, {U':', false},  {U'+', false}, {U'e', false},
        {U'E', false},      {U' ', false}, {U'ж', false},  {0x16, false}, {0, false},
        {U'\r', false},     {0x7F, false}, {U'\t', false},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(NumericFilterAccepts(c.ch, separator), c.accepted)
          << "char " << static_cast<unsigned>(c.ch) << ", separator "
          << static_cast<char>(separator);
    }
  }
}

TEST(HexFilter, AcceptsHexDigitsOfBothCasesAndBackspace) {
  // Besides backspace, only 0-9, A-F and a-f pass. The characters just outside each range ('/',
  // ':', '@', 'G', '`', 'g') check both ends of it.
  const CharCase cases[] = {
      {kBackspace, true}, {U'0', true},  {U'9', true},  {U'A', true},  {U'F', true},
      {U'a', true},       {U'f', true},  {U'G', false}, {U'g', false}, {U'@', false},
      {U'`', false},      {U'/', false}, {U':', false}, {U'-', false}, {U'.', false},
      {0x16, false},      {U'А', false},  // Cyrillic А looks like A
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexFilterAccepts(c.ch), c.accepted) << "char " << static_cast<unsigned>(c.ch);
  }
}

TEST(UnlockChord, NeedsAllThreeModifiersAndTheLetter) {
  // kChordLetter is treated as an upper-case Latin letter; its lower-case form is found by
  // shifting from 'A' to 'a'.
  const char32_t letter = static_cast<char32_t>(kChordLetter);
  const char32_t lower = letter - U'A' + U'a';
  EXPECT_TRUE(IsUnlockChord(true, true, true, letter));
  EXPECT_TRUE(IsUnlockChord(true, true, true, lower));

  EXPECT_FALSE(IsUnlockChord(false, true, true, letter));
  EXPECT_FALSE(IsUnlockChord(true, false, true, letter));
  EXPECT_FALSE(IsUnlockChord(true, true, false, letter));
  // The code points on either side of the letter must fail even with all modifiers held.
  EXPECT_FALSE(IsUnlockChord(true, true, true, letter + 1));
  EXPECT_FALSE(IsUnlockChord(true, true, true, letter - 1));
  EXPECT_FALSE(IsUnlockChord(true, true, true, letter & 0x1F));  // the control character
}

// The same physical key under the Latin and the Russian layout: the Russian
// one reports no Latin letter, only the key's own codes tell it.
TEST(UnlockChord, KeyIsThePhysicalKeyInEveryLayout) {
  // Zero as the letter means the layout reported no Latin letter for the key.
  constexpr char32_t kNoLetter = 0;
  const struct {
    const char* what;
    char32_t letter;
    std::uint32_t scan;
    std::uint32_t virtualKey;
    NativeKeyCodes codes;
    bool chord;
  } cases[] = {
      {"Windows, Latin K", U'K', 0x25, 0x4B, NativeKeyCodes::Windows, true},
      {"Windows, Russian Л", kNoLetter, 0x25, 0x4B, NativeKeyCodes::Windows, true},
      {"Windows, Russian Л, virtual key only", kNoLetter, 0, 0x4B, NativeKeyCodes::Windows, true},
      {"Windows, the key beside it", kNoLetter, 0x26, 0x4C, NativeKeyCodes::Windows, false},
      {"X11, Latin k", U'k', 45, 0x6B, NativeKeyCodes::Evdev, true},
      {"X11, Russian л", kNoLetter, 45, 0x6CB, NativeKeyCodes::Evdev, true},
      {"X11, the key beside it", kNoLetter, 46, 0x6C4, NativeKeyCodes::Evdev, false},
      {"X11 codes read as Windows ones", kNoLetter, 45, 0x6CB, NativeKeyCodes::Windows, false},
      {"Windows, K reported by another key", U'K', 0x31, 0x4E, NativeKeyCodes::Windows, false},
      {"X11, K typed by another key", U'k', 46, 0x6B, NativeKeyCodes::Evdev, false},
      {"X11, letter without codes", U'K', 0, 0, NativeKeyCodes::Evdev, true},
      {"no codes, letter K", U'K', 0, 0, NativeKeyCodes::None, true},
      {"no codes, no letter", kNoLetter, 0x25, 0x4B, NativeKeyCodes::None, false},
  };
  // In this table, native codes that match the key decide even without a letter, and codes from
  // another key override a matching letter. Codes read under the wrong kind do not match. The
  // letter alone decides only when both codes are zero or the kind is None.
  for (const auto& c : cases) {
    EXPECT_EQ(IsChordKey(c.letter, c.scan, c.virtualKey, c.codes), c.chord) << c.what;
  }
}

}  // namespace
}  // namespace chanspect
