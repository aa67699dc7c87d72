#pragma once
// Records every message box instead of showing it.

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
  std::vector<ShownMessage> shown;
};

}  // namespace chanspect::test
