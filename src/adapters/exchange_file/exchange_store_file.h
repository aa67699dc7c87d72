#pragma once
// The exchange store as one file, for platforms without the registry:
// <directory>/AddChannel holds the five values as tagged records
// (name, 0, type 'S' or 'B', 4-byte little-endian size, data: a text with
// its terminating zero, or the 8 bytes of a double). A copy replaces the file
// by a rename, so a paste reads one copy's five values or another's, never a
// mixture.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/trend/exchange_store.h"

namespace chanspect {

// $XDG_CONFIG_HOME/chanspect, or $HOME/.config/chanspect when that is unset,
// empty or relative; empty when neither gives an absolute folder.
std::filesystem::path ExchangeDirectoryFor(const char* xdgConfigHome, const char* home);
std::filesystem::path DefaultExchangeDirectory();

// The file's bytes for a channel (texts CP1251; throws EncodingError for one
// the code page cannot hold), and the channel a file's bytes hold: a missing
// text reads as empty; a missing "max" or "min", or a value of another type
// or size, throws ExchangeStoreError. Records after a malformed one are lost.
std::string EncodeExchangeFile(const ExchangeChannel& channel);
ExchangeChannel DecodeExchangeFile(std::string_view bytes);

class FileExchangeStore final : public ExchangeStore {
 public:
  explicit FileExchangeStore(std::filesystem::path directory);

  const std::filesystem::path& file() const noexcept { return file_; }

  bool Copy(const ExchangeChannel& channel) override;
  std::optional<ExchangeChannel> Paste() override;

 private:
  std::filesystem::path directory_;
  std::filesystem::path file_;
};

}  // namespace chanspect
