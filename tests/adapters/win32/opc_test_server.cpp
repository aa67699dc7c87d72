// An in-process OPC DA server for the tests of the COM client: items with
// values, refusals of each step, a log of the calls as they arrived, and
// counters that show whether the client released every object and freed every
// block it was handed.

#include "opc_test_server.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "adapters/win32/opc_da.h"

using namespace chanspect::opcda;

// COM objects here are deleted through their own class only, on their last
// Release; the interfaces have no destructors by design.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace {

// DllGetClassObject answers for this class id only; any other id gets CLASS_E_CLASSNOTAVAILABLE.
constexpr CLSID kClsid = {
    0xE4E4457E, 0x95A1, 0x4449, {0x82, 0x81, 0x08, 0x19, 0xCA, 0xD2, 0xDF, 0x39}};
// AddGroup hands this out as the server group handle, and RemoveGroup accepts no other.
constexpr OPCHANDLE kGroupHandle = 7;

// The stored value, kept as a double, and the VARIANT type Read reports it as.
struct Item {
  double value = 0.0;
  VARTYPE vt = VT_R4;
};

// Shared by every object and exported function, and reached only through S().
struct State {
  std::map<std::wstring, Item> items;
  std::set<std::wstring> refusedSteps;
  // The bool is true when the whole call fails with E_FAIL. It is false when only the item's own
  // error code is set and the call returns S_FALSE.
  std::map<std::wstring, std::map<std::wstring, bool>> refusedItems;  // step -> item -> whole call
  std::wstring log;
  // Raised in the Server and Group constructors and lowered in their destructors.
  long liveObjects = 0;
  // Holds task-allocator blocks that were allocated while inServer was above zero. A block leaves
  // on free or realloc.
  std::set<void*> blocks;  // handed out, not yet freed
  int inServer = 0;        // > 0 while a server method runs
  bool spyRegistered = false;
};

// Two passes: the first asks only for the length, and the second converts. Empty input gives n ==
// 0 and an empty result.
std::wstring FromUtf8(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// A server that another program loads (the smoke test of chanspect.exe) has
// no test to fill it: it takes its items from the "items" object of a JSON
// file named by CHANSPECT_OPC_TEST_SERVER_ITEMS, laid out as the simulated
// gateway's state file.
void LoadItemsFromEnvironment(State& state) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"CHANSPECT_OPC_TEST_SERVER_ITEMS", path, MAX_PATH);
  // n == 0 means the variable is unset or empty. n >= MAX_PATH means the value did not fit. Either
  // way no file is read.
  if (n == 0 || n >= MAX_PATH) return;
  std::ifstream in(path, std::ios::binary);
  // With exceptions disabled, malformed JSON yields a discarded value instead of a throw, and the
  // next line checks for it.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.contains("items") || !json["items"].is_object()) return;
  for (const auto& [id, value] : json["items"].items()) {
    // Only numeric values are kept, all as VT_R4; others are skipped silently.
    if (value.is_number()) state.items[FromUtf8(id)] = Item{value.get<double>(), VT_R4};
  }
}

// A function-local static is initialised once, on the first call, so the environment items load
// once. OpcTest_Reset later clears them.
State& S() {
  static State state = [] {
    State s;
    LoadItemsFromEnvironment(s);
    return s;
  }();
  return state;
}

// Every entry ends in '\n', which ServerLog splits on.
void Log(const std::wstring& line) { S().log += line + L"\n"; }

// %.17g gives enough digits to round-trip a double. So 120.25 prints as "120.25" and 0.1 as
// "0.10000000000000001".
std::wstring Num(double v) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, L"%.17g", v);
  return buffer;
}

