#pragma once
// The port to an OPC Data Access server, shaped like the calls the program
// makes. Adapters: the simulated gateway (adapters/opcsim) and the COM client
// (adapters/win32, Windows). Every call reports its outcome; none throws.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace chanspect {

inline constexpr const char* kOpcProgId = "TraceMode.OPC_Gateway";
inline constexpr const char* kOpcGroupName = "Control";

// What a write sends: the 13 numbers as 64-bit floats, the four flags as
// 32-bit integers.
struct OpcWriteValue {
  enum class Kind { R8, I4 } kind = Kind::R8;
  double r8 = 0.0;
  std::int32_t i4 = 0;
  static OpcWriteValue Real(double v) { return {Kind::R8, v, 0}; }
  static OpcWriteValue Int(std::int32_t v) { return {Kind::I4, 0.0, v}; }
};

class OpcServer {
 public:
  virtual ~OpcServer() = default;

  // Creates the server object by ProgID and gets its IOPCServer; on this
  // computer when `host` is empty, else on that host (unchanged text).
  [[nodiscard]] virtual bool CreateServer(const std::string& progId, const std::string& host) = 0;
  // Group "Control": active, update rate 100 ms, deadband 0, locale 0,
  // client handle 0.
  [[nodiscard]] virtual bool AddGroup(const std::string& name) = 0;
  // One active item, requested type VT_R4; the server handle, or nothing
  // when the call or the item's own result failed.
  [[nodiscard]] virtual std::optional<std::uint32_t> AddItem(const std::u16string& itemId,
                                                             std::uint32_t clientHandle) = 0;
  // Synchronous read from the server's cache, converted to a number.
  [[nodiscard]] virtual std::optional<double> ReadFromCache(std::uint32_t serverHandle) = 0;
  [[nodiscard]] virtual bool Write(std::uint32_t serverHandle, const OpcWriteValue& value) = 0;
  // Force FALSE; the outcome is not used.
  virtual void RemoveGroup() = 0;
  // Drops the server reference (the group reference is kept until the
  // adapter is destroyed).
  virtual void ReleaseServer() = 0;
  virtual bool HasServer() const = 0;

  // Why the last failed call failed, when the adapter itself is broken (a
  // missing or malformed configuration) rather than the server refusing; the
  // user sees it under the step's own message. Empty for ordinary refusals.
  virtual std::string FailureDetail() const { return {}; }
};

struct Settings;

// Makes the server adapter a run's settings ask for; `executableDir` resolves
// relative paths in them.
using OpcServerFactory = std::function<std::unique_ptr<OpcServer>(
    const Settings& settings, const std::filesystem::path& executableDir)>;

}  // namespace chanspect
