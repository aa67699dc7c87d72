/*
 * Stores one exchange channel as a file of named records: the free functions encode and decode the
 * bytes, and FileExchangeStore writes and reads them. Copy encodes first, writes the bytes to a
 * uniquely named temporary file beside the target, then renames it over AddChannel. Paste reads
 * the whole file and decodes it. Both first create the folder, and they fail when it cannot be
 * made or the store has no folder. Numbers are stored as the little-endian bytes of the double's
 * bit pattern.
 */
#include "adapters/exchange_file/exchange_store_file.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/common/cp1251.h"
#include "core/common/paths.h"

namespace chanspect {

namespace {

namespace fs = std::filesystem;

// Type tags of a record: 'S' for zero-terminated text, 'B' for raw binary bytes.
constexpr char kText = 'S';
constexpr char kBinary = 'B';

struct Record {
  char type = 0;
  std::string data;
};

// Writes the four low bytes of size, lowest first: 300 (0x12C) becomes 2C 01 00 00.
void PutSize(std::string& out, std::size_t size) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xFFu));
}

// Layout: the name, a zero, the type byte, four size bytes, then the data itself.
void PutRecord(std::string& out, std::string_view name, char type, std::string_view data) {
  out += name;
  out.push_back('\0');
  out.push_back(type);
  PutSize(out, data.size());
  out += data;
}

// Byte order is fixed by the shifts, not by the host, so the file reads the same everywhere.
std::string DoubleBytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
  return bytes;
}

// Reads bytes[7] first so that bytes[0] ends up lowest, the inverse of DoubleBytes; the caller
// guarantees eight bytes.
double DoubleFromBytes(std::string_view bytes) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = (bits << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return std::bit_cast<double>(bits);
}

// Records up to the first malformed byte; later names do not replace earlier.
std::map<std::string, Record, std::less<>> ParseRecords(std::string_view bytes) {
  std::map<std::string, Record, std::less<>> records;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t zero = bytes.find('\0', pos);
    // A header needs six bytes from the name's zero on: the zero, the type and four size bytes;
    // fewer means a cut record and ends parsing.
    if (zero == std::string_view::npos || bytes.size() - zero < 6) break;
    std::string name(bytes.substr(pos, zero - pos));
    const char type = bytes[zero + 1];
    std::size_t size = 0;
    for (std::size_t i = 0; i < 4; ++i)
      size |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[zero + 2 + i])) << (8 * i);
    const std::size_t data = zero + 6;
    // Data shorter than its declared size also ends parsing, keeping only the records before it.
    if (bytes.size() - data < size) break;
    // try_emplace keeps the first record of a name and ignores any later duplicate.
    records.try_emplace(std::move(name), Record{type, std::string(bytes.substr(data, size))});
    pos = data + size;
  }
  return records;
}

// Gives each temporary file its own name from the steady clock, a random high word and a
// per-process counter, formatted as "salt-counter".
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  auto salt =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    salt ^= static_cast<std::uint64_t>(device()) << 32;
  } catch (...) {
    // The clock and the counter still tell writers apart.
  }
  return std::to_string(salt) + "-" + std::to_string(counter++);
}

bool EnsureDirectory(const fs::path& directory) {
  // An empty folder means no store, so Copy and Paste fail at once.
  if (directory.empty()) return false;
  std::error_code ec;
  fs::create_directories(directory, ec);
  // Errors from creating are ignored; success is judged by whether a folder now exists.
  return fs::is_directory(directory, ec);
}

}  // namespace

// A relative XDG_CONFIG_HOME is skipped, and HOME is tried next, as for an unset one.
fs::path ExchangeDirectoryFor(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && *xdgConfigHome != '\0') {
    fs::path base = PathFromUtf8(xdgConfigHome);
    if (base.is_absolute()) return base / "chanspect";
  }
  if (home != nullptr && *home != '\0') {
    fs::path base = PathFromUtf8(home);
    if (base.is_absolute()) return base / ".config" / "chanspect";
  }
  return {};
}