// Watches the task allocator: what is allocated while a server method runs is
// the client's to free.
class Spy final : public IMallocSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The spy is one static object, so its reference counts are fixed numbers and nothing is ever
  // deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Returning the size unchanged leaves every allocation as requested.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  // Only allocations made inside a server method are recorded. The client's own allocations
  // outside one are ignored.
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override {
    if (actual != nullptr && S().inServer > 0) S().blocks.insert(actual);
    return actual;
  }
  // Any free removes the block, whoever frees it. Pointers that were never recorded are simply not
  // found by erase.
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    S().blocks.erase(request);
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  // The old pointer is dropped here, and PostRealloc records the new one through PostAlloc, again
  // only inside a server method.
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest,
                                      BOOL) override {
    S().blocks.erase(request);
    *newRequest = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return PostAlloc(actual); }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

Spy spy;

// Registration is retried until one attempt succeeds. DllGetClassObject and OpcTest_Reset both
// call this, so the spy is set before the first object exists.
void EnsureSpy() {
  if (!S().spyRegistered) S().spyRegistered = SUCCEEDED(CoRegisterMallocSpy(&spy));
}

// Raises inServer for a method's scope and lowers it on every return, early E_FAIL returns
// included.
struct InServer {
  InServer() { ++S().inServer; }
  ~InServer() { --S().inServer; }
  InServer(const InServer&) = delete;
  InServer& operator=(const InServer&) = delete;
};

// Step-wide refusals come from OpcTest_Refuse with a null item id.
bool StepRefused(const wchar_t* step) { return S().refusedSteps.count(step) != 0; }

// Nothing, or whether the whole call is refused for this item.
const bool* ItemRefused(const wchar_t* step, const std::wstring& id) {
  // A null result means the item is not refused for this step. Otherwise the pointer points into
  // the map and stays valid until the refusals change.
  const auto s = S().refusedItems.find(step);
  if (s == S().refusedItems.end()) return nullptr;
  const auto i = s->second.find(id);
  return i == s->second.end() ? nullptr : &i->second;
}

// Memory comes from CoTaskMemAlloc, so the client must free it with CoTaskMemFree. The elements
// are left uninitialised.
template <typename T>
T* TaskArray(DWORD count) {
  return static_cast<T*>(CoTaskMemAlloc(sizeof(T) * count));
}

