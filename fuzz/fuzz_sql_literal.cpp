// The SQL the archive is asked: whatever a channel's name holds, each literal
// reads back as exactly that text, and the statement around it is the same
// as for any other name, so no name can end a literal early and change what
// the query does.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/trend/archive_sql.h"
#include "fuzz_check.h"

namespace {

// Reads the quoted literal starting at `at`; returns its text and moves `at`
// past it, or fails the check when the literal does not close.
std::string ReadLiteral(std::string_view sql, std::size_t& at) {
  FUZZ_CHECK(at < sql.size() && sql[at] == '\'');
  std::string text;
  for (std::size_t i = at + 1; i < sql.size(); ++i) {
    if (sql[i] != '\'') {
      text += sql[i];
    } else if (i + 1 < sql.size() && sql[i + 1] == '\'') {
      text += '\'';
      ++i;
    } else {
      at = i + 1;
      return text;
    }
  }
  FUZZ_CHECK(!"a literal that never closes");
  return text;
}

// The statement with every literal replaced by '?', and the literals' texts.
std::string Skeleton(std::string_view sql, std::vector<std::string>& literals) {
  std::string shape;
  std::size_t at = 0;
  while (at < sql.size()) {
    if (sql[at] == '\'') {
      literals.push_back(ReadLiteral(sql, at));
      shape += '?';
    } else {
      shape += sql[at++];
    }
  }
  return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const double start = in.ConsumeFloatingPointInRange<double>(-700000.0, 2900000.0);
  const double end = in.ConsumeFloatingPointInRange<double>(-700000.0, 2900000.0);
  const std::string name = in.ConsumeRemainingBytesAsString();

  std::size_t at = 0;
  const std::string literal = chanspect::ChannelLiteral(name);
  FUZZ_CHECK(ReadLiteral(literal, at) == name && at == literal.size());

  const auto query = [&](int kind, const std::string& channel) {
    switch (kind) {
      case 0:
        return chanspect::PeriodQuery(channel, start, end);
      case 1:
        return chanspect::EarlierValueQuery(channel, start);
      default:
        return chanspect::EarlierValueQuery(channel, start, end);
    }
  };
  for (const int kind : {0, 1, 2}) {
    const std::string sql = query(kind, name);
    const std::string plain = query(kind, "x");
    std::vector<std::string> literals, plainLiterals;
    FUZZ_CHECK(Skeleton(sql, literals) == Skeleton(plain, plainLiterals));
    FUZZ_CHECK(!literals.empty() && literals[0] == name);
    FUZZ_CHECK(literals.size() == plainLiterals.size());
    for (std::size_t i = 1; i < literals.size(); ++i) FUZZ_CHECK(literals[i] == plainLiterals[i]);
  }
  return 0;
}
