#include "core/project/record_changes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>
#include <stdexcept>

#include "core/common/round10.h"
#include "core/common/value_text.h"
#include "core/passport/mask_editor.h"
#include "core/project/channel_record.h"

namespace chanspect {

std::int64_t RangeImage::Size() {
  std::int64_t end = 0;
  for (const Span& s : spans_) end = std::max(end, s.offset + static_cast<std::int64_t>(s.bytes.size()));
  return end;
}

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

std::size_t RangeImage::ReadAt(std::int64_t position, char* buffer, std::size_t size) {
  std::int64_t at = 0;
  const std::string& bytes = Holding(position, size, at);
  std::memcpy(buffer, bytes.data() + at, size);
  return size;
}

void RangeImage::WriteAt(std::int64_t position, const char* bytes, std::size_t size) {
  std::int64_t at = 0;
  std::string& held = Holding(position, size, at);
  held.replace(static_cast<std::size_t>(at), size, bytes, size);
  writes_.push_back({position, std::string(bytes, size)});
}

namespace {

enum class Kind { Float, Int, Byte, Bit, Mask };

struct Logged {
  Kind kind;
  std::int64_t offset;
  std::uint8_t bit;           // Kind::Bit
  std::string_view suffix;    // after the channel's name
};

// In the order a save writes them.
constexpr Logged kCommon[] = {
    {Kind::Byte, field::Frq, 0, ".Frq"},
    {Kind::Byte, field::N_FRQ, 0, ".N_FRQ"},
    {Kind::Bit, field::Flags2, flag::OffAtStart, ".On_StartValue"},
    {Kind::Bit, field::Flags2, flag::Otrab, ".Otrab_StartValue"},
    {Kind::Bit, field::Flags2, flag::AB, ".AB"},
    {Kind::Bit, field::Flags2, flag::EB, ".EB"},
    {Kind::Bit, field::Flags2, flag::RB, ".RB"},
    {Kind::Bit, field::Flags1, flag::MB, ".MB"},
};
constexpr Logged kLimitsF[] = {
    {Kind::Float, field::HL, 0, ".HL"},   {Kind::Float, field::HA, 0, ".HA"},
    {Kind::Float, field::HW, 0, ".HW"},   {Kind::Float, field::LL, 0, ".LL"},
    {Kind::Float, field::LA, 0, ".LA"},   {Kind::Float, field::LW, 0, ".LW"},
    {Kind::Float, field::HYST, 0, ".HYST"}, {Kind::Float, field::KX, 0, ".KX"},
    {Kind::Float, field::Z, 0, ".Z"},     {Kind::Float, field::AP, 0, ".AP"},
    {Kind::Float, field::DP, 0, ".DP"},   {Kind::Float, field::DS, 0, ".DS"},
};
constexpr Logged kTailF[] = {
    {Kind::Float, field::StartValue, 0, ".StartValue"},
    {Kind::Bit, field::Flags1, flag::DS_CB, ".DS_CB"},
    {Kind::Bit, field::Flags1, flag::AP_CB, ".AP_CB"},
    {Kind::Bit, field::Flags1, flag::DP_CB, ".DP_CB"},
    {Kind::Bit, field::Flags1, flag::Z_CB, ".Z_CB"},
    {Kind::Bit, field::Flags1, flag::KX_CB, ".KX_CB"},
};
constexpr Logged kTailH[] = {
    {Kind::Int, field::StartValue, 0, ".StartValue"},
    {Kind::Bit, field::Flags1, flag::INV_CB, ".INV_CB"},
    {Kind::Mask, field::InversionMask, 0, ".INV"},
    {Kind::Bit, field::Flags1, flag::SET_CB, ".SET_CB"},
    {Kind::Mask, field::SetMask, 0, ".SET"},
    {Kind::Bit, field::Flags1, flag::NSOV_CB, ".NSOV_CB"},
    {Kind::Mask, field::IncompatibilityMask, 0, ".NSOV"},
};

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
std::optional<std::pair<std::string, std::string>> Change(const Logged& f, std::uint32_t was,
                                                          std::uint32_t is,
                                                          std::string_view separator) {
  switch (f.kind) {
    case Kind::Float: {
      const double a = AsFloat(was), b = AsFloat(is);
      const bool same = std::isfinite(a) && std::isfinite(b) ? Round10Equal(a, b) : was == is;
      if (same) return std::nullopt;
      return std::pair{FormatValue(a, separator), FormatValue(b, separator)};
    }
    case Kind::Bit: {
      const bool a = (was & f.bit) != 0, b = (is & f.bit) != 0;
      if (a == b) return std::nullopt;
      return std::pair{std::string(a ? "1" : "0"), std::string(b ? "1" : "0")};
    }
    case Kind::Mask:
      if (was == is) return std::nullopt;
      return std::pair{MaskHex(static_cast<std::uint16_t>(was)), MaskHex(static_cast<std::uint16_t>(is))};
    case Kind::Int:
    case Kind::Byte:
      if (was == is) return std::nullopt;
      return std::pair{std::to_string(was), std::to_string(is)};
  }
  return std::nullopt;
}

std::size_t Width(Kind kind) {
  switch (kind) {
    case Kind::Float:
    case Kind::Int:
      return 4;
    case Kind::Mask:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

std::vector<std::string> RecordChangeEntries(FileMarker marker, std::string_view channel,
                                             bool viewF, std::int64_t recordBase,
                                             ProjectFile& before, ProjectFile& after,
                                             std::string_view decimalSeparator,
                                             std::string_view tail) {
  std::vector<std::string> entries;
  const auto add = [&](const Logged& f) {
    const std::int64_t at = recordBase + f.offset;
    const auto change = Change(f, Bits(before, at, Width(f.kind)), Bits(after, at, Width(f.kind)),
                               decimalSeparator);
    if (!change) return;
    entries.push_back(DbbLogLine(marker, std::string(channel) + std::string(f.suffix), change->first,
                                 change->second, f.kind == Kind::Int ? " ->  " : " -> ") +
                      std::string(tail));
  };
  if (viewF) {
    for (const Logged& f : kLimitsF) add(f);
  }
  for (const Logged& f : kCommon) add(f);
  if (viewF) {
    for (const Logged& f : kTailF) add(f);
  } else {
    for (const Logged& f : kTailH) add(f);
  }
  return entries;
}

}  // namespace chanspect
