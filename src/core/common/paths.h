#pragma once
// Paths travel as UTF-8 text inside the program.

#include <filesystem>
#include <string>
#include <string_view>

namespace chanspect {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The executable's path with its extension replaced ("x/chanspect" and
// "x/chanspect.exe" both give "x/chanspect.INI" for ".INI").
std::filesystem::path WithExtension(const std::filesystem::path& path, std::string_view extension);

// Appends `bytes` to the file in one write, creating it when missing, and
// closes it again. Several processes appending at once never interleave
// inside one call's bytes. False when the file cannot be opened or written.
bool AppendWhole(const std::filesystem::path& path, std::string_view bytes) noexcept;

}  // namespace chanspect
