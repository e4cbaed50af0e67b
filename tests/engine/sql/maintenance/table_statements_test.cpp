// EMPTY, DROP and RENAME TABLE and DROP INDEX: their effect, IF EXISTS,
// rows affected, the refusals that leave every file as it was, and a
// rename that fails on the way leaving every table whole.
#include <gtest/gtest.h>

#include <set>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/indexfile/index_definition.h"
#include "tests/engine/sql/definition_fixture.h"
#include "tests/support/failure_sweep.h"

namespace vorlex::testing {
namespace {

class TableStatementTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(8), PRIMARY KEY (a))");
    Run("CREATE INDEX byb ON t (b)");
    std::vector<TRow> Ten;
    for (std::int32_t N = 1; N <= 10; ++N) Ten.push_back({N, "n" + std::to_string(N)});
    AppendRows("t", Ten);
  }
};

TEST_F(TableStatementTest, EmptyReportsTheRecordsItRemoved) {
  EXPECT_EQ(Run("EMPTY TABLE t"), 10);
  EXPECT_TRUE(Rows("t").empty());
  EXPECT_EQ(Run("EMPTY TABLE t"), 0);
  const auto Entries = DirectoryEntries();
  EXPECT_EQ(Run("EMPTY TABLE IF EXISTS missing"), 0);
  EXPECT_EQ(DirectoryEntries(), Entries);
}

TEST_F(TableStatementTest, DropAndRenameMoveTheFiles) {
  const auto Files = TableFiles("t");
  Run("RENAME TABLE t TO u");
  EXPECT_FALSE(Exists("t"));
  EXPECT_EQ(TableFiles("u"), Files);
  Run("DROP TABLE u");
  EXPECT_FALSE(Exists("u"));
  const auto Entries = DirectoryEntries();
  Run("DROP TABLE IF EXISTS u");
  Run("RENAME TABLE IF EXISTS u TO v");
  EXPECT_EQ(DirectoryEntries(), Entries);
}

TEST_F(TableStatementTest, DropIndexByNameAndThePrimaryIndex) {
  auto Primary = [&] {
    auto Cursor = OpenTable("t");
    return Cursor->GetAutoPrimaryIndex();
  };
  auto Secondaries = [&] {
    auto Cursor = OpenTable("t");
    return Cursor->GetIndexCount();
  };
  const auto Before = TableFiles("t");
  Run("DROP INDEX IF EXISTS t.nothere");
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(RunError("DROP INDEX t.nothere").Code, VORLEX_INVALIDINDEXNAME);
  Run("DROP INDEX t.BYB");
  EXPECT_EQ(Secondaries(), 0);
  EXPECT_FALSE(Primary());
  Run("DROP INDEX t.primary");
  EXPECT_TRUE(Primary());
  // The automatic primary index is no index of the user's.
  const auto Automatic = TableFiles("t");
  Run("DROP INDEX IF EXISTS t.PRIMARY");
  EXPECT_EQ(TableFiles("t"), Automatic);
  EXPECT_EQ(Rows("t").size(), 10u);
}

TEST_F(TableStatementTest, MissingTablesAndTablesInUseAreRefusedAndChangeNothing) {
  const auto Before = TableFiles("t");
  const auto Entries = DirectoryEntries();
  for (const char* Text :
       {"EMPTY TABLE missing", "DROP TABLE missing", "RENAME TABLE missing TO other",
        "DROP INDEX missing.byb", "DROP INDEX IF EXISTS missing.byb", "VERIFY TABLE missing",
        // A new name that would leave the database's directory.
        "RENAME TABLE t TO [../escaped]"}) {
    SCOPED_TRACE(Text);
    EXPECT_NE(RunError(Text).Code, 0);
    EXPECT_EQ(DirectoryEntries(), Entries);
  }
  EXPECT_EQ(RunError("RENAME TABLE t TO [../escaped]").Code, VORLEX_OSEACCES);
  auto Elsewhere = OpenTable("t");
  for (const char* Text :
       {"EMPTY TABLE t", "DROP TABLE t", "RENAME TABLE t TO u", "DROP INDEX t.byb",
        "DROP INDEX t.PRIMARY", "VERIFY TABLE t", "REPAIR TABLE t"}) {
    SCOPED_TRACE(Text);
    const TReportedError Error = RunError(Text);
    EXPECT_NE(Error.Code, 0);
    EXPECT_FALSE(Error.What.empty());
    EXPECT_EQ(DirectoryEntries(), Entries);
  }
  Elsewhere.reset();
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(Rows("t").size(), 10u);
}

// RENAME TABLE moves each of the table's files on its own: whichever move,
// record or look at the folder fails (that one, or every one from it on as
// in a folder turned read-only on the way), the table stands whole with
// every row under its old name or (once the statement succeeded) its new
// one, a table it renames over stays whole unless it succeeded, and no file
// of the rename is left once the tables are used again.
TEST_F(TableStatementTest, RenameLeavesTheTablesWholeWhateverFails) {
  const std::vector<TRow> Ten = Rows("t");
  const std::vector<TRow> Three = {{1, "x"}, {2, "y"}, {3, "z"}};
  Run("DROP TABLE t");
  const auto Make = [&](const std::string& Name, const std::vector<TRow>& Content) {
    Run("CREATE TABLE " + Name + " (a INTEGER, b VARCHAR(8), PRIMARY KEY (a))");
    Run("CREATE INDEX byb ON " + Name + " (b)");
    AppendRows(Name, Content);
  };
  // A new name, and the name of a table.
  for (const std::string Target : {"v", "u"}) {
    const bool Over = Target == "u";
    for (const char* Failing :
         {"OSFileCreate", "OSFileRename", "OSFileDelete", "OSFolderTakesEntries", "OSFileWrite"}) {
      for (const bool FromThenOn : {false, true}) {
        SCOPED_TRACE("RENAME TABLE t TO " + Target);
        SweepFailures(
            {.Operation = Failing, .FromThenOn = FromThenOn},
            [&] {
              Make("t", Ten);
              if (Over) Make("u", Three);
            },
            [&] { return RunError("RENAME TABLE t TO " + Target).Code != 0; },
            [&](bool Failed) {
              const std::string Holder = Failed ? "t" : Target;
              const std::string Gone = Failed ? Target : "t";
              const bool Replaced = Failed && Over;
              EXPECT_EQ(Rows(Holder), Ten);
              if (Replaced)
                EXPECT_EQ(Rows(Gone), Three);
              else
                EXPECT_FALSE(Database->DataTableExists(Gone, false, false));
              std::set<std::string> Expected = {"vorlex.lck", Holder + ".dat", Holder + ".idx"};
              if (Replaced) Expected.insert({Gone + ".dat", Gone + ".idx"});
              const std::vector<std::string> Entries = DirectoryEntries();
              EXPECT_EQ(std::set<std::string>(Entries.begin(), Entries.end()), Expected);
              for (const std::string& Name : {Holder, Gone})
                if (Database->DataTableExists(Name, false, false)) Run("DROP TABLE " + Name);
            });
      }
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
