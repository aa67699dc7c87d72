// The version reader on programs with the production resource, with none,
// and with a string table that no translation table names.

#include <gtest/gtest.h>

#include "adapters/executable_version.h"
#include "win32_test_support.h"

namespace chanspect {
namespace {

TEST(ExecutableVersionText, ReadsFileVersionThroughTheTranslationTable) {
  const auto folder = test::ProgramFolder();
  EXPECT_EQ(ExecutableVersionText(folder / "version_probe_resource.exe"), "1.2.3.0");
  EXPECT_EQ(ExecutableVersionText(folder / "version_probe_none.exe"), "");
  EXPECT_EQ(ExecutableVersionText(folder / "version_probe_no_translation.exe"), "");
  EXPECT_EQ(ExecutableVersionText(folder / "no such program.exe"), "");
}

}  // namespace
}  // namespace chanspect
