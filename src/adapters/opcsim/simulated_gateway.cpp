#include "adapters/opcsim/simulated_gateway.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "adapters/opcsim/state_file_lock.h"
#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/paths.h"

namespace chanspect {

namespace {

using Json = nlohmann::ordered_json;
using sim::StateFileLock;

// A state of a few hundred items takes kilobytes; a huge one would stall
// every step that finds the file changed. Deeper nesting than the format
// has would only blow the stack when the file is written back.
constexpr std::uintmax_t kMaxStateBytes = 16u << 20;
constexpr int kMaxDepth = 32;

// A fault of the state file; the text says what is wrong with it.
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix) {
  std::filesystem::path p = file;
  p += suffix;
  return p;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void CheckNameList(const Json& parent, const char* key, const std::string& prefix = "fail.") {
  const auto it = parent.find(key);
  if (it == parent.end()) return;
  if (!it->is_array()) throw StateError(Quoted(prefix + key) + " должен быть списком имён");
  for (const Json& name : *it) {
    if (!name.is_string()) {
      throw StateError(Quoted(prefix + key) + " должен содержать только имена в кавычках");
    }
  }
}

// "clamp": {"AI_13.HL": [0, 10]} keeps a written number inside the range;
// "ignore": ["AI_13.DS"] takes a write as done and keeps the old value. Both
// answer success, as a server that bends a write does.
void ValidateWriteRules(const Json& doc) {
  if (const auto clamp = doc.find("clamp"); clamp != doc.end()) {
    if (!clamp->is_object()) throw StateError("\"clamp\" должен быть объектом");
    for (const auto& [name, range] : clamp->items()) {
      if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number() ||
          range[0].get<double>() > range[1].get<double>()) {
        throw StateError("\"clamp\" для " + Quoted(name) +
                         " должен быть парой чисел [наименьшее, наибольшее]");
      }
    }
  }
  CheckNameList(doc, "ignore", "");
}

void Validate(const Json& doc) {
  if (!doc.is_object()) throw StateError("ожидается объект JSON");
  const auto items = doc.find("items");
  if (items == doc.end() || !items->is_object()) throw StateError("нет объекта \"items\"");
  for (const auto& [name, value] : items->items()) {
    if (!value.is_number()) throw StateError("значение " + Quoted(name) + " должно быть числом");
  }
  ValidateWriteRules(doc);
  const auto fail = doc.find("fail");
  if (fail == doc.end()) return;
  if (!fail->is_object()) throw StateError("\"fail\" должен быть объектом");
  for (const char* step : {"create", "group"}) {
    const auto it = fail->find(step);
    if (it != fail->end() && !it->is_boolean()) {
      throw StateError(Quoted("fail." + std::string(step)) + " должен быть true или false");
    }
  }
  for (const char* list : {"add", "read", "write"}) CheckNameList(*fail, list);
}



// What a look at the file without opening it tells.
struct FileFacts {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};
  bool operator==(const FileFacts&) const = default;
};

FileFacts Inspect(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) throw StateError("не удаётся прочитать файл");
  if (!std::filesystem::exists(status)) throw StateError("файл не найден");
  if (std::filesystem::is_directory(status)) throw StateError("это папка, а не файл");
  FileFacts facts;
  facts.size = std::filesystem::file_size(file, ec);
  if (!ec && facts.size > kMaxStateBytes) {
    throw StateError("файл слишком велик (" + std::to_string(facts.size) +
                     " байт, допускается не более " + std::to_string(kMaxStateBytes) + ")");
  }
  if (ec) facts.size = static_cast<std::uintmax_t>(-1);
  facts.written = std::filesystem::last_write_time(file, ec);
  if (ec) facts.written = std::filesystem::file_time_type::max();
  return facts;
}

// The caller holds the lock.
std::string ReadUnlocked(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw StateError("не удаётся прочитать файл");
  std::string text;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxStateBytes) throw StateError("файл слишком велик");
  }
  if (in.bad()) throw StateError("не удаётся прочитать файл");
  return text;
}

Json Parse(const std::string& text) {
  Json doc;
  try {
    doc = Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxDepth) {
        throw StateError("вложенность глубже " + std::to_string(kMaxDepth) + " уровней");
      }
      return true;
    });
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 5: ...": the
    // bracketed id means nothing to the reader.
    std::string_view what = e.what();
    if (const auto end = what.find("] "); what.starts_with('[') && end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
    throw StateError("не является правильным JSON (" + std::string(what) + ")");
  }
  Validate(doc);
  return doc;
}

