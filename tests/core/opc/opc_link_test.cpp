/*
 * Drives OpcLink end to end against a SimulatedGateway backed by a JSON state file. Each test
 * seeds that file through SimStateFile and saves it before the gateway reads it, and it can also
 * make the file refuse, clamp or ignore values. Link() builds the link lazily with a wait callback
 * that records each delay instead of sleeping. Start() runs SetItemNames, ConnectOpc,
 * RefreshAttributes and TakeBaseline in the order the other calls rely on. Outcomes are checked on
 * four sides: server values, the in-memory view's texts, checks and marks, the notifier's messages
 * and questions, and the change log read back from CP1251 under a fixed clock.
 */
#include "core/opc/opc_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/opcsim/simulated_gateway.h"
#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/opc/sim_state.h"
#include "core/passport/change_log.h"
#include "core/passport/settings.h"
#include "support/memory_view.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using namespace std::chrono_literals;
using test::ReadBytes;
using test::ShownMessage;
using test::SimStateFile;
using test::TempDir;
using test::WriteBytes;

// Values of the 21 attributes in table order: A R In Q HL HA HW LL LA LW HYST
// KX Z AP DP DS AB RB EB MB Frq.
constexpr double kChannel[kAttributeCount] = {12.5, 50, 3.25, 0, 100, 90, 80, -10, -5, 0, 0.5,
                                              1,    0,  2,    0, 3,   1,  0,  1,   0,  1};

// Builds the error message the notifier is expected to record.
ShownMessage Error(const std::string& text) { return {MessageKind::Error, text}; }
ShownMessage ItemError(const std::string& text, const std::string& item) {
  // An item error puts "\n\r" and then the quoted item name below the text, in that order.
  return Error(text + "\n\r\"" + item + "\"");
}
// The information message that a successful apply ends with.
const ShownMessage kApplied{MessageKind::Information,
                            "Параметры канала успешно переданы OPC-серверу!"};

class OpcLinkTest : public ::testing::Test {
 protected:
  OpcLinkTest() {
    // Every test starts from channel AI_12 holding kChannel, saved so the gateway sees it.
    state_.PutChannel("AI_12", kChannel);
    state_.Save();
  }

  OpcLink& Link() {
    if (!link_) {
      // Built on first use, so a test can change separator_ or the state file first. The lambda
      // stores each requested wait, so tests check the 1000 ms pause without sleeping.
      link_.emplace(gateway_, passport_, view_, notifier_, log_, separator_,
                    [this](std::chrono::milliseconds d) { waits_.push_back(d); });
    }
    return *link_;
  }

  // Start-up steps 8 to 11.
  OpcLink& Start(const std::string& channel = "AI_12") {
    OpcLink& link = Link();
    link.SetItemNames(channel);
    link.ConnectOpc("");
    link.RefreshAttributes();
    // Run after the refresh, so the values just read become the baseline that later applies
    // compare edits against.
    link.TakeBaseline();
    return link;
  }

  // Any write attempt of these shows a message, so "nothing written" is seen.
  void RefuseAllWrites(const std::string& channel = "AI_12") {
    // Refuses every row from HL to the end of the table.
    for (std::size_t i = attr::HL; i < kAttributeCount; ++i) {
      state_.Refuse("write", channel + std::string(kAttributes[i].suffix));
    }
    state_.Save();
  }

  static std::string Line(const std::string& entry) {
    // Every log line carries the fixed clock's time, then " : ", the entry and CRLF.
    return "14.03.2026 10:20:30 : " + entry + "\r\n";
  }
  // The log is CP1251 on disk, so it is converted to UTF-8 to compare with the literals here.
  std::string LogText() const { return Cp1251ToUtf8(ReadBytes(logFile_)); }

