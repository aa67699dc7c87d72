// One whole "Сохранить (DBB)" of a view F record with every field changed
// (26 writes) and of a view H record, through the POSIX adapter (fsync
// included) with the change log on; against a baseline in the same run that
// opens the same file, writes the record's 285 bytes once, fsyncs and closes.
// Counters give the port calls of one save; each is one system call.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "adapters/posix/posix_project_file.h"
#include "adapters/posix/posix_save_journal.h"
#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/passport/change_log.h"
#include "core/passport/settings.h"
#include "core/project/project_fakes.h"
#include "core/project/project_passport.h"
#include "project_image.h"
#include "support/memory_view.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace {

using namespace chanspect;
using test::FileEvent;

// Offset in the 1 MiB image where AI_12's record is placed; the baseline writes its span starting
// two bytes before this offset.
constexpr std::int64_t kBase = 300000;

// Builds a 1 MiB project file holding AI_12 among other channels, with a passport loaded over it
// and an attribute table whose baseline matches the view, so each Save goes through the POSIX
// adapter with every file call recorded.
class SaveBench {
 public:
  explicit SaveBench(bool viewH) {
    tools::ChannelRecord r;
    r.name = "AI_12";
    r.viewH = viewH;
    r.comment = "bench";
    std::vector<tools::Placement> records = tools::OtherChannels("AI_12", 4, 1000, 65536);
    records.push_back({static_cast<std::uint64_t>(kBase), r});
    test::WriteBytes(path_, tools::BuildImage(1 << 20, records));
    table_.SetItemNames("AI_12");
    Fill(0);
    // Fill(0) must come before this copy and before Baseline, so the model and the table start
    // equal to round 0's values and round 1 then differs in every field.
    model_.values = view_.values;  // as the OPC refresh leaves them
    passport_.LoadPassport(
        {"AI_12", path_.string(), "", dir_ / "razmer.ini", {dir_ / "chanspect.jnl"}, "bench"});
    Baseline();
  }

  // Every field the view saves gets a new value, so each save writes and
  // logs all of them.
  void Fill(int round) {
    // Even rounds write the plain index and clear every box; odd ones add 100 and set them.
    // Consecutive rounds therefore always differ: HL's text, for example, goes from its index to
    // the index plus 100 and back.
    const bool odd = round % 2 != 0;
    for (std::size_t i = attr::HL; i <= attr::DS; ++i) {
      view_.Text(i) = std::to_string(static_cast<int>(i) + (odd ? 100 : 0));
    }
    for (std::size_t i = attr::AB; i <= attr::MB; ++i) view_.Checked(i) = odd;
    for (const std::size_t box :
         {FieldIndex("Otrab"), FieldIndex("DS_CB"), FieldIndex("AP_CB"), FieldIndex("DP_CB"),
          FieldIndex("Z_CB"), FieldIndex("KX_CB"), FieldIndex("SET_CB"), FieldIndex("INV_CB"),
          FieldIndex("NSOV_CB"), FieldIndex("OffAtStart")}) {
      view_.Checked(box) = odd;
    }
    view_.Text(attr::Frq) = odd ? "7" : "5";
    view_.values.periodUnit = odd ? 3 : 1;
    view_.values.startValue = odd ? "-1" : "2";
    for (MaskKind kind : {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility}) {
      view_.values.Mask(kind) = odd ? 0x00FF : 0x8001;
    }
  }

  // What TakeBaseline does after the OPC read-back.
  void Baseline() {
    // Reads the model, not the view, so after a save it picks up what the save stored. Numbers
    // parse with "." as the decimal point, and boxes become 1 or 0.
    const PassportValues& values = model_.values;
    for (std::size_t i = attr::HL; i <= attr::DS; ++i) {
      table_[i].current = static_cast<float>(ParseNumber(values.Text(i), "."));
    }
    for (std::size_t i = attr::AB; i <= attr::MB; ++i) {
      table_[i].current = values.Checked(i) ? 1.0f : 0.0f;
    }
    table_[attr::Frq].current = static_cast<float>(ParseInt32(values.Text(attr::Frq)));
    table_.TakeBaseline();
  }

