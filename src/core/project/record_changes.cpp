/*
 * Keeps chosen byte ranges of a file in memory behind the ProjectFile interface, and turns two
 * such images of a record into change-log lines. RangeImage serves each read or write from the one
 * span that holds it whole, changes its copy on writes and keeps every write in order.
 * RecordChangeEntries goes through the fields in save order, reads each field's bytes from both
 * images as a little-endian number, and makes one line for each field that Change finds different.
 */
#include "core/project/record_changes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <stdexcept>

#include "core/common/round10.h"
#include "core/common/value_text.h"
#include "core/passport/channel_fields.h"
#include "core/passport/passport.h"
#include "core/project/channel_record.h"

namespace chanspect {

// The size is the end of the furthest span, not a real file length: spans of 10 bytes at 0 and 4
// bytes at 100 give 104, and no spans give 0.
std::int64_t RangeImage::Size() {
  std::int64_t end = 0;
  for (const Span& s : spans_) end = std::max(end, s.offset + static_cast<std::int64_t>(s.bytes.size()));
  return end;
}

// The range must lie inside a single span, so one that crosses two adjoining spans still throws.
// `at` is the range's start within that span: position 105 in a span at 100 gives at = 5.
std::string& RangeImage::Holding(std::int64_t position, std::size_t size, std::int64_t& at) {
  for (Span& s : spans_) {
    if (position >= s.offset &&
        position + static_cast<std::int64_t>(size) <= s.offset + static_cast<std::int64_t>(s.bytes.size())) {
      at = position - s.offset;
      return s.bytes;
    }
  }
  throw std::logic_error("a record's bytes outside the ranges of its image");
}

// Returns the full size every time, because a range that does not fit throws in Holding instead of
// being cut short.
std::size_t RangeImage::ReadAt(std::int64_t position, char* buffer, std::size_t size) {
  std::int64_t at = 0;
  const std::string& bytes = Holding(position, size, at);
  std::memcpy(buffer, bytes.data() + at, size);
  return size;
}

void RangeImage::WriteAt(std::int64_t position, const char* bytes, std::size_t size) {
  std::int64_t at = 0;
  std::string& held = Holding(position, size, at);
  // The range fits the span, so replace keeps the span's length; the write is then kept, with its
  // position, for writes().
  held.replace(static_cast<std::size_t>(at), size, bytes, size);
  writes_.push_back({position, std::string(bytes, size)});
}

namespace {

// Reads `width` bytes (1 to 4) least significant first: bytes 01 02 give 0x0201. The unread high
// bytes stay zero.
std::uint32_t Bits(ProjectFile& file, std::int64_t position, std::size_t width) {
  unsigned char b[4] = {};
  (void)file.ReadAt(position, reinterpret_cast<char*>(b), width);
  std::uint32_t v = 0;
  for (std::size_t i = width; i-- > 0;) v = (v << 8) | b[i];
  return v;
}

float AsFloat(std::uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The old and the new text of a field, or nothing when it did not change.
std::optional<std::pair<std::string, std::string>> Change(const ChannelField& f, std::uint32_t was,
                                                          std::uint32_t is,
                                                          std::string_view separator) {
  switch (f.stored) {
    case Stored::Float32: {
      const double a = AsFloat(was), b = AsFloat(is);
      // Finite floats are equal when Round10Equal says so, so a difference smaller than that
      // rounding is no change. NaN and infinity compare by bits instead.
      const bool same = std::isfinite(a) && std::isfinite(b) ? Round10Equal(a, b) : was == is;
      if (same) return std::nullopt;
      return std::pair{FormatValue(a, separator), FormatValue(b, separator)};
    }
    case Stored::Bit: {
      // Only the field's own bit is compared; the other bits of the shared word are ignored.
      const bool a = (was & f.bit) != 0, b = (is & f.bit) != 0;
      if (a == b) return std::nullopt;
      return std::pair{std::string(a ? "1" : "0"), std::string(b ? "1" : "0")};
    }
    case Stored::Mask16:
      if (was == is) return std::nullopt;
      return std::pair{MaskHex(static_cast<std::uint16_t>(was)), MaskHex(static_cast<std::uint16_t>(is))};
    case Stored::Int32:
    case Stored::Byte:
      if (was == is) return std::nullopt;
      return std::pair{std::to_string(was), std::to_string(is)};
    case Stored::None:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> RecordChangeEntries(FileMarker marker, std::string_view channel,
                                             bool viewF, std::int64_t recordBase,
                                             ProjectFile& before, ProjectFile& after,
                                             std::string_view decimalSeparator,
                                             std::string_view tail) {
  std::vector<std::string> entries;
  // In the order a save writes them.
  for (const std::size_t row : SaveOrder(viewF)) {
    const ChannelField& f = kChannelFields[row];
    // Each field lies at its fixed offset from the record base, and both images are read at that
    // same place.
    const std::int64_t at = recordBase + f.offset;
    const std::size_t width = StoredWidth(f.stored);
    const auto change =
        Change(f, Bits(before, at, width), Bits(after, at, width), decimalSeparator);
    if (!change) continue;
    // An Int32 field, the view H start value, gets the wider arrow.
    entries.push_back(DbbLogLine(marker, std::string(channel) + std::string(f.logName),
                                 change->first, change->second,
                                 f.stored == Stored::Int32 ? " ->  " : " -> ") +
                      std::string(tail));
  }
  return entries;
}

}  // namespace chanspect
