// Synthetic project files.
//   projgen --demo <folder>
//     project.dat (channels of both views amid other channels and noise) and
//     INI/razmer.ini (CP1251, CRLF).
//   projgen --large <file> <MiB> [name]
//     A file of that size, streamed, with the channel (default AI_12) 4 KiB
//     before its end and records of AI_120, AI_121, ... every 64 KiB.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/common/cp1251.h"
#include "demo_folder.h"
#include "project_image.h"

using chanspect::Utf8ToCp1251;
using chanspect::tools::ChannelRecord;

int Large(const std::filesystem::path& file, const std::string& mebibytes,
          const std::string& name) {
  const std::uint64_t size = std::stoull(mebibytes) << 20;
  if (size < 8192) throw std::invalid_argument("size below 1 MiB");
  ChannelRecord target;
  target.name = Utf8ToCp1251(name);
  target.comment = "target";
  std::vector<chanspect::tools::Placement> records = chanspect::tools::OtherChannels(
      "AI_12", static_cast<std::size_t>(size / 65536 - 1), 1000, 65536);
  records.push_back({size - 4096, target});
  chanspect::tools::WriteLargeImage(file, size, records);
  return 0;
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool demo = args.size() == 2 && args[0] == "--demo";
  const bool large = (args.size() == 3 || args.size() == 4) && args[0] == "--large";
  if (!demo && !large) {
    std::cerr << "usage: projgen --demo <folder>\n"
                 "       projgen --large <file> <MiB> [name]\n";
    return 2;
  }
  try {
    if (large) return Large(args[1], args[2], args.size() == 4 ? args[3] : "AI_12");
    chanspect::tools::WriteDemoFolder(args[1]);
  } catch (const std::exception& e) {
    std::cerr << "projgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