  void Save() {
    OpcSaveSteps steps;
    steps.attributes = &table_;
    // Handed to the save as its baseline step; since Baseline reads model_, it sees whatever the
    // save has left there.
    steps.takeBaseline = [this] { Baseline(); };
    passport_.SaveToProject(steps);
  }

  test::RecordingFileSystem& files() { return files_; }
  const std::filesystem::path& path() const { return path_; }
  // A save counts as done only when exactly one message was shown since the last Forget; no
  // message, or any extra one, makes this false.
  bool succeeded() const { return notifier_.shown.size() == 1; }
  // Clears the recorded file events and the shown messages, so the counts and succeeded() reflect
  // only the next save.
  void Forget() {
    files_.events.clear();
    notifier_.shown.clear();
  }

 private:
  // Declaration order is construction order: path_ and log_ need dir_, files_ wraps posix_, and
  // passport_ takes references to all the others, so it must stay last.
  test::TempDir dir_;
  std::filesystem::path path_ = dir_ / "project.dat";
  Settings settings_;
  LocaleFormats formats_;
  ChangeLog log_{dir_ / "chanspect.bin", settings_, formats_};
  AttributeTable table_;
  Passport model_;
  test::MemoryPassportView view_;
  test::RecordingNotifier notifier_;
  PosixProjectFileSystem posix_;
  test::RecordingFileSystem files_{posix_};
  PosixSaveJournalStore journals_;
  ProjectPassport passport_{model_, view_, notifier_, log_, files_, journals_, "."};
};

void BM_SaveWhole(benchmark::State& state) {
  SaveBench bench(state.range(0) != 0);
  // Starts at 1 because the constructor filled round 0, so even the first timed save finds every
  // field changed.
  int round = 1;
  double writes = 0, reads = 0, flushes = 0, opens = 0;
  for (auto _ : state) {
    bench.Fill(round++);
    bench.Forget();
    // opens is a running total that Forget does not reset, so the save's opens are taken as a
    // difference. The other counts come from events that Forget has just cleared.
    const int opensBefore = bench.files().opens;
    bench.Save();
    if (!bench.succeeded()) state.SkipWithError("save failed");
    writes = bench.files().Count(FileEvent::Kind::Write);
    reads = bench.files().Count(FileEvent::Kind::Read);
    flushes = bench.files().Count(FileEvent::Kind::Flush);
    opens = bench.files().opens - opensBefore;
  }
  // The counters hold the figures of the last iteration only.
  state.counters["port_writes"] = writes;
  state.counters["port_reads"] = reads;
  state.counters["port_fsyncs"] = flushes;
  state.counters["port_opens"] = opens;
}
BENCHMARK(BM_SaveWhole)
    ->ArgName("viewH")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SaveBaselineOneWriteAndFsync(benchmark::State& state) {
  SaveBench bench(false);
  std::string record(tools::kRecordSpan, '\0');
  for (auto _ : state) {
    const int fd = ::open(bench.path().c_str(), O_RDWR | O_CLOEXEC);
    if (::pwrite(fd, record.data(), record.size(), kBase - 2) !=
            static_cast<ssize_t>(record.size()) ||
        ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
    }
    ::close(fd);
    // Bumps the first byte so that each iteration writes content different from the previous one.
    record[0] = static_cast<char>(record[0] + 1);
  }
}
BENCHMARK(BM_SaveBaselineOneWriteAndFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

namespace chanspect::bench {

int OneSaveForTracing(bool viewH) {
  SaveBench bench(viewH);
  bench.Fill(1);
  bench.Forget();
  (void)::access("chanspect-save-begin", F_OK);
  bench.Save();
  (void)::access("chanspect-save-end", F_OK);
  // Returns 0 for a successful save and 1 otherwise, usable as a process exit status.
  return bench.succeeded() ? 0 : 1;
}

}  // namespace chanspect::bench