void TakeSharedLock(const std::filesystem::path& file, std::optional<StateFileLock>& lock) {
  try {
    lock.emplace(WithSuffix(file, ".lock"), StateFileLock::Mode::Shared);
  } catch (const std::runtime_error&) {
    // A folder nobody can write to (no lock file) has no writers either:
    // reading without the lock is safe there.
  }
}

// The caller holds the lock; gives the text written.
std::string SaveUnlocked(const std::filesystem::path& file, const Json& doc) {
  const std::filesystem::path temp = WithSuffix(file, ".tmp");
  std::string text = doc.dump(2) + '\n';
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw StateError("не удаётся записать " + Quoted(PathToUtf8(temp)));
  }
  const std::string error = sim::ReplaceAtomically(temp, file);
  if (!error.empty()) throw StateError("не удаётся заменить файл: " + error);
  return text;
}

bool StepRefused(const Json& doc, const char* step) {
  const auto fail = doc.find("fail");
  if (fail == doc.end()) return false;
  const auto it = fail->find(step);
  return it != fail->end() && it->get<bool>();
}

bool Listed(const Json& doc, const char* list, const std::string& item) {
  const auto it = doc.find(list);
  if (it == doc.end()) return false;
  for (const Json& name : *it) {
    if (name.get_ref<const std::string&>() == item) return true;
  }
  return false;
}

bool ItemRefused(const Json& doc, const char* list, const std::string& item) {
  const auto fail = doc.find("fail");
  if (fail == doc.end()) return false;
  const auto it = fail->find(list);
  if (it == fail->end()) return false;
  for (const Json& name : *it) {
    if (name.get_ref<const std::string&>() == item) return true;
  }
  return false;
}

// Runs one step against the state file; a fault of the file (or of reading
// it) becomes the gateway's detail and the step's failure.
template <typename Result, typename Step>
Result Guarded(std::string& detail, const std::filesystem::path& file, Result failed, Step step) {
  detail.clear();
  try {
    return step();
  } catch (const std::exception& e) {
    detail = "Файл состояния OPC-симулятора " + Quoted(PathToUtf8(file)) + ": " + e.what();
  }
  return failed;
}

}  // namespace

// The last parse of the state file, kept while the file's size and time
// stay as they were: a start-up adds and reads a score of items, and a parse
// for each was most of its own work. A change within the resolution of the
// time stamps could keep both, so until the file's time lies kSettled
// behind the read its bytes are read and compared again.
class SimulatedGateway::StateCache {
 public:
  // `locked`: the caller holds the lock already.
  const Json& Get(const std::filesystem::path& file, bool locked) {
    try {
      const FileFacts facts = Inspect(file);
      if (valid_ && settled_ && facts == facts_) return doc_;
      std::optional<StateFileLock> lock;
      if (!locked) TakeSharedLock(file, lock);
      std::string text = ReadUnlocked(file);
      if (!valid_ || text != text_) {
        doc_ = Parse(text);
        text_ = std::move(text);
      }
      Keep(facts);
      return doc_;
    } catch (...) {
      valid_ = false;
      throw;
    }
  }

  // The caller holds the lock and has just replaced the file.
  void Wrote(const std::filesystem::path& file, std::string text, Json doc) {
    try {
      const FileFacts facts = Inspect(file);
      text_ = std::move(text);
      doc_ = std::move(doc);
      Keep(facts);
    } catch (const std::exception&) {
      valid_ = false;  // the next call reads the file
    }
  }

 private:
  // Coarser than any file system's time stamps (FAT's are 2 s).
  static constexpr std::chrono::seconds kSettled{3};

  void Keep(const FileFacts& facts) {
    facts_ = facts;
    valid_ = true;
    settled_ = facts.written != std::filesystem::file_time_type::max() &&
               facts.written < std::filesystem::file_time_type::clock::now() - kSettled;
  }

  bool valid_ = false;
  bool settled_ = false;
  FileFacts facts_;
  std::string text_;
  Json doc_;
};

SimulatedGateway::SimulatedGateway(std::filesystem::path stateFile)
    : stateFile_(std::move(stateFile)), cache_(std::make_unique<StateCache>()) {}

SimulatedGateway::~SimulatedGateway() = default;

