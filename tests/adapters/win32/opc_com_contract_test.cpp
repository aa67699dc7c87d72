// The OPC server contract against the COM client talking to our in-process
// test server, with refusals given both as an item's own error code (call
// result S_FALSE) and as a failed call (E_FAIL). Each test also ends with
// every server reference released and every returned block freed.

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <memory>
#include <string>

#include "adapters/win32/com_apartment.h"
#include "adapters/win32/com_opc_server.h"
#include "adapters/win32/wide_text.h"
#include "core/opc/opc_contract.h"
#include "opc_test_server.h"

namespace chanspect::test {
namespace {

template <bool kWholeCall>
class ComHarness {
 public:
  ComHarness() { OpcTest_Reset(); }
  ~ComHarness() {
    EXPECT_EQ(OpcTest_LiveObjects(), 0) << "a server or group reference was not released";
    EXPECT_EQ(OpcTest_OutstandingBlocks(), 0) << "a returned array, blob or variant was not freed";
  }
  ComHarness(const ComHarness&) = delete;
  ComHarness& operator=(const ComHarness&) = delete;

  std::unique_ptr<OpcServer> NewClient() { return MakeComOpcServer(); }
  void SetItem(const std::string& name, double value) {
    OpcTest_SetItem(win32::Wide(name).c_str(), value, VT_R4);
  }
  double ItemValue(const std::string& name) { return OpcTest_Value(win32::Wide(name).c_str()); }
  void Refuse(OpcStep step, const std::string& item = {}) {
    const std::wstring id = win32::Wide(item);
    switch (step) {
      case OpcStep::Create:
        OpcTest_Refuse(L"create", nullptr, 0);
        break;
      case OpcStep::Group:
        OpcTest_Refuse(L"group", nullptr, 0);
        break;
      case OpcStep::Add:
        OpcTest_Refuse(L"add", id.c_str(), kWholeCall);
        break;
      case OpcStep::Read:
        OpcTest_Refuse(L"read", id.c_str(), kWholeCall);
        break;
      case OpcStep::Write:
        OpcTest_Refuse(L"write", id.c_str(), kWholeCall);
        break;
    }
  }

 private:
  win32::ComApartment apartment_;  // first in, last out
};

using ItemCodeHarness = ComHarness<false>;
using FailedCallHarness = ComHarness<true>;
using Harnesses = ::testing::Types<ItemCodeHarness, FailedCallHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Com, OpcServerContract, Harnesses);

}  // namespace
}  // namespace chanspect::test
