// The COM OPC client against our in-process OPC DA test server, under Wine.
// Every test ends with no server object alive and no block unfreed.

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/platform.h"
#include "adapters/win32/com_apartment.h"
#include "adapters/win32/com_opc_server.h"
#include "adapters/win32/wide_text.h"
#include "core/passport/settings.h"
#include "opc_test_server.h"

namespace chanspect {
namespace {

// The first call passes a null buffer and gets the log length, and the string is sized one larger
// for the terminator OpcTest_Log writes. It is then trimmed back to the length returned. Text
// after the last '\n' is dropped, and Log ends every entry with one.
std::vector<std::wstring> ServerLog() {
  std::wstring text(OpcTest_Log(nullptr, 0) + 1, L'\0');
  text.resize(OpcTest_Log(text.data(), text.size()));
  std::vector<std::wstring> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find(L'\n', begin)) != std::wstring::npos; begin = end + 1)
    lines.push_back(text.substr(begin, end - begin));
  return lines;
}

std::u16string U16(const char* utf8) { return Utf8ToUtf16(utf8); }

class ComOpc : public ::testing::Test {
 protected:
  // The apartment member is declared before server_, so it is built first and destroyed last.
  // OpcTest_Reset clears items, refusals and the log, but not the live-object or block counters. A
  // leak in one test therefore stays counted in later ones.
  void SetUp() override {
    ASSERT_TRUE(apartment_.ok());
    OpcTest_Reset();
    OpcTest_SetItem(L"AI_12.HL", 100.0, VT_R4);
    OpcTest_SetItem(L"AI_12.LL", 0.1, VT_R4);
    OpcTest_SetItem(L"AI_12.AB", 1.0, VT_R4);
    server_ = MakeComOpcServer();
  }
  // server_ is reset here, before the counters are read, so the adapter has already dropped its
  // server and group references.
  void TearDown() override {
    server_.reset();
    EXPECT_EQ(OpcTest_LiveObjects(), 0) << "a server or group reference was not released";
    EXPECT_EQ(OpcTest_OutstandingBlocks(), 0) << "a returned array, blob or variant was not freed";
  }

  // Server, group and the items, as the session opens them.
  std::vector<std::uint32_t> Connect(const std::vector<const char*>& items) {
    // Client handles are the positions 0, 1, and so on. A failed AddItem pushes 0, so the returned
    // handles stay aligned with the names given.
    EXPECT_TRUE(server_->CreateServer(kOpcProgId, ""));
    EXPECT_TRUE(server_->AddGroup(kOpcGroupName));
    std::vector<std::uint32_t> handles;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto handle = server_->AddItem(U16(items[i]), static_cast<std::uint32_t>(i));
      EXPECT_TRUE(handle.has_value()) << items[i];
      handles.push_back(handle.value_or(0));
    }
    return handles;
  }

  win32::ComApartment apartment_;
  std::unique_ptr<OpcServer> server_;
};

// One full session is run, and then the server's log is compared with the exact call sequence. The
// handles in the expected lines come from Connect, since the test server numbers items from 1.
TEST_F(ComOpc, SessionMakesTheCallsWithTheFixedValues) {
  const auto h = Connect({"AI_12.HL", "AI_12.AB"});
  EXPECT_EQ(server_->ReadFromCache(h[0]), 100.0);
  EXPECT_TRUE(server_->Write(h[0], OpcWriteValue::Real(120.25)));
  EXPECT_TRUE(server_->Write(h[1], OpcWriteValue::Int(0)));
  EXPECT_EQ(OpcTest_Value(L"AI_12.HL"), 120.25);
  EXPECT_EQ(OpcTest_Value(L"AI_12.AB"), 0.0);
  server_->RemoveGroup();
  server_->ReleaseServer();
  EXPECT_FALSE(server_->HasServer());
  // The group reference outlives the server's until the adapter goes.
  EXPECT_EQ(OpcTest_LiveObjects(), 1);

  // Real writes reach the server as vt=5 and Int writes as vt=3. RemoveGroup gets handle 7, the
  // value the test server returned from AddGroup.
  const std::vector<std::wstring> expected = {
      L"CreateInstance",
      L"AddGroup name=Control active=1 rate=100 client=0 bias=null deadband=0 lcid=0 "
      L"iid=IOPCItemMgt",
      L"AddItems count=1 path= id=AI_12.HL active=1 client=0 blob=0 vt=4",
      L"AddItems count=1 path= id=AI_12.AB active=1 client=1 blob=0 vt=4",
      L"Read source=1 count=1 handle=" + std::to_wstring(h[0]),
      L"Write count=1 handle=" + std::to_wstring(h[0]) + L" vt=5 value=120.25",
      L"Write count=1 handle=" + std::to_wstring(h[1]) + L" vt=3 value=0",
      L"RemoveGroup handle=7 force=0",
  };
  EXPECT_EQ(ServerLog(), expected);
}