  TempDir dir_;
  // Tests write this file and the gateway reads it from the same path.
  SimStateFile state_{dir_ / "opcsim.json"};
  SimulatedGateway gateway_{state_.path()};
  Passport passport_;
  test::MemoryPassportView view_;
  test::RecordingNotifier notifier_;
  Settings settings_;
  std::filesystem::path logFile_ = dir_ / "chanspect.bin";
  // The clock is fixed so every log line has a known time stamp.
  ChangeLog log_{logFile_, settings_, LocaleFormats{},
                 [] { return CivilDateTime{2026, 3, 14, 10, 20, 30, 0}; }};
  // Decimal separator the link parses and formats with; it must be set before Link() first runs.
  std::string separator_ = ".";
  // Each delay the link asked for, in order.
  std::vector<std::chrono::milliseconds> waits_;
  std::optional<OpcLink> link_;
};

TEST_F(OpcLinkTest, HostSettingChoosesThisComputerOrThatHost) {
  struct Case {
    const char* setting;
    const char* host;
  };
  // Host "" means this computer only for empty text, a case-insensitive "localhost" or exactly
  // 127.0.0.1. A leading or trailing blank, a trailing dot or zero padding keeps the text as a
  // remote host name.
  const Case cases[] = {
      {"", ""},
      {"localhost", ""},
      {"LOCALHOST", ""},
      {"LocalHost", ""},
      {"127.0.0.1", ""},
      {" localhost", " localhost"},
      {"localhost.", "localhost."},
      {"127.000.000.001", "127.000.000.001"},
      {"127.0.0.1 ", "127.0.0.1 "},
      {"scada-2", "scada-2"},
  };
  OpcLink& link = Link();
  link.SetItemNames("AI_12");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Host=[") + c.setting + "]");
    EXPECT_EQ(OpcHostFor(c.setting), c.host);
    // Connecting again on the same link with each setting must reach the gateway's host and keep
    // opcOk.
    link.ConnectOpc(c.setting);
    EXPECT_TRUE(link.opcOk());
    EXPECT_EQ(gateway_.host(), c.host);
  }
  EXPECT_TRUE(notifier_.shown.empty());
}

TEST_F(OpcLinkTest, StartUpFillsTableAndWindow) {
  // Set to false first, so the final check proves that start-up enabled the trend.
  view_.shown.trendAvailable = false;
  OpcLink& link = Start();

  EXPECT_TRUE(link.opcOk());
  EXPECT_TRUE(notifier_.shown.empty());
  EXPECT_EQ(view_.closeRequests, 0);
  std::vector<std::uint32_t> handles;
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    const AttributeEntry& e = link.table()[i];
    EXPECT_EQ(e.itemName, "AI_12" + std::string(kAttributes[i].suffix));
    // Current values are float32, so each expected double is narrowed the same way.
    EXPECT_EQ(e.current, static_cast<float>(kChannel[i])) << e.itemName;
    EXPECT_EQ(e.baseline, e.current) << e.itemName;
    EXPECT_NE(e.serverHandle, 0u) << e.itemName;
    handles.push_back(e.serverHandle);
  }
  std::sort(handles.begin(), handles.end());
  // Sorting and then finding no equal neighbours shows that all 21 handles differ.
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());

  EXPECT_EQ(view_.Text(FieldIndex("A")), "12.5");
  EXPECT_EQ(view_.Text(FieldIndex("In")), "3.25");
  EXPECT_EQ(view_.Text(attr::HL), "100");
  EXPECT_EQ(view_.Text(attr::LL), "-10");
  EXPECT_EQ(view_.Text(attr::HYST), "0.5");
  EXPECT_EQ(view_.Text(attr::Frq), "1");
  // AB and EB hold 1 and show checked, while RB and MB hold 0 and show unchecked. AB being set is
  // also what enables the trend.
  EXPECT_TRUE(view_.Checked(attr::AB));
  EXPECT_FALSE(view_.Checked(attr::RB));
  EXPECT_TRUE(view_.Checked(attr::EB));
  EXPECT_FALSE(view_.Checked(attr::MB));
  EXPECT_TRUE(view_.shown.trendAvailable);
}

