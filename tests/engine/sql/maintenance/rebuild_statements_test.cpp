// OPTIMIZE and UPGRADE TABLE through SQL: the rows kept and the files
// rewritten, the statement's progress, stepped progress and log callbacks
// relayed, rows affected, and a table in use elsewhere refused untouched.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/cursor/records/cursor_records.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/upgrade/legacy_table_writer.h"
#include "tests/engine/sql/definition_fixture.h"
#include "tests/engine/sql/maintenance/statement_reports.h"

namespace vorlex::testing {
namespace {

// Rebuild statements run against tables on disk, and their results are judged by the rows read
// back, by the sizes and presence of files, and by what the statement's callbacks put into
// Reported. SetUp attaches that collector to the fixture's Statement, and what it gathers builds
// up over runs, so a test that checks a later run exactly assigns an empty TReported first.
// Cursors opened by hand are closed before the next rebuild, because an open one makes the
// statement fail. Refusals are checked by comparing snapshots of the directory and of the table's
// files taken before and after.
bool StartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.rfind(Prefix, 0) == 0;
}

class RebuildStatementTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    CollectReports(*Statement, Reported);
  }

  // t with 200 rows of which every one but each fourth is deleted.
  void MakeTableWithGaps() {
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(30), PRIMARY KEY (a))");
    Run("CREATE INDEX byb ON t (b)");
    std::vector<TRow> Rows;
    // N = 1 gives "row 999" and N = 200 gives "row 800", all with three digits, so the order of
    // byb is the exact reverse of the primary key's. The padding makes b 27 characters long,
    // within its VARCHAR(30).
    for (std::int32_t N = 1; N <= 200; ++N)
      Rows.push_back({N, "row " + std::to_string(1000 - N) + std::string(20, 'x')});
    AppendRows("t", Rows);
    auto Cursor = OpenTable("t");
    std::vector<std::uint8_t> Buffer(Cursor->GetRecordSize());
    // A pass deletes at most one row and the next starts again from the beginning, so no scan has
    // to read on from a deleted position. The loop ends after a whole pass that meets nothing but
    // record IDs divisible by four, which leaves 50 of the 200 rows.
    for (bool Deleted = true; Deleted;) {
      Deleted = false;
      Cursor->SetToBegin();
      while (!Deleted && Cursor->GetNextRecord(Buffer.data()) == 0) {
        if (TCursorRecords::GetRecordID(Buffer.data()) % 4 == 0) continue;
        Cursor->DeleteRecord(Buffer.data());
        Deleted = true;
      }
    }
    // An open cursor counts as use of the table, and the rebuild under test would be refused.
    Cursor->CloseCursor(false);
  }
  std::uintmax_t SizeOf(const std::string& Table, const std::string& Extension) const {
    return std::filesystem::file_size(FileOf(Table, Extension));
  }

  TReported Reported;
};

TEST_F(RebuildStatementTest, OptimizeKeepsTheRowsAndDropsTheDeletedSpace) {
  MakeTableWithGaps();
  const std::vector<TRow> Before = Rows("t");
  const std::vector<TRow> ByB = Rows("t", "byb");
  ASSERT_EQ(Before.size(), 50u);
  // Measured after the deletes, so the size still includes the space of the 150 deleted rows.
  const std::uintmax_t DataSize = SizeOf("t", ".dat");

  EXPECT_EQ(Run("OPTIMIZE TABLE t NOBACKUP"), 50);
  EXPECT_EQ(Rows("t"), Before);
  EXPECT_EQ(Rows("t", "byb"), ByB);
  // A quarter of the rows is left; the limit of one half leaves room for parts of the file that do
  // not shrink with the rows.
  EXPECT_LT(SizeOf("t", ".dat"), DataSize / 2);
  EXPECT_FALSE(std::filesystem::exists(FileOf("t", ".dbk")));
  ASSERT_FALSE(Reported.Percents.empty());
  EXPECT_EQ(Reported.Percents.back(), 100);
  EXPECT_EQ(Statement->GetRowsAffected(), 50);

  // In the order of another index, keeping the old files as the backup.
  EXPECT_EQ(Run("OPTIMIZE TABLE t ON byb"), 50);
  EXPECT_EQ(Rows("t"), Before);
  EXPECT_EQ(Rows("t", "byb"), ByB);
  // The first run left no .dbk file, so this one comes from the second.
  EXPECT_TRUE(std::filesystem::exists(FileOf("t", ".dbk")));
}

