#pragma once
// The OPC server port over COM/DCOM: the OPC DA custom interfaces of a server
// created by ProgID on this computer or on a named host. COM must be
// initialised on the calling thread (see adapters/win32/com_apartment.h) for the whole
// life of the adapter, and every call comes from that thread.

#include <memory>
#include <string_view>

#include "core/opc/opc_server.h"

namespace chanspect {

std::unique_ptr<OpcServer> MakeComOpcServer();

namespace win32 {

// The class contexts CoCreateInstanceEx is given for `host`: the remote
// server, plus in-process and local servers when `host` names this computer
// (its NetBIOS, DNS host or fully qualified name, in any letter case).
unsigned long RemoteCreationContext(std::wstring_view host);

}  // namespace win32
}  // namespace chanspect
