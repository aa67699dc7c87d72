#pragma once
// Records every message box instead of showing it, and answers questions.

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
  bool Ask(std::string_view text) override {
    asked.emplace_back(text);
    return answer;
  }
  std::vector<ShownMessage> shown;
  std::vector<std::string> asked;
  bool answer = true;  // to every question
};

}  // namespace chanspect::test
