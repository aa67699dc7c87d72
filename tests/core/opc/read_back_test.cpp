/*
 * Tests FindReadBackMismatches and the texts built from its findings. Each case in the table
 * writes one attribute and seeds a fresh table with what the server holds, so at most one finding
 * can come back. A second test shows that entries the refresh did not reach are never judged. A
 * third checks that the note, the log entry and the warning print both values with the decimal
 * separator they are given.
 */
#include "core/opc/read_back.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace chanspect {
namespace {

// What a read-back finds for one written value and what the server then holds.
TEST(ReadBack, MismatchOnlyWhereTheServerHoldsAnotherValueAtTenPlaces) {
  // One written double set against the float the server holds; mismatch says whether exactly one
  // finding should come back.
  struct Case {
    const char* what;
    std::size_t attribute;
    double written;
    float held;
    bool mismatch;
  };
  // The first five rows differ only by float32 rounding or the sign of zero, and none of them may
  // count. The rest hold a really different value, including the largest float where 1e300 was
  // written.
  const Case cases[] = {
      {"same number", attr::HL, 120, 120.0f, false},
      {"float32 round trip of 0.1", attr::HL, 0.1, 0.1f, false},
      {"float32 round trip of 1E-5", attr::AP, 1e-5, 1e-5f, false},
      {"float32 round trip of 123456.7", attr::HA, 123456.7, 123456.7f, false},
      {"negative zero", attr::Z, 0.0, -0.0f, false},
      {"clamped", attr::HL, 120, 100.0f, true},
      {"rounded to a whole number", attr::HYST, 0.25, 0.0f, true},
      {"ignored flag", attr::AB, 1, 0.0f, true},
      {"flag held as 0.5", attr::EB, 1, 0.5f, true},
      {"a number no float32 holds", attr::HL, 1e300, std::numeric_limits<float>::max(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttributeTable table;
    table[c.attribute].current = c.held;
    // Passing kAttributeCount as the limit lets every written entry be judged.
    const auto found = FindReadBackMismatches({{c.attribute, c.written}}, table, kAttributeCount);
    ASSERT_EQ(found.size(), c.mismatch ? 1u : 0u);
    if (c.mismatch) {
      EXPECT_EQ(found[0].attribute, c.attribute);
      EXPECT_EQ(found[0].written, c.written);
      EXPECT_EQ(found[0].held, c.held);
    }
  }
}

// A refresh that stopped at a failed read left the later entries as they were:
// they were not read back and say nothing about the write.
TEST(ReadBack, EntriesTheRefreshDidNotReachAreNotJudged) {
  AttributeTable table;
  table[attr::HL].current = 1;
  table[attr::DS].current = 1;
  const std::vector<WrittenValue> written{{attr::HL, 5}, {attr::DS, 5}};
  // With the refresh stopping at DS, DS itself is not judged even though 1 differs from the 5
  // written; only HL comes back.
  const auto found = FindReadBackMismatches(written, table, attr::DS);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].attribute, attr::HL);
}

TEST(ReadBack, TextsNameTheFieldAndBothValuesWithTheLocaleSeparator) {
  const ReadBackMismatch hl{attr::HL, 120.5, 100.25f};
  const ReadBackMismatch ab{attr::AB, 1, 0.0f};
  // 100.25f prints as 100,25 and the flag's 1 as a bare 1, so trailing zeros are dropped. In the
  // warning each field appears under its display name on its own line, after a blank line.
  EXPECT_EQ(ReadBackNote(hl, ","), "на сервере: 100,25, записано: 120,5");
  EXPECT_EQ(ReadBackLogEntry(hl, "AI_12.HL", ","), "СВЕРКА AI_12.HL : записано 120,5, на сервере 100,25");
  EXPECT_EQ(ReadBackWarning({hl, ab}, ","),
            "Сервер хранит не то, что было записано:\n"
            "\nВГ: записано 120,5, на сервере 100,25"
            "\nСПАД: записано 1, на сервере 0");
}

}  // namespace
}  // namespace chanspect
