#pragma once
// Real archives for the contract suite: a table ARCHIVE behind the
// production driver name, which a test-only odbcinst.ini (ODBCSYSINI, set by
// the test's environment) maps to a real driver.

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "adapters/odbc/odbc_archive_source.h"
#include "archive_fill.h"
#include "core/trend/archive_contract.h"

namespace chanspect::test {

// Files of the tests live in the build tree, under a path the driver can
// open: a host path, also under Wine, where the driver is the host's.
inline std::string TestDataFolder() { return CHANSPECT_ODBC_TEST_DATA; }

// The running test's name, as a file name.
inline std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("none");
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == ' ') c = '_';
  }
  return name;
}

// The program runs in the user's locale (Qt sets it), and unixODBC converts
// wide text for a driver without wide functions (the SQLite one) through that
// locale's character set: a UTF-8 user, here. Under Wine the host side takes
// it from LC_ALL, which the test's command sets.
struct Utf8Locale {
  Utf8Locale() { std::setlocale(LC_ALL, "C.UTF-8"); }
};

inline const FailingConnection kNoSuchDriver{"DRIVER={Chanspect No Such Driver};",
                                             "Chanspect No Such Driver"};

}  // namespace chanspect::test
