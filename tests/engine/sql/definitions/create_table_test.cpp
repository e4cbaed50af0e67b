// CREATE TABLE: what preparation makes of the parsed definitions (field
// numbers, the primary and secondary index slots, the full-text slot) and
// what execution leaves on disk.
#include <gtest/gtest.h>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

// Checks CREATE TABLE at two stages. Slot and Field look into the working definitions of the query
// that the fixture's statement holds, so a test must call Prepare before using them. Tests that
// execute the statement instead look at the result through a newly opened cursor, the table's
// files or the directory listing. Refused statements are compared with a listing or an existence
// check, to show that nothing was left on disk.
class CreateTableTest : public DefinitionTest {
 protected:
  TIndexDefinition& Slot(int Number) {
    return *WorkingDefinitions(*Statement->GetQuery()).Indexes()[Number];
  }
  // Field numbers start at 1 while the list starts at 0, hence the subtraction; 0 is not a valid
  // argument.
  TFieldDefinition& Field(int Number) {
    return *WorkingDefinitions(*Statement->GetQuery()).Fields()[Number - 1];
  }
};

// Only the first FieldCount entries belong to the key, so the rest are left out of the comparison.
std::vector<std::int16_t> KeyFields(const TIndexDefinition& Index) {
  return {Index.FieldNumbers.begin(), Index.FieldNumbers.begin() + Index.FieldCount};
}
std::vector<std::uint8_t> KeyDirections(const TIndexDefinition& Index) {
  return {Index.DescendingFields.begin(), Index.DescendingFields.begin() + Index.FieldCount};
}

// Fields and Descending run in parallel: entry N of each describes the same key column, with 1 for
// descending.
struct TExpectedIndex {
  int Slot;
  std::string Name;
  bool Unique;
  std::vector<std::int16_t> Fields;
  std::vector<std::uint8_t> Descending;
};

struct TLayoutCase {
  std::string Text;
  std::vector<TExpectedIndex> Indexes;
  // Slot 0 is not counted: a case that fills slots 0, 1 and 2 has 2 here.
  int SecondaryCount;
};

TEST_F(CreateTableTest, IndexDefinitionsFillTheSlotsInTheOrderWritten) {
  // In Fields, positive numbers are column positions from 1, -1 is the record ID and -2 the record
  // hash. So (b DESC, recordid, RECORDHASH ASC) gives fields 2, -1, -2 with directions 1, 0, 0. A
  // column without a direction is ascending.
  const std::vector<TLayoutCase> Cases = {
      // Without a key: the automatic primary index over the record ID.
      {"CREATE TABLE t (a INTEGER, b INTEGER)", {{0, "", true, {-1}, {0}}}, 0},
      // A column's UNIQUE alone is the primary index.
      {"CREATE TABLE t (a INTEGER UNIQUE, b INTEGER)", {{0, "a", true, {1}, {0}}}, 0},
      // The column-level UNIQUE comes before the table's PRIMARY KEY.
      {"CREATE TABLE t (a INTEGER, b VARCHAR(10) UNIQUE, PRIMARY KEY (a))",
       {{0, "b", true, {2}, {0}}, {1, "", false, {1}, {0}}},
       1},
      {"CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER UNIQUE, c INTEGER UNIQUE)",
       {{0, "", false, {1}, {0}}, {1, "b", true, {2}, {0}}, {2, "c", true, {3}, {0}}},
       2},
      // The pseudo-columns, in any case, with their directions.
      {"CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (b DESC, recordid, RECORDHASH ASC))",
       {{0, "", false, {2, -1, -2}, {1, 0, 0}}},
       0},
      // A first column bearing the pseudo-column's name takes it.
      {"CREATE TABLE t (recordid INTEGER, PRIMARY KEY (RecordID))", {{0, "", false, {1}, {0}}}, 0},
  };
  for (const TLayoutCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TDataQuery& Query = Prepare(Case.Text);
    EXPECT_EQ(WorkingDefinitions(Query).GetSecondaryIndexCount(), Case.SecondaryCount);
    for (const TExpectedIndex& Expected : Case.Indexes) {
      const TIndexDefinition& Index = Slot(Expected.Slot);
      EXPECT_EQ(Index.Name, Expected.Name) << Expected.Slot;
      // At this stage a PRIMARY KEY clause does not set Unique, while a UNIQUE column and the
      // automatic primary index do.
      EXPECT_EQ(Index.Unique != 0, Expected.Unique) << Expected.Slot;
      EXPECT_EQ(KeyFields(Index), Expected.Fields) << Expected.Slot;
      EXPECT_EQ(KeyDirections(Index), Expected.Descending) << Expected.Slot;
      // The flag for the whole index must follow from its columns: directions 1, 0, 0 set it, 0
      // alone does not.
      const bool AnyDescending = std::find(Expected.Descending.begin(), Expected.Descending.end(),
                                           1) != Expected.Descending.end();
      EXPECT_EQ(Index.Descending != 0, AnyDescending) << Expected.Slot;
    }
    // No case has a TEXT INDEX clause, so the full-text slot must stay without fields.
    EXPECT_EQ(Slot(FullTextIndexSlot).FieldCount, 0);
  }
}