fs::path DefaultExchangeDirectory() {
  return ExchangeDirectoryFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

// With no folder, file_ stays empty too, and EnsureDirectory refuses both operations.
FileExchangeStore::FileExchangeStore(fs::path directory)
    : directory_(std::move(directory)),
      file_(directory_.empty() ? fs::path() : directory_ / "AddChannel") {}

std::string EncodeExchangeFile(const ExchangeChannel& channel) {
  std::string bytes;
  // Conversion to CP1251 happens before any byte is written, so an EncodingError leaves no partial
  // encoding.
  const std::string texts[] = {Utf8ToCp1251(channel.tagName), Utf8ToCp1251(channel.name),
                               Utf8ToCp1251(channel.units)};
  for (std::size_t i = 0; i < 3; ++i)
    PutRecord(bytes, kExchangeValueNames[i], kText, texts[i] + '\0');
  PutRecord(bytes, kExchangeValueNames[3], kBinary, DoubleBytes(channel.max));
  PutRecord(bytes, kExchangeValueNames[4], kBinary, DoubleBytes(channel.min));
  return bytes;
}

ExchangeChannel DecodeExchangeFile(std::string_view bytes) {
  const auto records = ParseRecords(bytes);
  ExchangeChannel channel;
  std::string* texts[] = {&channel.tagName, &channel.name, &channel.units};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto it = records.find(std::string_view(kExchangeValueNames[i]));
    if (it == records.end()) continue;
    if (it->second.type != kText) throw ExchangeStoreError(InvalidDataType(kExchangeValueNames[i]));
    std::string_view text = it->second.data;
    // Text ends at its first zero; data with no zero is taken whole.
    text = text.substr(0, text.find('\0'));
    *texts[i] = Cp1251ToUtf8(text);
  }
  double* numbers[] = {&channel.max, &channel.min};
  for (std::size_t i = 0; i < 2; ++i) {
    const char* name = kExchangeValueNames[3 + i];
    const auto it = records.find(std::string_view(name));
    if (it == records.end()) throw ExchangeStoreError(FailedToGetData(name));
    // A number must be a 'B' record of exactly eight bytes, which DoubleFromBytes depends on.
    if (it->second.type != kBinary || it->second.data.size() != 8)
      throw ExchangeStoreError(InvalidDataType(name));
    *numbers[i] = DoubleFromBytes(it->second.data);
  }
  return channel;
}

bool FileExchangeStore::Copy(const ExchangeChannel& channel) {
  // Encoding comes first, so an unencodable text throws before the folder is touched.
  const std::string bytes = EncodeExchangeFile(channel);
  if (!EnsureDirectory(directory_)) return false;
  fs::path temp = file_;
  // The temporary file lies next to AddChannel, so the rename stays within one folder.
  temp += ".~" + UniqueSuffix() + ".tmp";
  std::error_code ec;
  bool written = false;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out.is_open()) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      // Closing before checking makes a failed final flush count as a failed write.
      written = !out.fail();
    }
  }
  if (written) fs::rename(temp, file_, ec);
  if (!written || ec) {
    // ec is reused here; a temporary file that cannot be removed is left and not reported.
    fs::remove(temp, ec);
    // One file takes all five at once: nothing of this copy was stored.
    throw ExchangeStoreError(FailedToSetData(kExchangeValueNames[0]));
  }
  return true;
}

std::optional<ExchangeChannel> FileExchangeStore::Paste() {
  if (!EnsureDirectory(directory_)) return std::nullopt;
  std::string bytes;
  std::error_code ec;
  // With no file, bytes stay empty, and decoding throws for the missing max record.
  if (fs::exists(file_, ec)) {
    std::ifstream in(file_, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    // istream::read, not the buffer's iterator: a failed read (a folder in
    // the file's place) sets badbit instead of throwing.
    char chunk[4096];
    // read fails on the last partial chunk, but gcount still appends it; the loop ends when a read
    // gives nothing.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
  }
  return DecodeExchangeFile(bytes);
}

}  // namespace chanspect
