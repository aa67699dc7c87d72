/*
 * Declares, as plain C++ abstract structs, the COM interfaces and data structs through which the
 * program manages and reads items on an OPC Data Access server. A caller holds IOPCServer, creates
 * a group with AddGroup, which hands back the interface named by riid (IID_IOPCItemMgt, for
 * example), and adds items through IOPCItemMgt to get server handles. It then passes those handles
 * to IOPCSyncIO. Calls go by vtable slot, so the method order, the calling convention and the
 * struct layouts must match the server's; the static_asserts at the end pin those layouts for
 * 32-bit and 64-bit builds.
 */
#pragma once
// The three OPC Data Access custom interfaces the program calls, declared
// here from their published interface ids and method order, with the structs
// and enums they take. Only the methods we call are used; the others keep
// their vtable slots with their published signatures.

#include <oaidl.h>
#include <objbase.h>

#include <cstddef>

namespace chanspect::opcda {

using OPCHANDLE = DWORD;

// The int base fixes the enum at 4 bytes, the size Read's dwSource argument takes; the values go
// to the server as they stand, so they must keep these numbers.
enum OPCDATASOURCE : int { OPC_DS_CACHE = 1, OPC_DS_DEVICE = 2 };

// Taken only by CreateGroupEnumerator; like OPCDATASOURCE, its int base keeps it at 4 bytes.
enum OPCENUMSCOPE : int {
  OPC_ENUM_PRIVATE_CONNECTIONS = 1,
  OPC_ENUM_PUBLIC_CONNECTIONS = 2,
  OPC_ENUM_ALL_CONNECTIONS = 3,
  OPC_ENUM_PRIVATE = 4,
  OPC_ENUM_PUBLIC = 5,
  OPC_ENUM_ALL = 6
};

// One entry of the array that AddItems and ValidateItems take; hClient is the caller's own handle
// for the item, and the server's handle comes back in the matching OPCITEMRESULT.
struct OPCITEMDEF {
  LPWSTR szAccessPath;
  LPWSTR szItemID;
  BOOL bActive;
  OPCHANDLE hClient;
  DWORD dwBlobSize;
  BYTE* pBlob;
  VARTYPE vtRequestedDataType;
  // Follows the two-byte VARTYPE so that, with tail padding on 64-bit, the struct is 48 bytes
  // there and 28 on 32-bit.
  WORD wReserved;
};

// Filled per item by AddItems or ValidateItems, in the order of the OPCITEMDEF array; hServer is
// the handle later passed to Read, Write, RemoveItems and the other handle-taking methods.
struct OPCITEMRESULT {
  OPCHANDLE hServer;
  VARTYPE vtCanonicalDataType;
  // Follows the two-byte VARTYPE so that dwAccessRights starts at offset 8.
  WORD wReserved;
  DWORD dwAccessRights;
  DWORD dwBlobSize;
  BYTE* pBlob;
};

// One per handle in the array Read returns; vDataValue is a VARIANT that may own a string or
// array, so it is cleared before that array is freed.
struct OPCITEMSTATE {
  OPCHANDLE hClient;
  FILETIME ftTimeStamp;
  WORD wQuality;
  WORD wReserved;
  VARIANT vDataValue;
};

// Only a pointer to it passes through IOPCServer::GetStatus.
struct OPCSERVERSTATUS;

// {39C13A4D-011E-11D0-9675-0020AFD8ADB3}
inline constexpr IID IID_IOPCServer = {
    0x39C13A4D, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// {39C13A54-011E-11D0-9675-0020AFD8ADB3}
inline constexpr IID IID_IOPCItemMgt = {
    0x39C13A54, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};
// {39C13A52-011E-11D0-9675-0020AFD8ADB3}
inline constexpr IID IID_IOPCSyncIO = {
    0x39C13A52, 0x011E, 0x11D0, {0x96, 0x75, 0x00, 0x20, 0xAF, 0xD8, 0xAD, 0xB3}};

// Abstract classes without virtual destructors: a COM interface's vtable
// holds exactly its methods.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Methods are declared in vtable order; removing or reordering one, even an unused one, would
// shift every later slot and send calls to the wrong method.
struct IOPCServer : public IUnknown {
  // ppUnk receives the group's interface named by riid; the server group handle and the revised
  // update rate come back through their own out parameters.
  virtual HRESULT STDMETHODCALLTYPE AddGroup(LPCWSTR szName, BOOL bActive,
                                             DWORD dwRequestedUpdateRate, OPCHANDLE hClientGroup,
                                             LONG* pTimeBias, FLOAT* pPercentDeadband, DWORD dwLCID,
                                             OPCHANDLE* phServerGroup, DWORD* pRevisedUpdateRate,
                                             REFIID riid, LPUNKNOWN* ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetErrorString(HRESULT dwError, LCID dwLocale,
                                                   LPWSTR* ppString) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGroupByName(LPCWSTR szName, REFIID riid,
                                                   LPUNKNOWN* ppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStatus(OPCSERVERSTATUS** ppServerStatus) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroup(OPCHANDLE hServerGroup, BOOL bForce) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateGroupEnumerator(OPCENUMSCOPE dwScope, REFIID riid,
                                                          LPUNKNOWN* ppUnk) = 0;
};

struct IOPCItemMgt : public IUnknown {
  // ppAddResults and ppErrors come back as server-allocated arrays of dwCount entries, which by
  // COM rules the caller frees with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE AddItems(DWORD dwCount, OPCITEMDEF* pItemArray,
                                             OPCITEMRESULT** ppAddResults, HRESULT** ppErrors) = 0;
  virtual HRESULT STDMETHODCALLTYPE ValidateItems(DWORD dwCount, OPCITEMDEF* pItemArray,
                                                  BOOL bBlobUpdate,
                                                  OPCITEMRESULT** ppValidationResults,
                                                  HRESULT** ppErrors) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveItems(DWORD dwCount, OPCHANDLE* phServer,
                                                HRESULT** ppErrors) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetActiveState(DWORD dwCount, OPCHANDLE* phServer, BOOL bActive,
                                                   HRESULT** ppErrors) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetClientHandles(DWORD dwCount, OPCHANDLE* phServer,
                                                     OPCHANDLE* phClient, HRESULT** ppErrors) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDatatypes(DWORD dwCount, OPCHANDLE* phServer,
                                                 VARTYPE* pRequestedDatatypes,
                                                 HRESULT** ppErrors) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateEnumerator(REFIID riid, LPUNKNOWN* ppUnk) = 0;
};

struct IOPCSyncIO : public IUnknown {
  // Returns one OPCITEMSTATE and one HRESULT for each entry of phServer, in the same order.
  virtual HRESULT STDMETHODCALLTYPE Read(OPCDATASOURCE dwSource, DWORD dwCount, OPCHANDLE* phServer,
                                         OPCITEMSTATE** ppItemValues, HRESULT** ppErrors) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(DWORD dwCount, OPCHANDLE* phServer, VARIANT* pItemValues,
                                          HRESULT** ppErrors) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The layouts of the OPC DA IDL under the platform's natural alignment.
static_assert(sizeof(OPCDATASOURCE) == 4 && sizeof(OPCENUMSCOPE) == 4);
static_assert(offsetof(OPCITEMDEF, szItemID) == sizeof(void*));
static_assert(offsetof(OPCITEMDEF, bActive) == 2 * sizeof(void*));
static_assert(offsetof(OPCITEMDEF, hClient) == 2 * sizeof(void*) + 4);
static_assert(offsetof(OPCITEMDEF, dwBlobSize) == 2 * sizeof(void*) + 8);
// On 64-bit, two pointers take 16 bytes and BOOL, hClient and dwBlobSize take 12, ending at 28, so
// pBlob is aligned up to 32; on 32-bit, 8 + 12 = 20 needs no padding.
static_assert(offsetof(OPCITEMDEF, pBlob) == (sizeof(void*) == 8 ? 32 : 20));
static_assert(offsetof(OPCITEMDEF, vtRequestedDataType) == (sizeof(void*) == 8 ? 40 : 24));
static_assert(sizeof(OPCITEMDEF) == (sizeof(void*) == 8 ? 48 : 28));
static_assert(offsetof(OPCITEMRESULT, vtCanonicalDataType) == 4);
static_assert(offsetof(OPCITEMRESULT, dwAccessRights) == 8);
static_assert(offsetof(OPCITEMRESULT, dwBlobSize) == 12);
static_assert(offsetof(OPCITEMRESULT, pBlob) == 16);
// Sixteen bytes of fixed fields plus the pointer: 24 on 64-bit, 20 on 32-bit.
static_assert(sizeof(OPCITEMRESULT) == (sizeof(void*) == 8 ? 24 : 20));
static_assert(offsetof(OPCITEMSTATE, ftTimeStamp) == 4);
static_assert(offsetof(OPCITEMSTATE, wQuality) == 12);
static_assert(offsetof(OPCITEMSTATE, vDataValue) == 16);
// vDataValue starts at 16 because a VARIANT needs 8-byte alignment after 12 + 2 + 2 bytes; a
// VARIANT is 24 bytes on 64-bit and 16 on 32-bit, giving 40 and 32.
static_assert(sizeof(OPCITEMSTATE) == (sizeof(void*) == 8 ? 40 : 32));

// Standard OPC item error codes (used by the test server).
inline constexpr HRESULT OPC_E_INVALIDHANDLE = static_cast<HRESULT>(0xC0040001L);
inline constexpr HRESULT OPC_E_UNKNOWNITEMID = static_cast<HRESULT>(0xC0040007L);

}  // namespace chanspect::opcda
