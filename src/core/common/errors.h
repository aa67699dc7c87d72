#pragma once
// Failures raised by the platform layers carry the text a user sees. The gui
// catches them at the event-handler boundary and shows the standard error box.

#include <stdexcept>
#include <string>

namespace chanspect {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& userText) : std::runtime_error(userText) {}
};

// A text that is no number (or no integer) where one is needed.
class ConversionError : public Error {
 public:
  using Error::Error;
};

// A file operation failed; osError is the operating system's error number.
class IoError : public Error {
 public:
  IoError(const std::string& userText, int osError);
  int osError() const noexcept { return osError_; }
  // The same error with `note` after its whole text.
  IoError WithNote(const std::string& note) const;

 private:
  struct Formatted {};
  IoError(Formatted, const std::string& text, int osError) : Error(text), osError_(osError) {}
  int osError_;
};

// Text that the 8-bit code page cannot hold, or bytes that are no UTF-8.
class EncodingError : public Error {
 public:
  using Error::Error;
};

// "<what>" quoted for messages, e.g. '"1,5" не является правильным числом'.
std::string QuoteForMessage(const std::string& text);

}  // namespace chanspect
