#pragma once
// A channel's record inside a project file: found by the bytes of the
// channel's name, its fields addressed by fixed distances from the name's
// first byte. Single typed reads of those fields and the units lookup.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/passport/channel_fields.h"
#include "core/project/project_file.h"

namespace chanspect {

// Distances of the record's fields from the first byte of the name; the
// passport's fields are placed in kChannelFields.
namespace field {
constexpr std::int64_t At(std::size_t row) { return kChannelFields[row].offset; }
inline constexpr std::int64_t Flags2 = kRecordFlags2;  // start state, view, archiving
inline constexpr std::int64_t Flags1 = kRecordFlags1;  // switches, archiving "Атрибуты"
inline constexpr std::int64_t Frq = At(FieldIndex("Frq")), N_FRQ = At(FieldIndex("N_FRQ")),
                              Units = 169, StartValue = At(FieldIndex("StartValueF"));
inline constexpr std::int64_t HW = At(FieldIndex("HW")), LW = At(FieldIndex("LW")),
                              HA = At(FieldIndex("HA")), LA = At(FieldIndex("LA")),
                              HL = At(FieldIndex("HL")), LL = At(FieldIndex("LL")),
                              HYST = At(FieldIndex("HYST")), Z = At(FieldIndex("Z")),
                              DS = At(FieldIndex("DS")), AP = At(FieldIndex("AP")),
                              DP = At(FieldIndex("DP")), KX = At(FieldIndex("KX"));
inline constexpr std::int64_t IncompatibilityMask = At(FieldIndex("NSOV")),
                              InversionMask = At(FieldIndex("INV")), SetMask = At(FieldIndex("SET"));
inline constexpr std::int64_t Comment = 244;
inline constexpr std::size_t CommentBytes = 39;
// One past the last byte a save writes, by view.
inline constexpr std::int64_t SavedEndF = KX + 4, SavedEndH = SetMask + 2;

// Every byte a save may write lies in these: the flag bytes, period value
// and unit, then the start value and the limits (view F) or the start value
// and the masks (view H).
struct Range {
  std::int64_t offset;
  std::size_t size;
};
inline constexpr Range kSavedF[] = {{Flags2, 2}, {Frq, 2}, {StartValue, SavedEndF - StartValue}};
inline constexpr Range kSavedH[] = {
    {Flags2, 2}, {Frq, 2}, {StartValue, 4}, {IncompatibilityMask, SavedEndH - IncompatibilityMask}};

// A save's journal keeps these ranges only: a field outside them would be
// written without a way back.
template <std::size_t n>
consteval bool SavedWithin(const Range (&ranges)[n], bool viewF) {
  for (const ChannelField& f : kChannelFields) {
    if (!SavedInView(f, viewF)) continue;
    bool inside = false;
    for (const Range& r : ranges) {
      inside = inside || (f.offset >= r.offset &&
                          f.offset + static_cast<std::int64_t>(StoredWidth(f.stored)) <=
                              r.offset + static_cast<std::int64_t>(r.size));
    }
    if (!inside) return false;
  }
  return true;
}
static_assert(SavedWithin(kSavedF, true) && SavedWithin(kSavedH, false),
              "a saved field lies outside the ranges a save journals");
}  // namespace field

// Bits of the flag bytes.
namespace flag {
constexpr std::uint8_t Of(std::size_t row) { return kChannelFields[row].bit; }
inline constexpr std::uint8_t OffAtStart = Of(FieldIndex("OffAtStart")), ViewH = 0x02,
                              Otrab = Of(FieldIndex("Otrab")), AB = Of(FieldIndex("AB")),
                              EB = Of(FieldIndex("EB")), RB = Of(FieldIndex("RB"));  // byte at -2
inline constexpr std::uint8_t NSOV_CB = Of(FieldIndex("NSOV_CB")), DS_CB = Of(FieldIndex("DS_CB")),
                              SET_CB = Of(FieldIndex("SET_CB")), AP_CB = Of(FieldIndex("AP_CB")),
                              INV_CB = Of(FieldIndex("INV_CB")), DP_CB = Of(FieldIndex("DP_CB")),
                              Z_CB = Of(FieldIndex("Z_CB")), KX_CB = Of(FieldIndex("KX_CB")),
                              MB = Of(FieldIndex("MB"));  // byte at -1
}  // namespace flag

inline constexpr std::int64_t kNoRecord = -1;
// The search reads the file in blocks of this many bytes.
inline constexpr std::size_t kSearchBlock = 32768;

// Whether `byte` may stand inside a channel name: an ASCII letter or digit,
// "_", or any byte of 0x80 and above (Cyrillic and the rest of CP1251).
bool ContinuesChannelName(unsigned char byte) noexcept;

// File offset of the first occurrence of `name` (CP1251 bytes, compared byte
// for byte) that a zero byte ends, as a stored name is ended; when the file
// holds none, the first whose following byte cannot continue a channel name
// (so "AI_1" is never taken from inside "AI_12"); kNoRecord when there is
// neither, for an empty name and for an empty file. A name that ends a longer
// one ("AI_12" in "PAI_12") cannot be told apart. Reads front to back with
// one block buffer, to the end when the first match is not zero-ended;
// memory does not grow with the file; a name of `block` bytes or more is
// never found. Throws IoError.
std::int64_t FindChannelRecord(ProjectFile& file, std::string_view name,
                               std::size_t block = kSearchBlock);

// Typed reads at an absolute position. Bytes past the end of the file read
// as 0; a position before its start throws IoError.
float ReadFloat32(ProjectFile& file, std::int64_t position);
std::uint32_t ReadInt32(ProjectFile& file, std::int64_t position);
std::uint8_t ReadByte(ProjectFile& file, std::int64_t position);
// The bytes up to the first zero byte (or all of them), as UTF-8.
std::string ReadText(ProjectFile& file, std::int64_t position, std::size_t count);
// The units code (16 bits) at the position names a line of the units list
// (1-based); 0, or a list shorter than that, gives the empty text, and for 0
// the list is not opened. UTF-8. Throws IoError, also for a list that cannot
// be opened.
std::string ReadUnits(ProjectFile& file, std::int64_t position,
                      const std::filesystem::path& unitsList, ProjectFileSystem& files);

}  // namespace chanspect
