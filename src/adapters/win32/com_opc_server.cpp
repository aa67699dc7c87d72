/*
 * Implements the OPC server port with the OPC DA custom interfaces over COM. CreateServer must
 * succeed before AddGroup, and AddGroup before AddItem, ReadFromCache or Write. The adapter holds
 * the server's IOPCServer and one group's IOPCItemMgt, and each read or write asks that group for
 * its sync-IO interface. Arrays the server allocates for out parameters are freed through TaskMem.
 * Text that cannot be converted ends in a failure result rather than an exception.
 */
#include "adapters/win32/com_opc_server.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <string>

#include "adapters/win32/com_ref.h"
#include "adapters/win32/opc_da.h"
#include "adapters/win32/wide_text.h"
#include "core/common/errors.h"

namespace chanspect {

namespace {

using namespace opcda;
using win32::ComRef;

// The requested refresh period of the group's cache; the server may revise it, and the revised
// value is not used.
constexpr DWORD kUpdateRateMs = 100;

// Frees what a server returned through CoTaskMemAlloc, however we leave.
template <typename T>
class TaskMem {
 public:
  TaskMem() = default;
  ~TaskMem() { CoTaskMemFree(p_); }
  TaskMem(const TaskMem&) = delete;
  TaskMem& operator=(const TaskMem&) = delete;
  // Hands out the slot for a CoTaskMemAlloc'd out parameter; the destructor then frees whatever
  // the server put there, null included.
  T** Put() noexcept { return &p_; }
  T* get() const noexcept { return p_; }

 private:
  T* p_ = nullptr;
};

bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  // An empty side never matches, so a failed name lookup cannot make a host count as this
  // computer. The comparison is ordinal, ignoring case.
  if (a.empty() || b.empty()) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ComputerName(COMPUTER_NAME_FORMAT format) {
  // The first call only asks for the buffer size, terminator included. On success, the second call
  // stores the length without it, so resize drops the trailing zero: a six-letter name gives 7,
  // then 6.
  DWORD size = 0;
  GetComputerNameExW(format, nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!GetComputerNameExW(format, name.data(), &size)) return {};
  name.resize(size);
  return name;
}

class ComOpcServer final : public OpcServer {
 public:
  ComOpcServer() = default;
  // The group reference lives until the adapter goes, then the server's.
  ~ComOpcServer() override {
    group_.Reset();
    server_.Reset();
  }
  ComOpcServer(const ComOpcServer&) = delete;
  ComOpcServer& operator=(const ComOpcServer&) = delete;

