#pragma once
// Control of the in-process OPC DA test server (opc_test_server.dll),
// registered in the Wine prefix under the production ProgID. The test links
// the DLL, so COM loads the same module and the test sees its state.

#include <cstddef>

// {E4E4457E-95A1-4449-8281-0819CAD2DF39}
#define CHANSPECT_OPC_TEST_SERVER_CLSID "{E4E4457E-95A1-4449-8281-0819CAD2DF39}"

extern "C" {

// Forgets items, refusals and the call log; the counters go on.
void OpcTest_Reset();
// An item the server knows, with its value and the variant type reads
// return it as (VT_R4 normally; VT_BSTR, VT_I4, VT_R8, VT_ARRAY | VT_R4 too).
void OpcTest_SetItem(const wchar_t* itemId, double value, unsigned short vt);
// Makes a step refuse: "create" (the class object), "iopcserver" (the object
// has no IOPCServer), "group"; for "add", "read", "write" the named item is
// refused, with S_FALSE and the item's own error, or with E_FAIL for the
// whole call when `wholeCall` is not 0.
void OpcTest_Refuse(const wchar_t* step, const wchar_t* itemId, int wholeCall);
// The item's value now (NaN for an unknown item).
double OpcTest_Value(const wchar_t* itemId);
// Server and group objects alive (not yet released to zero).
long OpcTest_LiveObjects();
// Task-memory blocks the server handed out and the client has not freed
// (arrays, blobs and whatever variants carried), seen through a malloc spy.
long OpcTest_OutstandingBlocks();
// The calls the server received, one line each; copies up to `size`
// characters with a terminating zero and returns the full length.
std::size_t OpcTest_Log(wchar_t* buffer, std::size_t size);
}
