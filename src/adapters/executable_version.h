#pragma once
// The version text the About box shows. On Windows: "FileVersion" of the
// executable's version resource, in the string table named by the first
// entry of its translation table; empty when any of that is missing. On
// other platforms: the build's version.

#include <filesystem>
#include <string>

namespace chanspect {

// UTF-8. Never throws.
std::string ExecutableVersionText(const std::filesystem::path& executable) noexcept;

}  // namespace chanspect
