/*
 * Runs the shared OPC server contract and file-specific tests against SimulatedGateway, which is
 * given only the path of a JSON state file. The tests shape that file through SimStateFile, whose
 * edits reach disk only on Save, and then drive the gateway through create, group, add, read and
 * write. They cover broken and missing files, writes that must keep the rest of the document,
 * values that are refused, clamped or ignored, and change detection when an edit keeps the file's
 * size and time stamp. They also cover two gateways writing one file at once, and the factory's
 * choice of server and state path.
 */
#include "adapters/opcsim/simulated_gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "core/opc/opc_contract.h"
#include "core/opc/sim_state.h"
#include "core/passport/settings.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::OpcStep;
using test::SimStateFile;
using test::TempDir;
using test::WriteBytes;

// The contract's harness: each change is saved at once, because the gateway learns nothing except
// through the file at state_.path().
class SimulatedGatewayHarness {
 public:
  std::unique_ptr<OpcServer> NewClient() { return std::make_unique<SimulatedGateway>(state_.path()); }
  void SetItem(const std::string& name, double value) {
    state_.Put(name, value);
    state_.Save();
  }
  double ItemValue(const std::string& name) { return state_.Value(name); }
  // Each contract step maps to one key under "fail". Add, Read and Write are refused for the named
  // item, while Create and Group are refused for the whole server.
  void Refuse(OpcStep step, const std::string& item = {}) {
    switch (step) {
      case OpcStep::Create: state_.Refuse("create"); break;
      case OpcStep::Group: state_.Refuse("group"); break;
      case OpcStep::Add: state_.Refuse("add", item); break;
      case OpcStep::Read: state_.Refuse("read", item); break;
      case OpcStep::Write: state_.Refuse("write", item); break;
    }
    state_.Save();
  }

 private:
  TempDir dir_;
  // Built after dir_ by declaration order, so the file is placed in a folder that already exists.
  SimStateFile state_{dir_ / "opcsim.json"};
};

}  // namespace

namespace test {
using SimulatedHarnesses = ::testing::Types<SimulatedGatewayHarness>;
INSTANTIATE_TYPED_TEST_SUITE_P(Simulated, OpcServerContract, SimulatedHarnesses);
}  // namespace test

namespace {

// A connected gateway with the one item AI_12.HL.
class SimulatedGatewayFile : public ::testing::Test {
 protected:
  // HL is the item ConnectHL uses, and HA is a second item for the tests that need a neighbour
  // left untouched.
  SimulatedGatewayFile() {
    state_.Put("AI_12.HL", 100);
    state_.Put("AI_12.HA", 90);
    state_.Save();
  }
  // A failed step is recorded with EXPECT rather than aborting, and a missing handle comes back as
  // 0, so the calling test still runs its own checks.
  std::uint32_t ConnectHL() {
    EXPECT_TRUE(gateway_.CreateServer(kOpcProgId, ""));
    EXPECT_TRUE(gateway_.AddGroup(kOpcGroupName));
    const auto hl = gateway_.AddItem(u"AI_12.HL", 4);
    EXPECT_TRUE(hl);
    return hl.value_or(0);
  }

