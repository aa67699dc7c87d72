#pragma once
// Per-keystroke filters of the passport's edits and the hidden chord that
// unlocks the write buttons.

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

}  // namespace chanspect
