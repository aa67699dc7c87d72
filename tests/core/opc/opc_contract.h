/*
 * Defines a typed, parameterized gtest suite that every OpcServer adapter runs through its own
 * harness, so all adapters show the same session behaviour. Each test drives clients through the
 * fixed order CreateServer, AddGroup and AddItem, then uses the returned handles for ReadFromCache
 * and Write. The harness seeds and inspects the server's items from outside and makes it refuse
 * chosen steps. gtest builds a fresh fixture, and so a fresh harness, for each test, so values and
 * refusals do not carry from one test to the next.
 */
#pragma once
// What every OpcServer adapter must do, as a typed test suite. An adapter's
// tests supply a harness and instantiate it:
//
//   using Harnesses = ::testing::Types<MyHarness>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(Mine, OpcServerContract, Harnesses);
//
// A harness is default-constructible and offers
//   std::unique_ptr<OpcServer> NewClient();   a fresh, unconnected client of
//                                             the one server all its clients share
//   void SetItem(const std::string& utf8Name, double value);
//                                             puts the item into the server's
//                                             item space, from outside the clients;
//                                             visible to the next cache read
//   double ItemValue(const std::string& utf8Name);  what the server holds now
//   void Refuse(OpcStep step, const std::string& utf8Item = {});
//                                             the server refuses that step from
//                                             now on (Add, Read, Write: for that item)

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/opc/opc_server.h"

namespace chanspect::test {

// Names the step that Refuse makes the server turn down. Create and Group fail the session as a
// whole, while Add, Read and Write are refused only for the item passed to Refuse, leaving the
// other items working.
enum class OpcStep { Create, Group, Add, Read, Write };

// Fixture of the suite, where Harness is the adapter's harness type. The protected members are
// reached through this-> because the fixture is a dependent base of each typed test.
template <typename Harness>
class OpcServerContract : public ::testing::Test {
 protected:
  // A client with the server created and the group added.
  std::unique_ptr<OpcServer> Connected() {
    auto client = harness.NewClient();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. A failed step is recorded and the client is still returned for the test to go on.
    EXPECT_TRUE(client->CreateServer(kOpcProgId, ""));
    EXPECT_TRUE(client->AddGroup(kOpcGroupName));
    return client;
  }