  TempDir dir_;
  SimStateFile state_{dir_ / "opcsim.json"};
  SimulatedGateway gateway_{state_.path()};
};

// Each body is written raw, and a fresh gateway must fail at CreateServer. Its detail has to name
// the file, followed by the case's reason.
TEST_F(SimulatedGatewayFile, MalformedStateFileFailsTheStepAndNamesTheFile) {
  struct Case {
    const char* body;
    const char* reason;
  };
  const Case cases[] = {
      {"{\"items\": {\"AI_12.HL\": 1,}", "не является правильным JSON"},
      {"[1, 2]", "ожидается объект JSON"},
      {R"({"fail": {}})", "нет объекта \"items\""},
      {R"({"items": {"AI_12.HL": "100"}})", "значение \"AI_12.HL\" должно быть числом"},
      {R"({"items": {}, "fail": []})", "\"fail\" должен быть объектом"},
      {R"({"items": {}, "fail": {"create": 1}})", "\"fail.create\" должен быть true или false"},
      {R"({"items": {}, "fail": {"add": "AI_12.HL"}})", "\"fail.add\" должен быть списком"},
      {R"({"items": {}, "fail": {"read": [1]}})", "\"fail.read\" должен содержать только имена"},
      {"\"items\xFF\"", "не является правильным JSON"},
      {R"({"items": {}, "clamp": [0, 1]})", "\"clamp\" должен быть объектом"},
      {R"({"items": {}, "clamp": {"AI_12.HL": [5, 1]}})",
       "\"clamp\" для \"AI_12.HL\" должен быть парой чисел"},
      {R"({"items": {}, "clamp": {"AI_12.HL": [0]}})", "должен быть парой чисел"},
      {R"({"items": {}, "ignore": "AI_12.HL"})", "\"ignore\" должен быть списком имён"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    WriteBytes(state_.path(), c.body);
    SimulatedGateway gateway(state_.path());
    EXPECT_FALSE(gateway.CreateServer(kOpcProgId, ""));
    EXPECT_FALSE(gateway.HasServer());
    const std::string detail = gateway.FailureDetail();
    EXPECT_NE(detail.find("opcsim.json\": "), std::string::npos) << detail;
    EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
  }

  // A file that does not exist fails the same step, with its own reason after the file name.
  SimulatedGateway missing(dir_ / "absent.json");
  EXPECT_FALSE(missing.CreateServer(kOpcProgId, ""));
  EXPECT_NE(missing.FailureDetail().find("absent.json\": файл не найден"), std::string::npos)
      << missing.FailureDetail();
}

// Save rewrites the last good document, which still holds 100, so the next read succeeds again and
// FailureDetail is cleared.
TEST_F(SimulatedGatewayFile, FileBrokenWhileConnectedFailsReadsUntilMended) {
  const std::uint32_t hl = ConnectHL();
  WriteBytes(state_.path(), "{ half a file");
  EXPECT_FALSE(gateway_.ReadFromCache(hl));
  EXPECT_FALSE(gateway_.Write(hl, OpcWriteValue::Real(1)));
  EXPECT_NE(gateway_.FailureDetail().find("не является правильным JSON"), std::string::npos);

  state_.Save();
  EXPECT_EQ(gateway_.ReadFromCache(hl), 100.0);
  EXPECT_EQ(gateway_.FailureDetail(), "");
}

// The refusal is saved before connecting. After the write, the document must still hold HA's value
// and the fail list, and only the file and its lock may remain in the folder.
TEST_F(SimulatedGatewayFile, WriteReplacesOnlyTheValueAndLeavesNoTemporaryFile) {
  state_.Refuse("read", "AI_12.HA");
  state_.Save();
  const std::uint32_t hl = ConnectHL();
  ASSERT_TRUE(gateway_.Write(hl, OpcWriteValue::Real(0.1)));

  const auto doc = state_.Read();
  EXPECT_EQ(doc["items"]["AI_12.HL"].get<double>(), 0.1);
  EXPECT_EQ(doc["items"]["AI_12.HA"].get<double>(), 90.0);
  EXPECT_EQ(doc["fail"]["read"], SimStateFile::Json::array({"AI_12.HA"}));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "opcsim.json" || name == "opcsim.json.lock") << name;
  }
}

// Infinity is refused and leaves the file at 100. 1e300 is accepted into the file, yet it is
// beyond float range, so the next read of the item fails.
TEST_F(SimulatedGatewayFile, ValuesTheFileOrAFloatCannotHoldAreRefused) {
  const std::uint32_t hl = ConnectHL();
  EXPECT_FALSE(gateway_.Write(hl, OpcWriteValue::Real(std::numeric_limits<double>::infinity())));
  EXPECT_EQ(state_.Value("AI_12.HL"), 100.0);
  ASSERT_TRUE(gateway_.Write(hl, OpcWriteValue::Real(1e300)));
  EXPECT_FALSE(gateway_.ReadFromCache(hl));
}

