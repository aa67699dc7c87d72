// The exchange file's decoding on arbitrary bytes: a channel or the store's
// own error, never a crash; what decodes encodes back to the same channel;
// and any channel survives its own encoding.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapters/exchange_file/exchange_store_file.h"
#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "fuzz_check.h"

namespace {

using chanspect::ExchangeChannel;

bool Same(const ExchangeChannel& a, const ExchangeChannel& b) {
  return a.tagName == b.tagName && a.name == b.name && a.units == b.units &&
         std::bit_cast<std::uint64_t>(a.max) == std::bit_cast<std::uint64_t>(b.max) &&
         std::bit_cast<std::uint64_t>(a.min) == std::bit_cast<std::uint64_t>(b.min);
}

std::string TextWithoutZero(FuzzedDataProvider& in) {
  std::string bytes = in.ConsumeRandomLengthString(40);
  for (char& c : bytes)
    if (c == '\0') c = ' ';
  return chanspect::Cp1251ToUtf8(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    ExchangeChannel c;
    c.tagName = TextWithoutZero(in);
    c.name = TextWithoutZero(in);
    c.units = TextWithoutZero(in);
    c.max = in.ConsumeFloatingPoint<double>();
    c.min = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    std::string bytes;
    try {
      bytes = chanspect::EncodeExchangeFile(c);
    } catch (const chanspect::EncodingError&) {
      return 0;  // 0x98 has no character the code page can store again
    }
    FUZZ_CHECK(Same(chanspect::DecodeExchangeFile(bytes), c));
    return 0;
  }

  const std::string bytes = in.ConsumeRemainingBytesAsString();
  ExchangeChannel decoded;
  try {
    decoded = chanspect::DecodeExchangeFile(bytes);
  } catch (const chanspect::ExchangeStoreError&) {
    return 0;
  }
  std::string again;
  try {
    again = chanspect::EncodeExchangeFile(decoded);
  } catch (const chanspect::EncodingError&) {
    return 0;
  }
  FUZZ_CHECK(Same(chanspect::DecodeExchangeFile(again), decoded));
  return 0;
}