// One object serves both item management and synchronous reads and writes. handles_ maps the
// server handles it issued to item ids.
class Group final : public IOPCItemMgt, public IOPCSyncIO {
 public:
  Group() { ++S().liveObjects; }
  ~Group() { --S().liveObjects; }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  // IUnknown is answered with the IOPCItemMgt pointer, so both routes give the same identity. Each
  // success adds one reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IOPCItemMgt) {
      *out = static_cast<IOPCItemMgt*>(this);
    } else if (riid == IID_IOPCSyncIO) {
      *out = static_cast<IOPCSyncIO*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  // The last Release deletes the group, and its destructor lowers liveObjects.
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // The first pass logs every definition and returns E_FAIL if any item is refused for the whole
  // call. In that case nothing is allocated and both out pointers stay null. The second pass
  // allocates and fills both arrays.
  HRESULT STDMETHODCALLTYPE AddItems(DWORD count, OPCITEMDEF* defs, OPCITEMRESULT** results,
                                     HRESULT** errors) override {
    InServer in;
    *results = nullptr;
    *errors = nullptr;
    for (DWORD i = 0; i < count; ++i) {
      const OPCITEMDEF& d = defs[i];
      Log(L"AddItems count=" + std::to_wstring(count) + L" path=" +
          (d.szAccessPath ? d.szAccessPath : L"(null)") + L" id=" + d.szItemID + L" active=" +
          std::to_wstring(d.bActive) + L" client=" + std::to_wstring(d.hClient) + L" blob=" +
          std::to_wstring(d.dwBlobSize) + L" vt=" + std::to_wstring(d.vtRequestedDataType));
      const bool* refused = ItemRefused(L"add", d.szItemID);
      if (refused != nullptr && *refused) return E_FAIL;
    }
    *results = TaskArray<OPCITEMRESULT>(count);
    *errors = TaskArray<HRESULT>(count);
    HRESULT hr = S_OK;
    for (DWORD i = 0; i < count; ++i) {
      const std::wstring id = defs[i].szItemID;
      OPCITEMRESULT& r = (*results)[i];
      std::memset(&r, 0, sizeof r);
      // Unknown items and items refused by their own code both get OPC_E_UNKNOWNITEMID, and the
      // call then returns S_FALSE.
      if (S().items.count(id) == 0 || ItemRefused(L"add", id) != nullptr) {
        (*errors)[i] = OPC_E_UNKNOWNITEMID;
        hr = S_FALSE;
        continue;
      }
      // Handles start at 1 per group and rise with each added item; none is reused.
      handles_[next_] = id;
      r.hServer = next_++;
      r.vtCanonicalDataType = VT_R4;
      r.dwAccessRights = 3;
      // A blob the client never asked for: it must still be freed.
      r.dwBlobSize = 4;
      r.pBlob = static_cast<BYTE*>(CoTaskMemAlloc(4));
      std::memset(r.pBlob, 0xAB, 4);
      (*errors)[i] = S_OK;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE ValidateItems(DWORD, OPCITEMDEF*, BOOL, OPCITEMRESULT**,
                                          HRESULT**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveItems(DWORD, OPCHANDLE*, HRESULT**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetActiveState(DWORD, OPCHANDLE*, BOOL, HRESULT**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetClientHandles(DWORD, OPCHANDLE*, OPCHANDLE*, HRESULT**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetDatatypes(DWORD, OPCHANDLE*, VARTYPE*, HRESULT**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateEnumerator(REFIID, LPUNKNOWN*) override { return E_NOTIMPL; }

  // Read takes the same two passes as AddItems: a whole-call refusal returns E_FAIL before
  // anything is allocated.
  HRESULT STDMETHODCALLTYPE Read(OPCDATASOURCE source, DWORD count, OPCHANDLE* handles,
                                 OPCITEMSTATE** states, HRESULT** errors) override {
    InServer in;
    *states = nullptr;
    *errors = nullptr;
    for (DWORD i = 0; i < count; ++i) {
      Log(L"Read source=" + std::to_wstring(source) + L" count=" + std::to_wstring(count) +
          L" handle=" + std::to_wstring(handles[i]));
      // An unissued handle maps to the empty id, which matches no refusal unless one was
      // registered under an empty id.
      const bool* refused = ItemRefused(L"read", Id(handles[i]));
      if (refused != nullptr && *refused) return E_FAIL;
    }
    *states = TaskArray<OPCITEMSTATE>(count);
    *errors = TaskArray<HRESULT>(count);
    HRESULT hr = S_OK;
    for (DWORD i = 0; i < count; ++i) {
      OPCITEMSTATE& st = (*states)[i];
      std::memset(&st, 0, sizeof st);
      // A failed entry keeps an initialised VT_EMPTY value, so the client can clear every entry
      // alike.
      VariantInit(&st.vDataValue);
      const std::wstring id = Id(handles[i]);
      const auto item = S().items.find(id);
      if (id.empty() || item == S().items.end()) {
        (*errors)[i] = OPC_E_INVALIDHANDLE;
        hr = S_FALSE;
        continue;
      }
      // An item refused by its own code reads as E_FAIL, unlike an unknown handle.
      if (ItemRefused(L"read", id) != nullptr) {
        (*errors)[i] = E_FAIL;
        hr = S_FALSE;
        continue;
      }
      st.wQuality = 0xC0;
      Fill(st.vDataValue, item->second);
      (*errors)[i] = S_OK;
    }
    return hr;
  }

  // The logged value is the VARIANT converted to double, or "?" when conversion fails. A
  // whole-call refusal returns before the error array exists.
  HRESULT STDMETHODCALLTYPE Write(DWORD count, OPCHANDLE* handles, VARIANT* values,
                                  HRESULT** errors) override {
    InServer in;
    *errors = nullptr;
    for (DWORD i = 0; i < count; ++i) {
      VARIANT number;
      VariantInit(&number);
      const bool converted = SUCCEEDED(VariantChangeType(&number, &values[i], 0, VT_R8));
      Log(L"Write count=" + std::to_wstring(count) + L" handle=" + std::to_wstring(handles[i]) +
          L" vt=" + std::to_wstring(values[i].vt) + L" value=" +
          (converted ? Num(number.dblVal) : L"?"));
      const bool* refused = ItemRefused(L"write", Id(handles[i]));
      if (refused != nullptr && *refused) return E_FAIL;
    }
    *errors = TaskArray<HRESULT>(count);
    HRESULT hr = S_OK;
    for (DWORD i = 0; i < count; ++i) {
      const std::wstring id = Id(handles[i]);
      const auto item = S().items.find(id);
      VARIANT number;
      VariantInit(&number);
      if (id.empty() || item == S().items.end()) {
        (*errors)[i] = OPC_E_INVALIDHANDLE;
      } else if (ItemRefused(L"write", id) != nullptr ||
                 FAILED(VariantChangeType(&number, &values[i], 0, VT_R8))) {
        (*errors)[i] = E_FAIL;
      } else {
        // The value is stored as a double whatever the item's type. A later Read rebuilds the
        // VARIANT from the item's vt.
        item->second.value = number.dblVal;
        (*errors)[i] = S_OK;
        continue;
      }
      // Reached by both failure branches, since success continues past it.
      hr = S_FALSE;
    }
    return hr;
  }

 private:
  // Returns the empty string for a handle this group never issued.
  std::wstring Id(OPCHANDLE handle) const {
    const auto it = handles_.find(handle);
    return it == handles_.end() ? std::wstring() : it->second;
  }

  // Types other than the four listed fall back to VT_R4 through a float cast.
  static void Fill(VARIANT& v, const Item& item) {
    switch (item.vt) {
      case VT_R8:
        v.vt = VT_R8;
        v.dblVal = item.value;
        break;
      case VT_I4:
        v.vt = VT_I4;
        // The cast truncates toward zero, so -42.0 gives -42.
        v.lVal = static_cast<LONG>(item.value);
        break;
      case VT_BSTR:
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(Num(item.value).c_str());
        break;
      case VT_ARRAY | VT_R4: {
        // No number a client could take; clearing it must still free it.
        SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 0, 2);
        v.vt = VT_ARRAY | VT_R4;
        v.parray = array;
        break;
      }
      default:
        v.vt = VT_R4;
        v.fltVal = static_cast<float>(item.value);
        break;
    }
  }

  // The creator holds this first reference and releases it after handing one out through
  // QueryInterface.
  long refs_ = 1;
  std::map<OPCHANDLE, std::wstring> handles_;
  OPCHANDLE next_ = 1;
};

class Server final : public IOPCServer {
 public:
  Server() { ++S().liveObjects; }
  ~Server() { --S().liveObjects; }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Refusing "iopcserver" hides IOPCServer while IUnknown is still answered.
    if (riid == IID_IUnknown || (riid == IID_IOPCServer && !StepRefused(L"iopcserver"))) {
      *out = static_cast<IOPCServer*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // Every argument is logged before any refusal. Null time bias and deadband pointers print as
  // "null".
  HRESULT STDMETHODCALLTYPE AddGroup(LPCWSTR name, BOOL active, DWORD rate, OPCHANDLE clientGroup,
                                     LONG* timeBias, FLOAT* deadband, DWORD lcid,
                                     OPCHANDLE* serverGroup, DWORD* revisedRate, REFIID riid,
                                     LPUNKNOWN* unknown) override {
    InServer in;
    Log(std::wstring(L"AddGroup name=") + (name ? name : L"(null)") + L" active=" +
        std::to_wstring(active) + L" rate=" + std::to_wstring(rate) + L" client=" +
        std::to_wstring(clientGroup) + L" bias=" +
        (timeBias ? std::to_wstring(*timeBias) : L"null") + L" deadband=" +
        (deadband ? Num(static_cast<double>(*deadband)) : L"null") + L" lcid=" +
        std::to_wstring(lcid) + L" iid=" + (riid == IID_IOPCItemMgt ? L"IOPCItemMgt" : L"other"));
    *unknown = nullptr;
    if (StepRefused(L"group")) return E_FAIL;
    // The new group starts with one reference. QueryInterface adds the client's, and Release drops
    // the creator's, leaving the client as sole owner. If QueryInterface fails, Release deletes
    // the group. A requested rate of 100 is revised to 500.
    auto* group = new Group;
    const HRESULT hr = group->QueryInterface(riid, reinterpret_cast<void**>(unknown));
    group->Release();
    if (FAILED(hr)) return hr;
    *serverGroup = kGroupHandle;
    *revisedRate = rate < 500 ? 500 : rate;
    groupAdded_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetErrorString(HRESULT, LCID, LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGroupByName(LPCWSTR, REFIID, LPUNKNOWN*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetStatus(OPCSERVERSTATUS**) override { return E_NOTIMPL; }
  // The call is logged even when it fails. It only clears the flag; the Group object lives on
  // until the client releases it.
  HRESULT STDMETHODCALLTYPE RemoveGroup(OPCHANDLE handle, BOOL force) override {
    Log(L"RemoveGroup handle=" + std::to_wstring(handle) + L" force=" + std::to_wstring(force));
    if (!groupAdded_ || handle != kGroupHandle) return E_INVALIDARG;
    groupAdded_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateGroupEnumerator(OPCENUMSCOPE, REFIID, LPUNKNOWN*) override {
    return E_NOTIMPL;
  }

 private:
  long refs_ = 1;
  bool groupAdded_ = false;
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is static, so its reference counts are fixed numbers.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The log entry comes first, so even a refused creation appears in the log. Aggregation is
  // refused before the step refusal is checked.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    *out = nullptr;
    Log(L"CreateInstance");
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (StepRefused(L"create")) return E_FAIL;
    auto* server = new Server;
    // Same handover as in AddGroup: if QueryInterface fails, the creator's Release deletes the new
    // server.
    const HRESULT hr = server->QueryInterface(riid, out);
    server->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  EnsureSpy();
  if (clsid != kClsid) {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory.QueryInterface(riid, out);
}

// The tests read the counters after the objects are gone.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

// The live-object and block counters and inServer are left as they are, so they span tests.
void OpcTest_Reset() {
  EnsureSpy();
  S().items.clear();
  S().refusedSteps.clear();
  S().refusedItems.clear();
  S().log.clear();
}

// Overwrites any existing item with the same id.
void OpcTest_SetItem(const wchar_t* itemId, double value, unsigned short vt) {
  S().items[itemId] = Item{value, vt};
}

// A null item id refuses the whole step. Otherwise the item alone is refused, and a nonzero
// wholeCall makes the call fail with E_FAIL.
void OpcTest_Refuse(const wchar_t* step, const wchar_t* itemId, int wholeCall) {
  if (itemId == nullptr) {
    S().refusedSteps.insert(step);
  } else {
    S().refusedItems[step][itemId] = wholeCall != 0;
  }
}

// Unknown ids give NaN, which compares unequal to every expected value.
double OpcTest_Value(const wchar_t* itemId) {
  const auto it = S().items.find(itemId);
  return it == S().items.end() ? std::numeric_limits<double>::quiet_NaN() : it->second.value;
}

long OpcTest_LiveObjects() { return S().liveObjects; }

long OpcTest_OutstandingBlocks() { return static_cast<long>(S().blocks.size()); }

// Copies at most size - 1 characters plus a terminator, but always returns the full length. A null
// buffer therefore just reports the size needed.
std::size_t OpcTest_Log(wchar_t* buffer, std::size_t size) {
  const std::wstring& log = S().log;
  if (buffer != nullptr && size > 0) {
    const std::size_t n = log.size() < size - 1 ? log.size() : size - 1;
    std::wmemcpy(buffer, log.data(), n);
    buffer[n] = L'\0';
  }
  return log.size();
}

}  // extern "C"
