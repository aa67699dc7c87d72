#pragma once
// A passport over real project files in a temporary folder: the core's
// passport and the in-memory window, a real change log with a fixed clock,
// the attribute table as the OPC refresh leaves it, and a recording wrapper
// around the real file port.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/passport/change_log.h"
#include "core/passport/passport.h"
#include "core/passport/settings.h"
#include "core/project/project_passport.h"
#include "platform_files.h"
#include "project_fakes.h"
#include "project_image.h"
#include "support/memory_view.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace chanspect::test {

using tools::ChannelRecord;
using tools::Placement;

inline void PrintTo(const ShownMessage& m, std::ostream* out) {
  *out << "{kind " << static_cast<int>(m.kind) << ", \"" << m.text << "\"}";
}

inline std::string U32Bytes(std::uint32_t v) {
  std::string out(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
inline std::string F32Bytes(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return U32Bytes(bits);
}
inline void Patch(std::string& image, std::int64_t at, std::string_view bytes) {
  image.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
}

// The units list of the tests: line n is the units of code n.
inline const std::vector<std::string>& UnitLines() {
  static const std::vector<std::string> lines{"°C", "кПа", "м3/ч", "Ч" + std::string(39, 'x') + "Щ",
                                              "%"};
  return lines;
}

class PassportFixture : public ::testing::Test {
 protected:
  static constexpr CivilDateTime kNow{2026, 5, 4, 10, 0, 1, 0};
  static constexpr std::string_view kStamp = "04.05.2026 10:00:01 : ";

  PassportFixture() {
    std::string units;
    for (const auto& line : UnitLines()) units += Utf8ToCp1251(line) + "\r\n";
    WriteBytes(unitsPath, units);
  }

  // The record at `base` in a main file of `size` bytes (and, when asked, an
  // identical second file), amid noise and two longer channel names that
  // hold this one's name and come first; then the attributes as a refresh
  // shows them, and the load.
  void Load(const ChannelRecord& record, std::int64_t base = 5000, bool withSecond = false,
            std::size_t size = 40000, const std::vector<Placement>& others = {}) {
    std::vector<Placement> records = tools::OtherChannels(record.name, 2, 1000, 1500);
    records.insert(records.end(), others.begin(), others.end());
    records.push_back({static_cast<std::uint64_t>(base), record});
    mainImage = tools::BuildImage(size, records, 7);
    WriteBytes(mainPath, mainImage);
    if (withSecond) {
      secondImage = mainImage;
      WriteBytes(secondPath, secondImage);
    }
    recordBase = base;
    channel = Cp1251ToUtf8(record.name);
    ShowAttributes(model, record);
    passport.LoadPassport(Location(withSecond));
    files.events.clear();
    files.opens = 0;
  }

  ProjectLocation Location(bool withSecond = false) const {
    return {channel, mainPath.string(), withSecond ? secondPath.string() : std::string(),
            unitsPath, {journalPath}, "host"};
  }

  // What RefreshAttributes and TakeBaseline leave: the passport and the
  // baselines hold the server's values, here the record's own.
  void ShowAttributes(Passport& p, const ChannelRecord& r) {
    table.SetItemNames(channel);
    const float numbers[] = {r.hl,   r.ha, r.hw, r.ll, r.la, r.lw,
                             r.hyst, r.kx, r.z,  r.ap, r.dp, r.ds};
    for (std::size_t i = 0; i < 12; ++i) {
      table[attr::HL + i].current = numbers[i];
      p.values.Text(attr::HL + i) = FormatValue(static_cast<double>(numbers[i]), ",");
    }
    const bool flags[] = {(r.flags2 & 0x20) != 0, (r.flags2 & 0x80) != 0, (r.flags2 & 0x40) != 0,
                          (r.flags1 & 0x80) != 0};
    for (std::size_t i = 0; i < 4; ++i) {
      table[attr::AB + i].current = flags[i] ? 1.0f : 0.0f;
      p.values.Checked(attr::AB + i) = flags[i];
    }
    table[attr::Frq].current = r.period;
    p.values.Text(attr::Frq) = std::to_string(r.period);
    table.TakeBaseline();
  }

  // The OPC steps as the wiring gives them: the apply echoes what it was
  // handed (the numbers read, the flags of the passport it shares) into the
  // current values, as its read-back would.
  OpcSaveSteps Steps(const Passport& applied) {
    OpcSaveSteps steps;
    steps.attributes = &table;
    steps.checkApplyInput = [this](const PassportInput&) {
      ++checks;
      if (!badApplyText.empty())
        throw ConversionError("\"" + badApplyText + "\" не является правильным числом");
    };
    steps.applyAttributes = [this, &applied](const PassportInput& input) {
      if (badApply) badApply();
      ++applies;
      for (std::size_t i = attr::HL; i <= attr::DS; ++i) {
        table[i].current = static_cast<float>(input.numbers[i].get());
      }
      for (std::size_t i = attr::AB; i <= attr::MB; ++i) {
        table[i].current = applied.values.Checked(i) ? 1.0f : 0.0f;
      }
      table[attr::Frq].current = static_cast<float>(input.numbers[attr::Frq].get());
      return applyAccepted;
    };
    steps.takeBaseline = [this] {
      ++baselines;
      table.TakeBaseline();
    };
    return steps;
  }
  OpcSaveSteps Steps() { return Steps(model); }

  void Save() { passport.SaveToProject(Steps()); }

  // The change log's entries, each line checked for its stamp and ending.
  std::vector<std::string> LogEntries() const {
    const std::string text = Cp1251ToUtf8(ReadBytes(dir / "chanspect.bin"));
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "unterminated log line";
      if (end == std::string::npos) break;
      const std::string line = text.substr(at, end - at);
      EXPECT_EQ(line.substr(0, kStamp.size()), kStamp);
      out.push_back(line.substr(kStamp.size()));
      at = end + 2;
    }
    return out;
  }

  // Offsets from the record's name of the writes to one file, in order.
  std::vector<std::int64_t> WriteOffsets(const std::string& file = "main.dat") const {
    std::vector<std::int64_t> out;
    for (const auto& [position, size] : files.WritesTo(file)) out.push_back(position - recordBase);
    return out;
  }

  // The last box of a save that left `missed` alone and wrote `written`.
  static ShownMessage MissedWarning(const std::filesystem::path& missed,
                                    const std::filesystem::path& written) {
    return {MessageKind::Warning, "Параметры канала не сохранены в файл " + missed.string() +
                                      "! Сохранены в файл " + written.string() + "."};
  }

  std::vector<ShownMessage> SuccessOnly() const {
    return {{MessageKind::Information, "Параметры канала успешно сохранены в файл проекта!"}};
  }

  // The fields a passport marks as the project file holding another value,
  // by name, with their notes, as a window would show them.
  static std::map<std::string, std::string> ProjectMarks(const Passport& p) {
    MemoryPassportView window;
    window.Show(p);
    return window.Marks(FieldMark::ProjectHolds);
  }

  TempDir dir;
  Settings settings;
  LocaleFormats formats{","};
  ChangeLog log{dir / "chanspect.bin", settings, formats, [] { return kNow; }};
  AttributeTable table;
  // The core's passport of the channel, and the window that shows it.
  Passport model;
  MemoryPassportView view;
  RecordingNotifier notifier;
  RealFileSystem realFiles;
  RecordingFileSystem files{realFiles};
  RealJournalStore realJournals;
  HookedJournalStore journals{realJournals};
  ProjectPassport passport{model, view, notifier, log, files, journals, ","};

  std::filesystem::path mainPath = dir / "main.dat";
  std::filesystem::path secondPath = dir / "second.dat";
  std::filesystem::path unitsPath = dir / "razmer.ini";
  std::filesystem::path journalPath = dir / "chanspect.jnl";
  std::string mainImage;
  std::string secondImage;
  std::string channel;
  std::int64_t recordBase = -1;
  int checks = 0;
  int applies = 0;
  int baselines = 0;
  std::string badApplyText;
  std::function<void()> badApply;  // runs first in the apply
  bool applyAccepted = true;        // false: the server refused a write
};

// A view F channel with every field distinct, as the tests' starting point.
inline ChannelRecord AnalogueChannel(std::string name = "AI_12") {
  ChannelRecord r;
  r.name = std::move(name);
  r.flags2 = 0x04 | 0x20;  // ON, "Отработать", "СПАД"
  r.flags1 = 0x02 | 0x20;  // smoothing and multiplier switches
  r.period = 5;
  r.periodUnit = 1;
  r.units = 2;
  r.startF = 20.5f;
  r.hl = 150, r.ha = 120, r.hw = 100, r.lw = 10, r.la = 5, r.ll = 0;
  r.hyst = 0.5f, r.kx = 1.5f, r.z = 0.25f, r.ap = 2, r.dp = 3, r.ds = 4;
  r.comment = Utf8ToCp1251("Температура воды");
  return r;
}

// A view H channel with every field distinct.
inline ChannelRecord DiscreteChannel(std::string name = "DI_5") {
  ChannelRecord r;
  r.name = std::move(name);
  r.viewH = true;
  r.flags2 = 0x01 | 0x40;         // OFF, "Отчет тревог"
  r.flags1 = 0x02 | 0x04 | 0x80;  // set and inversion switches, "Атрибуты"
  r.period = 1;
  r.periodUnit = 0;
  r.units = 0;
  r.startH = 3;
  r.set = 0x0010, r.inv = 0x8001, r.nsov = 0x00FF;
  r.comment = Utf8ToCp1251("Насос 1");
  return r;
}

}  // namespace chanspect::test
