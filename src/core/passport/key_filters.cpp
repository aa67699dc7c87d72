#include "core/passport/key_filters.h"

namespace chanspect {

namespace {

bool IsDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

}  // namespace

bool NumericFilterAccepts(char32_t ch, char32_t decimalSeparator) {
  return ch == kBackspace || ch == U'-' || IsDigit(ch) || ch == decimalSeparator;
}

bool HexFilterAccepts(char32_t ch) {
  return ch == kBackspace || IsDigit(ch) || (ch >= U'A' && ch <= U'F') ||
         (ch >= U'a' && ch <= U'f');
}

bool IsUnlockChord(bool ctrl, bool alt, bool shift, char32_t keyLetter) {
  // A letter key is the same key whatever Caps Lock or Shift make of it.
  const auto upper = static_cast<char32_t>(kChordLetter);
  const auto lower = upper + (U'a' - U'A');
  return ctrl && alt && shift && (keyLetter == upper || keyLetter == lower);
}

bool IsChordKey(char32_t keyLetter, std::uint32_t nativeScanCode, std::uint32_t nativeVirtualKey,
                NativeKeyCodes codes) {
  // An event with the platform's codes is judged by the key alone: the letter
  // K typed by another key (another layout) is not the chord.
  const bool hasCodes = nativeScanCode != 0 || nativeVirtualKey != 0;
  switch (hasCodes ? codes : NativeKeyCodes::None) {
    case NativeKeyCodes::Windows:
      // Cyrillic layouts keep the Latin virtual-key codes of the letter keys.
      return nativeScanCode == 0x25 || nativeVirtualKey == 0x4B;
    case NativeKeyCodes::Evdev:
      return nativeScanCode == 37 + 8;  // KEY_K
    case NativeKeyCodes::None:
      break;
  }
  const auto upper = static_cast<char32_t>(kChordLetter);
  return keyLetter == upper || keyLetter == upper + (U'a' - U'A');
}

}  // namespace chanspect