TEST_F(CreateTableTest, ColumnsBecomeFieldDefinitionsNumberedByPosition) {
  // Only prepared, never run: the checks below concern how the text is translated, and the table
  // need not be one that execution would accept.
  Prepare(
      "CREATE TABLE t (a INTEGER DESCRIPTION 'first' NOT NULL DEFAULT -5 MIN -10 MAX '10', "
      "b VARCHAR(12) CHARCASE UPPER, c NUMERIC(10, 2) DEFAULT 'abc', d MEMO COMPRESS 6, "
      "e CHAR(3) NULLABLE, TEXT INDEX (b, d) STOP WORDS 'x y' DESCRIPTION 'people')");
  ASSERT_EQ(WorkingDefinitions(*Statement->GetQuery()).Fields().size(), 5u);
  for (int Number = 1; Number <= 5; ++Number) EXPECT_EQ(Field(Number).FieldNo, Number);
  const TFieldDefinition& A = Field(1);
  EXPECT_EQ(A.Name, "a");
  EXPECT_EQ(A.DataType, VORLEX_TYPE_INT32);
  EXPECT_EQ(A.Description, "first");
  EXPECT_EQ(A.Required, 1);
  // Defaults and bounds are kept as text whatever the column type. The sign stays, and quotes are
  // dropped, so MAX '10' becomes 10.
  EXPECT_EQ(A.DefaultValue, "-5");
  EXPECT_EQ(A.MinValue, "-10");
  EXPECT_EQ(A.MaxValue, "10");
  EXPECT_EQ(Field(2).DataType, VORLEX_TYPE_ZSTRING);
  EXPECT_EQ(Field(2).Size, 12);
  EXPECT_EQ(Field(2).CharCase, 2);
  EXPECT_EQ(Field(3).DataType, VORLEX_TYPE_BCD);
  // Of NUMERIC(10, 2) only the scale is kept, in Decimals; the precision 10 does not show up in
  // Size.
  EXPECT_EQ(Field(3).Decimals, 2);
  EXPECT_EQ(Field(3).Size, 0);
  // Preparation does not test a default against the column's type, so this text passes for a
  // numeric column.
  EXPECT_EQ(Field(3).DefaultValue, "abc");
  EXPECT_EQ(Field(4).DataType, VORLEX_TYPE_BLOB);
  EXPECT_EQ(Field(4).Compression, 6);
  EXPECT_EQ(Field(5).Size, 3);
  EXPECT_EQ(Field(5).Required, 0);
  const TIndexDefinition& Text = Slot(FullTextIndexSlot);
  EXPECT_EQ(Text.Name, "Sys Text");
  // The text index covers b and d, the second and fourth columns.
  EXPECT_EQ(KeyFields(Text), (std::vector<std::int16_t>{2, 4}));
  EXPECT_EQ(Text.Unique, 0);
  EXPECT_EQ(Text.Compression, 3);
  EXPECT_EQ(Text.NoKeyStatistics, 1);
  // The DESCRIPTION after the stop words belongs to the table; the one inside column a went to
  // that field.
  EXPECT_EQ(Statement->GetQuery()->TableOptions().Description, "people");
}