TEST_F(OpcLinkTest, RefusedItemStopsTheConnectionAndClosesTheWindow) {
  state_.Refuse("add", "AI_12.LL");
  state_.Save();
  OpcLink& link = Link();
  link.SetItemNames("AI_12");
  link.ConnectOpc("");

  // Items are added in table order and the first refusal stops the rest. Rows before LL keep
  // handles, while LL and every row after it stay 0.
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    if (i < attr::LL) {
      EXPECT_NE(link.table()[i].serverHandle, 0u) << i;
    } else {
      EXPECT_EQ(link.table()[i].serverHandle, 0u) << i;
    }
  }
  EXPECT_EQ(notifier_.shown,
            std::vector{ItemError("Невозможно создать соединение с каналом!", "AI_12.LL")});
  EXPECT_FALSE(link.opcOk());
  // One close request reaches the view.
  EXPECT_EQ(view_.closeRequests, 1);
  // The group is gone with its items.
  EXPECT_FALSE(gateway_.ReadFromCache(link.table()[0].serverHandle));

  // Closing the window removes the group once more, silently.
  link.DisconnectOpc();
  EXPECT_FALSE(gateway_.HasServer());
  // The disconnect adds no second message.
  EXPECT_EQ(notifier_.shown.size(), 1u);
}

TEST_F(OpcLinkTest, FailedConnectionShowsOnlyItsOwnMessage) {
  struct Case {
    const char* refused;
    const char* message;
  };
  // Each case gets its own state file, gateway, view and notifier, so one refusal does not carry
  // into the next.
  for (const Case c : {Case{"create", "Невозможно создать соединение с OPC-сервером!"},
                       Case{"group", "Невозможно создать группу"}}) {
    SCOPED_TRACE(c.refused);
    TempDir dir;
    SimStateFile state(dir / "opcsim.json");
    state.PutChannel("AI_12", kChannel);
    state.Refuse(c.refused);
    state.Save();
    SimulatedGateway gateway(state.path());
    Passport passport;
    test::MemoryPassportView view;
    test::RecordingNotifier notifier;
    // This link gets a wait callback that does nothing.
    OpcLink link(gateway, passport, view, notifier, log_, ".", [](auto) {});
    link.SetItemNames("AI_12");
    link.ConnectOpc("");

    // Only the failing step's message is shown, with no item error after it.
    EXPECT_EQ(notifier.shown, std::vector{Error(c.message)});
    EXPECT_FALSE(link.opcOk());
    EXPECT_EQ(view.closeRequests, 1);
    // No item was added, so every handle stays 0.
    for (const AttributeEntry& e : link.table()) EXPECT_EQ(e.serverHandle, 0u);
  }
}

TEST_F(OpcLinkTest, MalformedStateFileIsNamedUnderTheConnectionMessage) {
  // Truncated JSON leaves the state file unreadable.
  WriteBytes(state_.path(), "{\"items\": {");
  OpcLink& link = Link();
  link.SetItemNames("AI_12");
  link.ConnectOpc("");

  ASSERT_EQ(notifier_.shown.size(), 1u);
  const std::string& text = notifier_.shown[0].text;
  // rfind at position 0 checks the prefix: the connection message and a blank line come first,
  // then the parse error naming the file.
  EXPECT_EQ(text.rfind("Невозможно создать соединение с OPC-сервером!\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("opcsim.json"), std::string::npos) << text;
  EXPECT_NE(text.find("JSON"), std::string::npos) << text;
  EXPECT_EQ(view_.closeRequests, 1);
}

TEST_F(OpcLinkTest, ChannelNameWithBlankAndCyrillicReachesTheServerIntact) {
  state_.PutChannel("Задвижка 1", kChannel);
  state_.Save();
  OpcLink& link = Start("Задвижка 1");
  ASSERT_TRUE(notifier_.shown.empty());
  EXPECT_EQ(link.table()[attr::HL].itemName, "Задвижка 1.HL");
  EXPECT_EQ(view_.Text(attr::HL), "100");

  view_.Text(attr::HL) = "7";
  link.ApplyToServer();
  EXPECT_EQ(state_.Value("Задвижка 1.HL"), 7.0);
  // The fixture's AI_12 is untouched by the write to the other channel.
  EXPECT_EQ(state_.Value("AI_12.HL"), 100.0);
  // Only the edited HL is written and logged, and the log holds the CP1251 bytes of the UTF-8
  // line.
  EXPECT_EQ(ReadBytes(logFile_), Utf8ToCp1251(Line("OPC Задвижка 1.HL : 100 -> 7")));
}

TEST_F(OpcLinkTest, ChannelNameCodePage1251CannotHoldNeverReachesTheServer) {
  OpcLink& link = Link();
  try {
    // The snowman has no CP1251 code, so SetItemNames throws with the whole name quoted.
    link.SetItemNames("Канал ☃");
    FAIL() << "no error";
  } catch (const EncodingError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Канал ☃\""), std::string::npos) << e.what();
  }
  // The throw comes before any item name is set.
  EXPECT_EQ(link.table()[0].itemName, "");
}

