#pragma once
// The channel's passport as the core holds it. The start-up, the OPC
// refresh and the project file fill it; the window shows it and hands back
// what the user edited (PassportValues); the apply, the save, the comparison
// and the trend read it. Fields are addressed by their row of kChannelFields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/passport/channel_fields.h"

namespace chanspect {

enum class ChannelKind { F, H };  // analogue, discrete

enum class MaskKind { Set, Inversion, Incompatibility };

// Why a field is marked: the server holds something other than what was just
// written to it, or the project file holds something other than the server.
enum class FieldMark { ServerHolds, ProjectHolds };

inline constexpr std::size_t kPeriodUnitCount = 13;  // the choices of the period's unit

// Four upper-case hexadecimal digits with leading zeros, as a mask is shown.
std::string MaskHex(std::uint16_t mask);

// What the user can change, as the window shows it: numbers as typed.
struct PassportValues {
  PassportValues();  // what the window shows before anything is read

  // The live values, limits, processing numbers and the period, by row.
  std::array<std::string, kChannelFields.size()> texts{};
  // Every field the record keeps as a bit (archiving flags, switches, the
  // start state "OFF"), by row.
  std::array<bool, kChannelFields.size()> checked{};
  std::string startValue;
  int periodUnit = 0;  // -1: no choice
  std::array<std::uint16_t, 3> masks{};  // by MaskKind

  bool& Checked(std::size_t row) { return checked.at(row); }
  bool Checked(std::size_t row) const { return checked.at(row); }
  std::string& Text(std::size_t row) { return texts.at(row); }
  const std::string& Text(std::size_t row) const { return texts.at(row); }
  std::uint16_t& Mask(MaskKind kind) { return masks.at(static_cast<std::size_t>(kind)); }
  std::uint16_t Mask(MaskKind kind) const { return masks.at(static_cast<std::size_t>(kind)); }
};

struct Passport {
  Passport();  // what the window shows before anything is read

  std::string channel;  // the name it was started with
  // Unknown until the record is read; the window then shows view F's words
  // and both panels as designed.
  std::optional<ChannelKind> kind;
  std::string comment;
  std::string units;
  PassportValues values;
  // The trend opens only for a channel the server archives.
  bool trendAvailable = true;
  // Notes of marked fields by attribute; an empty note is no mark.
  std::array<std::string, kAttributeCount> serverNotes{};
  std::array<std::string, kAttributeCount> projectNotes{};
  std::string projectStatus;  // the comparison's line; empty: hidden

  bool IsViewF() const noexcept { return kind != ChannelKind::H; }
  std::array<std::string, kAttributeCount>& Notes(FieldMark mark) {
    return mark == FieldMark::ServerHolds ? serverNotes : projectNotes;
  }
  const std::array<std::string, kAttributeCount>& Notes(FieldMark mark) const {
    return mark == FieldMark::ServerHolds ? serverNotes : projectNotes;
  }
};

// A text read as a number: the value, or the error that names the text.
template <class T>
struct Reading {
  T value{};
  std::string error;
  bool ok() const noexcept { return error.empty(); }
  // The value; throws the ConversionError when the text was no number.
  T get() const;
};

// The passport's texts read once with the locale, in every form the apply
// and the save write them.
struct PassportInput {
  // The numbers as the OPC apply writes them (limits, processing, period), by row.
  std::array<Reading<double>, kAttributeCount> numbers{};
  // The float32 fields of view F as the record holds them, by row.
  std::array<Reading<float>, kAttributeCount> floats{};
  Reading<std::uint8_t> period;     // the record's byte
  Reading<float> startF;            // view F start value
  Reading<std::uint32_t> startH;    // view H start value, its 32 bits
};
PassportInput ReadInput(const PassportValues& values, std::string_view decimalSeparator);

// The attributes the OPC apply writes as numbers: the limits, the
// processing numbers and the period.
inline constexpr bool IsNumberAttribute(std::size_t row) {
  return row < kAttributeCount && kChannelFields[row].applyOrder != kNoOrder &&
         kChannelFields[row].stored != Stored::Bit;
}

}  // namespace chanspect
