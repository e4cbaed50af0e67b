// ALTER TABLE: the table's options, fields and indexes as preparation
// changes them, the refusals, and execution doing nothing unless something
// changed.
#include <gtest/gtest.h>

#include "engine/foundation/errors/error_codes.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

// Checks what preparing ALTER TABLE makes of a small table's columns, options and indexes, and
// what running it leaves on disk. SetUp creates t with a primary key, one secondary index and one
// row. Most tests then only call Prepare and read the changed definitions from the returned query,
// so the stored t stays as it was and each statement starts from the same table. The small helpers
// turn those definitions into plain lists to compare. The last test runs its statements through
// Run and compares the table's files and the directory before and after.
class AlterTableTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    // The description, index page size and major version are given so that the options test can
    // find them again after an ALTER that does not name them.
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), c FLOAT, PRIMARY KEY (a) "
        "DESCRIPTION 'old' INDEX PAGE SIZE 2048 USER MAJOR VERSION 3)");
    Run("CREATE INDEX byc ON t (c)");
    AppendRows("t", {{std::int32_t{1}, std::string("x"), 1.5}});
  }
  std::vector<std::string> Names(TDataQuery& Query) {
    std::vector<std::string> Result;
    for (const auto& Field : WorkingDefinitions(Query).Fields()) Result.push_back(Field->Name);
    return Result;
  }
  // Field numbers in column order. A number stays with its field while the position changes:
  // adding x at 1 gives 4, 1, 2, 3.
  std::vector<int> Numbers(TDataQuery& Query) {
    std::vector<int> Result;
    for (const auto& Field : WorkingDefinitions(Query).Fields()) Result.push_back(Field->FieldNo);
    return Result;
  }
  // The key's field numbers in key order, cut at FieldCount because the array may hold more
  // entries than the key uses. They are field numbers, not column positions.
  std::vector<std::int16_t> PrimaryFields(TDataQuery& Query) {
    const TIndexDefinition& Primary = *WorkingDefinitions(Query).Indexes()[0];
    return {Primary.FieldNumbers.begin(), Primary.FieldNumbers.begin() + Primary.FieldCount};
  }
};

// Names and Numbers run in parallel, in column order after the change; Restructure is whether
// preparation marks the table as changed.
struct TColumnCase {
  std::string Text;
  std::vector<std::string> Names;
  std::vector<int> Numbers;
  bool Restructure;
};

// Positions count from 1 and one past the end means last, so a AT 99 gives b, c, a. Moving c to 3,
// where it already stands, is no change. Dropping b leaves the gap 1, 3 instead of renumbering c.
// In the add, drop, add case x takes 4, so y gets 5.
TEST_F(AlterTableTest, ColumnChangesKeepEveryFieldNumber) {
  const std::vector<std::string> Same = {"a", "b", "c"};
  const std::vector<TColumnCase> Cases = {
      {"ALTER TABLE t ADD x INTEGER AT 1", {"x", "a", "b", "c"}, {4, 1, 2, 3}, true},
      {"ALTER TABLE t ADD COLUMN x INTEGER AT 4", {"a", "b", "c", "x"}, {1, 2, 3, 4}, true},
      {"ALTER TABLE t ADD x INTEGER AT 99", {"a", "b", "c", "x"}, {1, 2, 3, 4}, true},
      {"ALTER TABLE t REDEFINE b AT 1", {"b", "a", "c"}, {2, 1, 3}, true},
      {"ALTER TABLE t REDEFINE a AT 99", {"b", "c", "a"}, {2, 3, 1}, true},
      {"ALTER TABLE t REDEFINE c AT 3", Same, {1, 2, 3}, false},
      {"ALTER TABLE t REDEFINE a aa INTEGER", {"aa", "b", "c"}, {1, 2, 3}, true},
      {"ALTER TABLE t REDEFINE COLUMN b bb AT 1 NOT NULL", {"bb", "a", "c"}, {2, 1, 3}, true},
      {"ALTER TABLE t DROP COLUMN b", {"a", "c"}, {1, 3}, true},
      {"ALTER TABLE t DROP COLUMN IF EXISTS zz", Same, {1, 2, 3}, false},
      {"ALTER TABLE t REDEFINE IF EXISTS zz INTEGER", Same, {1, 2, 3}, false},
      {"ALTER TABLE t ADD IF NOT EXISTS A INTEGER", Same, {1, 2, 3}, false},
      // A number once handed out is never handed out again.
      {"ALTER TABLE t ADD x INTEGER, DROP x, ADD y INTEGER",
       {"a", "b", "c", "y"},
       {1, 2, 3, 5},
       true},
      {"ALTER TABLE t", Same, {1, 2, 3}, false},
  };
  for (const TColumnCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TDataQuery& Query = Prepare(Case.Text);
    EXPECT_EQ(Names(Query), Case.Names);
    EXPECT_EQ(Numbers(Query), Case.Numbers);
    EXPECT_EQ(PreparedQuery(Query).GetRestructure(), Case.Restructure);
    // The table's own indexes are carried over.
    EXPECT_EQ(WorkingDefinitions(Query).GetSecondaryIndexCount(), 1);
    // Slot 0 holds the primary index, so the single secondary index is at 1.
    EXPECT_EQ(WorkingDefinitions(Query).Indexes()[1]->Name, "byc");
  }
}

