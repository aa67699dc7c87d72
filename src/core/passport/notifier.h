#pragma once
// Every message box of the program goes through this port, so tests record
// them and the gui shows them.

#include <string>
#include <string_view>

namespace chanspect {

enum class MessageKind {
  Error,             // caption "Ошибка", error icon, OK
  Warning,           // warning dialog, OK
  Information,       // information dialog, OK
  Plain,             // the application title as caption, no icon, OK
  ApplicationError,  // the standard error box for an error that ended a handler
  Attention,         // caption "ВНИМАНИЕ", error icon, OK
  Notice,            // caption "Внимание", warning icon, OK
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Modal; returns when the user has closed the box. `systemModal` keeps the
  // box in front of every window.
  virtual void Show(MessageKind kind, std::string_view text, bool systemModal = false) = 0;
  // A warning that asks whether to go on: "Да" (the default, taken by Enter)
  // gives true, "Нет" (also Esc) false.
  virtual bool AskToGoOn(std::string_view text) = 0;
};

inline constexpr std::string_view kApplicationTitle = "Паспорт кнанала Chanspect ";
inline constexpr std::string_view kErrorCaption = "Ошибка";

}  // namespace chanspect
