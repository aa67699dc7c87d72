/*
 * Checks how a channel record read from the project file is compared with the server's attribute
 * table. The pure function CompareRecordWithServer is driven case by case, each case starting from
 * a table that matches the record. ProjectNote and ProjectStatus turn its differences into the
 * field note and the status line. Through the passport fixture, CompareWithServer and LoadPassport
 * with a table must set the marks and status from the current file contents while never writing
 * the file.
 */
#include "core/project/server_comparison.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "passport_fixture.h"

namespace chanspect::test {
namespace {

// Keeps just the attribute and the two shown texts of a difference, so expected lists compare by
// value with the defaulted ==.
struct Diff {
  std::size_t attribute;
  std::string inFile;
  std::string onServer;
  friend bool operator==(const Diff&, const Diff&) = default;
};

std::vector<Diff> Plain(const std::vector<ProjectDifference>& in) {
  std::vector<Diff> out;
  for (const auto& d : in) out.push_back({d.attribute, d.inFile, d.onServer});
  return out;
}

// Lets gtest print a mismatching Diff as {attribute, inFile, onServer} instead of raw bytes.
void PrintTo(const Diff& d, std::ostream* out) {
  *out << "{" << d.attribute << ", " << d.inFile << ", " << d.onServer << "}";
}

// The record holds HL 150 .. DS 4, period 5, "СПАД" on, the rest off; the
// server as each case sets it.
TEST(ServerComparison, EachDifferingFieldIsFoundWithBothValuesAsTheWindowShowsThem) {
  RecordAttributes record;
  record.numbers = {150, 120, 100, 0, 5, 10, 0.1f, 1.5f, 0.25f, 2, 3, 4};
  record.period = 5;
  record.ab = true;
  struct Case {
    const char* what;
    bool viewF;
    std::function<void(AttributeTable&)> server;
    std::vector<Diff> differences;
  };
  // Each case only edits a table that already equals the record, so its list holds just the fields
  // its lambda changes.
  const std::vector<Case> cases{
      {"all alike", true, [](AttributeTable&) {}, {}},
      {"a limit", true, [](AttributeTable& t) { t[attr::HA].current = 125.5f; },
       {{attr::HA, "120", "125,5"}}},
      {"hysteresis read back as a float32 of the same", true,
       [](AttributeTable& t) { t[attr::HYST].current = 0.1f; }, {}},
      {"smoothing and period", true,
       [](AttributeTable& t) {
         t[attr::DS].current = 0;
         t[attr::Frq].current = 6;
       },
       {{attr::DS, "4", "0"}, {attr::Frq, "5", "6"}}},
      {"a flag as the box shows it: 0.5 is checked", true,
       [](AttributeTable& t) { t[attr::AB].current = 0.5f; }, {}},
      {"flags off and on", true,
       [](AttributeTable& t) {
         t[attr::AB].current = 0;
         t[attr::MB].current = 1;
       },
       {{attr::AB, "включено", "выключено"}, {attr::MB, "выключено", "включено"}}},
      {"view H: the masks lie where view F keeps its limits", false,
       [](AttributeTable& t) {
         // With viewF false, changing HL yields no difference while changing RB does.
         t[attr::HL].current = 1;
         t[attr::RB].current = 1;
       },
       {{attr::RB, "выключено", "включено"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttributeTable table;
    // Period 5 and AB 1 mirror the record, so the "all alike" case finds nothing.
    for (std::size_t i = 0; i < record.numbers.size(); ++i) table[attr::HL + i].current = record.numbers[i];
    table[attr::Frq].current = 5;
    table[attr::AB].current = 1;
    c.server(table);
    // The "," separator is why the server's 125.5 appears as "125,5".
    EXPECT_EQ(Plain(CompareRecordWithServer(record, table, c.viewF, ",")), c.differences);
  }
  EXPECT_EQ(ProjectNote({attr::HA, "120", "125,5"}), "в проекте: 120");
  EXPECT_EQ(ProjectStatus(0), "");
  EXPECT_EQ(ProjectStatus(3), "Отличий от проекта: 3");
}

using CompareTest = PassportFixture;

// The comparison notes into the passport; the caller shows it.
TEST_F(CompareTest, MarksFollowTheFileAndTheServerAndNothingIsWritten) {
  EXPECT_EQ(model.projectStatus, "");
  // Before any Load the passport has no record, so the status stays empty.
  passport.CompareWithServer(table);  // nothing loaded: nothing to say
  EXPECT_EQ(model.projectStatus, "");

  Load(AnalogueChannel());
  table[attr::HA].current = 125;
  table[attr::EB].current = 1;
  passport.CompareWithServer(table);
  EXPECT_EQ(ProjectMarks(model),
            (std::map<std::string, std::string>{{"EB", "в проекте: выключено"},
                                                {"HA", "в проекте: 120"}}));
  EXPECT_EQ(model.projectStatus, "Отличий от проекта: 2");
  EXPECT_EQ(files.WritesTo("main.dat").size(), 0u);
  EXPECT_EQ(ReadBytes(mainPath), mainImage);

  // Another copy saved the server's value into the file meanwhile.
  Patch(mainImage, recordBase + 188, F32Bytes(125));
  WriteBytes(mainPath, mainImage);
  passport.CompareWithServer(table);
  EXPECT_EQ(ProjectMarks(model).count("HA"), 0u);
  EXPECT_EQ(model.projectStatus, "Отличий от проекта: 1");

  // The file gone or changed under the record: said in the status line, no marks.
  for (const auto& broken : {std::string(), std::string("no record here")}) {
    std::filesystem::remove(mainPath);
    if (!broken.empty()) WriteBytes(mainPath, broken);
    passport.CompareWithServer(table);
    EXPECT_TRUE(ProjectMarks(model).empty());
    EXPECT_EQ(model.projectStatus, "Проект не прочитан");
    EXPECT_TRUE(notifier.shown.empty());
  }

  // Server and file are brought back into agreement, so the marks and the status both clear.
  table[attr::HA].current = 120;
  table[attr::EB].current = 0;
  WriteBytes(mainPath, mainImage);
  Patch(mainImage, recordBase + 188, F32Bytes(120));
  WriteBytes(mainPath, mainImage);
  passport.CompareWithServer(table);
  EXPECT_TRUE(ProjectMarks(model).empty());
  EXPECT_EQ(model.projectStatus, "");
}

TEST_F(CompareTest, LoadGivenTheAttributesShowsTheComparisonOfItsOwnReading) {
  Load(AnalogueChannel());
  passport.LoadPassport(Location());
  // Counts the opens of a plain load, so the load with a table must open the file no more often.
  const int opensOfALoad = files.opens;
  files.opens = 0;
  table[attr::HA].current = 125;
  table[attr::MB].current = 1;
  passport.LoadPassport(Location(), &table);
  EXPECT_EQ(files.opens, opensOfALoad) << "the comparison reads the load's opening of the file";
  EXPECT_EQ(view.Marks(FieldMark::ProjectHolds),
            (std::map<std::string, std::string>{{"HA", "в проекте: 120"},
                                                {"MB", "в проекте: выключено"}}));
  EXPECT_EQ(view.shown.projectStatus, "Отличий от проекта: 2");

  // The server agrees by the next load: the old marks go.
  table[attr::HA].current = 120;
  table[attr::MB].current = 0;
  passport.LoadPassport(Location(), &table);
  EXPECT_TRUE(view.Marks(FieldMark::ProjectHolds).empty());
  EXPECT_EQ(view.shown.projectStatus, "");
  EXPECT_EQ(files.WritesTo("main.dat").size(), 0u);
}

}  // namespace
}  // namespace chanspect::test