TEST_F(AlterTableTest, RedefineReplacesOnlyThePartsGiven) {
  TDataQuery& Query = Prepare("ALTER TABLE t REDEFINE b VARCHAR(40) DEFAULT 'q' CHARCASE LOWER");
  const TFieldDefinition& B = *WorkingDefinitions(Query).Fields()[1];
  EXPECT_EQ(B.Name, "b");
  EXPECT_EQ(B.FieldNo, 2);
  EXPECT_EQ(B.Size, 40);
  EXPECT_EQ(B.DefaultValue, "q");
  EXPECT_EQ(B.CharCase, 1);
  // NOT NULL was not given, so the column stays optional as created.
  EXPECT_EQ(B.Required, 0);
  TDataQuery& Rename = Prepare("ALTER TABLE t REDEFINE b bb");
  EXPECT_EQ(WorkingDefinitions(Rename).Fields()[1]->Name, "bb");
  // The size is 10, not 40: the widening above was only prepared, so this statement starts from
  // the stored column again.
  EXPECT_EQ(WorkingDefinitions(Rename).Fields()[1]->Size, 10);
}

TEST_F(AlterTableTest, OptionsNotGivenKeepTheTablesValues) {
  TDataQuery& Query = Prepare("ALTER TABLE t DESCRIPTION 'new'");
  EXPECT_TRUE(PreparedQuery(Query).GetRestructure());
  const TTableOptions& Options = Query.TableOptions();
  EXPECT_EQ(Options.Description, "new");
  EXPECT_EQ(Options.IndexPageSize, 2048);
  EXPECT_EQ(Options.UserMajorVersion, 3);
  EXPECT_EQ(Options.UserMinorVersion, 0);
  EXPECT_EQ(Options.BlobBlockSize, 512);
  EXPECT_FALSE(Options.Encrypted);
  EXPECT_EQ(Options.LastAutoIncValue, -1);
  // The description is "old" again because the statement that set "new" was never executed.
  EXPECT_EQ(Prepare("ALTER TABLE t LAST AUTOINC 10").TableOptions().Description, "old");
}

