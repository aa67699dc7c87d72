/*
 * These tests check ProjectPassport's save to the project files through PassportFixture. Each test
 * loads a channel record from a built file image, types values through the in-memory view, calls
 * Save, and then compares the file bytes, the offsets written, the change-log lines and the
 * messages shown. In view F (analogue channels) every save rewrites the floats, the frequency and
 * period bytes and the start value, plus the flag bytes of changed switches. In view H it rewrites
 * the bytes at 166, 167 and 176, and then only the switches and masks that changed. Offsets count
 * from recordBase, where the channel's name starts, and the negative offsets −2 and −1 are the
 * flag bytes before it. The second project file receives the same writes, logged with the "DBB2"
 * marker instead of "DBB ".
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "passport_fixture.h"

namespace chanspect::test {
namespace {

using SaveTest = PassportFixture;
using Offsets = std::vector<std::int64_t>;

// Every view F save writes these offsets, even when nothing changed. There are twelve floats (HL
// at 196 through KX at 224, as traced in EveryFieldOfViewFChanged), then the frequency byte at
// 166, the period unit at 167, and the start value at 176.
const Offsets kValueWritesF{196, 188, 180, 200, 192, 184, 204, 224,
                            208, 216, 220, 212, 166, 167, 176};
// A view H save always writes the frequency byte, the period unit and the start value.
const Offsets kValueWritesH{166, 167, 176};

TEST_F(SaveTest, NothingChangedRewritesTheValuesOnly) {
  struct Case {
    ChannelRecord record;
    Offsets writes;
  };
  ChannelRecord allOnes = DiscreteChannel();
  allOnes.startH = 0xFFFFFFFFu;  // shown as 4294967295, saved back as it was
  for (const auto& c : std::vector<Case>{{AnalogueChannel(), kValueWritesF},
                                         {DiscreteChannel(), kValueWritesH},
                                         {allOnes, kValueWritesH}}) {
    notifier.shown.clear();
    Load(c.record);
    // Two rounds show that an unchanged save leaves both the snapshot and the file as loaded, so
    // the second round writes exactly what the first did.
    for (int round = 0; round < 2; ++round) {
      const int shows = view.shows;
      Save();
      EXPECT_EQ(view.shows, shows + 1) << "shown once, with the comparison";
      EXPECT_EQ(ReadBytes(mainPath), mainImage);
      EXPECT_EQ(WriteOffsets(), c.writes) << "no flag byte and no mask is written";
      EXPECT_FALSE(std::filesystem::exists(dir / "chanspect.bin")) << "no line";
      files.events.clear();
    }
    // Each round shows one message, so there are two in total; the first one is the success
    // message.
    EXPECT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown.front(), SuccessOnly().front());
    EXPECT_TRUE(view.windowEnabled);
    EXPECT_EQ(files.openNow, 0);
  }
}

TEST_F(SaveTest, EveryFieldOfViewFChanged) {
  Load(AnalogueChannel());
  const std::vector<std::pair<std::size_t, const char*>> texts{
      {attr::HL, "151"}, {attr::HA, "121"},    {attr::HW, "101"}, {attr::LL, "-1"},
      {attr::LA, "6"},   {attr::LW, "11"},     {attr::HYST, "0,75"}, {attr::KX, "2"},
      {attr::Z, "0,3"},  {attr::AP, "2,5"},    {attr::DP, "3,5"}, {attr::DS, "4,5"},
      {attr::Frq, "7"}};
  for (const auto& [row, text] : texts) view.Text(row) = text;
  view.values.startValue = "0,1";
  view.Checked(FieldIndex("OffAtStart")) = true;
  view.values.periodUnit = 12;
  for (const std::size_t box :
       {FieldIndex("Otrab"), attr::AB, attr::EB, attr::RB, attr::MB, FieldIndex("DS_CB"),
        FieldIndex("AP_CB"), FieldIndex("DP_CB"), FieldIndex("Z_CB"), FieldIndex("KX_CB")}) {
    // Each switch is flipped from its loaded state, so every one of them changes whatever the
    // record started with.
    view.Checked(box) = !view.Checked(box);
  }
  // View F leaves the masks alone, whatever the mask editors hold.
  view.values.Mask(MaskKind::Inversion) = 0xBEEF;
  // Neither the inversion mask nor NSOV_CB shows up in the expected bytes or the log lines below.
  view.Checked(FieldIndex("NSOV_CB")) = true;
  Save();

  std::string expected = mainImage;
  const std::vector<std::pair<std::int64_t, float>> floats{
      {196, 151.0f}, {188, 121.0f}, {180, 101.0f}, {200, -1.0f}, {192, 6.0f},
      {184, 11.0f},  {204, 0.75f},  {224, 2.0f},   {208, 0.3f},  {216, 2.5f},
      {220, 3.5f},   {212, 4.5f},   {176, 0.1f}};
  for (const auto& [offset, value] : floats) Patch(expected, recordBase + offset, F32Bytes(value));
  // Byte 166 takes the frequency 7 and byte 167 takes the period unit 12.
  Patch(expected, recordBase + 166, "\x07\x0C");
  Patch(expected, recordBase - 2, "\xC1\x9C");  // 0x24 ^ 0xE5 and 0x22 ^ 0xBE
  EXPECT_EQ(ReadBytes(mainPath), expected);
  // Each changed switch gets a write of its own flag byte, in log order: five writes at −2, MB at
  // −1, the start value at 176, and then the five _CB switches at −1.
  EXPECT_EQ(WriteOffsets(),
            (Offsets{196, 188, 180, 200, 192, 184, 204, 224, 208, 216, 220, 212, 166,
                     167, -2,  -2,  -2,  -2,  -2,  -1,  176, -1,  -1,  -1,  -1,  -1}));
  // Lines use a decimal comma. Z's 0.3, stored as a float and printed as a double with 15
  // significant digits, becomes 0,300000011920929; the start value 0.1 likewise becomes
  // 0,100000001490116.
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{
                              "DBB  AI_12.HL : 150 -> 151",
                              "DBB  AI_12.HA : 120 -> 121",
                              "DBB  AI_12.HW : 100 -> 101",
                              "DBB  AI_12.LL : 0 -> -1",
                              "DBB  AI_12.LA : 5 -> 6",
                              "DBB  AI_12.LW : 10 -> 11",
                              "DBB  AI_12.HYST : 0,5 -> 0,75",
                              "DBB  AI_12.KX : 1,5 -> 2",
                              "DBB  AI_12.Z : 0,25 -> 0,300000011920929",
                              "DBB  AI_12.AP : 2 -> 2,5",
                              "DBB  AI_12.DP : 3 -> 3,5",
                              "DBB  AI_12.DS : 4 -> 4,5",
                              "DBB  AI_12.Frq : 5 -> 7",
                              "DBB  AI_12.N_FRQ : 1 -> 12",
                              "DBB  AI_12.On_StartValue : 0 -> 1",
                              "DBB  AI_12.Otrab_StartValue : 1 -> 0",
                              "DBB  AI_12.AB : 1 -> 0",
                              "DBB  AI_12.EB : 0 -> 1",
                              "DBB  AI_12.RB : 0 -> 1",
                              "DBB  AI_12.MB : 0 -> 1",
                              "DBB  AI_12.StartValue : 20,5 -> 0,100000001490116",
                              "DBB  AI_12.DS_CB : 1 -> 0",
                              "DBB  AI_12.AP_CB : 0 -> 1",
                              "DBB  AI_12.DP_CB : 0 -> 1",
                              "DBB  AI_12.Z_CB : 0 -> 1",
                              "DBB  AI_12.KX_CB : 1 -> 0",
                          }));
  EXPECT_EQ(notifier.shown, SuccessOnly());
  // The check, the OPC apply and the baseline step each run exactly once.
  EXPECT_EQ((std::vector<int>{checks, applies, baselines}), (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(view.windowEnabled);

  // Snapshot and baseline now hold what was written: the next save logs
  // nothing and touches no flag byte.
  EXPECT_EQ(passport.Snapshot().Float(FieldIndex("StartValueF")), 0.1f);
  // The snapshot now holds the typed start value, period unit and switch.
  EXPECT_EQ(passport.Snapshot().PeriodUnit(), 12);
  EXPECT_TRUE(passport.Snapshot()[FieldIndex("OffAtStart")]);
  files.events.clear();
  // This save compares against the new snapshot: it writes only the value offsets and adds no
  // line, so the log stays at 26.
  Save();
  EXPECT_EQ(ReadBytes(mainPath), expected);
  EXPECT_EQ(WriteOffsets(), kValueWritesF);
  EXPECT_EQ(LogEntries().size(), 26u);
}

TEST_F(SaveTest, ViewHWritesStartValueSwitchesAndChangedMasksOnly) {
  const std::string name = Utf8ToCp1251("Задвижка 1");
  Load(DiscreteChannel(name));  // "Задвижка 10" and "Задвижка 11" come first
  view.values.startValue = "-1";
  view.values.Mask(MaskKind::Inversion) = 0x00FF;
  view.values.Mask(MaskKind::Incompatibility) = 0x1234;  // changed and changed back
  view.values.Mask(MaskKind::Incompatibility) = 0x00FF;
  view.Checked(FieldIndex("SET_CB")) = false;
  view.Checked(FieldIndex("NSOV_CB")) = true;
  view.Checked(FieldIndex("Z_CB")) = true;  // a view F switch: not written in view H
  view.Text(attr::HL) = "999";  // nor are the limits
  Save();

  std::string expected = mainImage;
  // The text "−1" is stored as its 32 bits, 0xFFFFFFFF, at offset 176.
  Patch(expected, recordBase + 176, "\xFF\xFF\xFF\xFF");
  // The inversion mask 0x00FF lies at 212 with its low byte first.
  Patch(expected, recordBase + 212, std::string("\xFF\x00", 2));
  Patch(expected, recordBase - 1, "\x85");  // 0x86 without SET_CB, with NSOV_CB
  EXPECT_EQ(ReadBytes(mainPath), expected);
  // Two bytes are written for the mask at 212 and 213, and flag byte −1 is written once each for
  // SET_CB and NSOV_CB. The incompatibility mask that was restored gets no write.
  EXPECT_EQ(WriteOffsets(), (Offsets{166, 167, 176, 212, 213, -1, -1}));
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{
                              "DBB  Задвижка 1.StartValue : 3 ->  4294967295",
                              "DBB  Задвижка 1.INV : 8001 -> 00FF",
                              "DBB  Задвижка 1.SET_CB : 1 -> 0",
                              "DBB  Задвижка 1.NSOV_CB : 0 -> 1",
                          }));
  EXPECT_EQ(passport.Snapshot()[FieldIndex("StartValueH")], 0xFFFFFFFFu);
  EXPECT_EQ(passport.Snapshot()[FieldIndex("INV")], 0x00FFu);
}

TEST_F(SaveTest, StartValueOfViewHIsItsThirtyTwoBits) {
  struct Case {
    const char* text;
    std::uint32_t bits;
    const char* logged;
  };
  // Signed and unsigned texts map to the same bits: −1 and 4294967295 both give 0xFFFFFFFF, and
  // −2147483648 and 2147483648 both give 0x80000000. The log always shows the unsigned value.
  const std::vector<Case> cases{{"-1", 0xFFFFFFFFu, "4294967295"},
                                {"4294967295", 0xFFFFFFFFu, "4294967295"},
                                {"-2147483648", 0x80000000u, "2147483648"},
                                {"2147483648", 0x80000000u, "2147483648"},
                                {"0", 0u, "0"}};
  for (const auto& c : cases) {
    // The change-log file is removed between cases, so LogEntries sees only this case's line.
    std::filesystem::remove(dir / "chanspect.bin");
    Load(DiscreteChannel());
    view.values.startValue = c.text;
    Save();
    std::string expected = mainImage;
    Patch(expected, recordBase + 176, U32Bytes(c.bits));
    EXPECT_EQ(ReadBytes(mainPath), expected) << c.text;
    EXPECT_EQ(LogEntries(),
              std::vector<std::string>{std::string("DBB  DI_5.StartValue : 3 ->  ") + c.logged})
        << c.text;
  }
}

TEST_F(SaveTest, LinesTellWhatTheFileHeldBeforeTheWrite) {
  Load(AnalogueChannel(), 5000, true);
  // Someone else set the peak switch in the main file since the load.
  char& flags1 = mainImage[static_cast<std::size_t>(recordBase - 1)];
  // Bit 0x08 of flag byte −1 is set on disk behind the loaded snapshot, so the main file already
  // holds DP_CB while the second file does not.
  flags1 = static_cast<char>(flags1 | 0x08);
  WriteBytes(mainPath, mainImage);
  view.Checked(FieldIndex("DP_CB")) = true;
  view.Checked(FieldIndex("Z_CB")) = true;  // ticked and unticked again
  view.Checked(FieldIndex("Z_CB")) = false;
  // With AB's baseline at 0.5 and its bit already set in the file, the AB switch counts as
  // unchanged.
  table[attr::AB].baseline = 0.5f;  // shown checked, as is its bit in the file
  // "Применить (OPC)" moved the server to 120 before this save: the file still held 150.
  view.Text(attr::HL) = "120";
  table[attr::HL].baseline = 120.0f;
  Save();

  // Only HL changes in the main file. Its DP_CB bit is already set, so no flag byte is written
  // there.
  Patch(mainImage, recordBase + 196, F32Bytes(120.0f));
  EXPECT_TRUE(ReadBytes(mainPath) == mainImage);
  EXPECT_EQ(WriteOffsets(), kValueWritesF) << "no flag byte needed writing";
  // HL is logged from 150 for both files because each file still held 150. DP_CB is logged only
  // for the second file, the one whose bit was clear.
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{
                              "DBB  AI_12.HL : 150 -> 120",
                              "DBB2 AI_12.HL : 150 -> 120",
                              "DBB2 AI_12.DP_CB : 0 -> 1",
                          }));
}

TEST_F(SaveTest, StartValueTheFileHeldNotFiniteDoesNotBlockSaves) {
  for (const float held : {std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::infinity()}) {
    ChannelRecord r = AnalogueChannel();
    r.startF = held;
    std::filesystem::remove(dir / "chanspect.bin");
    notifier.shown.clear();
    Load(r);
    // heldText is how the load displayed the non-finite value; a later line is logged against this
    // text.
    const std::string heldText = view.values.startValue;
    // Left as shown: its bytes go back as they were.
    view.Text(attr::HL) = "160";
    Save();
    EXPECT_EQ(notifier.shown, SuccessOnly()) << heldText;
    // The NaN or −infinity bytes at 176 survive unchanged, because the start value was not edited.
    EXPECT_EQ(ReadBytes(mainPath).substr(static_cast<std::size_t>(recordBase + 176), 4), F32Bytes(held));
    EXPECT_EQ(LogEntries(), std::vector<std::string>{"DBB  AI_12.HL : 150 -> 160"}) << heldText;
    // Typed over: logged against what the file held.
    view.values.startValue = "12,5";
    Save();
    EXPECT_EQ(LogEntries().back(), "DBB  AI_12.StartValue : " + heldText + " -> 12,5");
  }
}

TEST_F(SaveTest, SecondFileGetsTheSameWritesAndLinesWithItsMarker) {
  Load(AnalogueChannel(), 5000, true);
  view.Text(attr::HL) = "120";
  view.Checked(FieldIndex("KX_CB")) = false;
  Save();

  std::string expected = mainImage;
  Patch(expected, recordBase + 196, F32Bytes(120.0f));
  // Clearing KX_CB leaves flag byte −1 as 0x02.
  Patch(expected, recordBase - 1, "\x02");
  EXPECT_EQ(ReadBytes(mainPath), expected);
  EXPECT_EQ(ReadBytes(secondPath), expected);
  // Both files receive the same offsets in the same order.
  EXPECT_EQ(WriteOffsets("second.dat"), WriteOffsets("main.dat"));
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{
                              "DBB  AI_12.HL : 150 -> 120",
                              "DBB  AI_12.KX_CB : 1 -> 0",
                              "DBB2 AI_12.HL : 150 -> 120",
                              "DBB2 AI_12.KX_CB : 1 -> 0",
                          }));
  EXPECT_EQ(notifier.shown, SuccessOnly());
}

TEST_F(SaveTest, MainFileThatCannotBeOpenedIsReportedAndTheSaveGoesOn) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
  };
  std::vector<Case> cases{{"a folder in its place", [](const std::filesystem::path& p) {
                             std::filesystem::remove(p);
                             std::filesystem::create_directory(p);
                           }}};
  // The read-only case runs only where the fixture reports that read-only status refuses writing.
  if (ReadOnlyRefusesWriting()) {
    cases.push_back({"read-only", [](const std::filesystem::path& p) {
                       std::filesystem::permissions(p, std::filesystem::perms::owner_read);
                     }});
  }
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "chanspect.bin");
    std::filesystem::remove_all(mainPath);
    notifier.shown.clear();
    Load(AnalogueChannel(), 5000, true);
    c.spoil(mainPath);
    // The number is the adapter's: EISDIR or EACCES here, 5 from Windows.
    const int osError = realFiles.OpenForReadWrite(mainPath).osError;
    // The expected message embeds this number, so a zero here would make the comparison
    // meaningless.
    ASSERT_NE(osError, 0) << c.what;
    view.Text(attr::HL) = "120";
    Save();
    std::string expected = secondImage;
    Patch(expected, recordBase + 196, F32Bytes(120.0f));
    EXPECT_EQ(ReadBytes(secondPath), expected) << c.what;
    // The error names the main path followed by the OS number in parentheses, and the warning then
    // names the file that missed the save and the file that got it.
    EXPECT_EQ(notifier.shown,
              (std::vector<ShownMessage>{
                  {MessageKind::Error, "Невозможно открыть файл для записи! " + mainPath.string() +
                                           "(" + std::to_string(osError) + ")"},
                  MissedWarning(mainPath, secondPath)}))
        << c.what;
    EXPECT_EQ(LogEntries(), std::vector<std::string>{"DBB2 AI_12.HL : 150 -> 120"}) << c.what;
    // Full permissions are restored so that the next case's remove_all, and the fixture's cleanup,
    // can delete the file.
    std::filesystem::permissions(mainPath, std::filesystem::perms::owner_all);
  }
}

TEST_F(SaveTest, ChannelWhoseNameOpensAnotherIsPatchedInItsOwnRecord) {
  ChannelRecord longer = AnalogueChannel("AI_12");
  // AI_12 sits at 4000, before AI_1 at 9000, and begins with AI_1. The search must skip it and
  // settle on 9000.
  Load(AnalogueChannel("AI_1"), 9000, false, 40000, {{4000, longer}});
  ASSERT_EQ(passport.RecordBase(), 9000);
  view.Text(attr::HL) = "120";
  view.Checked(FieldIndex("Otrab")) = false;
  Save();
  std::string expected = mainImage;
  Patch(expected, 9000 + 196, F32Bytes(120.0f));
  // Clearing Otrab leaves flag byte −2 as 0x20, which shows the write reached AI_1's own flag
  // bytes and not AI_12's.
  Patch(expected, 9000 - 2, "\x20");
  EXPECT_EQ(ReadBytes(mainPath), expected);
}

TEST_F(SaveTest, SecondFileWithoutTheChannelAtTheSamePlaceIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const std::vector<Case> cases{
      {"another name", [](std::string& img) { Patch(img, 5000, "AI_13"); }},
      {"a longer name", [](std::string& img) { Patch(img, 5005, "7"); }},
      {"the record moved", [](std::string& img) { Patch(img, 5000, std::string(6, '\0')); }},
      {"too short", [](std::string& img) { img.resize(4000); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "chanspect.bin");
    notifier.shown.clear();
    Load(AnalogueChannel(), 5000, true);
    // The second file changes after the load and before the save, so the save must check it again
    // rather than trust the load.
    c.change(secondImage);
    WriteBytes(secondPath, secondImage);
    view.Text(attr::HL) = "120";
    Save();
    std::string expected = mainImage;
    Patch(expected, recordBase + 196, F32Bytes(120.0f));
    EXPECT_EQ(ReadBytes(mainPath), expected) << c.what;
    EXPECT_EQ(ReadBytes(secondPath), secondImage) << c.what;
    // Not a single write reaches the second file, not even the ones a no-change save would make.
    EXPECT_TRUE(files.WritesTo("second.dat").empty()) << c.what;
    EXPECT_EQ(notifier.shown,
              (std::vector<ShownMessage>{
                  {MessageKind::Error, "Канал AI_12 не найден в файле " + secondPath.string() +
                                           " на том же месте, что и в основном файле проекта! "
                                           "Файл не изменён."},
                  MissedWarning(secondPath, mainPath)}))
        << c.what;
    EXPECT_EQ(LogEntries(), std::vector<std::string>{"DBB  AI_12.HL : 150 -> 120"}) << c.what;
  }
}

TEST_F(SaveTest, RecordCutShortByTheEndOfTheFileIsNotWritten) {
  struct Case {
    const char* what;
    bool viewH;
    std::int64_t room;  // bytes from the name to the end of the file
    bool written;
  };
  // The last field written in view F is the four-byte multiplier at 224, which ends at 228. In
  // view H the last byte written is at 215, so 216 bytes hold it all. One byte fewer cuts the
  // record, and the file is not written.
  const Case cases[] = {
      {"view F, every byte inside", false, 228, true},
      {"view F, the multiplier's last byte outside", false, 227, false},
      {"view H, every byte inside", true, 216, true},
      {"view H, the set mask's last byte outside", true, 215, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "chanspect.bin");
    notifier.shown.clear();
    ChannelRecord r = c.viewH ? DiscreteChannel("AI_12") : AnalogueChannel();
    r.units = 0;
    Load(r, 30000);
    // The file ends `room` bytes after the name by the time of the save.
    mainImage.resize(static_cast<std::size_t>(recordBase + c.room));
    WriteBytes(mainPath, mainImage);
    view.Text(attr::Frq) = "7";
    Save();
    const std::string now = ReadBytes(mainPath);
    // The save never grows or shrinks the file, whether it writes or refuses.
    EXPECT_EQ(now.size(), mainImage.size()) << c.what;
    if (c.written) {
      EXPECT_TRUE(now != mainImage) << c.what;
      EXPECT_EQ(notifier.shown, SuccessOnly()) << c.what;
    } else {
      EXPECT_TRUE(now == mainImage) << c.what;
      EXPECT_TRUE(files.WritesTo("main.dat").empty()) << c.what;
      EXPECT_EQ(notifier.shown,
                (std::vector<ShownMessage>{
                    {MessageKind::Error, "Запись канала AI_12 в файле " + mainPath.string() +
                                             " обрывается концом файла! Файл не изменён."},
                    {MessageKind::Warning,
                     "Параметры канала не сохранены в файл " + mainPath.string() + "!"}}))
          << c.what;
    }
  }
}

TEST_F(SaveTest, FileThatMissedASaveIsBroughtUpToDateByTheNext) {
  Load(DiscreteChannel(), 5000, true);
  // The second file loses the channel for one save, in which a mask changes.
  std::string away = secondImage;
  // Replacing the name at recordBase makes the second file lose the channel for this one save.
  Patch(away, recordBase, "DI_6");
  WriteBytes(secondPath, away);
  view.values.Mask(MaskKind::Inversion) = 0x0F0F;
  Save();
  EXPECT_EQ(ReadBytes(secondPath), away);
  EXPECT_EQ(notifier.shown.back(), MissedWarning(secondPath, mainPath));

  // Back in place, with nothing changed since: the mask still reaches it.
  WriteBytes(secondPath, secondImage);
  std::filesystem::remove(dir / "chanspect.bin");
  notifier.shown.clear();
  Save();
  const std::string second = ReadBytes(secondPath);
  // The mask reaches the second file on the next save, even though the main file already holds it.
  // This shows that changes are tracked per file and not only against the main snapshot.
  EXPECT_EQ(second.substr(static_cast<std::size_t>(recordBase + 212), 2), "\x0F\x0F");
  EXPECT_EQ(notifier.shown, SuccessOnly());
  // The line is logged against the second file's old mask, 8001, and only with the DBB2 marker.
  EXPECT_EQ(LogEntries(), std::vector<std::string>{"DBB2 DI_5.INV : 8001 -> 0F0F"});

  // In step again: a save without changes writes no mask.
  files.events.clear();
  Save();
  // Once both files agree, a save without changes writes no mask to either.
  EXPECT_EQ(ReadBytes(secondPath), second);
}

TEST_F(SaveTest, MainFileChangedSinceTheLoadIsLeftAlone) {
  Load(AnalogueChannel(), 5000, true);
  // "XX" over the name at 5000 is enough for the main file to be treated as changed since the
  // load.
  Patch(mainImage, 5000, "XX");
  WriteBytes(mainPath, mainImage);
  view.Text(attr::HL) = "120";
  Save();
  EXPECT_EQ(ReadBytes(mainPath), mainImage);
  ASSERT_EQ(notifier.shown.size(), 2u);
  EXPECT_EQ(notifier.shown[0].kind, MessageKind::Error);
  EXPECT_NE(notifier.shown[0].text.find(mainPath.string()), std::string::npos);
  // Only the second file is written, so the only line logged is the DBB2 one.
  EXPECT_EQ(LogEntries(), std::vector<std::string>{"DBB2 AI_12.HL : 150 -> 120"});
}

TEST_F(SaveTest, BadTextStopsTheSaveBeforeAnythingIsWritten) {
  constexpr std::size_t kStart = kChannelFields.size();  // the start value's edit
  constexpr std::size_t kApply = kStart + 1;             // a text only the OPC apply converts
  struct Case {
    bool viewH;
    std::size_t edit;
    std::string text;
  };
  const std::vector<Case> cases{
      {false, attr::HL, "abc"},
      {false, attr::DS, ""},
      {false, attr::KX, "1e39"},
      {false, kStart, "1.5"},
      {false, attr::Frq, "1,5"},
      {false, attr::Frq, "256"},
      {true, attr::Frq, "-1"},
      {true, attr::Frq, "x"},
      {true, kStart, "4294967296"},
      {true, kStart, "-2147483649"},
      {true, kStart, "1,5"},
      {true, kStart, ""},
      {false, kApply, "apply"},
  };
  for (const auto& c : cases) {
    const std::string edit = c.edit == kStart   ? "start"
                             : c.edit == kApply ? ""
                                                : std::string(kChannelFields[c.edit].name);
    const std::string what = edit + "=" + c.text;
    Load(c.viewH ? DiscreteChannel() : AnalogueChannel(), 5000, true);
    // The counters are reset per case, so each expectation below sees only this save.
    applies = baselines = 0;
    view.Checked(attr::MB) = true;
    // Valid edits ride along with the bad one, so the single bad text is the only reason the save
    // fails.
    view.Text(attr::HW) = "1";
    if (c.edit == kStart) view.values.startValue = c.text;
    if (c.edit < kStart) view.Text(c.edit) = c.text;
    badApplyText = c.edit == kApply ? c.text : "";
    try {
      Save();
      ADD_FAILURE() << "no error for " << what;
    } catch (const ConversionError& e) {
      // The error names the offending text in double quotes.
      EXPECT_NE(std::string(e.what()).find("\"" + c.text + "\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(applies, 0) << what;
    EXPECT_EQ(baselines, 0) << what;
    // The conversion error comes before any project file is opened, and before the apply or
    // baseline step runs.
    EXPECT_EQ(files.opens, 0) << what;
    EXPECT_EQ(ReadBytes(mainPath), mainImage) << what;
    EXPECT_EQ(ReadBytes(secondPath), secondImage) << what;
    EXPECT_FALSE(std::filesystem::exists(dir / "chanspect.bin")) << what;
    EXPECT_TRUE(notifier.shown.empty()) << what;
    EXPECT_TRUE(view.windowEnabled) << what;
  }
}

TEST_F(SaveTest, LimitsOutOfOrderAreAskedAboutAndNoWritesNothing) {
  Load(AnalogueChannel(), 5000, true);
  view.Text(attr::LW) = "130";  // above HW 100
  // A "no" answer stops the save before the apply step and before any file is opened, and it shows
  // no message.
  notifier.answers = {false};
  Save();
  ASSERT_EQ(notifier.asked.size(), 1u);
  EXPECT_NE(notifier.asked[0].find("\nНП 130 больше ВП 100\n"), std::string::npos);
  EXPECT_EQ(applies, 0);
  EXPECT_EQ(files.opens, 0);
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_TRUE(view.windowEnabled);

  // The default answer saves as before; the files then agree with the server.
  table[attr::HA].current = 125;
  passport.CompareWithServer(table);
  EXPECT_EQ(model.projectStatus, "Отличий от проекта: 1");
  Save();
  // The answers list is used up, so this second question gets the default answer, and the save
  // proceeds.
  EXPECT_EQ(notifier.asked.size(), 2u);
  EXPECT_EQ(applies, 1);
  EXPECT_EQ(notifier.shown, SuccessOnly());
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"DBB  AI_12.LW : 10 -> 130",
                                                    "DBB2 AI_12.LW : 10 -> 130"}));
  EXPECT_TRUE(view.Marks(FieldMark::ProjectHolds).empty());
  EXPECT_EQ(view.shown.projectStatus, "");

  // In view H the limits are not the save's: no question.
  Load(DiscreteChannel());
  // In view H the same out-of-order limit raises no question, so the count of questions stays at
  // two.
  view.Text(attr::LW) = "130";
  Save();
  EXPECT_EQ(notifier.asked.size(), 2u);
}

TEST_F(SaveTest, TheApplysReadBackWarningIsTheLastWord) {
  Load(AnalogueChannel());
  OpcSaveSteps steps = Steps();
  // The read-back report is called after the success message, so its warning comes last.
  steps.reportReadBack = [this] { notifier.Show(MessageKind::Warning, "read-back"); };
  view.Text(attr::HL) = "160";
  passport.SaveToProject(steps);
  std::vector<ShownMessage> expected = SuccessOnly();
  expected.push_back({MessageKind::Warning, "read-back"});
  EXPECT_EQ(notifier.shown, expected);
}

// The server refused part of the apply: the files keep what they held, the
// journal goes, and the last word says the files were not written.
TEST_F(SaveTest, ApplyTheServerRefusedWritesNoFile) {
  Load(AnalogueChannel(), 5000, true);
  applyAccepted = false;
  view.Text(attr::HL) = "120";

  Save();

  EXPECT_EQ(applies, 1);
  EXPECT_EQ(ReadBytes(mainPath), mainImage);
  EXPECT_EQ(ReadBytes(secondPath), secondImage);
  // The journal file is removed even though no project file was written.
  EXPECT_FALSE(std::filesystem::exists(journalPath));
  EXPECT_FALSE(std::filesystem::exists(dir / "chanspect.bin"));
  EXPECT_EQ(notifier.shown,
            (std::vector<ShownMessage>{
                {MessageKind::Warning, "Параметры канала не сохранены в файл проекта: "
                                       "OPC-сервер принял их не полностью!"}}));
  EXPECT_TRUE(view.windowEnabled);
}

TEST_F(SaveTest, WithoutALoadedRecordNothingIsWrittenAnywhere) {
  struct Case {
    const char* what;
    std::function<void()> load;
    std::string message;
  };
  const std::vector<Case> cases{
      {"channel not in the file",
       [this] {
         // The image holds only other channels, so the load finds no record for AI_12.
         WriteBytes(mainPath, tools::BuildImage(40000, tools::OtherChannels("AI_12", 2, 100, 900)));
         passport.LoadPassport(Location(true));
       },
       "Запись канала AI_12 не найдена в файле проекта! Параметры не сохранены."},
      {"units list missing",
       [this] {
         ChannelRecord r = AnalogueChannel();
         r.units = 1;
         std::filesystem::remove(unitsPath);
         WriteBytes(mainPath, tools::BuildImage(40000, {{5000, r}}));
         // The units list is missing, so the load throws part way through, and the record counts
         // as not fully loaded.
         EXPECT_THROW(passport.LoadPassport(Location(true)), IoError);
       },
       "Паспорт канала AI_12 загружен из файла проекта не полностью! Параметры не сохранены."},
  };
  for (const auto& c : cases) {
    channel = "AI_12";
    notifier.shown.clear();
    secondImage = tools::BuildImage(40000, {{5000, AnalogueChannel()}});
    WriteBytes(secondPath, secondImage);
    c.load();
    const std::string main = ReadBytes(mainPath);
    files.events.clear();
    Save();
    EXPECT_EQ(notifier.shown, (std::vector<ShownMessage>{{MessageKind::Error, c.message}}))
        << c.what;
    EXPECT_EQ((std::vector<int>{checks, applies, baselines}), (std::vector<int>{0, 0, 0}))
        << c.what;
    // No file event occurs at all: no open, no read and no write.
    EXPECT_TRUE(files.events.empty()) << c.what;
    EXPECT_EQ(ReadBytes(mainPath), main) << c.what;
    EXPECT_EQ(ReadBytes(secondPath), secondImage) << c.what;
    EXPECT_TRUE(view.windowEnabled) << c.what;
    // Before the OPC link exists the wiring has no steps to give.
    passport.SaveToProject(OpcSaveSteps{});
    EXPECT_EQ(notifier.shown.size(), 2u) << c.what;
  }
}

TEST_F(SaveTest, PeriodUnitWithoutSelectionKeepsItsByte) {
  for (std::uint8_t stored : {std::uint8_t{13}, std::uint8_t{1}}) {
    ChannelRecord r = AnalogueChannel();
    r.periodUnit = stored;
    Load(r);
    // A period unit of −1 means no selection, so the stored byte 13 or 1 is kept and not written.
    view.values.periodUnit = -1;
    Save();
    EXPECT_EQ(ReadBytes(mainPath), mainImage) << int{stored};
    Offsets writes = kValueWritesF;
    // Index 13 of kValueWritesF is offset 167, the period unit.
    writes.erase(writes.begin() + 13);  // +167
    EXPECT_EQ(WriteOffsets(), writes) << int{stored};
    EXPECT_FALSE(std::filesystem::exists(dir / "chanspect.bin")) << int{stored};
  }
}

TEST_F(SaveTest, PeriodUnitOutsideTheListIsLoggedAsTheFileHeldIt) {
  ChannelRecord r = AnalogueChannel();
  r.periodUnit = 13;
  Load(r);
  view.values.periodUnit = 3;
  Save();
  EXPECT_EQ(LogEntries(), (std::vector<std::string>{"DBB  AI_12.N_FRQ : 13 -> 3"}));
  // The period unit's new value 3 lands at offset 167, and the log shows the out-of-list 13 just
  // as the file held it.
  EXPECT_EQ(ReadBytes(mainPath)[static_cast<std::size_t>(recordBase + 167)], '\3');
}

TEST_F(SaveTest, FilesReachTheDiskBeforeTheSuccessMessage) {
  Load(AnalogueChannel(), 5000, true);
  std::vector<std::size_t> messagesAtFlush;
  files.onFlush = [&] { messagesAtFlush.push_back(notifier.shown.size()); };
  Save();
  // The main and second files are each flushed once, and both flushes happen before any message is
  // shown.
  EXPECT_EQ(messagesAtFlush, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(notifier.shown, SuccessOnly());

  // A flush that fails ends the save: no success, no new snapshot or baseline.
  notifier.shown.clear();
  baselines = 0;
  view.Text(attr::HL) = "120";
  // If a flush throws, the IoError propagates out of Save.
  files.onFlush = [] { throw IoError("Ошибка сброса на диск файла main.dat", 5); };
  EXPECT_THROW(Save(), IoError);
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_EQ(baselines, 0);
  EXPECT_EQ(files.openNow, 0);
  EXPECT_TRUE(view.windowEnabled);
}

TEST_F(SaveTest, RecordBeyondTwoGibibytes) {
  SparseFileSystem sparse;
  // The record starts at 2^31 + 777 = 2147484425, past what a signed 32-bit offset can hold.
  const std::int64_t at = (std::int64_t{1} << 31) + 777;
  ChannelRecord r = AnalogueChannel();
  r.units = 0;
  auto& content = sparse.files[mainPath.string()];
  content.size = at + 4096;
  // The record bytes are placed from at − 2, so the flag bytes come before the name at at.
  content.Put(at - 2, tools::RecordBytes(r));
  Passport bigModel;
  MemoryPassportView big;
  ProjectPassport p(bigModel, big, notifier, log, sparse, journals, ",");
  channel = "AI_12";
  ShowAttributes(bigModel, r);
  p.LoadPassport(Location());
  ASSERT_EQ(p.RecordBase(), at);
  EXPECT_EQ(big.shown.comment, "Температура воды");
  big.Text(attr::HL) = "120";
  big.Checked(FieldIndex("KX_CB")) = false;
  p.SaveToProject(Steps(bigModel));
  std::string hl;
  for (std::int64_t i = 0; i < 4; ++i) hl += content.At(at + 196 + i);
  EXPECT_EQ(hl, F32Bytes(120.0f));
  EXPECT_EQ(content.At(at - 1), '\x02');
  // The sparse file keeps its size, so the far-off writes extended nothing.
  EXPECT_EQ(content.size, at + 4096);
}

}  // namespace
}  // namespace chanspect::test