// The item is registered under its UTF-16 id. The read finds 5.0 only if the UTF-8 name passed
// through U16 arrives at the server as that same UTF-16 text.
TEST_F(ComOpc, ItemIdReachesTheServerAsUtf16) {
  OpcTest_SetItem(L"\x041A\x0430\x043D\x0430\x043B 1.HL", 5.0, VT_R4);  // "Канал 1.HL"
  const auto h = Connect({"Канал 1.HL"});
  EXPECT_EQ(server_->ReadFromCache(h[0]), 5.0);
}

// There are three ways to fail creation: an unregistered ProgID, CreateInstance refusing, and an
// object whose QueryInterface withholds IOPCServer. Each case must leave no server, keep AddGroup
// from reaching the server, and release every object.
TEST_F(ComOpc, ServerThatCannotBeHadLeavesNoSession) {
  const struct {
    const char* name;
    const char* progId;
    const wchar_t* refusal;
  } cases[] = {
      {"no such ProgID", "Chanspect.NoSuchServer", nullptr},
      {"creation refused", kOpcProgId, L"create"},
      {"object without IOPCServer", kOpcProgId, L"iopcserver"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting inside the loop clears the previous case's refusal and log, which the log check
    // below relies on.
    OpcTest_Reset();
    OpcTest_SetItem(L"AI_12.HL", 1.0, VT_R4);
    if (c.refusal != nullptr) OpcTest_Refuse(c.refusal, nullptr, 0);
    auto server = MakeComOpcServer();
    EXPECT_FALSE(server->CreateServer(c.progId, ""));
    EXPECT_FALSE(server->HasServer());
    EXPECT_FALSE(server->AddGroup(kOpcGroupName));
    server->RemoveGroup();
    server.reset();
    EXPECT_EQ(OpcTest_LiveObjects(), 0);
    // rfind at position 0 is a prefix test, so no log line may start with AddGroup.
    for (const auto& line : ServerLog()) EXPECT_EQ(line.rfind(L"AddGroup", 0), std::wstring::npos);
  }
}

TEST_F(ComOpc, RefusedGroupAddsNoItem) {
  OpcTest_Refuse(L"group", nullptr, 0);
  ASSERT_TRUE(server_->CreateServer(kOpcProgId, ""));
  EXPECT_FALSE(server_->AddGroup(kOpcGroupName));
  EXPECT_EQ(server_->AddItem(U16("AI_12.HL"), 4), std::nullopt);
  // Removing the group that never came is still asked for, and ignored.
  server_->RemoveGroup();
  // The test server answers E_INVALIDARG here, since no group was added. The log still records the
  // call, with handle 0.
  EXPECT_EQ(ServerLog().back(), L"RemoveGroup handle=0 force=0");
}

// A refusal flag of 0 makes the server answer S_FALSE with the item's own error set. A flag of 1
// makes it return E_FAIL before any result array is allocated. AI_12.NONE is unknown to the server
// and also gets S_FALSE.
TEST_F(ComOpc, ItemFailsOnItsOwnCodeOrOnTheCall) {
  OpcTest_Refuse(L"add", L"AI_12.LL", 0);  // S_FALSE, the item's own error
  OpcTest_Refuse(L"add", L"AI_12.AB", 1);  // E_FAIL for the whole call
  ASSERT_TRUE(server_->CreateServer(kOpcProgId, ""));
  ASSERT_TRUE(server_->AddGroup(kOpcGroupName));
  EXPECT_TRUE(server_->AddItem(U16("AI_12.HL"), 4).has_value());
  EXPECT_EQ(server_->AddItem(U16("AI_12.LL"), 7), std::nullopt);
  EXPECT_EQ(server_->AddItem(U16("AI_12.AB"), 16), std::nullopt);
  EXPECT_EQ(server_->AddItem(U16("AI_12.NONE"), 17), std::nullopt);  // unknown: S_FALSE too
}

// Each item's stored type decides which VARIANT the test server's Read fills in. The array case
// carries no number, and the two refusals fail by item code and by whole call respectively.
TEST_F(ComOpc, ReadConvertsTheVariantOrFails) {
  OpcTest_SetItem(L"V.R8", 0.1, VT_R8);
  OpcTest_SetItem(L"V.I4", -42.0, VT_I4);
  OpcTest_SetItem(L"V.BSTR", 250.0, VT_BSTR);
  OpcTest_SetItem(L"V.ARRAY", 1.0, VT_ARRAY | VT_R4);
  OpcTest_SetItem(L"V.ITEMERR", 1.0, VT_R4);
  OpcTest_SetItem(L"V.CALLERR", 1.0, VT_R4);
  OpcTest_Refuse(L"read", L"V.ITEMERR", 0);
  OpcTest_Refuse(L"read", L"V.CALLERR", 1);
  const auto h =
      Connect({"AI_12.LL", "V.R8", "V.I4", "V.BSTR", "V.ARRAY", "V.ITEMERR", "V.CALLERR"});
  // The server stores 0.1 as a double but hands it back as VT_R4. The expected value is therefore
  // 0.1 rounded to float and widened, not 0.1 itself.
  EXPECT_EQ(server_->ReadFromCache(h[0]), static_cast<double>(0.1F));  // VT_R4 passes unchanged
  EXPECT_EQ(server_->ReadFromCache(h[1]), 0.1);
  EXPECT_EQ(server_->ReadFromCache(h[2]), -42.0);
  // The BSTR holds 250 printed with %.17g, so converting it back gives exactly 250.
  EXPECT_EQ(server_->ReadFromCache(h[3]), 250.0);
  EXPECT_EQ(server_->ReadFromCache(h[4]), std::nullopt);  // no number; the array is still freed
  EXPECT_EQ(server_->ReadFromCache(h[5]), std::nullopt);
  EXPECT_EQ(server_->ReadFromCache(h[6]), std::nullopt);
  // 12345 is a handle that no AddItem returned.
  EXPECT_EQ(server_->ReadFromCache(12345), std::nullopt);
}

// A refused write must leave the stored value untouched. The values checked below are the ones
// SetUp gave those items.
TEST_F(ComOpc, WriteFailsOnItsOwnCodeOrOnTheCall) {
  OpcTest_Refuse(L"write", L"AI_12.LL", 0);
  OpcTest_Refuse(L"write", L"AI_12.AB", 1);
  const auto h = Connect({"AI_12.HL", "AI_12.LL", "AI_12.AB"});
  EXPECT_TRUE(server_->Write(h[0], OpcWriteValue::Real(1.5)));
  EXPECT_FALSE(server_->Write(h[1], OpcWriteValue::Real(2.5)));
  EXPECT_FALSE(server_->Write(h[2], OpcWriteValue::Int(1)));
  EXPECT_EQ(OpcTest_Value(L"AI_12.LL"), 0.1);
  EXPECT_EQ(OpcTest_Value(L"AI_12.AB"), 1.0);
}

// Without CreateServer, each call must fail in the adapter itself, RemoveGroup included. The empty
// log shows none of them reached the test server.
TEST_F(ComOpc, NothingIsCalledWithoutASession) {
  EXPECT_FALSE(server_->AddGroup(kOpcGroupName));
  EXPECT_EQ(server_->AddItem(U16("AI_12.HL"), 4), std::nullopt);
  EXPECT_EQ(server_->ReadFromCache(1), std::nullopt);
  EXPECT_FALSE(server_->Write(1, OpcWriteValue::Real(1.0)));
  server_->RemoveGroup();
  EXPECT_TRUE(ServerLog().empty());
}

// Default Settings must yield the COM client. Reading 100.0 for AI_12.HL shows that the factory's
// server reached this test server.
TEST_F(ComOpc, FactoryGivesTheComClientWhenNoSimulatorIsSet) {
  auto server = MakeOpcServer(Settings{}, std::filesystem::path("bin"));
  ASSERT_TRUE(server->CreateServer(kOpcProgId, ""));
  ASSERT_TRUE(server->AddGroup(kOpcGroupName));
  const auto hl = server->AddItem(U16("AI_12.HL"), 4);
  ASSERT_TRUE(hl);
  EXPECT_EQ(server->ReadFromCache(*hl), 100.0);
}

// On success, GetComputerNameW sets size to the characters written, without the terminator. On
// failure the empty string is returned, which the test then rejects.
std::wstring OwnComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

// The computer's own name, in either letter case, widens the creation context to in-process and
// local servers as well. Every other name, localhost and the loopback address included, gets the
// remote context only.
TEST_F(ComOpc, OwnComputerNameAllowsInProcessAndLocalServers) {
  const std::wstring own = OwnComputerName();
  ASSERT_FALSE(own.empty());
  std::wstring lower = own;
  // CharLowerBuffW lowercases the buffer in place over exactly the length given.
  CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  constexpr unsigned long kAll = CLSCTX_REMOTE_SERVER | CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  EXPECT_EQ(win32::RemoteCreationContext(own), kAll);
  EXPECT_EQ(win32::RemoteCreationContext(lower), kAll);
  for (const wchar_t* other : {L"", L"localhost", L"127.0.0.1", L"chanspect-no-such-host"}) {
    SCOPED_TRACE(win32::Narrow(other));
    EXPECT_EQ(win32::RemoteCreationContext(other),
              static_cast<unsigned long>(CLSCTX_REMOTE_SERVER));
  }
  // The host named by this computer's own name gets our in-process server.
  EXPECT_TRUE(server_->CreateServer(kOpcProgId, win32::Narrow(lower)));
  EXPECT_TRUE(server_->AddGroup(kOpcGroupName));
}

}  // namespace
}  // namespace chanspect