TEST_F(OpcLinkTest, ReadFailureStopsReadingButShowsAll21) {
  OpcLink& link = Start();
  double changed[kAttributeCount];
  // Every value moves by 1000, so a row that was read differs from a row that kept its old value.
  for (std::size_t i = 0; i < kAttributeCount; ++i) changed[i] = kChannel[i] + 1000;
  state_.PutChannel("AI_12", changed);
  state_.Refuse("read", "AI_12.HA");
  state_.Save();
  // HW comes after HA, so it is not read. The refresh still shows 80, the table's previous value,
  // over the typed text.
  view_.Text(attr::HW) = "typed";

  link.RefreshAttributes();

  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    // Rows before HA hold the new values, and HA and every row after it keep the start-up values.
    const double expected = i < attr::HA ? changed[i] : kChannel[i];
    EXPECT_EQ(link.table()[i].current, static_cast<float>(expected)) << i;
  }
  EXPECT_EQ(view_.Text(attr::HL), "1100");
  EXPECT_EQ(view_.Text(attr::HW), "80");
  EXPECT_EQ(notifier_.shown,
            std::vector{ItemError("Невозможно получить данные канала!", "AI_12.HA")});
  EXPECT_EQ(view_.closeRequests, 1);
}

TEST_F(OpcLinkTest, RefusedWriteSkipsTheRestButStillWaitsRefreshesAndTakesTheBaseline) {
  OpcLink& link = Start();
  state_.Refuse("write", "AI_12.HA");
  state_.Save();
  view_.Text(attr::HL) = "120";
  view_.Text(attr::HA) = "95";
  view_.Text(attr::HW) = "85";
  view_.Checked(attr::RB) = true;

  link.ApplyToServer();

  // HL is written first and lands. HA is refused, so HW and the RB flag after it are never tried.
  EXPECT_EQ(state_.Value("AI_12.HL"), 120.0);
  EXPECT_EQ(state_.Value("AI_12.HA"), 90.0);
  EXPECT_EQ(state_.Value("AI_12.HW"), 80.0);
  EXPECT_EQ(state_.Value("AI_12.RB"), 0.0);
  EXPECT_EQ(notifier_.shown,
            std::vector{ItemError("Невозможно записать данные в канал!", "AI_12.HA")});
  EXPECT_FALSE(link.opcOk());
  EXPECT_EQ(view_.closeRequests, 0);
  // The pause is still taken once.
  EXPECT_EQ(waits_, std::vector{1000ms});
  // The refresh after the failed apply puts back the server's 90 and RB clear.
  EXPECT_EQ(view_.Text(attr::HA), "90");
  EXPECT_FALSE(view_.Checked(attr::RB));
  // The baseline is taken after the refresh, so the landed HL write counts.
  EXPECT_EQ(link.table()[attr::HL].baseline, 120.0f);
  // Only the write that landed is logged.
  EXPECT_EQ(LogText(), Line("OPC AI_12.HL : 100 -> 120"));
}