// A server that bends a write answers success all the same.
TEST_F(SimulatedGatewayFile, ClampedAndIgnoredWritesSucceedButKeepWhatTheServerAllows) {
  struct Case {
    const char* what;
    OpcWriteValue value;
    double held;
  };
  const Case cases[] = {
      {"above the range", OpcWriteValue::Real(120), 110},
      {"below the range", OpcWriteValue::Real(-3.5), 0},
      {"inside the range", OpcWriteValue::Real(55.25), 55.25},
      {"a flag above it", OpcWriteValue::Int(200), 110},
  };
  // The range is [0, 110], so 120 is held as 110, -3.5 as 0 and the integer 200 as 110. HA is
  // ignored, so writing 12 succeeds but 90 stays.
  state_.Clamp("AI_12.HL", 0, 110);
  state_.Ignore("AI_12.HA");
  state_.Save();
  const std::uint32_t hl = ConnectHL();
  const auto ha = gateway_.AddItem(u"AI_12.HA", 5);
  ASSERT_TRUE(ha);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(gateway_.Write(hl, c.value));
    EXPECT_EQ(state_.Value("AI_12.HL"), c.held);
    EXPECT_EQ(gateway_.ReadFromCache(hl), c.held);
  }
  EXPECT_TRUE(gateway_.Write(*ha, OpcWriteValue::Real(12)));
  EXPECT_EQ(gateway_.ReadFromCache(*ha), 90.0);
}

// The gateway keeps its parse while the file looks unchanged. An edit that
// keeps the file's size must still show at the next read, even one that
// also keeps its time stamp because it came within one tick of the clock.
TEST_F(SimulatedGatewayFile, EditsKeepingTheSizeShowAtTheNextRead) {
  namespace fs = std::filesystem;
  using std::chrono::hours;
  using std::chrono::seconds;
  // In each case the file is read twice at time `read` so the gateway keeps its parse. The value
  // then changes from 100 to 200, which is the same number of characters, and the time is set to
  // `edited`, so only the content shows the change.
  const fs::file_time_type now = fs::file_time_type::clock::now();
  const struct {
    const char* what;
    fs::file_time_type read;    // the file's time at the first read
    fs::file_time_type edited;  // its time after the edit
  } cases[] = {
      {"a fresh file, edited within the tick", now, now},
      {"an old file, edited now", now - hours(1), now},
      // A second: the finest time mingw's library sets.
      {"an old file, edited a second later", now - hours(1), now - hours(1) + seconds(1)},
  };
  const std::uint32_t hl = ConnectHL();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    state_.Put("AI_12.HL", 100);
    state_.Save();
    fs::last_write_time(state_.path(), c.read);
    EXPECT_EQ(gateway_.ReadFromCache(hl), 100.0);
    EXPECT_EQ(gateway_.ReadFromCache(hl), 100.0);
    const auto size = fs::file_size(state_.path());
    state_.Put("AI_12.HL", 200);
    state_.Save();
    fs::last_write_time(state_.path(), c.edited);
    ASSERT_EQ(fs::file_size(state_.path()), size);
    EXPECT_EQ(gateway_.ReadFromCache(hl), 200.0);
  }

  // Right after the gateway's own write, within the same tick.
  ASSERT_TRUE(gateway_.Write(hl, OpcWriteValue::Real(300)));
  EXPECT_EQ(gateway_.ReadFromCache(hl), 300.0);
  // 300 becomes 400, again the same size, and the write's own time stamp is put back. Only the
  // bytes differ from what the gateway itself wrote.
  const fs::file_time_type written = fs::last_write_time(state_.path());
  std::string text = test::ReadBytes(state_.path());
  text.replace(text.find("300"), 3, "400");
  WriteBytes(state_.path(), text);
  fs::last_write_time(state_.path(), written);
  EXPECT_EQ(gateway_.ReadFromCache(hl), 400.0);
}