TEST_F(AlterTableTest, PrimaryKeysAreReplacedOnlyAfterADrop) {
  const TReportedError Refused = RunError("ALTER TABLE t\n  ADD PRIMARY KEY (b)");
  EXPECT_EQ(Refused.Code, VORLEX_SQLPARSE);
  EXPECT_NE(Refused.Message.find("Cannot REDEFINE an existing primary index using the ADD keyword"),
            std::string::npos)
      << Refused.Message;
  EXPECT_EQ(Refused.Line, 2);
  EXPECT_EQ(Refused.Column, 7);
  EXPECT_EQ(PrimaryFields(Prepare("ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (b)")),
            std::vector<std::int16_t>{2});
  // REDEFINE replaces the key without a DROP, and the numbers follow the order in the key list: c
  // is 3, a is 1.
  EXPECT_EQ(PrimaryFields(Prepare("ALTER TABLE t REDEFINE PRIMARY KEY (c, a)")),
            (std::vector<std::int16_t>{3, 1}));
  // Key columns resolve against the changed columns.
  EXPECT_EQ(PrimaryFields(
                Prepare("ALTER TABLE t ADD x INTEGER AT 1, DROP PRIMARY KEY, ADD PRIMARY KEY (x)")),
            std::vector<std::int16_t>{4});
  // Dropping the key does not empty slot 0; an automatic primary index takes its place.
  EXPECT_TRUE(IsAutoPrimaryIndex(
      *WorkingDefinitions(Prepare("ALTER TABLE t DROP PRIMARY KEY")).Indexes()[0]));
  // A table on the automatic primary index takes ADD.
  Run("CREATE TABLE u (a INTEGER)");
  EXPECT_EQ(PrimaryFields(Prepare("ALTER TABLE u ADD PRIMARY KEY (a)")),
            std::vector<std::int16_t>{1});
  // The full-text index over the changed columns.
  const TIndexDefinition& Text =
      *WorkingDefinitions(Prepare("ALTER TABLE t ADD m MEMO, TEXT INDEX (m, b)"))
           .Indexes()[FullTextIndexSlot];
  EXPECT_EQ(Text.Name, "Sys Text");
  EXPECT_EQ(Text.FieldCount, 2);
  // The added m has the next free number, 4, and comes first because the index lists it before b.
  EXPECT_EQ(Text.FieldNumbers[0], 4);
  EXPECT_EQ(Text.FieldNumbers[1], 2);
}

TEST_F(AlterTableTest, ColumnErrorsPointAtTheColumn) {
  const TReportedError Duplicate = RunError("ALTER TABLE t ADD COLUMN a INTEGER");
  EXPECT_EQ(Duplicate.Code, VORLEX_SQLPARSE);
  EXPECT_NE(Duplicate.Message.find("Duplicate a column not allowed"), std::string::npos)
      << Duplicate.Message;
  // Column 26 is the name a itself, after "ALTER TABLE t ADD COLUMN ".
  EXPECT_EQ(Duplicate.Column, 26);
  for (const char* Text : {"ALTER TABLE t DROP zz", "ALTER TABLE t REDEFINE zz INTEGER",
                           "ALTER TABLE t REDEFINE PRIMARY KEY (zz)"}) {
    SCOPED_TRACE(Text);
    const TReportedError Error = RunError(Text);
    EXPECT_EQ(Error.Code, VORLEX_SQLPARSE);
    EXPECT_NE(Error.Message.find("zz"), std::string::npos) << Error.Message;
  }
}

TEST_F(AlterTableTest, ExecutionTouchesNothingUnlessATableChanges) {
  const auto Before = TableFiles("t");
  const auto Entries = DirectoryEntries();
  EXPECT_EQ(Run("ALTER TABLE t"), 0);
  EXPECT_EQ(Run("ALTER TABLE t DROP COLUMN IF EXISTS zz"), 0);
  EXPECT_EQ(Run("ALTER TABLE IF EXISTS missing ADD x INTEGER"), 0);
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(DirectoryEntries(), Entries);
  EXPECT_NE(RunError("ALTER TABLE missing ADD x INTEGER").Code, 0);
  // A second cursor holds t open, not exclusively, and that is enough to make the alter fail. The
  // cursor must be released before the files are compared, and the comparison shows that the
  // failed statement left nothing behind.
  auto Elsewhere = OpenTable("t");
  EXPECT_NE(RunError("ALTER TABLE t ADD x INTEGER").Code, 0);
  Elsewhere.reset();
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(DirectoryEntries(), Entries);
}

}  // namespace
}  // namespace vorlex::testing
