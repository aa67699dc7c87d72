#pragma once
// One row of the table ARCHIVE as a test stores it.

#include <optional>
#include <string>

#include "core/common/ole_date.h"

namespace chanspect::test {

struct ArchiveRecord {
  std::string channel;
  CivilDateTime time;
  std::optional<double> value;  // nothing = NULL
};

}  // namespace chanspect::test
