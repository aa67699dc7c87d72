/*
 * Reads the FileVersion string from an executable's version resource, in the first language and
 * code page its translation table lists, and narrows it with win32::Narrow. Any failure, a thrown
 * exception included, gives an empty string.
 */
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "adapters/executable_version.h"
#include "adapters/win32/wide_text.h"

namespace chanspect {

std::string ExecutableVersionText(const std::filesystem::path& executable) noexcept {
  try {
    // The wide functions of the version API, so a folder name outside the
    // ANSI code page still finds the file.
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(executable.c_str(), 0, size, block.data())) return {};

    void* translation = nullptr;
    UINT translationSize = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation,
                        &translationSize) ||
        translation == nullptr || translationSize < 2 * sizeof(WORD))
      return {};
    // The first pair picks the string table: language 0x0409 and code page 0x04B0 give the key
    // \StringFileInfo\040904B0\FileVersion.
    const auto* pair = static_cast<const WORD*>(translation);

    wchar_t key[64];
    std::swprintf(key, sizeof key / sizeof key[0], L"\\StringFileInfo\\%04X%04X\\FileVersion",
                  static_cast<unsigned>(pair[0]), static_cast<unsigned>(pair[1]));
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), key, &text, &length) || text == nullptr) return {};
    const auto* chars = static_cast<const wchar_t*>(text);
    // The length is capped at what VerQueryValueW reported, and wcsnlen stops earlier at a
    // terminator.
    return win32::Narrow(std::wstring_view(chars, wcsnlen(chars, length)));
  } catch (...) {
    return {};
  }
}

}  // namespace chanspect