TEST_F(RebuildStatementTest, UpgradeConvertsAnOldTableAndRelaysItsReport) {
  const std::string Private = Directory.Path() + "/private/";
  std::filesystem::create_directory(Private);
  Session->SetPrivateDirectory(Private);
  WriteOldTable(Directory.Path() + "/Old", {.Version = 4, .Records = SampleOldRecords()});

  EXPECT_EQ(Run("UPGRADE TABLE Old"), 0);
  // Two lines at least, so that front and back exist and are different lines.
  ASSERT_GE(Reported.Lines.size(), 2u);
  EXPECT_TRUE(StartsWith(Reported.Lines.front(), "Upgrade of table Old to version 4.00 started"))
      << Reported.Lines.front();
  EXPECT_TRUE(StartsWith(Reported.Lines.back(), "Upgrade of table Old to version 4.00 completed"))
      << Reported.Lines.back();
  EXPECT_NE(std::find(Reported.Steps.begin(), Reported.Steps.end(), "Upgrading records for Old"),
            Reported.Steps.end());
  EXPECT_TRUE(std::filesystem::exists(FileOf("Old", ".dup")));
  auto Cursor = OpenTable("Old");
  EXPECT_EQ(Cursor->GetRecordCount(), 4);
  Cursor->CloseCursor(false);

  // Once current, a second upgrade only says so.
  const auto Upgraded = TableFiles("Old");
  // The next check compares the whole list of lines, so those of the first upgrade must go.
  Reported = {};
  EXPECT_EQ(Run("UPGRADE TABLE Old"), 0);
  EXPECT_EQ(Reported.Lines,
            (std::vector<std::string>{"Old is already at the highest table version of 4.00, "
                                      "upgrade aborted"}));
  EXPECT_EQ(TableFiles("Old"), Upgraded);
}

TEST_F(RebuildStatementTest, ATableInUseOrMissingIsLeftAlone) {
  MakeTableWithGaps();
  const auto Entries = DirectoryEntries();
  for (const char* Text : {"OPTIMIZE TABLE missing", "UPGRADE TABLE missing"}) {
    SCOPED_TRACE(Text);
    EXPECT_NE(RunError(Text).Code, 0);
  }
  for (const char* Text : {"OPTIMIZE TABLE IF EXISTS missing", "UPGRADE TABLE IF EXISTS missing"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Run(Text), 0);
  }
  // The table exists here and the index does not; the directory check below also covers files left
  // behind by this failure.
  const TReportedError Unknown = RunError("OPTIMIZE TABLE t ON nosuch");
  EXPECT_EQ(Unknown.Code, VORLEX_INVALIDINDEXNAME);
  EXPECT_EQ(DirectoryEntries(), Entries);

  const auto Before = TableFiles("t");
  {
    // This cursor stays open over all three statements, which is what makes each of them fail.
    auto Elsewhere = OpenTable("t");
    for (const char* Text :
         {"OPTIMIZE TABLE t", "OPTIMIZE TABLE t ON byb NOBACKUP", "UPGRADE TABLE t"}) {
      SCOPED_TRACE(Text);
      const TReportedError Error = RunError(Text);
      EXPECT_NE(Error.Code, 0);
      EXPECT_FALSE(Error.What.empty());
      EXPECT_EQ(Statement->GetRowsAffected(), 0);
    }
    Elsewhere->CloseCursor(false);
  }
  EXPECT_EQ(DirectoryEntries(), Entries);
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(Rows("t").size(), 50u);
}

}  // namespace
}  // namespace vorlex::testing
