#pragma once
// Per-keystroke filters of the passport's edits and the hidden chord that
// unlocks the write buttons.

#include <cstdint>
#include <string_view>

namespace chanspect {

inline constexpr char32_t kBackspace = 8;
inline constexpr std::string_view kNotADigitMessage = "Не цифровой символ!";

// Backspace, "-", "0".."9" or the locale's decimal separator.
bool NumericFilterAccepts(char32_t ch, char32_t decimalSeparator);
// Backspace, "0".."9", "A".."F", "a".."f".
bool HexFilterAccepts(char32_t ch);

// The letter of the chord Ctrl+Alt+Shift+<letter>.
inline constexpr char kChordLetter = 'K';
bool IsUnlockChord(bool ctrl, bool alt, bool shift, char32_t keyLetter);

// The chord's key is a physical key: the one that types K on a Latin layout,
// whatever the active layout types on it ("Л" on the Russian one). Known by
// the platform's own codes of the key where the event carries them, and only
// then by the letter (events without codes: offscreen, synthetic ones).
enum class NativeKeyCodes {
  None,     // no platform codes (offscreen, tests): the letter alone decides
  Windows,  // scan code (set 1) and virtual-key code
  Evdev,    // X11 and Wayland key codes: the Linux input code plus 8
};
bool IsChordKey(char32_t keyLetter, std::uint32_t nativeScanCode, std::uint32_t nativeVirtualKey,
                NativeKeyCodes codes);

}  // namespace chanspect
