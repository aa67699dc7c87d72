// The simulated gateway on an arbitrary state file: every step either works
// or fails with a detail, never a crash; a write leaves a state file that a
// fresh gateway reads back with the written value (unless the state bends
// writes to that item).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "adapters/opcsim/simulated_gateway.h"
#include "core/common/cp1251.h"
#include "core/opc/opc_server.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;
using chanspect::kOpcProgId;
using chanspect::OpcWriteValue;
using chanspect::SimulatedGateway;

fs::path g_state;

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(g_state.parent_path(), ec);
}

// Up to three item names the state file lists, for the steps to ask for.
std::vector<std::string> ListedItems(const nlohmann::ordered_json& doc) {
  std::vector<std::string> names;
  if (!doc.is_object()) return names;
  const auto items = doc.find("items");
  if (items == doc.end() || !items->is_object()) return names;
  for (const auto& [name, value] : items->items()) {
    if (names.size() == 3) break;
    names.push_back(name);
  }
  return names;
}

// Whether the state makes the server bend a write to the item ("clamp",
// "ignore"), so a read need not give back what was written.
bool Bent(const nlohmann::ordered_json& doc, const std::string& name) {
  const auto clamp = doc.find("clamp");
  if (clamp != doc.end() && clamp->is_object() && clamp->contains(name)) return true;
  const auto ignore = doc.find("ignore");
  if (ignore == doc.end() || !ignore->is_array()) return false;
  for (const auto& n : *ignore)
    if (n.is_string() && n.get<std::string>() == name) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "chanspect-fuzz-sim-XXXXXX").string();
  FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
  g_state = fs::path(pattern) / "opcsim.json";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  WriteFile(g_state, text);

  SimulatedGateway gateway(g_state);
  if (!gateway.CreateServer(std::string(kOpcProgId), "")) return 0;
  FUZZ_CHECK(gateway.FailureDetail().empty());
  if (!gateway.AddGroup("Control")) return 0;

  const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  std::vector<std::string> names = ListedItems(doc);
  names.push_back("AI_12.HL");
  struct Added {
    std::string name;
    std::uint32_t handle;
    bool readable;
  };
  std::vector<Added> added;
  for (const std::string& name : names) {
    if (const auto handle = gateway.AddItem(chanspect::Utf8ToUtf16(name), 1)) {
      added.push_back({name, *handle, gateway.ReadFromCache(*handle).has_value()});
    }
  }
  if (added.empty()) return 0;

  // A value from the input itself, so the corpus stays plain JSON.
  OpcWriteValue value;
  value.kind = size % 2 == 0 ? OpcWriteValue::Kind::R8 : OpcWriteValue::Kind::I4;
  value.r8 = static_cast<double>(size % 1000) / 4.0;
  value.i4 = static_cast<std::int32_t>(size % 1000) - 500;
  const Added& target = added.front();
  if (!gateway.Write(target.handle, value)) return 0;

  // What was written is a state file a new copy of the program reads.
  SimulatedGateway fresh(g_state);
  FUZZ_CHECK(fresh.CreateServer(std::string(kOpcProgId), ""));
  FUZZ_CHECK(fresh.AddGroup("Control"));
  const auto handle = fresh.AddItem(chanspect::Utf8ToUtf16(target.name), 1);
  FUZZ_CHECK(handle.has_value());
  if (target.readable && !Bent(doc, target.name)) {
    const auto read = fresh.ReadFromCache(*handle);
    FUZZ_CHECK(read.has_value());
    FUZZ_CHECK(*read == (value.kind == OpcWriteValue::Kind::R8 ? value.r8 : static_cast<double>(value.i4)));
  }
  return 0;
}
