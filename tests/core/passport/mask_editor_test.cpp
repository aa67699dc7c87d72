/*
 * Tests the three 16-bit mask editors through MemoryPassportView, a view whose named controls the
 * test sets and reads directly. ShowMask copies a group's stored mask into its sixteen bit boxes,
 * and the group's switch box enables or disables its editor. RebuildMaskFromBits reads the boxes
 * back into the mask and writes it to the value edit as four hex digits. Each kind has its own box
 * prefix and control names, so the tests also check that acting on one group leaves the others
 * untouched.
 */
#include "core/passport/mask_editor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/memory_view.h"

namespace chanspect {
namespace {

using test::MemoryPassportView;

// The three kinds, so that behaviour shared by all groups is checked for each one.
constexpr MaskKind kAllKinds[] = {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility};

// Bit n of the result is the checked state of the box of bit n.
std::uint16_t CheckedBits(const PassportView& view, MaskKind kind) {
  std::uint16_t bits = 0;
  for (int n = 0; n < 16; ++n) {
    if (view.Checked(BitBoxName(kind, n))) bits = static_cast<std::uint16_t>(bits | (1u << n));
  }
  return bits;
}

// Counts the group's enabled boxes; the tests expect either all 16 or none.
int EnabledBoxes(const PassportView& view, MaskKind kind) {
  int count = 0;
  for (int n = 0; n < 16; ++n) count += view.Enabled(BitBoxName(kind, n)) ? 1 : 0;
  return count;
}

// The bit index is printed in decimal without padding. Indices outside 0..15 throw out_of_range,
// as 16 and -1 show.
TEST(MaskNames, BitBoxNamesUseTheGroupPrefixWithoutLeadingZeros) {
  EXPECT_EQ(BitBoxName(MaskKind::Set, 0), "bs0");
  EXPECT_EQ(BitBoxName(MaskKind::Inversion, 1), "b1");
  EXPECT_EQ(BitBoxName(MaskKind::Inversion, 10), "b10");
  EXPECT_EQ(BitBoxName(MaskKind::Incompatibility, 15), "bn15");
  EXPECT_THROW(BitBoxName(MaskKind::Set, 16), std::out_of_range);
  EXPECT_THROW(BitBoxName(MaskKind::Set, -1), std::out_of_range);

  EXPECT_EQ(NamesOf(MaskKind::Set).valueEdit, "SET_VAL");
  EXPECT_EQ(NamesOf(MaskKind::Inversion).switchBox, "INV_CB");
  EXPECT_EQ(NamesOf(MaskKind::Incompatibility).group, "GroupBox3");
  EXPECT_EQ(NamesOf(MaskKind::Incompatibility).caption, "Несовместимость");
}

TEST(MaskHex, FourUpperCaseDigitsWithLeadingZeros) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0x0000, "0000"}, {0x0010, "0010"}, {0x8001, "8001"}, {0xABCD, "ABCD"}, {0xFFFF, "FFFF"},
  };
  for (const auto& [mask, text] : cases) EXPECT_EQ(MaskHex(mask), text);
}

TEST(ShowMask, SetsOnlyTheBoxesOfItsGroup) {
  MemoryPassportView view;
  // 0x8001 has bit 7 clear, so ShowMask must uncheck b7 for the checked bits to equal the mask.
  view.SetChecked("b7", true);  // stale state from an earlier load
  view.SetChecked("bs3", true);
  // 0x8001 sets only bits 15 and 0, so b15 and b0 end up checked while b1 and b10 do not.
  view.SetMask(MaskKind::Inversion, 0x8001);

  ShowMask(view, MaskKind::Inversion);

  EXPECT_EQ(CheckedBits(view, MaskKind::Inversion), 0x8001);
  EXPECT_TRUE(view.Checked("b15"));
  EXPECT_TRUE(view.Checked("b0"));
  EXPECT_FALSE(view.Checked("b1"));
  EXPECT_FALSE(view.Checked("b10"));
  // The value edit, the enabled states and the other groups stay as they were.
  EXPECT_EQ(view.Text("INV_VAL"), "0");
  EXPECT_EQ(EnabledBoxes(view, MaskKind::Inversion), 0);
  EXPECT_TRUE(view.Checked("bs3"));
  EXPECT_EQ(view.Mask(MaskKind::Inversion), 0x8001);
}

TEST(MaskSwitch, EnablesAndDisablesTheEditorWithoutTouchingTheMask) {
  for (MaskKind kind : kAllKinds) {
    SCOPED_TRACE(NamesOf(kind).caption);
    MemoryPassportView view;
    const auto& names = NamesOf(kind);
    view.SetMask(kind, 0x00F0);
    ShowMask(view, kind);

    // Switching on enables the value edit and all sixteen boxes of this group.
    view.SetChecked(names.switchBox, true);  // runs the switch handler
    EXPECT_TRUE(view.Enabled(names.valueEdit));
    EXPECT_EQ(EnabledBoxes(view, kind), 16);

    view.SetChecked(names.switchBox, false);
    EXPECT_FALSE(view.Enabled(names.valueEdit));
    EXPECT_EQ(EnabledBoxes(view, kind), 0);
    // Switching off disables the boxes but keeps both their checked state and the stored mask.
    EXPECT_EQ(CheckedBits(view, kind), 0x00F0);
    EXPECT_EQ(view.Mask(kind), 0x00F0);

    for (MaskKind other : kAllKinds) {
      if (other != kind) {
        EXPECT_EQ(EnabledBoxes(view, other), 0);
      }
    }
  }
}

TEST(RebuildMask, TakesAllSixteenBoxesAndWritesTheDigits) {
  MemoryPassportView view;
  view.SetMask(MaskKind::Set, 0x1234);  // whatever stood before is replaced
  view.SetMask(MaskKind::Inversion, 0x5555);
  // bs4 and bs15 give 0x0010 | 0x8000 = 0x8010. This replaces 0x1234 entirely instead of being
  // ORed into it.
  view.SetChecked("bs4", true);
  view.SetChecked("bs15", true);

  RebuildMaskFromBits(view, MaskKind::Set);
  EXPECT_EQ(view.Mask(MaskKind::Set), 0x8010);
  EXPECT_EQ(view.Text("SET_VAL"), "8010");
  // Rebuilding Set leaves the Inversion mask as it was.
  EXPECT_EQ(view.Mask(MaskKind::Inversion), 0x5555);

  view.SetChecked("bs4", false);
  view.SetChecked("bs15", false);
  RebuildMaskFromBits(view, MaskKind::Set);
  EXPECT_EQ(view.Mask(MaskKind::Set), 0x0000);
  // An empty mask still writes four zero digits.
  EXPECT_EQ(view.Text("SET_VAL"), "0000");
}

// Sets one bit, shows it, zeroes the stored mask, then rebuilds. The bit comes back alone only if
// ShowMask checked box n and nothing else, and rebuild turns box n back into bit n.
TEST(RebuildMask, RoundTripsEveryBitThroughShowMask) {
  for (MaskKind kind : kAllKinds) {
    for (int n = 0; n < 16; ++n) {
      MemoryPassportView view;
      const auto mask = static_cast<std::uint16_t>(1u << n);
      view.SetMask(kind, mask);
      ShowMask(view, kind);
      view.SetMask(kind, 0);
      RebuildMaskFromBits(view, kind);
      EXPECT_EQ(view.Mask(kind), mask) << NamesOf(kind).caption << " bit " << n;
    }
  }
}

}  // namespace
}  // namespace chanspect