TEST_F(CreateTableTest, AnUnknownIndexColumnIsRefusedWhereItIsWritten) {
  const TReportedError Error = RunError("CREATE TABLE t (a INTEGER,\n PRIMARY KEY (a, zz))");
  EXPECT_EQ(Error.Code, VORLEX_SQLPARSE);
  EXPECT_NE(Error.Message.find("zz"), std::string::npos) << Error.Message;
  EXPECT_NE(Error.Message.find("CREATE TABLE SQL statement"), std::string::npos) << Error.Message;
  EXPECT_EQ(Error.Line, 2);
  // Counted on the second line from 1, with the leading space as column 1: PRIMARY starts at 2,
  // the bracket is at 14, a at 15 and zz at 18.
  EXPECT_EQ(Error.Column, 18);
  EXPECT_FALSE(Exists("t"));
}

TEST_F(CreateTableTest, ExecutionMakesTheTableWithItsOptionsAndKeys) {
  Run("CREATE TABLE people (id AUTOINC, name VARCHAR(20) NOT NULL, score FLOAT, "
      "PRIMARY KEY (name) DESCRIPTION 'staff' INDEX PAGE SIZE 1024 USER MINOR VERSION 3 "
      "USER MAJOR VERSION 2)");
  ASSERT_TRUE(Exists("people"));
  auto Cursor = OpenTable("people");
  TDataHeader Header;
  std::string Password;
  // Reads the header back from the created table, so the options are checked as stored and not as
  // parsed.
  TTableMaintenance(*Cursor).GetDataHeader(Header, Password);
  EXPECT_EQ(Header.Description, "staff");
  EXPECT_EQ(Header.IndexPageSize, 1024);
  EXPECT_EQ(Header.UserMajorVersion, 2);
  EXPECT_EQ(Header.UserMinorVersion, 3);
  EXPECT_EQ(Header.Encrypted, 0);
  // The statement names its own key, so no automatic primary index is made.
  EXPECT_FALSE(Cursor->GetAutoPrimaryIndex());
  // The empty first value leaves id to the engine: zoe is numbered 1 and al 2.
  Append(*Cursor, {{}, std::string("zoe"), 1.5});
  Append(*Cursor, {{}, std::string("al"), 2.5});
  // A NOT NULL column refuses a record without it.
  EXPECT_NE(ErrorOf([&] { Append(*Cursor, {{}, {}, 3.5}); }).Code, 0);
  Cursor->CloseCursor(false);
  // Numbering starts at 1 when no LAST AUTOINC was given; the primary key
  // orders the records.
  EXPECT_EQ(Rows("people"), (std::vector<TRow>{{std::int32_t{2}, std::string("al"), 2.5},
                                               {std::int32_t{1}, std::string("zoe"), 1.5}}));
}

TEST_F(CreateTableTest, AnExistingTableIsKeptWithIfNotExistsAndRefusedWithout) {
  Run("CREATE TABLE t (a INTEGER)");
  AppendRows("t", {{std::int32_t{7}}});
  const auto Before = TableFiles("t");
  // The column list differs from the existing table's on purpose: the name alone decides, and the
  // unchanged files show that the new definition was ignored.
  EXPECT_EQ(Run("CREATE TABLE IF NOT EXISTS t (b VARCHAR(5))"), 0);
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(RunError("CREATE TABLE t (b VARCHAR(5))").Code, VORLEX_TABLEEXISTS);
  EXPECT_EQ(TableFiles("t"), Before);
}

TEST_F(CreateTableTest, BadDefinitionsLeaveNoFilesBehind) {
  const std::vector<std::string> Bad = {
      // Attributes out of their order.
      "CREATE TABLE t (a INTEGER DEFAULT 1 NOT NULL)",
      // INDEX does not open the table options after a ",".
      "CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 1024)",
      "CREATE TABLE t (a INTEGER DEFAULT x)",
      // Accepted by the parser, refused by the table's rules.
      "CREATE TABLE t (a INTEGER, A VARCHAR(3))",
      "CREATE TABLE t (a VARCHAR(600))",
      "CREATE TABLE t (a INTEGER INDEX PAGE SIZE 100)",
  };
  // Taken once, before the first statement. Comparing after each one ties a leftover file to the
  // text that caused it.
  const auto Before = DirectoryEntries();
  for (const std::string& Text : Bad) {
    SCOPED_TRACE(Text);
    const TReportedError Error = RunError(Text);
    // The exact code is left open, because some texts fail in the parser and others only under the
    // table's rules.
    EXPECT_NE(Error.Code, 0);
    EXPECT_FALSE(Error.What.empty());
    EXPECT_EQ(DirectoryEntries(), Before);
  }
}

}  // namespace
}  // namespace vorlex::testing
