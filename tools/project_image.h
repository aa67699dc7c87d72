#pragma once
// Builds synthetic project files: channel records of both views at chosen
// offsets amid other channels and noise, in memory for small images and
// streamed to disk for large ones. Used by tests, benchmarks and the demo.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace chanspect::tools {

struct ChannelRecord {
  std::string name;  // bytes as they stand in the file (CP1251)
  bool viewH = false;
  // Flag byte at -2 without the view bit, and flag byte at -1.
  std::uint8_t flags2 = 0;
  std::uint8_t flags1 = 0;
  std::uint8_t period = 1;      // +166
  std::uint8_t periodUnit = 1;  // +167
  std::uint16_t units = 0;      // +169
  float startF = 0.0f;          // +176 in view F
  std::uint32_t startH = 0;     // +176 in view H
  // View F, in file order of the limit block.
  float hw = 80, lw = 20, ha = 90, la = 10, hl = 100, ll = 0, hyst = 0.5f;
  float z = 0, ds = 0, ap = 0, dp = 0, kx = 1;
  // View H.
  std::uint16_t nsov = 0, inv = 0, set = 0;
  std::string comment;  // up to 39 bytes, CP1251
};

inline constexpr std::size_t kRecordBefore = 2;
inline constexpr std::size_t kRecordAfter = 283;
inline constexpr std::size_t kRecordSpan = kRecordBefore + kRecordAfter;