bool SimulatedGateway::CreateServer(const std::string& progId, const std::string& host) {
  host_ = host;
  server_ = false;
  group_ = false;
  items_.clear();
  return Guarded(detail_, stateFile_, false, [&] {
    // The only class this "computer" has registered.
    if (progId != kOpcProgId) return false;
    const Json& doc = cache_->Get(stateFile_, false);
    if (StepRefused(doc, "create")) return false;
    server_ = true;
    return true;
  });
}

bool SimulatedGateway::AddGroup(const std::string& /*name*/) {
  return Guarded(detail_, stateFile_, false, [&] {
    if (!server_) return false;
    const Json& doc = cache_->Get(stateFile_, false);
    if (StepRefused(doc, "group")) return false;
    group_ = true;
    items_.clear();
    return true;
  });
}

std::optional<std::uint32_t> SimulatedGateway::AddItem(const std::u16string& itemId,
                                                       std::uint32_t /*clientHandle*/) {
  using Handle = std::optional<std::uint32_t>;
  return Guarded(detail_, stateFile_, Handle(), [&]() -> Handle {
    if (!group_) return std::nullopt;
    std::string name;
    try {
      name = Utf16ToUtf8(itemId);
    } catch (const EncodingError&) {
      return std::nullopt;  // an unknown item id, like any other
    }
    const Json& doc = cache_->Get(stateFile_, false);
    if (!doc.at("items").contains(name) || ItemRefused(doc, "add", name)) return std::nullopt;
    items_.push_back(std::move(name));
    return static_cast<std::uint32_t>(items_.size());
  });
}

std::optional<double> SimulatedGateway::ReadFromCache(std::uint32_t serverHandle) {
  using Value = std::optional<double>;
  return Guarded(detail_, stateFile_, Value(), [&]() -> Value {
    const std::string* name = ItemOf(serverHandle);
    if (name == nullptr) return std::nullopt;
    const Json& doc = cache_->Get(stateFile_, false);
    const Json& items = doc.at("items");
    const auto it = items.find(*name);
    if (it == items.end() || ItemRefused(doc, "read", *name)) return std::nullopt;
    // The items were added as VT_R4: a value a float cannot hold is the
    // server's conversion error.
    const auto value = it->get<double>();
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
      return std::nullopt;
    }
    return static_cast<double>(static_cast<float>(value));
  });
}

bool SimulatedGateway::Write(std::uint32_t serverHandle, const OpcWriteValue& value) {
  return Guarded(detail_, stateFile_, false, [&] {
    const std::string* name = ItemOf(serverHandle);
    if (name == nullptr) return false;
    // JSON has no NaN or infinity.
    if (value.kind == OpcWriteValue::Kind::R8 && !std::isfinite(value.r8)) return false;
    std::optional<StateFileLock> lock;
    try {
      lock.emplace(WithSuffix(stateFile_, ".lock"), StateFileLock::Mode::Exclusive);
    } catch (const std::runtime_error& e) {
      throw StateError(std::string("не удаётся заблокировать: ") + e.what());
    }
    Json doc = cache_->Get(stateFile_, true);
    Json& items = doc["items"];
    const auto it = items.find(*name);
    if (it == items.end() || ItemRefused(doc, "write", *name)) return false;
    if (Listed(doc, "ignore", *name)) return true;
    if (value.kind == OpcWriteValue::Kind::R8) {
      *it = value.r8;
    } else {
      *it = value.i4;
    }
    if (const auto clamp = doc.find("clamp"); clamp != doc.end() && clamp->contains(*name)) {
      const Json& range = clamp->at(*name);
      const double number = it->get<double>();
      const double kept = std::clamp(number, range[0].get<double>(), range[1].get<double>());
      if (kept != number) *it = kept;
    }
    std::string text = SaveUnlocked(stateFile_, doc);
    cache_->Wrote(stateFile_, std::move(text), std::move(doc));
    return true;
  });
}

void SimulatedGateway::RemoveGroup() {
  group_ = false;
  items_.clear();
}

void SimulatedGateway::ReleaseServer() { server_ = false; }

const std::string* SimulatedGateway::ItemOf(std::uint32_t serverHandle) const {
  if (!group_ || serverHandle == 0 || serverHandle > items_.size()) return nullptr;
  return &items_[serverHandle - 1];
}

std::filesystem::path SimulatorStatePath(const std::string& setting,
                                         const std::filesystem::path& executableDir) {
  const std::filesystem::path path = PathFromUtf8(setting);
  return path.is_absolute() ? path : executableDir / path;
}

}  // namespace chanspect
