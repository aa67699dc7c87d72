/*
 * Writes and reads the save journal as one byte string, and names the places where its file may
 * lie. EncodeSaveJournal lays down a magic tag, then the channel, host and record base, then each
 * file with its identity and the old and new bytes of each range. Integers are little-endian,
 * texts carry their length in front, and a CRC-32 of all the preceding bytes comes last.
 * DecodeSaveJournal reads the same layout back and gives nothing on any damage. SaveJournalName
 * and SaveJournalPlaces give each channel its own file name and the folders to look in.
 */
#include "core/project/save_journal.h"

#include <array>
#include <cstring>

#include "core/common/paths.h"

namespace chanspect {
namespace {

// A journal that starts with any other tag decodes as damaged.
constexpr std::string_view kMagic = "CHSJRNL2";
// Far above what one save of one channel writes; a count beyond them is damage.
constexpr std::uint32_t kMaxFiles = 16;
constexpr std::uint32_t kMaxRanges = 64;
// Each text is capped at 65536 bytes, so one corrupt length cannot claim a huge allocation.
constexpr std::uint32_t kMaxText = 1 << 16;

// Builds the 256-entry lookup table at compile time, so that Crc32 handles one byte per step.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Starts from all ones and inverts the result at the end. Decoding recomputes the sum over the
// same bytes that encoding summed, the magic tag included.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(b)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Least significant byte first: 0x11223344 is written as 44 33 22 11, the order in which
// Reader::Unsigned reads it back.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
// A negative value goes out as its two's-complement bits, and I64 turns them back into the same
// value.
void PutI64(std::string& out, std::int64_t value) { PutU64(out, static_cast<std::uint64_t>(value)); }
void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

// Reads fields front to back; any field that does not fit fails the reader.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  bool ok() const { return ok_; }
  bool done() const { return rest_.empty(); }

  // Once one read fails, every later read returns 0 or an empty text and ok() stays false, so the
  // decoder can read on and check ok() at the end.
  std::uint64_t Unsigned(std::size_t width) {
    if (!Take(width)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(taken_[i]);
    return v;
  }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
  std::uint64_t U64() { return Unsigned(8); }
  std::int64_t I64() { return static_cast<std::int64_t>(Unsigned(8)); }
  std::string Text(std::uint32_t limit) {
    const std::uint32_t size = U32();
    // A size over the limit fails the reader before any bytes are taken.
    if (size > limit) ok_ = false;
    if (!ok_ || !Take(size)) return {};
    // taken_ points into the caller's bytes, so the text is copied out of it.
    return std::string(taken_);
  }

 private:
  bool Take(std::size_t n) {
    if (!ok_ || rest_.size() < n) {
      ok_ = false;
      return false;
    }
    taken_ = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return true;
  }

  std::string_view rest_;
  std::string_view taken_;
  bool ok_ = true;
};

}  // namespace

std::string EncodeSaveJournal(const SaveJournal& journal) {
  std::string out(kMagic);
  PutText(out, journal.channel);
  PutText(out, journal.host);
  PutI64(out, journal.recordBase);
  PutU32(out, static_cast<std::uint32_t>(journal.files.size()));
  for (const JournalFile& file : journal.files) {
    out.push_back(file.marker);
    PutText(out, file.path);
    PutI64(out, file.identity.size);
    PutU64(out, file.identity.volume);
    PutU64(out, file.identity.index);
    PutU32(out, static_cast<std::uint32_t>(file.ranges.size()));
    for (const JournalRange& range : file.ranges) {
      PutI64(out, range.offset);
      PutText(out, range.oldBytes);
      PutText(out, range.newBytes);
    }
  }
  PutU32(out, Crc32(out));
  return out;
}

std::optional<SaveJournal> DecodeSaveJournal(std::string_view bytes) {
  // The size is checked first: it must cover the tag plus the four checksum bytes and stay within
  // kMaxJournalBytes, and then the tag must match.
  if (bytes.size() < kMagic.size() + 4 || bytes.size() > kMaxJournalBytes ||
      bytes.substr(0, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  // The last four bytes are the checksum, and everything before them is what it covers.
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader crc(bytes.substr(body.size()));
  if (crc.U32() != Crc32(body)) return std::nullopt;

  Reader in(body.substr(kMagic.size()));
  SaveJournal journal;
  journal.channel = in.Text(kMaxText);
  journal.host = in.Text(kMaxText);
  journal.recordBase = in.I64();
  const std::uint32_t files = in.U32();
  // A count above its cap counts as damage and rejects the whole journal.
  if (files > kMaxFiles) return std::nullopt;
  for (std::uint32_t f = 0; f < files && in.ok(); ++f) {
    JournalFile file;
    file.marker = static_cast<char>(in.Unsigned(1));
    file.path = in.Text(kMaxText);
    file.identity.size = in.I64();
    file.identity.volume = in.U64();
    file.identity.index = in.U64();
    const std::uint32_t ranges = in.U32();
    if (ranges > kMaxRanges) return std::nullopt;
    for (std::uint32_t r = 0; r < ranges && in.ok(); ++r) {
      JournalRange range;
      range.offset = in.I64();
      range.oldBytes = in.Text(kMaxText);
      range.newBytes = in.Text(kMaxText);
      // The old and new bytes of a range must have equal length, so rolling back writes as many
      // bytes as the save did. A negative offset counts as damage.
      if (range.offset < 0 || range.oldBytes.size() != range.newBytes.size()) return std::nullopt;
      file.ranges.push_back(std::move(range));
    }
    journal.files.push_back(std::move(file));
  }
  // Bytes left over after the last range count as damage, just as bytes that are missing do.
  if (!in.ok() || !in.done()) return std::nullopt;
  return journal;
}

std::string SaveJournalName(const std::filesystem::path& executable, std::string_view channelName) {
  // FNV-1a, 64 bits: stable across builds and platforms.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : channelName) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string extension = ".";
  // Writes the 64-bit hash as 16 lowercase hex digits, most significant first, between "." and
  // ".jnl".
  for (int shift = 60; shift >= 0; shift -= 4) extension += kDigits[(hash >> shift) & 0xFu];
  extension += ".jnl";
  return PathToUtf8(WithExtension(executable.filename(), extension));
}

std::vector<std::filesystem::path> SaveJournalPlaces(const std::filesystem::path& executable,
                                                     std::string_view channelName,
                                                     const std::filesystem::path& mainProject,
                                                     const std::filesystem::path& localDataFolder) {
  const std::filesystem::path name = PathFromUtf8(SaveJournalName(executable, channelName));
  std::vector<std::filesystem::path> places;
  for (const std::filesystem::path& folder :
       {executable.parent_path(), mainProject.parent_path(), localDataFolder}) {
    // Empty folders are skipped. A path that comes out the same after normalising is listed only
    // once, so the order is the executable's folder, then the project's, then local data.
    if (folder.empty()) continue;
    const std::filesystem::path path = (folder / name).lexically_normal();
    bool named = false;
    for (const auto& p : places) named = named || p == path;
    if (!named) places.push_back(path);
  }
  return places;
}

}  // namespace chanspect
