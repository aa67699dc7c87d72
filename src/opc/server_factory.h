#pragma once
// Chooses the OpcServer adapter for this run.

#include <filesystem>
#include <memory>

#include "opc/opc_server.h"

namespace chanspect {

struct Settings;

// "OpcSimulator" set: the simulated gateway on its state file (relative to
// `executableDir` unless absolute), on any platform. Otherwise the COM client
// where the build has one, else an adapter that cannot create the server.
std::unique_ptr<OpcServer> MakeOpcServer(const Settings& settings,
                                         const std::filesystem::path& executableDir);

}  // namespace chanspect
