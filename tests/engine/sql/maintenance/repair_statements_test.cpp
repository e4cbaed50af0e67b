// VERIFY and REPAIR TABLE on a table whose header miscounts its records:
// verify reports the damage through the statement's stepped progress and
// log and changes nothing; repair mends it; neither sets rows affected.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/data_header.h"
#include "tests/engine/sql/definition_fixture.h"
#include "tests/engine/sql/maintenance/statement_reports.h"

namespace vorlex::testing {
namespace {

// Each test starts with a table of ten rows, and the collector is attached after the table is
// filled. Damage then changes the header on disk behind the engine's back, and the statements'
// outcome is read from Reported, from the table's files and from the rows. Findings treats the
// first and last collected lines as the start and end of a single run, so Reported has to be
// emptied between runs.
class RepairStatementTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(8), PRIMARY KEY (a))");
    std::vector<TRow> Rows;
    for (std::int32_t N = 1; N <= 10; ++N) Rows.push_back({N, "n" + std::to_string(N)});
    AppendRows("t", Rows);
    CollectReports(*Statement, Reported);
  }
  // Writes a wrong record count into the data file's header.
  void Damage() {
    // Opening for both reading and writing keeps the file's content; writing alone would truncate
    // it.
    std::fstream File(FileOf("t", ".dat"), std::ios::in | std::ios::out | std::ios::binary);
    std::uint8_t Count[4];
    // The table holds ten rows, so 13 is a count that the records contradict.
    PutImageInt32(Count, 0, 13);
    File.seekp(DataHeaderOffset::RecordCount);
    File.write(reinterpret_cast<const char*>(Count), sizeof Count);
  }
  std::vector<std::string> Findings() const {
    // With fewer than two lines there is no pair to strip, and the range below would be invalid.
    // Three lines give the middle one, two give an empty list.
    if (Reported.Lines.size() < 2) return Reported.Lines;
    return {Reported.Lines.begin() + 1, Reported.Lines.end() - 1};
  }

  TReported Reported;
};

TEST_F(RepairStatementTest, VerifyReportsRepairMendsAndTheTableIsSoundAgain) {
  Damage();
  // Taken after the damage, so the later comparison shows that verifying left the wrong count in
  // place.
  const auto Damaged = TableFiles("t");
  EXPECT_EQ(Run("VERIFY TABLE t"), 0);
  EXPECT_EQ(Findings(), std::vector<std::string>{"Invalid total record count of 13"});
  EXPECT_EQ(Reported.Lines.front().rfind("Verification of table t started at ", 0), 0u)
      << Reported.Lines.front();
  EXPECT_EQ(Reported.Steps,
            (std::vector<std::string>{"Verifying headers", "Verifying record, index, and BLOB data",
                                      "Verifying index data"}));
  EXPECT_EQ(TableFiles("t"), Damaged);

  Reported = {};
  EXPECT_EQ(Run("REPAIR TABLE t"), 0);
  EXPECT_EQ(Findings(), std::vector<std::string>{"Invalid total record count of 13, error fixed"});
  Reported = {};
  Run("VERIFY TABLE t");
  EXPECT_TRUE(Findings().empty()) << ::testing::PrintToString(Reported.Lines);
  EXPECT_EQ(Rows("t").size(), 10u);
  Reported = {};
  // The table is already sound here, so the forced rebuild must find nothing and keep all ten
  // rows.
  Run("REPAIR TABLE t FORCEINDEXREBUILD");
  EXPECT_TRUE(Findings().empty()) << ::testing::PrintToString(Reported.Lines);
  EXPECT_EQ(Rows("t").size(), 10u);
}

TEST_F(RepairStatementTest, IfExistsOnAMissingTableDoesNothing) {
  const auto Entries = DirectoryEntries();
  Run("VERIFY TABLE IF EXISTS missing");
  Run("REPAIR TABLE IF EXISTS missing FORCEINDEXREBUILD");
  // Not even a start line is logged when the table is skipped.
  EXPECT_TRUE(Reported.Lines.empty());
  EXPECT_EQ(DirectoryEntries(), Entries);
}

}  // namespace
}  // namespace vorlex::testing