  // The one harness of the test; every client it hands out talks to the same server and item
  // space.
  Harness harness;
};

// Declares the suite, and each TYPED_TEST_P below must also be listed in the
// REGISTER_TYPED_TEST_SUITE_P call at the end.
TYPED_TEST_SUITE_P(OpcServerContract);

TYPED_TEST_P(OpcServerContract, AddsListedItemsAndReadsThemFromTheCache) {
  this->harness.SetItem("AI_12.HL", 100);
  this->harness.SetItem("AI_12.LL", -5.5);
  auto client = this->harness.NewClient();
  // A fresh client holds no server until CreateServer succeeds.
  EXPECT_FALSE(client->HasServer());
  ASSERT_TRUE(client->CreateServer(kOpcProgId, ""));
  EXPECT_TRUE(client->HasServer());
  ASSERT_TRUE(client->AddGroup(kOpcGroupName));

  // AddItem returns an optional handle, empty when the item is refused. Two different items must
  // get two different handles.
  const auto hl = client->AddItem(u"AI_12.HL", 4);
  const auto ll = client->AddItem(u"AI_12.LL", 7);
  ASSERT_TRUE(hl && ll);
  EXPECT_NE(*hl, *ll);
  // 100 and -5.5 are exact in float32, so they compare equal even when the requested type narrows
  // them on read.
  EXPECT_EQ(client->ReadFromCache(*hl), 100.0);
  EXPECT_EQ(client->ReadFromCache(*ll), -5.5);
}

TYPED_TEST_P(OpcServerContract, UnknownProgIdAndUnknownItemAreRefused) {
  this->harness.SetItem("AI_12.HL", 1);
  auto client = this->harness.NewClient();
  // An unknown ProgID fails and must not leave a half-made server behind.
  EXPECT_FALSE(client->CreateServer("No.Such.Server", ""));
  EXPECT_FALSE(client->HasServer());

  ASSERT_TRUE(client->CreateServer(kOpcProgId, ""));
  ASSERT_TRUE(client->AddGroup(kOpcGroupName));
  // A name the server does not hold is refused.
  EXPECT_FALSE(client->AddItem(u"AI_12.NOPE", 0));
  // A refused item leaves the group usable.
  const auto hl = client->AddItem(u"AI_12.HL", 1);
  ASSERT_TRUE(hl);
  EXPECT_EQ(client->ReadFromCache(*hl), 1.0);
}

TYPED_TEST_P(OpcServerContract, EachStepNeedsTheOneBefore) {
  this->harness.SetItem("AI_12.HL", 1);
  auto client = this->harness.NewClient();
  // AddGroup before CreateServer fails.
  EXPECT_FALSE(client->AddGroup(kOpcGroupName));
  ASSERT_TRUE(client->CreateServer(kOpcProgId, ""));
  // AddItem before AddGroup fails, even for an item the server holds.
  EXPECT_FALSE(client->AddItem(u"AI_12.HL", 0));
  ASSERT_TRUE(client->AddGroup(kOpcGroupName));
  const auto hl = client->AddItem(u"AI_12.HL", 0);
  ASSERT_TRUE(hl);
  // Only one handle was handed out, so one 1000 past it was never issued. Reads and writes on it
  // must fail rather than reach another item.
  const std::uint32_t never = *hl + 1000;
  EXPECT_FALSE(client->ReadFromCache(never));
  EXPECT_FALSE(client->Write(never, OpcWriteValue::Real(1)));
}

TYPED_TEST_P(OpcServerContract, ItemIdsTravelAsUtf16) {
  this->harness.SetItem("Задвижка 1.HL", 7);
  auto client = this->Connected();
  // The char16_t name must reach the server as the same item SetItem named in UTF-8.
  const auto hl = client->AddItem(u"Задвижка 1.HL", 4);
  ASSERT_TRUE(hl);
  EXPECT_EQ(client->ReadFromCache(*hl), 7.0);
  // An extra blank before the dot makes a different, unknown name, so the server does no trimming
  // or loose matching.
  EXPECT_FALSE(client->AddItem(u"Задвижка 1 .HL", 4));
}

TYPED_TEST_P(OpcServerContract, ReadsGiveTheItemsRequestedFloatType) {
  this->harness.SetItem("AI_12.AP", 0.1);
  auto client = this->Connected();
  const auto ap = client->AddItem(u"AI_12.AP", 13);
  ASSERT_TRUE(ap);
  // The server holds the double 0.1, but type 13 asks for a float. The read therefore gives 0.1f
  // widened back to double, 0.100000001490116…, not 0.1.
  EXPECT_EQ(client->ReadFromCache(*ap), static_cast<double>(0.1f));
}

TYPED_TEST_P(OpcServerContract, WritesRealsAsGivenAndIntegers) {
  this->harness.SetItem("AI_12.HL", 100);
  this->harness.SetItem("AI_12.AB", 0);
  auto client = this->Connected();
  const auto hl = client->AddItem(u"AI_12.HL", 4);
  const auto ab = client->AddItem(u"AI_12.AB", 16);
  ASSERT_TRUE(hl && ab);

  ASSERT_TRUE(client->Write(*hl, OpcWriteValue::Real(0.1)));
  // The server keeps the written double 0.1 exactly.
  EXPECT_EQ(this->harness.ItemValue("AI_12.HL"), 0.1);
  // The cache read of this type-4 item narrows to float32, so it returns 0.1f.
  EXPECT_EQ(client->ReadFromCache(*hl), static_cast<double>(0.1f));

  // Int writes land as whole numbers, and negative ones such as -1 must read back too.
  ASSERT_TRUE(client->Write(*ab, OpcWriteValue::Int(1)));
  EXPECT_EQ(this->harness.ItemValue("AI_12.AB"), 1.0);
  ASSERT_TRUE(client->Write(*ab, OpcWriteValue::Int(-1)));
  EXPECT_EQ(client->ReadFromCache(*ab), -1.0);
}

TYPED_TEST_P(OpcServerContract, AnOutsideChangeShowsAtTheNextRead) {
  this->harness.SetItem("AI_12.A", 1);
  auto client = this->Connected();
  const auto a = client->AddItem(u"AI_12.A", 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(client->ReadFromCache(*a), 1.0);
  // A change made outside any client must show on the very next cache read, without adding the
  // item again.
  this->harness.SetItem("AI_12.A", 2);
  EXPECT_EQ(client->ReadFromCache(*a), 2.0);
}

TYPED_TEST_P(OpcServerContract, ClientsShareOneServer) {
  this->harness.SetItem("AI_12.HL", 100);
  auto first = this->Connected();
  auto second = this->Connected();
  const auto h1 = first->AddItem(u"AI_12.HL", 4);
  const auto h2 = second->AddItem(u"AI_12.HL", 4);
  ASSERT_TRUE(h1 && h2);
  // A write through one client is seen by the other. 42.5 is exact in float32, so it compares
  // equal after narrowing.
  ASSERT_TRUE(first->Write(*h1, OpcWriteValue::Real(42.5)));
  EXPECT_EQ(second->ReadFromCache(*h2), 42.5);
}

TYPED_TEST_P(OpcServerContract, RefusedCreateLeavesNoServer) {
  // The refusal holds from here on, so it must be set before the client tries the step.
  this->harness.Refuse(OpcStep::Create);
  auto client = this->harness.NewClient();
  EXPECT_FALSE(client->CreateServer(kOpcProgId, ""));
  EXPECT_FALSE(client->HasServer());
}

TYPED_TEST_P(OpcServerContract, RefusedGroupKeepsTheServer) {
  this->harness.Refuse(OpcStep::Group);
  auto client = this->harness.NewClient();
  ASSERT_TRUE(client->CreateServer(kOpcProgId, ""));
  EXPECT_FALSE(client->AddGroup(kOpcGroupName));
  // A failed AddGroup leaves the created server in place.
  EXPECT_TRUE(client->HasServer());
}

TYPED_TEST_P(OpcServerContract, RefusalsOfOneItemSpareTheOthers) {
  for (const char* name : {"AI_12.HL", "AI_12.HA", "AI_12.HW", "AI_12.LL"}) {
    this->harness.SetItem(name, 1);
  }
  // One item is refused per step, so each refusal can be seen to spare the others.
  this->harness.Refuse(OpcStep::Add, "AI_12.HA");
  this->harness.Refuse(OpcStep::Read, "AI_12.HW");
  this->harness.Refuse(OpcStep::Write, "AI_12.LL");
  auto client = this->Connected();

  // Refusing Add for HA still lets HL, HW and LL be added after it.
  EXPECT_FALSE(client->AddItem(u"AI_12.HA", 5));
  const auto hl = client->AddItem(u"AI_12.HL", 4);
  const auto hw = client->AddItem(u"AI_12.HW", 6);
  const auto ll = client->AddItem(u"AI_12.LL", 7);
  ASSERT_TRUE(hl && hw && ll);

  // HW was added, but reading it is refused.
  EXPECT_FALSE(client->ReadFromCache(*hw));
  EXPECT_EQ(client->ReadFromCache(*ll), 1.0);
  // LL reads, but its write is refused and the server keeps 1.
  EXPECT_FALSE(client->Write(*ll, OpcWriteValue::Real(2)));
  EXPECT_EQ(this->harness.ItemValue("AI_12.LL"), 1.0);
  // HL has no refusal, so its write lands.
  EXPECT_TRUE(client->Write(*hl, OpcWriteValue::Real(2)));
  EXPECT_EQ(this->harness.ItemValue("AI_12.HL"), 2.0);
}

TYPED_TEST_P(OpcServerContract, EndingTheSessionIsHarmlessInAnyState) {
  this->harness.SetItem("AI_12.HL", 1);
  auto idle = this->harness.NewClient();
  // Ending a session that never began must not fail and must leave no server.
  idle->RemoveGroup();
  idle->ReleaseServer();
  EXPECT_FALSE(idle->HasServer());

  auto client = this->Connected();
  ASSERT_TRUE(client->AddItem(u"AI_12.HL", 4));
  // A refused item removes the group, and closing the window removes it again.
  client->RemoveGroup();
  // The second RemoveGroup finds no group and must do nothing.
  client->RemoveGroup();
  // Releasing after the group is gone still leaves no server.
  client->ReleaseServer();
  EXPECT_FALSE(client->HasServer());
}

// Every test defined above must be listed here; gtest reports an error for one defined but left
// out.
REGISTER_TYPED_TEST_SUITE_P(OpcServerContract, AddsListedItemsAndReadsThemFromTheCache,
                            UnknownProgIdAndUnknownItemAreRefused, EachStepNeedsTheOneBefore,
                            ItemIdsTravelAsUtf16, ReadsGiveTheItemsRequestedFloatType,
                            WritesRealsAsGivenAndIntegers, AnOutsideChangeShowsAtTheNextRead,
                            ClientsShareOneServer, RefusedCreateLeavesNoServer,
                            RefusedGroupKeepsTheServer, RefusalsOfOneItemSpareTheOthers,
                            EndingTheSessionIsHarmlessInAnyState);

}  // namespace chanspect::test
