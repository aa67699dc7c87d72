/*
 * Returns the build's version text, ignoring the executable; any exception gives empty text.
 */
#include "adapters/executable_version.h"

namespace chanspect {

std::string ExecutableVersionText(const std::filesystem::path& /*executable*/) noexcept {
  try {
    return CHANSPECT_VERSION_TEXT;
  } catch (...) {
    return {};
  }
}

}  // namespace chanspect
