/*
 * Picks the OpcServer for a run: the simulated gateway whenever "OpcSimulator" names a state file,
 * otherwise the COM client in builds compiled with CHANSPECT_OPC_COM, otherwise NoOpcServer, which
 * refuses every request and explains why through FailureDetail.
 */
#include "opc/server_factory.h"

#include <string>

#include "app/settings.h"
#include "opc/sim/simulated_gateway.h"

#ifdef CHANSPECT_OPC_COM
// The Windows COM client; its target defines CHANSPECT_OPC_COM and provides
// MakeComOpcServer().
#include "opc/com/com_opc_server.h"
#endif

namespace chanspect {

namespace {

// A build without a COM client: the server can never be created.
class NoOpcServer final : public OpcServer {
 public:
  // Each request fails with false or an empty optional; removal and release have nothing to undo.
  bool CreateServer(const std::string&, const std::string&) override { return false; }
  bool AddGroup(const std::string&) override { return false; }
  std::optional<std::uint32_t> AddItem(const std::u16string&, std::uint32_t) override {
    return std::nullopt;
  }
  std::optional<double> ReadFromCache(std::uint32_t) override { return std::nullopt; }
  bool Write(std::uint32_t, const OpcWriteValue&) override { return false; }
  void RemoveGroup() override {}
  void ReleaseServer() override {}
  // Reporting no server lets callers show FailureDetail instead of attempting reads and writes.
  bool HasServer() const override { return false; }
  std::string FailureDetail() const override {
    return "В этой сборке нет OPC-клиента; для работы с симулятором укажите его файл "
           "состояния в ключе \"OpcSimulator\" раздела [Options].";
  }
};

}  // namespace

std::unique_ptr<OpcServer> MakeOpcServer(const Settings& settings,
                                         const std::filesystem::path& executableDir) {
  // The simulator takes precedence over the COM client even in builds that have one.
  if (!settings.opcSimulator.empty()) {
    return std::make_unique<SimulatedGateway>(
        SimulatorStatePath(settings.opcSimulator, executableDir));
  }
#ifdef CHANSPECT_OPC_COM
  return MakeComOpcServer();
#else
  return std::make_unique<NoOpcServer>();
#endif
}

}  // namespace chanspect
