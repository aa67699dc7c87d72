#include "core/common/paths.h"

#include <fstream>
#include <memory>

namespace chanspect {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  // Through char8_t the text is taken as UTF-8 on every platform, not as the
  // Windows ANSI code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path WithExtension(const std::filesystem::path& path, std::string_view extension) {
  std::filesystem::path result = path;
  result.replace_extension(PathFromUtf8(extension));
  return result;
}

bool AppendWhole(const std::filesystem::path& path, std::string_view bytes) noexcept {
  try {
    // A buffer larger than the data makes the close issue one write; the
    // file opened for appending puts that write at the end whatever other
    // processes appended meanwhile. The stream takes the wide path on
    // Windows, so non-ANSI folder names work.
    const std::size_t size = bytes.size() + 1;
    const auto buffer = std::make_unique<char[]>(size);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(buffer.get(), static_cast<std::streamsize>(size));
    out.open(path, std::ios::binary | std::ios::app);
    if (!out.is_open()) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
  } catch (...) {
    return false;
  }
}

}  // namespace chanspect
