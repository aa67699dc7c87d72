// Writes the demo folder's project file and units list:
//   projgen --demo <folder>
// The folder gets project.dat (several channels of both views amid other
// bytes) and INI/razmer.ini (CP1251, CRLF).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "project_image.h"

namespace {

using chanspect::Utf8ToCp1251;
using chanspect::tools::ChannelRecord;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::pair<std::size_t, ChannelRecord>> DemoRecords() {
  std::vector<std::pair<std::size_t, ChannelRecord>> out;

  ChannelRecord ai12;
  ai12.name = "AI_12";
  ai12.flags2 = 0x04 | 0x20;  // ON, "Отработать", archived
  ai12.flags1 = 0x02 | 0x20;  // smoothing and multiplier switches
  ai12.period = 5;
  ai12.periodUnit = 1;
  ai12.units = 1;
  ai12.startF = 20.5f;
  ai12.hl = 150;
  ai12.ha = 120;
  ai12.hw = 100;
  ai12.lw = 10;
  ai12.la = 5;
  ai12.ll = 0;
  ai12.hyst = 0.5f;
  ai12.kx = 1.5f;
  ai12.comment = Utf8ToCp1251("Температура воды на входе");
  out.emplace_back(4096, ai12);

  ChannelRecord ai13;
  ai13.name = "AI_13";
  ai13.flags2 = 0x01;  // OFF at start
  ai13.period = 1;
  ai13.periodUnit = 2;
  ai13.units = 3;
  ai13.startF = 0.1f;
  ai13.comment = Utf8ToCp1251("Давление в коллекторе");
  // Straddles the first 32 KiB block border.
  out.emplace_back(32768 - 3, ai13);

  ChannelRecord di5;
  di5.name = "DI_5";
  di5.viewH = true;
  di5.flags2 = 0x04 | 0x40;
  di5.flags1 = 0x02 | 0x04 | 0x80;  // set and inversion switches, "Атрибуты"
  di5.period = 1;
  di5.periodUnit = 0;
  di5.startH = 0xFFFFFFFFu;
  di5.set = 0x0010;
  di5.inv = 0x8001;
  di5.nsov = 0x00FF;
  di5.comment = Utf8ToCp1251("Насос 1: работа / авария");
  out.emplace_back(50000, di5);

  ChannelRecord valve;
  valve.name = Utf8ToCp1251("Задвижка 1");
  valve.viewH = true;
  valve.flags2 = 0x01;
  valve.flags1 = 0x01;
  valve.period = 2;
  valve.periodUnit = 3;
  valve.startH = 3;
  valve.nsov = 0x0003;
  valve.comment = Utf8ToCp1251("Задвижка на байпасе");
  out.emplace_back(70001, valve);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--demo") {
    std::cerr << "usage: projgen --demo <folder>\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder / "INI");
    std::string image = chanspect::tools::Noise(96 * 1024, 12);
    for (const auto& [at, record] : DemoRecords()) chanspect::tools::PlaceRecord(image, at, record);
    WriteFile(folder / "project.dat", image);

    std::string units;
    for (const char* u : {"°C", "кПа", "МПа", "м3/ч", "%", "об/мин", "мм", "А", "кВт"})
      units += Utf8ToCp1251(u) + "\r\n";
    WriteFile(folder / "INI" / "razmer.ini", units);
  } catch (const std::exception& e) {
    std::cerr << "projgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
