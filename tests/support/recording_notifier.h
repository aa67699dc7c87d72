#pragma once
// Records every message box instead of showing it, and answers questions.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/passport/notifier.h"

namespace chanspect::test {

struct ShownMessage {
  MessageKind kind;
  std::string text;
  friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

class RecordingNotifier : public Notifier {
 public:
  void Show(MessageKind kind, std::string_view text, bool /*systemModal*/ = false) override {
    shown.push_back({kind, std::string(text)});
  }
  // Questions are kept apart from the boxes shown, so a test of something
  // else is not disturbed by one; unscripted answers take the default, "Да".
  bool AskToGoOn(std::string_view text) override {
    asked.emplace_back(text);
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<ShownMessage> shown;
  std::vector<std::string> asked;
  std::deque<bool> answers;
};

}  // namespace chanspect::test
