#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/passport/mask_editor.h"
#include "passport_fixture.h"

namespace chanspect::test {
namespace {

using LoadPassportTest = PassportFixture;

TEST_F(LoadPassportTest, ViewFFillsTheWindowAndTheSnapshot) {
  ChannelRecord r = AnalogueChannel();
  r.startF = 0.1f;
  r.flags1 = 0x02 | 0x08 | 0x20 | 0x01 | 0x40;  // DS, DP, KX; bits 0 and 6 mean nothing in view F
  Load(r);

  EXPECT_EQ(passport.RecordBase(), 5000) << "AI_120 and AI_121 come first but are other channels";
  EXPECT_EQ(view.Text("Comment"), "Температура воды");
  EXPECT_EQ(view.Text("Ed_izm"), "кПа");
  EXPECT_EQ(view.SelectedIndex("N_FRQ"), 1);
  EXPECT_EQ(view.Text("WID"), "Вид: F");
  EXPECT_TRUE(view.Visible("FPanel"));
  EXPECT_FALSE(view.Visible("HPanel"));
  EXPECT_EQ(view.Text("TabSheet2"), "Границы и обработка");
  EXPECT_TRUE(view.Checked("Otrab"));
  EXPECT_EQ(view.Text("OnOff"), "ON");
  EXPECT_EQ(view.Text("ValOnStart"), "0,100000001490116");
  const std::vector<std::pair<const char*, bool>> switches{
      {"DS_CB", true}, {"AP_CB", false}, {"DP_CB", true}, {"Z_CB", false}, {"KX_CB", true}};
  for (const auto& [box, on] : switches) EXPECT_EQ(view.Checked(box), on) << box;
  // The mask switches keep their design state in view F.
  EXPECT_FALSE(view.Checked("NSOV_CB"));
  EXPECT_EQ(view.Text("INV_VAL"), "0");

  const PassportSnapshot& s = passport.Snapshot();
  EXPECT_EQ(s.StartValueF, 0.1f);
  EXPECT_EQ(s.N_FRQ, 1);
  EXPECT_TRUE(s.Otrab);
  EXPECT_FALSE(s.OnOff);
  EXPECT_TRUE(s.DS_CB && s.DP_CB && s.KX_CB);
  EXPECT_FALSE(s.AP_CB || s.Z_CB || s.NSOV_CB);
  EXPECT_EQ(files.openNow, 0);
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(LoadPassportTest, ViewHShowsMasksAndAnUnsignedStartValue) {
  ChannelRecord r = DiscreteChannel();
  r.startH = 0xFFFFFFFFu;
  Load(r);

  EXPECT_EQ(view.Text("WID"), "Вид: H");
  EXPECT_FALSE(view.Visible("FPanel"));
  EXPECT_TRUE(view.Visible("HPanel"));
  EXPECT_EQ(view.Text("TabSheet2"), "Маски");
  EXPECT_EQ(view.Text("OnOff"), "OFF");
  EXPECT_FALSE(view.Checked("Otrab"));
  EXPECT_EQ(view.Text("ValOnStart"), "4294967295");
  EXPECT_EQ(view.Text("Ed_izm"), "") << "units code 0";
  EXPECT_EQ(view.Text("NSOV_VAL"), "00FF");
  EXPECT_EQ(view.Text("INV_VAL"), "8001");
  EXPECT_EQ(view.Text("SET_VAL"), "0010");
  EXPECT_EQ(view.Mask(MaskKind::Incompatibility), 0x00FF);
  EXPECT_TRUE(view.Checked("b15") && view.Checked("b0"));
  EXPECT_FALSE(view.Checked("b1") || view.Checked("b14"));
  EXPECT_TRUE(view.Checked("bs4"));
  // The switches ran their handlers: set and inversion editors are enabled,
  // incompatibility's is not, yet shows its mask.
  EXPECT_TRUE(view.Checked("SET_CB") && view.Enabled("SET_VAL") && view.Enabled("bs15"));
  EXPECT_TRUE(view.Checked("INV_CB") && view.Enabled("b0"));
  EXPECT_FALSE(view.Checked("NSOV_CB") || view.Enabled("bn0"));
  EXPECT_TRUE(view.Checked("bn7"));

  const PassportSnapshot& s = passport.Snapshot();
  EXPECT_EQ(s.StartValueH, 0xFFFFFFFFu);
  EXPECT_EQ(s.InversionMask, 0x8001);
  EXPECT_EQ(s.SetMask, 0x0010);
  EXPECT_EQ(s.IncompatibilityMask, 0x00FF);
  EXPECT_TRUE(s.OnOff && s.SET_CB && s.INV_CB);
  EXPECT_FALSE(s.NSOV_CB || s.Otrab);
  EXPECT_EQ(s.StartValueF, 0.0f) << "the other view's start value is not taken";
}

TEST_F(LoadPassportTest, PeriodUnitAndUnitsByCode) {
  struct Case {
    std::uint8_t unitByte;
    int selected;
    std::uint16_t units;
    std::string shown;
  };
  const std::vector<Case> cases{
      {0, 0, 1, "°C"},
      {12, 12, 3, "м3/ч"},
      {13, -1, 5, "%"},
      {255, -1, 6, ""},                       // above the list
      {2, 2, 4, "Ч" + std::string(39, 'x')},  // 41 characters: the first 40
  };
  channel = "AI_12";
  for (const auto& c : cases) {
    MemoryPassportView fresh;
    ProjectPassport p(fresh, notifier, log, files, journals, ",");
    ChannelRecord r = AnalogueChannel();
    r.periodUnit = c.unitByte;
    r.units = c.units;
    WriteBytes(mainPath, tools::BuildImage(8000, {{3000, r}}));
    p.LoadPassport(Location());
    EXPECT_EQ(fresh.SelectedIndex("N_FRQ"), c.selected) << int{c.unitByte};
    EXPECT_EQ(p.Snapshot().N_FRQ, c.selected) << int{c.unitByte};
    EXPECT_EQ(fresh.Text("Ed_izm"), c.shown) << c.units;
  }
}

TEST_F(LoadPassportTest, CommentOfAllThirtyNineBytes) {
  ChannelRecord r = AnalogueChannel();
  r.comment = Utf8ToCp1251("Задание мощности, 39 символов ровно!!!!");
  ASSERT_EQ(r.comment.size(), 39u);
  Load(r);  // byte 283 of the record, after the comment, is not zero here: noise follows
  EXPECT_EQ(view.Text("Comment"), "Задание мощности, 39 символов ровно!!!!");
}

// The controls the loading may set, with their state in the design window.
std::vector<std::string> LoadedControlsState(MemoryPassportView& v) {
  std::vector<std::string> out;
  for (const char* c : {"Comment", "Ed_izm", "WID", "TabSheet2", "OnOff", "ValOnStart", "INV_VAL",
                        "SET_VAL", "NSOV_VAL"}) {
    out.push_back(std::string(c) + "=" + v.Text(c));
  }
  for (const char* c : {"FPanel", "HPanel"})
    out.push_back(std::string(c) + (v.Visible(c) ? "+" : "-"));
  for (const char* c : {"Otrab", "DS_CB", "AP_CB", "DP_CB", "Z_CB", "KX_CB", "SET_CB", "INV_CB",
                        "NSOV_CB", "b0", "bs0", "bn0"}) {
    out.push_back(std::string(c) + (v.Checked(c) ? "+" : "-"));
  }
  out.push_back("N_FRQ=" + std::to_string(v.SelectedIndex("N_FRQ")));
  return out;
}

TEST_F(LoadPassportTest, ChannelNotFoundChangesNothing) {
  MemoryPassportView before;
  WriteBytes(mainPath, tools::BuildImage(40000, tools::OtherChannels("AI_12", 3, 100, 5000)));
  channel = "AI_12";
  passport.LoadPassport(Location());
  EXPECT_EQ(passport.RecordBase(), kNoRecord);
  EXPECT_EQ(LoadedControlsState(view), LoadedControlsState(before));
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_EQ(files.opens, 1);
  EXPECT_EQ(files.openNow, 0);
}

TEST_F(LoadPassportTest, FailureStopsAtItsStepAndClosesTheFile) {
  // A missing units list: the comment is shown, nothing after it.
  ChannelRecord r = DiscreteChannel();
  r.units = 1;
  std::filesystem::remove(unitsPath);
  WriteBytes(mainPath, tools::BuildImage(8000, {{3000, r}}));
  channel = "DI_5";
  try {
    passport.LoadPassport(Location());
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.osError(), OsErrors<RealFileSystem>::kNotFound);
  }
  EXPECT_EQ(passport.RecordBase(), 3000);
  EXPECT_EQ(view.Text("Comment"), "Насос 1");
  EXPECT_EQ(view.Text("Ed_izm"), "ед.изм.");
  EXPECT_EQ(view.Text("WID"), "Вид: F") << "no view was chosen";
  EXPECT_EQ(passport.Snapshot().SetMask, 0) << "no snapshot";
  EXPECT_EQ(files.openNow, 0);

  // A name at offset 1: the flag byte at -2 lies before the file's start.
  MemoryPassportView second;
  ProjectPassport p(second, notifier, log, files, journals, ",");
  std::string img = tools::Noise(1000, 5);
  Patch(img, 1, std::string("DI_5") + '\0');
  img[168] = 3;                           // period unit
  Patch(img, 170, std::string(2, '\0'));  // no units (the list is gone)
  WriteBytes(mainPath, img);
  EXPECT_THROW(p.LoadPassport(Location()), IoError);
  EXPECT_EQ(p.RecordBase(), 1);
  EXPECT_EQ(second.SelectedIndex("N_FRQ"), 3);
  EXPECT_EQ(second.Text("OnOff"), "OFF") << "unchanged";
  EXPECT_EQ(files.openNow, 0);

  // A main file that cannot be opened leaves RecordBase at -1.
  ProjectPassport q(second, notifier, log, files, journals, ",");
  std::filesystem::remove(mainPath);
  try {
    q.LoadPassport(Location());
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.osError(), OsErrors<RealFileSystem>::kNotFound);
    EXPECT_NE(std::string(e.what()).find("main.dat"), std::string::npos);
  }
  EXPECT_EQ(q.RecordBase(), kNoRecord);
  EXPECT_TRUE(notifier.shown.empty()) << "the caller's error box reports it";
}

TEST_F(LoadPassportTest, EmptyMainPathDoesNothing) {
  passport.LoadPassport({"AI_12", "", "", unitsPath, {journalPath}, "host"});
  EXPECT_EQ(files.opens, 0);
  EXPECT_EQ(passport.RecordBase(), kNoRecord);
}

}  // namespace
}  // namespace chanspect::test
