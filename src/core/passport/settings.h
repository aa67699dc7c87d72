#pragma once
// Section "Options" of the settings file beside the executable.

#include <string>
#include <string_view>

#include "core/common/ini_file.h"

namespace chanspect {

inline constexpr std::string_view kOptionsSection = "Options";

struct Settings {
  int top = 100;
  int left = 255;
  std::string tmProject;   // main project file
  std::string tmProject2;  // second project file; empty = none
  int log = 1;             // exactly 1 switches the change log on
  int colored = 1;
  std::string host;
  double defaultPeriod = 1.0;  // days
  // Read only, never written: the simulated OPC gateway's state file (empty =
  // the real server) and a replacement archive connection string.
  std::string opcSimulator;
  std::string archiveConnection;
  // Seconds one archive call may take before it is cancelled (read only).
  int archiveTimeout = 300;
};

// Never fails: a missing file, key or malformed value gives the default.
// A "DefaultPeriod" that is no number with a point falls back to 1 day.
Settings ReadSettings(const IniFile& ini);

// Writes "Top", "Left" and "DefaultPeriod" only. Throws IoError.
void WriteSettings(const IniFile& ini, int top, int left, double defaultPeriod);

// Shortest text with up to 15 significant digits and a point (1.0 -> "1").
std::string FormatPeriod(double days);

}  // namespace chanspect
