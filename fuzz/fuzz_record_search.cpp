// The block-wise record search against a naive search of the whole buffer:
// random names, contents, block sizes, and files that end before (or after)
// the size they reported.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/project/channel_record.h"
#include "fuzz_check.h"

namespace {

using chanspect::ContinuesChannelName;
using chanspect::kNoRecord;

// Bytes in memory; Size() may claim another length than the bytes hold, as
// a file that shrinks or grows during the search would.
class MemoryFile final : public chanspect::ProjectFile {
 public:
  MemoryFile(std::string bytes, std::int64_t claimedSize)
      : bytes_(std::move(bytes)), claimed_(claimedSize) {}
  std::int64_t Size() override { return claimed_; }
  std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override {
    FUZZ_CHECK(position >= 0);
    const auto at = static_cast<std::size_t>(position);
    if (at >= bytes_.size()) return 0;
    const std::size_t n = std::min(size, bytes_.size() - at);
    std::memcpy(buffer, bytes_.data() + at, n);
    return n;
  }
  void WriteAt(std::int64_t, const char*, std::size_t) override { std::abort(); }
  void Flush() override {}
  void Close() noexcept override {}

 private:
  std::string bytes_;
  std::int64_t claimed_;
};

// The rule on the whole buffer at once: the first occurrence a zero byte
// ends, else the first whose next byte cannot continue a name (the end of
// the file counts as such a byte).
std::int64_t NaiveFind(std::string_view bytes, std::string_view name, std::size_t block) {
  if (name.empty() || name.size() >= block || name.find('\0') != std::string_view::npos) {
    return kNoRecord;
  }
  std::int64_t fallback = kNoRecord;
  for (std::size_t at = bytes.find(name); at != std::string_view::npos;
       at = bytes.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if (after == bytes.size()) {
      if (fallback == kNoRecord) fallback = static_cast<std::int64_t>(at);
      continue;
    }
    if (bytes[after] == '\0') return static_cast<std::int64_t>(at);
    if (fallback == kNoRecord && !ContinuesChannelName(static_cast<unsigned char>(bytes[after]))) {
      fallback = static_cast<std::int64_t>(at);
    }
  }
  return fallback;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto block = in.ConsumeIntegralInRange<std::size_t>(1, 96);
  const std::string name = in.ConsumeRandomLengthString(12);
  // Mostly the true length, sometimes a file that shrank or grew meanwhile.
  const auto skew = in.ConsumeIntegralInRange<int>(-8, 8);
  const bool skewed = in.ConsumeBool() && in.ConsumeBool();
  std::string bytes = in.ConsumeRemainingBytesAsString();
  // Small alphabets make names and their near misses common.
  if (!name.empty() && !bytes.empty() && (bytes[0] & 1) != 0) {
    for (char& c : bytes) {
      const auto u = static_cast<unsigned char>(c);
      c = u % 5 == 0 ? '\0' : u % 5 == 1 ? '_' : name[u % name.size()];
    }
  }
  const auto actual = static_cast<std::int64_t>(bytes.size());
  const std::int64_t claimed = skewed ? std::max<std::int64_t>(0, actual + skew) : actual;

  MemoryFile file(bytes, claimed);
  const std::int64_t found = chanspect::FindChannelRecord(file, name, block);
  const std::string_view seen =
      std::string_view(bytes).substr(0, static_cast<std::size_t>(std::min(claimed, actual)));
  const std::int64_t expected = NaiveFind(seen, name, block);
  if (found != expected) {
    std::fprintf(stderr, "block %zu, name %zu bytes, file %zu (claimed %lld): found %lld, expected %lld\n",
                 block, name.size(), bytes.size(), static_cast<long long>(claimed),
                 static_cast<long long>(found), static_cast<long long>(expected));
    std::abort();
  }
  return 0;
}