inline void PutU16(std::string& img, std::size_t at, std::uint16_t v) {
  img[at] = static_cast<char>(v & 0xFF);
  img[at + 1] = static_cast<char>(v >> 8);
}
inline void PutU32(std::string& img, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) img[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutF32(std::string& img, std::size_t at, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(img, at, bits);
}

// The record's 285 bytes, from the flag byte at -2 on; bytes that no field
// covers are zero.
inline std::string RecordBytes(const ChannelRecord& r) {
  if (r.comment.size() > 39) throw std::invalid_argument("comment longer than 39 bytes");
  if (r.name.size() + 1 > 166) throw std::invalid_argument("name too long");
  std::string out(kRecordSpan, '\0');
  const std::size_t base = kRecordBefore;
  out[0] = static_cast<char>((r.flags2 & ~0x02) | (r.viewH ? 0x02 : 0));
  out[1] = static_cast<char>(r.flags1);
  std::memcpy(out.data() + base, r.name.data(), r.name.size());
  out[base + 166] = static_cast<char>(r.period);
  out[base + 167] = static_cast<char>(r.periodUnit);
  PutU16(out, base + 169, r.units);
  if (r.viewH) {
    PutU32(out, base + 176, r.startH);
    PutU16(out, base + 210, r.nsov);
    PutU16(out, base + 212, r.inv);
    PutU16(out, base + 214, r.set);
  } else {
    PutF32(out, base + 176, r.startF);
    PutF32(out, base + 180, r.hw);
    PutF32(out, base + 184, r.lw);
    PutF32(out, base + 188, r.ha);
    PutF32(out, base + 192, r.la);
    PutF32(out, base + 196, r.hl);
    PutF32(out, base + 200, r.ll);
    PutF32(out, base + 204, r.hyst);
    PutF32(out, base + 208, r.z);
    PutF32(out, base + 212, r.ds);
    PutF32(out, base + 216, r.ap);
    PutF32(out, base + 220, r.dp);
    PutF32(out, base + 224, r.kx);
  }
  std::memcpy(out.data() + base + 244, r.comment.data(), r.comment.size());
  return out;
}

// Writes the record with its name's first byte at `base`; the image grows as
// needed.
inline void PlaceRecord(std::string& img, std::size_t base, const ChannelRecord& r) {
  if (base < kRecordBefore)
    throw std::invalid_argument("a record needs two flag bytes before its name");
  const std::string bytes = RecordBytes(r);
  if (img.size() < base + kRecordAfter) img.resize(base + kRecordAfter, '\0');
  std::memcpy(img.data() + base - kRecordBefore, bytes.data(), bytes.size());
}

enum class NoiseKind {
  // Cyrillic capitals and zero bytes: no ASCII at all, so no test name can
  // appear in it by accident.
  Cyrillic,
  // Like the text of a real project: ASCII letters and digits, Cyrillic,
  // blanks and zero bytes, but never "_", so a name holding "_" cannot
  // appear by accident while its first letters turn up everywhere.
  Text,
};

inline void FillNoise(char* out, std::size_t size, std::uint32_t seed, NoiseKind kind) {
  static constexpr std::string_view kAscii =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .";
  std::mt19937 gen(seed);
  for (std::size_t i = 0; i < size; ++i) {
    const auto v = gen() % 128;
    if (kind == NoiseKind::Cyrillic) {
      out[i] = v < 16 ? '\0' : static_cast<char>(0xC0 + v % 32);
    } else if (v < 16) {
      out[i] = '\0';
    } else if (v < 16 + kAscii.size()) {
      out[i] = kAscii[v - 16];
    } else {
      out[i] = static_cast<char>(0xC0 + v % 64);
    }
  }
}

inline std::string Noise(std::size_t size, std::uint32_t seed,
                         NoiseKind kind = NoiseKind::Cyrillic) {
  std::string out(size, '\0');
  FillNoise(out.data(), size, seed, kind);
  return out;
}

// A record and where its name's first byte goes.
struct Placement {
  std::uint64_t offset;
  ChannelRecord record;
};

// `count` view F records of other channels, one every `spacing` bytes from
// `first` on, named "<prefix><n>" (n from 0): with prefix "AI_12" they are
// AI_120, AI_121, ..., each of which holds "AI_12" without being it.
inline std::vector<Placement> OtherChannels(std::string_view prefix, std::size_t count,
                                            std::uint64_t first, std::uint64_t spacing) {
  std::vector<Placement> out;
  for (std::size_t n = 0; n < count; ++n) {
    ChannelRecord r;
    r.name = std::string(prefix) + std::to_string(n);
    r.viewH = n % 3 == 2;
    r.comment = "other channel";
    out.push_back({first + n * spacing, r});
  }
  return out;
}

// A whole image of `size` bytes in memory: noise, then the records in order
// (a later one overwrites an earlier one where they overlap).
inline std::string BuildImage(std::size_t size, const std::vector<Placement>& records,
                              std::uint32_t seed = 1, NoiseKind kind = NoiseKind::Cyrillic) {
  std::string img = Noise(size, seed, kind);
  for (const auto& p : records) PlaceRecord(img, static_cast<std::size_t>(p.offset), p.record);
  return img;
}

// Streams a file of exactly `size` bytes to disk in 1 MiB pieces, so memory
// does not grow with the file: repeating noise with the records drawn in.
// Records must lie wholly inside the file.
inline void WriteLargeImage(const std::filesystem::path& path, std::uint64_t size,
                            std::vector<Placement> records, std::uint32_t seed = 1,
                            NoiseKind kind = NoiseKind::Text) {
  constexpr std::size_t kPiece = 1 << 20;
  for (const auto& p : records) {
    if (p.offset < kRecordBefore || p.offset + kRecordAfter > size) {
      throw std::invalid_argument("record outside the file");
    }
  }
  std::sort(records.begin(), records.end(),
            [](const Placement& a, const Placement& b) { return a.offset < b.offset; });
  std::vector<std::string> bytes;
  for (const auto& p : records) bytes.push_back(RecordBytes(p.record));

  // Two noise pieces of different seeds alternate, so equal pieces do not
  // line up at every MiB.
  std::string noise[2] = {Noise(kPiece, seed, kind), Noise(kPiece, seed + 1, kind)};
  std::string piece(kPiece, '\0');
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::size_t first = 0;  // first record that may still touch a piece
  for (std::uint64_t at = 0; at < size; at += kPiece) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
    std::memcpy(piece.data(), noise[(at / kPiece) % 2].data(), length);
    for (std::size_t i = first; i < records.size(); ++i) {
      const std::uint64_t start = records[i].offset - kRecordBefore;
      if (start >= at + length) break;
      const std::uint64_t end = start + kRecordSpan;
      if (end <= at) {
        if (i == first) ++first;
        continue;
      }
      const std::uint64_t from = std::max(start, at);
      const std::uint64_t to = std::min(end, at + length);
      std::memcpy(piece.data() + (from - at), bytes[i].data() + (from - start),
                  static_cast<std::size_t>(to - from));
    }
    out.write(piece.data(), static_cast<std::streamsize>(length));
  }
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace chanspect::tools
