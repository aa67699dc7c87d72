#pragma once
// Builds synthetic project files: channel records of both views at chosen
// offsets amid other bytes. Used by tests, benchmarks and the demo.

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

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

inline void PutU16(std::string& img, std::size_t at, std::uint16_t v) {
  img[at] = static_cast<char>(v & 0xFF);
  img[at + 1] = static_cast<char>(v >> 8);
}
inline void PutU32(std::string& img, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) img[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutF32(std::string& img, std::size_t at, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(img, at, bits);
}

// Writes the record with its name's first byte at `base`; the image grows as
// needed. Bytes of the record that no field covers are zero.
inline void PlaceRecord(std::string& img, std::size_t base, const ChannelRecord& r) {
  if (base < kRecordBefore) throw std::invalid_argument("a record needs two flag bytes before its name");
  if (r.comment.size() > 39) throw std::invalid_argument("comment longer than 39 bytes");
  if (r.name.size() + 1 > 166) throw std::invalid_argument("name too long");
  if (img.size() < base + kRecordAfter) img.resize(base + kRecordAfter, '\0');
  std::memset(img.data() + base - kRecordBefore, 0, kRecordBefore + kRecordAfter);
  img[base - 2] = static_cast<char>((r.flags2 & ~0x02) | (r.viewH ? 0x02 : 0));
  img[base - 1] = static_cast<char>(r.flags1);
  std::memcpy(img.data() + base, r.name.data(), r.name.size());
  img[base + 166] = static_cast<char>(r.period);
  img[base + 167] = static_cast<char>(r.periodUnit);
  PutU16(img, base + 169, r.units);
  if (r.viewH) {
    PutU32(img, base + 176, r.startH);
    PutU16(img, base + 210, r.nsov);
    PutU16(img, base + 212, r.inv);
    PutU16(img, base + 214, r.set);
  } else {
    PutF32(img, base + 176, r.startF);
    PutF32(img, base + 180, r.hw);
    PutF32(img, base + 184, r.lw);
    PutF32(img, base + 188, r.ha);
    PutF32(img, base + 192, r.la);
    PutF32(img, base + 196, r.hl);
    PutF32(img, base + 200, r.ll);
    PutF32(img, base + 204, r.hyst);
    PutF32(img, base + 208, r.z);
    PutF32(img, base + 212, r.ds);
    PutF32(img, base + 216, r.ap);
    PutF32(img, base + 220, r.dp);
    PutF32(img, base + 224, r.kx);
  }
  std::memcpy(img.data() + base + 244, r.comment.data(), r.comment.size());
}

// Filler that never contains a channel-name byte run by accident: printable
// noise broken by zero bytes, from a fixed seed.
inline std::string Noise(std::size_t size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out) {
    const auto v = gen() % 64;
    c = v < 8 ? '\0' : static_cast<char>(0xC0 + (v - 8) % 32);  // Cyrillic capitals and zeros
  }
  return out;
}

}  // namespace chanspect::tools
