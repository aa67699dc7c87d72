#pragma once
// UTF-8 texts of the core as Qt strings.

#include <QString>

#include <string_view>

namespace chanspect {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace chanspect
