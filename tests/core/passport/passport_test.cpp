#include "core/passport/passport.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "core/common/errors.h"
#include "core/opc/attribute_table.h"

namespace chanspect {
namespace {

TEST(MaskHex, FourUpperCaseDigitsWithLeadingZeros) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x0000, "0000"}, {0x0010, "0010"}, {0x8001, "8001"}, {0xABCD, "ABCD"}, {0xFFFF, "FFFF"},
  };
  for (const auto& [mask, text] : cases) EXPECT_EQ(MaskHex(mask), text);
}

// Before anything is read the passport is what the window shows as designed.
TEST(Passport, StartsAsTheWindowIsDesigned) {
  const Passport p;
  EXPECT_EQ(p.channel, "Имя канал");
  EXPECT_EQ(p.units, "ед.изм.");
  EXPECT_FALSE(p.kind.has_value());
  EXPECT_TRUE(p.IsViewF());
  EXPECT_EQ(p.values.Text(FieldIndex("R")), "Реальное");
  EXPECT_EQ(p.values.Text(attr::HL), "0");
  EXPECT_EQ(p.values.Text(attr::Frq), "1");
  EXPECT_EQ(p.values.startValue, "0");
  EXPECT_TRUE(p.values.Checked(FieldIndex("OffAtStart")));
  EXPECT_EQ(p.values.periodUnit, 0);
}

// Each text is read once into every form a write needs; a bad one carries
// the error that names it, and get() throws it.
TEST(ReadInput, EveryFormWithItsOwnError) {
  PassportValues v;
  v.Text(attr::HL) = "1,5";
  v.Text(attr::HA) = "abc";
  v.Text(attr::HW) = "1E39";  // a double, but no float32
  v.Text(attr::Frq) = "2,5";  // a number for the server, no byte for the record
  v.startValue = "4294967295";

  const PassportInput in = ReadInput(v, ",");
  EXPECT_EQ(in.numbers[attr::HL].get(), 1.5);
  EXPECT_EQ(in.floats[attr::HL].get(), 1.5f);
  EXPECT_FALSE(in.numbers[attr::HA].ok());
  EXPECT_NE(in.numbers[attr::HA].error.find("\"abc\""), std::string::npos);
  EXPECT_EQ(in.floats[attr::HA].error, in.numbers[attr::HA].error);
  EXPECT_THROW((void)in.numbers[attr::HA].get(), ConversionError);
  EXPECT_TRUE(in.numbers[attr::HW].ok());
  EXPECT_FALSE(in.floats[attr::HW].ok());
  EXPECT_EQ(in.numbers[attr::Frq].get(), 2.5);
  EXPECT_FALSE(in.period.ok());
  EXPECT_EQ(in.startH.get(), 0xFFFFFFFFu);
  EXPECT_EQ(in.startF.get(), 4294967296.0f);  // the nearest float32

  // The separator is the locale's: a point is no separator under a comma.
  v.Text(attr::HL) = "1.5";
  EXPECT_FALSE(ReadInput(v, ",").numbers[attr::HL].ok());
  EXPECT_EQ(ReadInput(v, ".").numbers[attr::HL].get(), 1.5);
}

}  // namespace
}  // namespace chanspect