TEST_F(OpcLinkTest, UneditedApplyWritesNothingYetWaitsRefreshesAndReports) {
  state_.Put("AI_12.HL", 0.1);
  state_.Put("AI_12.LL", 1e-5);
  state_.Put("AI_12.LA", 1e-5);
  state_.Save();
  OpcLink& link = Start();
  // 0.1 is stored as float32 and shown widened to double with 15 significant digits.
  EXPECT_EQ(view_.Text(attr::HL), "0.100000001490116");
  // The float nearest 1E-5, widened; typed as 1E-5 it still rounds alike.
  EXPECT_EQ(view_.Text(attr::LL), "9.99999974737875E-6");
  // 1E-5 typed narrows to the same float as the baseline, so LA counts as unedited.
  view_.Text(attr::LA) = "1E-5";
  // Any write would now show an error, so a lone kApplied proves none was tried.
  RefuseAllWrites();
  // An outside change to A must appear through the apply's refresh.
  state_.Put("AI_12.A", 42);
  state_.Save();

  link.ApplyToServer();

  EXPECT_EQ(notifier_.shown, std::vector{kApplied});
  // No write means no log file at all.
  EXPECT_FALSE(std::filesystem::exists(logFile_));
  EXPECT_EQ(waits_, std::vector{1000ms});
  EXPECT_EQ(view_.Text(FieldIndex("A")), "42");
  // The baseline is taken again from the refreshed values.
  EXPECT_EQ(link.table()[0].baseline, 42.0f);
}

class OpcLinkSeparator : public OpcLinkTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OpcLinkSeparator, TypedPointOneIsWrittenAsTheDoubleAndLoggedFromTheFloat) {
  separator_ = GetParam();
  state_.Put("AI_12.HL", 0.1);
  state_.Save();
  OpcLink& link = Start();
  const std::string sep = separator_;
  // The view formats with the separator under test.
  EXPECT_EQ(view_.Text(attr::HL), "0" + sep + "100000001490116");

  view_.Text(attr::HL) = "0" + sep + "1";
  link.ApplyToServer();

  // The typed text parses to the double 0.1, and that double is written, not the float that was
  // shown.
  EXPECT_EQ(state_.Value("AI_12.HL"), 0.1);
  // The old value is logged as the float was shown, and the new value as typed.
  EXPECT_EQ(LogText(), Line("OPC AI_12.HL : 0" + sep + "100000001490116 -> 0" + sep + "1"));
  EXPECT_EQ(notifier_.shown, std::vector{kApplied});
}

INSTANTIATE_TEST_SUITE_P(Separators, OpcLinkSeparator, ::testing::Values(".", ","));

TEST_F(OpcLinkTest, FlagsAreWrittenAsOneOrZero) {
  state_.Put("AI_12.AB", 0.5);
  // 0.5 counts as set and -1 as clear.
  state_.Put("AI_12.RB", -1);
  state_.Save();
  OpcLink& link = Start();
  EXPECT_TRUE(view_.Checked(attr::AB));
  EXPECT_FALSE(view_.Checked(attr::RB));

  // Nothing was edited, yet the flags are written as 1 and 0, because the stored 0.5 and -1 differ
  // from them.
  link.ApplyToServer();

  const auto items = state_.Read()["items"];
  // Flags travel as integers, not reals.
  EXPECT_TRUE(items["AI_12.AB"].is_number_integer());
  EXPECT_EQ(items["AI_12.AB"].get<double>(), 1.0);
  EXPECT_EQ(items["AI_12.RB"].get<double>(), 0.0);
  EXPECT_EQ(LogText(), Line("OPC AI_12.AB : 0.5 -> 1") + Line("OPC AI_12.RB : -1 -> 0"));
}

TEST_F(OpcLinkTest, TrendButtonFollowsArchiving) {
  OpcLink& link = Start();
  struct Case {
    double ab;
    bool enabled;
  };
  // Only a positive AB enables the trend: 0.001 and 1 do, while 0 and -1 do not.
  for (const Case c : {Case{0, false}, Case{0.001, true}, Case{-1, false}, Case{1, true}}) {
    SCOPED_TRACE(c.ab);
    state_.Put("AI_12.AB", c.ab);
    state_.Save();
    // Preset to the opposite, so each case shows that Refresh set it.
    view_.shown.trendAvailable = !c.enabled;
    link.Refresh();
    EXPECT_EQ(view_.shown.trendAvailable, c.enabled);
    EXPECT_EQ(view_.Checked(attr::AB), c.enabled);
  }
}