// Removing the group invalidates its item handles, but the server stays created.
TEST_F(SimulatedGatewayFile, GroupRemovalEndsItsItems) {
  const std::uint32_t hl = ConnectHL();
  gateway_.RemoveGroup();
  EXPECT_FALSE(gateway_.ReadFromCache(hl));
  EXPECT_TRUE(gateway_.HasServer());
}

// Several running copies write one file at once: each write must land, and
// none may undo another's.
TEST(SimulatedGatewayCopies, ConcurrentWritersLoseNothing) {
  // Two threads each run their own gateway on the one file, writing 1 to 60 to separate items. An
  // update lost between them would leave an item below 60.
  TempDir dir;
  SimStateFile state(dir / "opcsim.json");
  state.Put("AI_12.HL", 0);
  state.Put("AI_13.HL", 0);
  state.Save();

  constexpr int kWrites = 60;
  // If create or group fails, all kWrites are counted as failures, so the thread still reports.
  auto writer = [&state](const char16_t* item, int& failures) {
    SimulatedGateway gateway(state.path());
    if (!gateway.CreateServer(kOpcProgId, "") || !gateway.AddGroup(kOpcGroupName)) {
      failures = kWrites;
      return;
    }
    const auto handle = gateway.AddItem(item, 4);
    for (int i = 1; i <= kWrites; ++i) {
      if (!handle || !gateway.Write(*handle, OpcWriteValue::Int(i))) ++failures;
    }
  };
  int failures12 = 0;
  int failures13 = 0;
  std::thread first(writer, u"AI_12.HL", std::ref(failures12));
  std::thread second(writer, u"AI_13.HL", std::ref(failures13));
  first.join();
  second.join();

  EXPECT_EQ(failures12, 0);
  EXPECT_EQ(failures13, 0);
  EXPECT_EQ(state.Value("AI_12.HL"), kWrites);
  EXPECT_EQ(state.Value("AI_13.HL"), kWrites);
}

// Relative names are joined to exeDir, including a subfolder and a non-ASCII file name. An
// absolute path given as UTF-8 comes back unchanged.
TEST(OpcServerFactory, SimulatorStateFileLiesBesideTheExecutableUnlessAbsolute) {
  TempDir dir;
  const auto exeDir = dir / "bin";
  EXPECT_EQ(SimulatorStatePath("opcsim.json", exeDir), exeDir / "opcsim.json");
  EXPECT_EQ(SimulatorStatePath("demo/Состояние.json", exeDir),
            exeDir / "demo" / std::filesystem::path(u8"Состояние.json"));
  const auto absolute = dir / "elsewhere.json";
  EXPECT_EQ(SimulatorStatePath(PathToUtf8(absolute), exeDir), absolute);

  Settings settings;
  settings.opcSimulator = "opcsim.json";
  const auto server = MakeOpcServer(settings, exeDir);
  const auto* gateway = dynamic_cast<const SimulatedGateway*>(server.get());
  ASSERT_NE(gateway, nullptr);
  EXPECT_EQ(gateway->stateFile(), exeDir / "opcsim.json");
}

#ifndef _WIN32
// With no simulator set, the server built here is not simulated, its CreateServer fails, and the
// detail names the "OpcSimulator" setting.
TEST(OpcServerFactory, WithoutSimulatorTheServerCannotBeCreatedHere) {
  const auto server = MakeOpcServer(Settings{}, std::filesystem::path("bin"));
  EXPECT_EQ(dynamic_cast<const SimulatedGateway*>(server.get()), nullptr);
  EXPECT_FALSE(server->CreateServer(kOpcProgId, ""));
  EXPECT_FALSE(server->HasServer());
  EXPECT_NE(server->FailureDetail().find("\"OpcSimulator\""), std::string::npos);
}
#endif

}  // namespace
}  // namespace chanspect
