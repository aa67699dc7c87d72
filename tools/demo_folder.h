#pragma once
// The demo's project file and units list, as projgen --demo writes them and
// the window tests stage them.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/common/cp1251.h"
#include "project_image.h"

namespace chanspect::tools {

inline std::vector<std::pair<std::size_t, ChannelRecord>> DemoRecords() {
  std::vector<std::pair<std::size_t, ChannelRecord>> out;

  // The first four agree with the demo's simulated OPC server (limits,
  // processing, period value, archiving flags), as a real project and its
  // running system do, so a save changes only what the user changed.
  ChannelRecord ai12;
  ai12.name = "AI_12";
  ai12.flags2 = 0x04 | 0x20 | 0x40;  // ON, "Отработать", "СПАД", "Отчет тревог"
  ai12.flags1 = 0x02 | 0x20;         // smoothing and multiplier switches
  ai12.period = 1;
  ai12.periodUnit = 1;
  ai12.units = 1;
  ai12.startF = 20.5f;
  ai12.hl = 100, ai12.ha = 90, ai12.hw = 80, ai12.ll = 0, ai12.la = 5, ai12.lw = 10;
  ai12.hyst = 0.5f, ai12.kx = 1, ai12.z = 0, ai12.ap = 0.1f, ai12.dp = 0, ai12.ds = 2;
  ai12.comment = chanspect::Utf8ToCp1251("Температура воды на входе");
  out.emplace_back(4096, ai12);

  // Vacuum: a range wholly below zero.
  ChannelRecord ai14;
  ai14.name = "AI_14";
  ai14.flags2 = 0x04 | 0x20 | 0x40;
  ai14.flags1 = 0x02 | 0x20;
  ai14.period = 1;
  ai14.periodUnit = 1;
  ai14.units = 2;
  ai14.startF = -34.0f;
  ai14.hl = -10, ai14.ha = -15, ai14.hw = -20, ai14.ll = -60, ai14.la = -55, ai14.lw = -50;
  ai14.hyst = 0.5f, ai14.kx = 1, ai14.z = 0, ai14.ap = 0.1f, ai14.dp = 0, ai14.ds = 2;
  ai14.comment = chanspect::Utf8ToCp1251("Разрежение в топке");
  out.emplace_back(80000, ai14);

  ChannelRecord ai13;
  ai13.name = "AI_13";
  ai13.flags2 = 0x01 | 0x80;  // OFF at start, "Регистратор"
  ai13.period = 5;
  ai13.periodUnit = 2;
  ai13.units = 3;
  ai13.startF = 0.1f;
  ai13.hl = 6, ai13.ha = 5.5f, ai13.hw = 5, ai13.ll = 0, ai13.la = 0.25f, ai13.lw = 0.5f;
  ai13.hyst = 0.25f, ai13.kx = 1, ai13.z = 0, ai13.ap = 0.125f, ai13.dp = 0, ai13.ds = 1;
  ai13.comment = chanspect::Utf8ToCp1251("Давление в коллекторе");
  // Straddles the first 32 KiB block border.
  out.emplace_back(32768 - 3, ai13);

  ChannelRecord di5;
  di5.name = "DI_5";
  di5.viewH = true;
  di5.flags2 = 0x04 | 0x20 | 0x40 | 0x80;
  di5.flags1 = 0x02 | 0x04;  // set and inversion switches
  di5.period = 1;
  di5.periodUnit = 0;
  di5.startH = 0xFFFFFFFFu;
  di5.set = 0x0010;
  di5.inv = 0x8001;
  di5.nsov = 0x00FF;
  di5.comment = chanspect::Utf8ToCp1251("Насос 1: работа / авария");
  out.emplace_back(50000, di5);

  ChannelRecord valve;
  valve.name = chanspect::Utf8ToCp1251("Задвижка 1");
  valve.viewH = true;
  valve.flags2 = 0x01 | 0x20 | 0x40;
  valve.flags1 = 0x01 | 0x80;  // incompatibility switch, "Атрибуты"
  valve.period = 2;
  valve.periodUnit = 3;
  valve.startH = 3;
  valve.nsov = 0x0003;
  valve.comment = chanspect::Utf8ToCp1251("Задвижка на байпасе");
  out.emplace_back(70001, valve);

  // Channels whose names hold another's: a search for AI_1 must not stop at
  // AI_12 (which comes first), nor one for DI_5 at DI_50.
  ChannelRecord ai1;
  ai1.name = "AI_1";
  ai1.flags2 = 0x80;
  ai1.flags1 = 0x04 | 0x08 | 0x10;  // aperture, peak and drift switches
  ai1.period = 10;
  ai1.periodUnit = 2;
  ai1.units = 5;
  ai1.startF = -12.75f;
  ai1.comment = chanspect::Utf8ToCp1251("Уровень в баке");
  out.emplace_back(20000, ai1);

  ChannelRecord di50;
  di50.name = "DI_50";
  di50.viewH = true;
  di50.flags1 = 0x01 | 0x02;
  di50.set = 0x1234;
  di50.nsov = 0xF00F;
  di50.startH = 7;
  di50.comment = chanspect::Utf8ToCp1251("Концевой выключатель");
  out.emplace_back(40000, di50);

  // Straddles the second 32 KiB block border. The demo's server holds
  // another ВП, hysteresis and "Отчет тревог": the passport marks them.
  ChannelRecord ao7;
  ao7.name = "AO_7";
  ao7.flags2 = 0x01 | 0x04;
  ao7.flags1 = 0x80 | 0x02;
  ao7.period = 200;
  ao7.periodUnit = 12;
  ao7.units = 9;
  ao7.startF = 1e-5f;
  ao7.hl = 250;
  ao7.ll = -250;
  ao7.comment = chanspect::Utf8ToCp1251("Задание мощности, 39 символов ровно!!!!");
  out.emplace_back(65536 - 2, ao7);

  ChannelRecord pump;
  pump.name = chanspect::Utf8ToCp1251("Насос 2");
  pump.viewH = true;
  pump.flags2 = 0x04 | 0x20 | 0x40 | 0x80;
  pump.flags1 = 0x01 | 0x02 | 0x04 | 0x80;
  pump.period = 3;
  pump.periodUnit = 1;
  pump.startH = 0x80000000u;
  pump.set = 0x0001;
  pump.inv = 0xFFFF;
  pump.nsov = 0x0100;
  pump.comment = chanspect::Utf8ToCp1251("Насос подпитки");
  out.emplace_back(90000, pump);
  return out;
}


inline void WriteDemoFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// project.dat (channels of both views amid other channels and noise) and
// INI/razmer.ini (CP1251, CRLF) in `folder`.
inline void WriteDemoFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "INI");
  std::string image = Noise(96 * 1024, 12);
  for (const auto& [at, record] : DemoRecords()) PlaceRecord(image, at, record);
  for (const auto& other : OtherChannels("AI_12", 2, 8000, 4000)) {
    PlaceRecord(image, static_cast<std::size_t>(other.offset), other.record);
  }
  WriteDemoFile(folder / "project.dat", image);

  std::string units;
  for (const char* u : {"°C", "кПа", "МПа", "м3/ч", "%", "об/мин", "мм", "А", "кВт"})
    units += chanspect::Utf8ToCp1251(u) + "\r\n";
  WriteDemoFile(folder / "INI" / "razmer.ini", units);
}

}  // namespace chanspect::tools
