// The OPC link against the simulated gateway: what a start-up and a press of
// "Обновить" cost. The gateway looks at the state file once per attribute and
// parses it again only when it may have changed.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "adapters/opcsim/simulated_gateway.h"
#include "core/opc/opc_link.h"
#include "core/passport/change_log.h"
#include "core/passport/notifier.h"
#include "core/passport/settings.h"
#include "support/memory_view.h"
#include "support/temp_dir.h"

namespace {

using namespace chanspect;

class SilentNotifier : public Notifier {
 public:
  void Show(MessageKind, std::string_view, bool) override {}
  bool AskToGoOn(std::string_view) override { return true; }
};

// One channel of 21 attributes among the four of the demo, so the file is of
// a realistic size.
void WriteState(const std::filesystem::path& file) {
  std::string json = "{\"items\": {";
  bool first = true;
  for (const char* channel : {"AI_12", "AI_13", "DI_5", "Задвижка 1"}) {
    for (std::size_t i = 0; i < kAttributeCount; ++i) {
      json += first ? "\n" : ",\n";
      first = false;
      json += "  \"" + std::string(channel) + std::string(kAttributes[i].suffix) + "\": " +
              std::to_string(i * 10 + 1) + ".25";
    }
  }
  json += "},\n\"fail\": {\"create\": false, \"group\": false, \"add\": [], \"read\": [], \"write\": []}}\n";
  test::WriteBytes(file, json);
}

struct Bed {
  Bed() : gateway(dir / "opcsim.json"), log(dir / "chanspect.bin", settings, LocaleFormats{}) {
    WriteState(dir / "opcsim.json");
    settings.log = 0;
  }
  test::TempDir dir;
  SimulatedGateway gateway;
  Passport passport;
  test::MemoryPassportView view;
  SilentNotifier notifier;
  Settings settings;
  ChangeLog log;
};

void BM_RefreshAttributes(benchmark::State& state) {
  Bed bed;
  OpcLink link(bed.gateway, bed.passport, bed.view, bed.notifier, bed.log, ".", [](auto) {});
  link.SetItemNames("AI_12");
  link.ConnectOpc("");
  if (!link.opcOk()) state.SkipWithError("no connection");
  for (auto _ : state) link.RefreshAttributes();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAttributeCount));
}
BENCHMARK(BM_RefreshAttributes)->Unit(benchmark::kMicrosecond);

// Start-up steps 8 to 11: connect, 21 items, 21 reads, baseline.
void BM_ConnectAndFirstRefresh(benchmark::State& state) {
  Bed bed;
  for (auto _ : state) {
    OpcLink link(bed.gateway, bed.passport, bed.view, bed.notifier, bed.log, ".", [](auto) {});
    link.SetItemNames("AI_12");
    link.ConnectOpc("");
    link.RefreshAttributes();
    link.TakeBaseline();
    link.DisconnectOpc();
  }
}
BENCHMARK(BM_ConnectAndFirstRefresh)->Unit(benchmark::kMicrosecond);

// One changed attribute applied, without the fixed 1000 ms wait.
void BM_ApplyOneChange(benchmark::State& state) {
  Bed bed;
  OpcLink link(bed.gateway, bed.passport, bed.view, bed.notifier, bed.log, ".", [](auto) {});
  link.SetItemNames("AI_12");
  link.ConnectOpc("");
  link.RefreshAttributes();
  link.TakeBaseline();
  int n = 0;
  for (auto _ : state) {
    bed.view.Text(attr::HL) = std::to_string(200 + (n++ % 2));
    link.ApplyToServer();
  }
}
BENCHMARK(BM_ApplyOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