TEST_F(OpcLinkTest, AllEditsAreWrittenInTheirFixedOrder) {
  OpcLink& link = Start();
  const std::pair<std::size_t, const char*> edits[] = {
      {attr::HL, "110"}, {attr::HA, "95"}, {attr::HW, "85"},  {attr::LL, "-20"}, {attr::LA, "-15"},
      {attr::LW, "1"},   {attr::HYST, "0.25"}, {attr::KX, "2"}, {attr::Z, "0.5"}, {attr::AP, "3"},
      {attr::DP, "1"},   {attr::DS, "4"},  {attr::Frq, "2"}};
  for (const auto& [row, text] : edits) view_.Text(row) = text;
  view_.Checked(attr::AB) = false;
  view_.Checked(attr::RB) = true;
  view_.Checked(attr::EB) = false;
  view_.Checked(attr::MB) = true;

  link.ApplyToServer();

  // The log gives the write order: the real rows in table order, with Frq, the last row of the
  // table, moved before the four flags AB, RB, EB and MB.
  EXPECT_EQ(LogText(), Line("OPC AI_12.HL : 100 -> 110") + Line("OPC AI_12.HA : 90 -> 95") +
                           Line("OPC AI_12.HW : 80 -> 85") + Line("OPC AI_12.LL : -10 -> -20") +
                           Line("OPC AI_12.LA : -5 -> -15") + Line("OPC AI_12.LW : 0 -> 1") +
                           Line("OPC AI_12.HYST : 0.5 -> 0.25") + Line("OPC AI_12.KX : 1 -> 2") +
                           Line("OPC AI_12.Z : 0 -> 0.5") + Line("OPC AI_12.AP : 2 -> 3") +
                           Line("OPC AI_12.DP : 0 -> 1") + Line("OPC AI_12.DS : 3 -> 4") +
                           Line("OPC AI_12.Frq : 1 -> 2") + Line("OPC AI_12.AB : 1 -> 0") +
                           Line("OPC AI_12.RB : 0 -> 1") + Line("OPC AI_12.EB : 1 -> 0") +
                           Line("OPC AI_12.MB : 0 -> 1"));
  EXPECT_EQ(state_.Value("AI_12.Frq"), 2.0);
  EXPECT_EQ(state_.Value("AI_12.MB"), 1.0);
  EXPECT_EQ(link.table()[attr::HYST].baseline, 0.25f);
  // AB was cleared, so the refresh disables the trend.
  EXPECT_FALSE(view_.shown.trendAvailable);
  EXPECT_EQ(notifier_.shown, std::vector{kApplied});
}

TEST_F(OpcLinkTest, BadTextStopsTheApplyBeforeAnyWrite) {
  struct Case {
    std::size_t row;
    const char* text;
  };
  // "1,5" is bad text with "." as the separator, and empty text is no number either.
  for (const Case c : {Case{attr::HL, "abc"}, Case{attr::DS, "1,5"}, Case{attr::Frq, ""}}) {
    SCOPED_TRACE(kChannelFields[c.row].name);
    // The fixture is shared by all cases and Start() reuses the same link, so the records are
    // cleared for each case.
    waits_.clear();
    notifier_.shown.clear();
    OpcLink& link = Start();
    view_.Text(attr::HA) = "95";
    view_.Text(c.row) = c.text;

    // Both ApplyToServer and CheckApplyInput must throw and quote the text. The unary + turns each
    // capture-less lambda into a function pointer, so both fit one initializer list.
    for (const auto& check :
         {+[](OpcLink& l, const PassportView&) { l.ApplyToServer(); },
          +[](OpcLink&, const PassportView& v) { CheckApplyInput(ReadInput(v.Values(), ".")); }}) {
      try {
        check(link, view_);
        ADD_FAILURE() << "no conversion error";
      } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.text + "\""), std::string::npos)
            << e.what();
      }
    }
    // The valid HA edit is not written either: the apply stops before any write, pause, message or
    // log.
    EXPECT_EQ(state_.Value("AI_12.HA"), 90.0);
    EXPECT_TRUE(waits_.empty());
    EXPECT_EQ(view_.Text(attr::HA), "95");
    EXPECT_TRUE(notifier_.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(logFile_));
  }
}