  bool CreateServer(const std::string& progId, const std::string& host) override {
    // Dropped first, so any failure below leaves HasServer false.
    server_.Reset();
    try {
      CLSID clsid{};
      if (FAILED(CLSIDFromProgID(win32::Wide(progId).c_str(), &clsid))) return false;
      ComRef<IUnknown> object;
      if (host.empty()) {
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                    IID_IUnknown, object.PutVoid())))
          return false;
      } else {
        std::wstring hostName = win32::Wide(host);
        COSERVERINFO serverInfo{};
        serverInfo.pwszName = hostName.data();
        MULTI_QI query{&IID_IUnknown, nullptr, S_OK};
        const HRESULT hr = CoCreateInstanceEx(
            clsid, nullptr, win32::RemoteCreationContext(hostName), &serverInfo, 1, &query);
        // The one interface asked for comes back referenced or not at all.
        *object.Put() = query.pItf;
        if (FAILED(hr) || FAILED(query.hr) || !object) return false;
      }
      // Only IOPCServer is kept; the IUnknown reference is released when `object` leaves scope.
      return SUCCEEDED(object->QueryInterface(IID_IOPCServer, server_.PutVoid())) && server_;
    } catch (const EncodingError&) {
      return false;
    }
  }

  bool AddGroup(const std::string& name) override {
    if (!server_) return false;
    try {
      const std::wstring groupName = win32::Wide(name);
      FLOAT deadband = 0.0F;
      DWORD revisedRate = 0;
      OPCHANDLE handle = 0;
      // Creates an active group with no client handle, time bias or locale and a deadband of 0.
      // Its IOPCItemMgt lands in group_, and its server handle is kept for RemoveGroup.
      const HRESULT hr =
          server_->AddGroup(groupName.c_str(), TRUE, kUpdateRateMs, 0, nullptr, &deadband, 0,
                            &handle, &revisedRate, IID_IOPCItemMgt, group_.PutUnknown());
      if (FAILED(hr) || !group_) {
        group_.Reset();
        return false;
      }
      groupHandle_ = handle;
      return true;
    } catch (const EncodingError&) {
      return false;
    }
  }

  std::optional<std::uint32_t> AddItem(const std::u16string& itemId,
                                       std::uint32_t clientHandle) override {
    if (!group_) return std::nullopt;
    // Copies the UTF-16 units one by one into wchar_t, which is 16 bits on Windows.
    std::wstring id(itemId.begin(), itemId.end());
    wchar_t accessPath[] = L"";
    OPCITEMDEF def{};
    def.szAccessPath = accessPath;
    def.szItemID = id.data();
    def.bActive = TRUE;
    def.hClient = clientHandle;
    def.dwBlobSize = 0;
    def.pBlob = nullptr;
    def.vtRequestedDataType = VT_R4;
    TaskMem<OPCITEMRESULT> results;
    TaskMem<HRESULT> errors;
    const HRESULT hr = group_->AddItems(1, &def, results.Put(), errors.Put());
    if (FAILED(hr)) return std::nullopt;
    if (results.get() == nullptr || errors.get() == nullptr) return std::nullopt;
    // The item result's blob is allocated separately by the server and freed here; TaskMem frees
    // only the arrays.
    CoTaskMemFree(results.get()->pBlob);
    if (FAILED(errors.get()[0])) return std::nullopt;
    return results.get()->hServer;
  }

  std::optional<double> ReadFromCache(std::uint32_t serverHandle) override {
    ComRef<IOPCSyncIO> io;
    if (!SyncIo(io)) return std::nullopt;
    OPCHANDLE handle = serverHandle;
    TaskMem<OPCITEMSTATE> states;
    TaskMem<HRESULT> errors;
    // OPC_DS_CACHE reads the group's cache rather than the device.
    const HRESULT hr = io->Read(OPC_DS_CACHE, 1, &handle, states.Put(), errors.Put());
    if (FAILED(hr) || states.get() == nullptr || errors.get() == nullptr) return std::nullopt;
    VARIANT& value = states.get()->vDataValue;
    std::optional<double> result;
    if (SUCCEEDED(errors.get()[0])) {
      VARIANT number;
      VariantInit(&number);
      // Whatever type the server returns is converted to a double; a failed item or a failed
      // conversion gives nullopt.
      if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8))) result = number.dblVal;
      VariantClear(&number);
    }
    // Clears the server's variant, so any string or array it holds is freed.
    VariantClear(&value);
    return result;
  }

  bool Write(std::uint32_t serverHandle, const OpcWriteValue& value) override {
    ComRef<IOPCSyncIO> io;
    if (!SyncIo(io)) return false;
    OPCHANDLE handle = serverHandle;
    VARIANT v;
    VariantInit(&v);
    // R8 goes as a double, anything else as a 32-bit integer.
    if (value.kind == OpcWriteValue::Kind::R8) {
      v.vt = VT_R8;
      v.dblVal = value.r8;
    } else {
      v.vt = VT_I4;
      v.lVal = value.i4;
    }
    TaskMem<HRESULT> errors;
    const HRESULT hr = io->Write(1, &handle, &v, errors.Put());
    // Success needs both the call and the item's own result to succeed.
    return SUCCEEDED(hr) && errors.get() != nullptr && SUCCEEDED(errors.get()[0]);
  }

  void RemoveGroup() override {
    // FALSE asks the server not to force removal while references to the group remain.
    if (server_) (void)server_->RemoveGroup(groupHandle_, FALSE);
  }

  void ReleaseServer() override { server_.Reset(); }

  bool HasServer() const override { return static_cast<bool>(server_); }

 private:
  bool SyncIo(ComRef<IOPCSyncIO>& io) const {
    // Queried afresh on each call; false when there is no group or it lacks IOPCSyncIO.
    return group_ && SUCCEEDED(group_->QueryInterface(IID_IOPCSyncIO, io.PutVoid())) && io;
  }

  ComRef<IOPCServer> server_;
  ComRef<IOPCItemMgt> group_;
  OPCHANDLE groupHandle_ = 0;
};

}  // namespace

std::unique_ptr<OpcServer> MakeComOpcServer() { return std::make_unique<ComOpcServer>(); }

namespace win32 {

unsigned long RemoteCreationContext(std::wstring_view host) {
  for (const COMPUTER_NAME_FORMAT format :
       {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
    if (SameNameIgnoringCase(host, ComputerName(format)))
      return CLSCTX_REMOTE_SERVER | CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  }
  return CLSCTX_REMOTE_SERVER;
}

}  // namespace win32
}  // namespace chanspect
