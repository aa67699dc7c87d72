#pragma once
// The simulated gateway: an OpcServer whose whole state is one JSON file,
//   {"items": {"AI_12.HL": 100, ...},
//    "fail": {"create": false, "group": false, "add": [], "read": [], "write": []},
//    "clamp": {"AI_13.HL": [0, 10]}, "ignore": ["AI_13.DS"]}
// An item exists while it is listed under "items" (names in UTF-8). Every
// call looks at the file, so an outside edit shows at the next call, and
// reads it again only when it may have changed; reads give the value as the
// float the items were asked for (VT_R4); writes replace the file
// atomically under an exclusive lock, so several running copies share one
// server. The "fail" entries make the named step refuse
// ("add", "read" and "write" list item names). "clamp" and "ignore" make it
// bend a write and still answer success: a written number is kept inside
// the item's range, or the write leaves the old value; both are optional. A
// missing or malformed file makes the step fail, and FailureDetail names the
// file and the fault.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/opc/opc_server.h"

namespace chanspect {

class SimulatedGateway final : public OpcServer {
 public:
  explicit SimulatedGateway(std::filesystem::path stateFile);
  ~SimulatedGateway() override;

  [[nodiscard]] bool CreateServer(const std::string& progId, const std::string& host) override;
  [[nodiscard]] bool AddGroup(const std::string& name) override;
  [[nodiscard]] std::optional<std::uint32_t> AddItem(const std::u16string& itemId,
                                                     std::uint32_t clientHandle) override;
  [[nodiscard]] std::optional<double> ReadFromCache(std::uint32_t serverHandle) override;
  [[nodiscard]] bool Write(std::uint32_t serverHandle, const OpcWriteValue& value) override;
  void RemoveGroup() override;
  void ReleaseServer() override;
  bool HasServer() const override { return server_; }
  std::string FailureDetail() const override { return detail_; }

  const std::filesystem::path& stateFile() const noexcept { return stateFile_; }
  // The host the last CreateServer asked for; the simulator answers on any.
  const std::string& host() const noexcept { return host_; }

 private:
  class StateCache;

  const std::string* ItemOf(std::uint32_t serverHandle) const;

  std::filesystem::path stateFile_;
  std::unique_ptr<StateCache> cache_;
  std::string host_;
  std::string detail_;
  bool server_ = false;
  bool group_ = false;
  std::vector<std::string> items_;  // server handle h is items_[h - 1]
};

// The "OpcSimulator" setting (UTF-8) as a path: relative to the executable's
// folder unless absolute.
std::filesystem::path SimulatorStatePath(const std::string& setting,
                                         const std::filesystem::path& executableDir);

}  // namespace chanspect
