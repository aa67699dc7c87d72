/*
 * Builds IoError's user text, adding the OS error code when it is nonzero.
 */
#include "core/common/errors.h"

namespace chanspect {

namespace {

std::string WithOsError(const std::string& userText, int osError) {
  if (osError == 0) return userText;
  return userText + " (код ошибки " + std::to_string(osError) + ")";
}

}  // namespace

IoError::IoError(const std::string& userText, int osError)
    : Error(WithOsError(userText, osError)), osError_(osError) {}

IoError IoError::WithNote(const std::string& note) const {
  // Formatted takes what() unchanged, so the code suffix already in it is not added twice.
  return IoError(Formatted{}, what() + note, osError_);
}

std::string QuoteForMessage(const std::string& text) { return "\"" + text + "\""; }

}  // namespace chanspect
