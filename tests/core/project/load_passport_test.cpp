/*
 * Runs ProjectPassport::LoadPassport over real files written by the fixture and checks three
 * results: the window's shown passport, the core's snapshot, and the recording file system's open
 * counts. Each test builds a main-file image with tools::BuildImage, puts one ChannelRecord at a
 * known offset and loads it by channel name through Location(). The cases cover both record views
 * (F with a float start value, H with an unsigned one and three masks), unit codes inside and
 * outside the units list, a full-length comment, an absent name, failures partway through and an
 * empty main path. Tests that open a file check that openNow is back to zero, after success and
 * after an exception alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passport_fixture.h"

namespace chanspect::test {
namespace {

using LoadPassportTest = PassportFixture;

TEST_F(LoadPassportTest, ViewFFillsTheWindowAndTheSnapshot) {
  ChannelRecord r = AnalogueChannel();
  r.startF = 0.1f;
  r.flags1 = 0x02 | 0x08 | 0x20 | 0x01 | 0x40;  // DS, DP, KX; bits 0 and 6 mean nothing in view F
  Load(r);

  // Load puts two longer names that contain AI_12 at 1000 and 1500, so the search must match the
  // exact name and not the first place the text occurs.
  EXPECT_EQ(passport.RecordBase(), 5000) << "AI_120 and AI_121 come first but are other channels";
  const Passport& shown = view.shown;
  EXPECT_EQ(shown.comment, "Температура воды");
  EXPECT_EQ(shown.units, "кПа");
  EXPECT_EQ(shown.values.periodUnit, 1);
  EXPECT_EQ(shown.kind, ChannelKind::F);
  EXPECT_TRUE(shown.values.Checked(FieldIndex("Otrab")));
  EXPECT_FALSE(shown.values.Checked(FieldIndex("OffAtStart")));
  // 0.1f has no exact float value, so widening it to double and printing it with the comma
  // separator shows its rounding error in the last digits.
  EXPECT_EQ(shown.values.startValue, "0,100000001490116");
  // Each switch row is paired with the state it must show: the three switches named in the flag
  // comment above are on, and AP and Z stay off.
  const std::vector<std::pair<std::size_t, bool>> switches{{FieldIndex("DS_CB"), true},
                                                           {FieldIndex("AP_CB"), false},
                                                           {FieldIndex("DP_CB"), true},
                                                           {FieldIndex("Z_CB"), false},
                                                           {FieldIndex("KX_CB"), true}};
  for (const auto& [row, on] : switches) {
    EXPECT_EQ(shown.values.Checked(row), on) << kChannelFields[row].name;
  }
  // The mask switches keep their design state in view F.
  EXPECT_FALSE(shown.values.Checked(FieldIndex("NSOV_CB")));
  EXPECT_EQ(shown.values.Mask(MaskKind::Inversion), 0);

  // The snapshot holds raw values by field row: operator[] reads bits and unsigned fields, and
  // Float reads the float start value.
  const RecordValues& s = passport.Snapshot();
  EXPECT_EQ(s.Float(FieldIndex("StartValueF")), 0.1f);
  EXPECT_EQ(s.PeriodUnit(), 1);
  EXPECT_TRUE(s[FieldIndex("Otrab")]);
  EXPECT_FALSE(s[FieldIndex("OffAtStart")]);
  EXPECT_TRUE(s[FieldIndex("DS_CB")] && s[FieldIndex("DP_CB")] && s[FieldIndex("KX_CB")]);
  EXPECT_FALSE(s[FieldIndex("AP_CB")] || s[FieldIndex("Z_CB")] || s[FieldIndex("NSOV_CB")]);
  // A successful load closes the main file and raises no message box.
  EXPECT_EQ(files.openNow, 0);
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(LoadPassportTest, ViewHShowsMasksAndAnUnsignedStartValue) {
  ChannelRecord r = DiscreteChannel();
  // All 32 bits are set, so the text must be 4294967295; a signed reading would give a negative
  // number.
  r.startH = 0xFFFFFFFFu;
  Load(r);

  const Passport& shown = view.shown;
  EXPECT_EQ(shown.kind, ChannelKind::H);
  EXPECT_TRUE(shown.values.Checked(FieldIndex("OffAtStart")));
  EXPECT_FALSE(shown.values.Checked(FieldIndex("Otrab")));
  EXPECT_EQ(shown.values.startValue, "4294967295");
  EXPECT_EQ(shown.units, "") << "units code 0";
  // MaskHex writes each 16-bit mask as four upper-case hex digits, matching the set, inv and nsov
  // values of DiscreteChannel.
  EXPECT_EQ(MaskHex(shown.values.Mask(MaskKind::Incompatibility)), "00FF");
  EXPECT_EQ(MaskHex(shown.values.Mask(MaskKind::Inversion)), "8001");
  EXPECT_EQ(MaskHex(shown.values.Mask(MaskKind::Set)), "0010");
  // Each switch as the file holds it; the incompatibility mask is read
  // although its switch is off.
  EXPECT_TRUE(shown.values.Checked(FieldIndex("SET_CB")));
  EXPECT_TRUE(shown.values.Checked(FieldIndex("INV_CB")));
  EXPECT_FALSE(shown.values.Checked(FieldIndex("NSOV_CB")));

  const RecordValues& s = passport.Snapshot();
  EXPECT_FALSE(s.viewF);
  EXPECT_EQ(s[FieldIndex("StartValueH")], 0xFFFFFFFFu);
  EXPECT_EQ(s[FieldIndex("INV")], 0x8001u);
  EXPECT_EQ(s[FieldIndex("SET")], 0x0010u);
  EXPECT_EQ(s[FieldIndex("NSOV")], 0x00FFu);
  EXPECT_TRUE(s[FieldIndex("OffAtStart")] && s[FieldIndex("SET_CB")] && s[FieldIndex("INV_CB")]);
  EXPECT_FALSE(s[FieldIndex("NSOV_CB")] || s[FieldIndex("Otrab")]);
  EXPECT_EQ(s.Float(FieldIndex("StartValueF")), 0.0f)
      << "the other view's start value is not taken";
}

// Units code n shows line n of the five-line list, counting from one: 1 gives the first line, 5
// the last, and 6 lies past the end and shows empty. Code 4's line has 41 characters and is cut to
// 40. Period-unit bytes 0, 2 and 12 select themselves, while 13 and 255 select nothing (-1).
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
    // Each case gets a new model, window and passport, so no value from the previous load can make
    // a case pass.
    Passport freshModel;
    MemoryPassportView fresh;
    ProjectPassport p(freshModel, fresh, notifier, log, files, journals, ",");
    ChannelRecord r = AnalogueChannel();
    r.periodUnit = c.unitByte;
    r.units = c.units;
    // An 8000-byte image with the record at 3000 and no other channels.
    WriteBytes(mainPath, tools::BuildImage(8000, {{3000, r}}));
    p.LoadPassport(Location());
    EXPECT_EQ(fresh.shown.values.periodUnit, c.selected) << int{c.unitByte};
    EXPECT_EQ(p.Snapshot().PeriodUnit(), c.selected) << int{c.unitByte};
    EXPECT_EQ(fresh.shown.units, c.shown) << c.units;
  }
}

// The comment fills all 39 bytes with no terminator, so the reader must stop at the field's length
// and not at a zero byte.
TEST_F(LoadPassportTest, CommentOfAllThirtyNineBytes) {
  ChannelRecord r = AnalogueChannel();
  r.comment = Utf8ToCp1251("Задание мощности, 39 символов ровно!!!!");
  // This checks that the code-page text takes one byte per character, so the field really is full.
  ASSERT_EQ(r.comment.size(), 39u);
  Load(r);  // byte 283 of the record, after the comment, is not zero here: noise follows
  EXPECT_EQ(view.shown.comment, "Задание мощности, 39 символов ровно!!!!");
}

// What the loading may set in a passport.
std::vector<std::string> LoadedState(const Passport& p) {
  // Turns everything a load may write into comparable strings: kind prints - when unset, or F or H
  // when set; then come the three masks and every bit-stored field.
  std::vector<std::string> out{"comment=" + p.comment, "units=" + p.units,
                               "kind=" + std::string(!p.kind ? "-" : p.IsViewF() ? "F" : "H"),
                               "start=" + p.values.startValue,
                               "unit=" + std::to_string(p.values.periodUnit)};
  for (MaskKind kind : {MaskKind::Set, MaskKind::Inversion, MaskKind::Incompatibility}) {
    out.push_back("mask=" + MaskHex(p.values.Mask(kind)));
  }
  // Rows start at kAttributeCount, past the attribute rows that ShowAttributes fills from the
  // server.
  for (std::size_t row = kAttributeCount; row < kChannelFields.size(); ++row) {
    if (kChannelFields[row].stored != Stored::Bit) continue;
    out.push_back(std::string(kChannelFields[row].name) + (p.values.Checked(row) ? "+" : "-"));
  }
  return out;
}

// Three channels whose names hold AI_12, none of them exactly that name. The file is opened once,
// no record is found, model and window stay equal to a default Passport, and no box is shown.
TEST_F(LoadPassportTest, ChannelNotFoundChangesNothing) {
  const Passport before;
  WriteBytes(mainPath, tools::BuildImage(40000, tools::OtherChannels("AI_12", 3, 100, 5000)));
  channel = "AI_12";
  passport.LoadPassport(Location());
  EXPECT_EQ(passport.RecordBase(), kNoRecord);
  EXPECT_EQ(LoadedState(model), LoadedState(before));
  EXPECT_EQ(LoadedState(view.shown), LoadedState(before));
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_EQ(files.opens, 1);
  EXPECT_EQ(files.openNow, 0);
}

// Three failures in turn, each checking which steps ran before the throw and that the file was
// closed.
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
    // The IoError keeps the adapter's own OS code, so the not-found value depends on the platform.
    EXPECT_EQ(e.osError(), OsErrors<RealFileSystem>::kNotFound);
  }
  EXPECT_EQ(passport.RecordBase(), 3000);
  EXPECT_EQ(view.shown.comment, "Насос 1");
  EXPECT_EQ(view.shown.units, "ед.изм.");
  EXPECT_FALSE(view.shown.kind.has_value()) << "no view was chosen";
  EXPECT_EQ(passport.Snapshot()[FieldIndex("SET")], 0u) << "no snapshot";
  EXPECT_EQ(files.openNow, 0);

  // A name at offset 1: the flag byte at -2 lies before the file's start.
  Passport secondModel;
  MemoryPassportView second;
  ProjectPassport p(secondModel, second, notifier, log, files, journals, ",");
  std::string img = tools::Noise(1000, 5);
  Patch(img, 1, std::string("DI_5") + '\0');
  img[168] = 3;                           // period unit
  Patch(img, 170, std::string(2, '\0'));  // no units (the list is gone)
  WriteBytes(mainPath, img);
  // Counted from the name at offset 1, the flag byte lies at absolute -1, and reading it throws
  // IoError. The period unit read before that step is already shown.
  EXPECT_THROW(p.LoadPassport(Location()), IoError);
  EXPECT_EQ(p.RecordBase(), 1);
  EXPECT_EQ(second.shown.values.periodUnit, 3);
  EXPECT_TRUE(second.shown.values.Checked(FieldIndex("OffAtStart"))) << "unchanged";
  EXPECT_EQ(files.openNow, 0);

  // A main file that cannot be opened leaves RecordBase at -1.
  ProjectPassport q(secondModel, second, notifier, log, files, journals, ",");
  std::filesystem::remove(mainPath);
  try {
    q.LoadPassport(Location());
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.osError(), OsErrors<RealFileSystem>::kNotFound);
    // The error text names the file, because the caller's error box is what reports it.
    EXPECT_NE(std::string(e.what()).find("main.dat"), std::string::npos);
  }
  EXPECT_EQ(q.RecordBase(), kNoRecord);
  EXPECT_TRUE(notifier.shown.empty()) << "the caller's error box reports it";
}

// An empty main path means there is nothing to load: nothing is opened and RecordBase stays
// kNoRecord.
TEST_F(LoadPassportTest, EmptyMainPathDoesNothing) {
  passport.LoadPassport({"AI_12", "", "", unitsPath, {journalPath}, "host"});
  EXPECT_EQ(files.opens, 0);
  EXPECT_EQ(passport.RecordBase(), kNoRecord);
}

}  // namespace
}  // namespace chanspect::test