TEST_F(OpcLinkTest, RefreshPicksUpAnOutsideEdit) {
  OpcLink& link = Start();
  state_.Put("AI_12.HL", 150);
  state_.Save();
  // Refresh drops the typed text and takes the baseline again from the server.
  view_.Text(attr::HL) = "999";
  link.Refresh();
  EXPECT_EQ(view_.Text(attr::HL), "150");
  EXPECT_EQ(link.table()[attr::HL].baseline, 150.0f);
}

TEST_F(OpcLinkTest, DisconnectEndsTheSession) {
  OpcLink& link = Start();
  link.DisconnectOpc();
  EXPECT_FALSE(gateway_.HasServer());
  // Handles from the ended session no longer read.
  EXPECT_FALSE(gateway_.ReadFromCache(link.table()[0].serverHandle));
  // A second disconnect shows nothing.
  link.DisconnectOpc();
  EXPECT_TRUE(notifier_.shown.empty());
}

// A read-back the server refuses is no success: the last word is its error.
TEST_F(OpcLinkTest, ApplyWhoseReadBackFailsDoesNotSaySuccess) {
  OpcLink& link = Start();
  state_.Refuse("read", "AI_12.HA");
  state_.Save();
  view_.Text(attr::HL) = "120";

  link.ApplyToServer();

  EXPECT_EQ(state_.Value("AI_12.HL"), 120.0);
  EXPECT_FALSE(link.opcOk());
  // The read-back error is the only message, with no kApplied before it.
  EXPECT_EQ(notifier_.shown,
            std::vector{ItemError("Невозможно получить данные канала!", "AI_12.HA")});
}

TEST_F(OpcLinkTest, ApplyReallyWaitsBeforeReadingBack) {
  Start();
  // Built without a wait callback, so this link really pauses.
  OpcLink link(gateway_, passport_, view_, notifier_, log_, ".");
  link.SetItemNames("AI_12");
  link.ConnectOpc("");
  const auto before = std::chrono::steady_clock::now();
  // The inputs come from passport_.values rather than the view.
  link.ApplyAttributes(ReadInput(passport_.values, "."));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 1000ms);
}

// A server that clamps and ignores writes but reports success: the apply
// still succeeds, and its read-back marks, logs and reports what the server
// kept instead, as the last word.
TEST_F(OpcLinkTest, ReadBackMarksLogsAndReportsWhatTheServerKeptOtherwise) {
  // HL is clamped to 0 to 110, while DS and AB accept writes but keep their old values.
  state_.Clamp("AI_12.HL", 0, 110);
  state_.Ignore("AI_12.DS");
  state_.Ignore("AI_12.AB");
  state_.Save();
  OpcLink& link = Start();
  view_.Text(attr::HL) = "120";
  view_.Text(attr::DS) = "7";
  view_.Text(attr::HYST) = "0.1";  // kept as the float32 nearest 0.1: no mismatch
  view_.Checked(attr::AB) = false;

  link.ApplyToServer();

  // Success comes first, then one warning listing each mismatch in write order.
  EXPECT_EQ(notifier_.shown,
            (std::vector<ShownMessage>{
                kApplied,
                {MessageKind::Warning, "Сервер хранит не то, что было записано:\n"
                                       "\nВГ: записано 120, на сервере 110"
                                       "\nСглаживание: записано 7, на сервере 3"
                                       "\nСПАД: записано 0, на сервере 1"}}));
  // The mismatch lines come after all the write lines.
  EXPECT_EQ(LogText(), Line("OPC AI_12.HL : 100 -> 120") + Line("OPC AI_12.HYST : 0.5 -> 0.1") +
                           Line("OPC AI_12.DS : 3 -> 7") + Line("OPC AI_12.AB : 1 -> 0") +
                           Line("СВЕРКА AI_12.HL : записано 120, на сервере 110") +
                           Line("СВЕРКА AI_12.DS : записано 7, на сервере 3") +
                           Line("СВЕРКА AI_12.AB : записано 0, на сервере 1"));
  // Marks are keyed by field name and worded with the server's value first.
  EXPECT_EQ(view_.Marks(FieldMark::ServerHolds),
            (std::map<std::string, std::string>{{"AB", "на сервере: 1, записано: 0"},
                                                {"DS", "на сервере: 3, записано: 7"},
                                                {"HL", "на сервере: 110, записано: 120"}}));
  // The view shows the clamped value the server kept.
  EXPECT_EQ(view_.Text(attr::HL), "110");

  // An apply that writes nothing finds nothing; a refresh clears the marks too.
  link.ApplyToServer();
  EXPECT_TRUE(view_.Marks(FieldMark::ServerHolds).empty());
  view_.Text(attr::HL) = "200";
  // 200 is clamped to 110 again, so exactly one mark comes back.
  link.ApplyToServer();
  EXPECT_EQ(view_.Marks(FieldMark::ServerHolds).size(), 1u);
  link.Refresh();
  EXPECT_TRUE(view_.Marks(FieldMark::ServerHolds).empty());
}

