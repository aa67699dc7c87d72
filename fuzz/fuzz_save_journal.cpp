// The save journal's decoding, which the start-up runs on whatever a crash
// left: a journal or nothing, never a crash; what decodes encodes back to the
// same bytes; a journal survives its encoding, and any changed byte of it is
// refused.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/project/save_journal.h"
#include "fuzz_check.h"

// Each input either builds a journal from the fuzzer's data and checks its round trip and damage,
// or decodes the raw bytes and checks that they encode back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using chanspect::DecodeSaveJournal;
  using chanspect::EncodeSaveJournal;
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    chanspect::SaveJournal journal;
    journal.channel = in.ConsumeRandomLengthString(64);
    journal.host = in.ConsumeRandomLengthString(32);
    journal.recordBase = in.ConsumeIntegral<std::int64_t>();
    const auto files = in.ConsumeIntegralInRange<int>(0, 3);
    for (int f = 0; f < files; ++f) {
      chanspect::JournalFile file;
      file.marker = in.ConsumeIntegral<char>();
      file.path = in.ConsumeRandomLengthString(64);
      file.identity = {in.ConsumeIntegral<std::int64_t>(), in.ConsumeIntegral<std::uint64_t>(),
                       in.ConsumeIntegral<std::uint64_t>()};
      const auto ranges = in.ConsumeIntegralInRange<int>(0, 5);
      for (int r = 0; r < ranges; ++r) {
        // Offsets are never negative; each range's old bytes are a random string of up to 64
        // bytes.
        chanspect::JournalRange range{in.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX),
                                      in.ConsumeRandomLengthString(64), {}};
        range.newBytes = in.ConsumeBytesAsString(range.oldBytes.size());
        // When the data runs out, newBytes is padded with zeros, so old and new always have the
        // same length.
        range.newBytes.resize(range.oldBytes.size(), '\0');
        file.ranges.push_back(std::move(range));
      }
      journal.files.push_back(std::move(file));
    }
    const std::string bytes = EncodeSaveJournal(journal);
    FUZZ_CHECK(DecodeSaveJournal(bytes) == journal);
    // at lies in 0 to size - 1, so both the damaged byte and the cut-off prefix fall inside the
    // encoding.
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    // A flip from 1 to 255 is never zero, so the XOR always changes the byte.
    const auto flip = static_cast<char>(in.ConsumeIntegralInRange<int>(1, 255));
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ flip);
    FUZZ_CHECK(!DecodeSaveJournal(damaged));
    // A prefix of at bytes is always shorter than the whole encoding, from the empty string up.
    FUZZ_CHECK(!DecodeSaveJournal(bytes.substr(0, at)));
    return 0;
  }
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  if (const auto journal = DecodeSaveJournal(bytes)) {
    // Bytes that decode must encode back to exactly themselves, so a journal has only one
    // encoding.
    FUZZ_CHECK(EncodeSaveJournal(*journal) == bytes);
  }
  return 0;
}