TEST_F(OpcLinkTest, ALimitOutOfOrderIsAskedAboutOnceAndNoStopsBeforeAnyWrite) {
  OpcLink& link = Start();
  view_.Text(attr::HA) = "120";  // above HL 100
  // The first question is answered no.
  notifier_.answers = {false};

  link.ApplyToServer();

  ASSERT_EQ(notifier_.asked.size(), 1u);
  EXPECT_NE(notifier_.asked[0].find("\nВА 120 больше ВГ 100\n"), std::string::npos);
  EXPECT_TRUE(notifier_.shown.empty());
  // The no stops everything before the pause, the write, the log and any message.
  EXPECT_TRUE(waits_.empty());
  EXPECT_EQ(state_.Value("AI_12.HA"), 90.0);
  EXPECT_FALSE(std::filesystem::exists(logFile_));
  EXPECT_EQ(view_.Text(attr::HA), "120");  // the edit is kept for a correction

  // The default answer goes on exactly as before.
  link.ApplyToServer();
  // The limits are still out of order, so the question comes again and the default answer writes.
  EXPECT_EQ(notifier_.asked.size(), 2u);
  EXPECT_EQ(state_.Value("AI_12.HA"), 120.0);
  EXPECT_EQ(notifier_.shown, std::vector{kApplied});

  // A text that is no number is its conversion error, not a question.
  view_.Text(attr::LW) = "x";
  // The conversion error is thrown before the limits are checked, so no third question.
  EXPECT_THROW(link.ApplyToServer(), ConversionError);
  EXPECT_EQ(notifier_.asked.size(), 2u);
}

// The demo's state file serves every demo channel completely.
TEST(DemoSimulatorState, EveryDemoChannelConnectsAndReads) {
  TempDir dir;
  const auto state = dir / "opcsim.json";
  // Copied, so the test never changes the demo's own file.
  std::filesystem::copy_file(CHANSPECT_DEMO_OPCSIM, state);
  SimulatedGateway gateway(state);
  Settings settings;
  ChangeLog log(dir / "chanspect.bin", settings, LocaleFormats{});
  const struct {
    const char* channel;
    // Whether the channel's trend should be enabled after a refresh.
    bool archived;
  } channels[] = {{"AI_12", true},  {"AI_13", false}, {"DI_5", true},  {"Задвижка 1", true},
                  {"AI_1", false},  {"DI_50", false}, {"AO_7", false}, {"Насос 2", true}};
  for (const auto& [channel, archived] : channels) {
    SCOPED_TRACE(channel);
    Passport passport;
    test::MemoryPassportView view;
    test::RecordingNotifier notifier;
    // This link gets a wait callback that does nothing.
    OpcLink link(gateway, passport, view, notifier, log, ".", [](auto) {});
    link.SetItemNames(channel);
    link.ConnectOpc("");
    link.RefreshAttributes();
    EXPECT_TRUE(link.opcOk());
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_EQ(view.shown.trendAvailable, archived);
    link.DisconnectOpc();
  }
}

}  // namespace
}  // namespace chanspect
