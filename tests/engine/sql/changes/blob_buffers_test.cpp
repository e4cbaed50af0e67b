// The BLOB buffers a statement leaves open: none, on any cursor of the
// statement (the target's, the source tables', a sub-select's or its own
// result), after each statement that writes BLOBs of many rows, whether it
// succeeds or a row fails on a duplicate key well into the statement, with
// a memo value or an emptied one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor/blobs/cursor_blobs.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int SourceRows = 300;

class BlobBuffersTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    std::vector<TRow> Rows;
    for (int Id = 1; Id <= SourceRows; ++Id)
      Rows.push_back({std::to_string(Id), "n" + std::to_string(Id), "memo " + std::to_string(Id)});
    MakeTypedTable(*Shared, "src",
                   {{"id"},
                    {"name", VORLEX_TYPE_ZSTRING, 20},
                    {"note", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO}},
                   Rows);
  }

  // The open BLOB buffers of every cursor the query and its sub-queries
  // hold, as "table:count" for each cursor that holds any.
  static std::vector<std::string> OpenBuffers(const TDataQuery& Query) {
    std::vector<std::string> Open;
    const auto Note = [&](TDataCursor* Cursor) {
      if (Cursor != nullptr && Cursor->Blobs().GetOpenBlobCount() > 0)
        Open.push_back(Cursor->GetTableName() + ":" +
                       std::to_string(Cursor->Blobs().GetOpenBlobCount()));
    };
    for (TSourceTable* Table : PreparedQuery(Query).SourceTables()) Note(Table->GetCursor());
    Note(QueryExecution(Query).GetResultCursor());
    for (const auto& Sub : Query.GetSubQueries()) {
      const std::vector<std::string> Inner = OpenBuffers(*Sub);
      Open.insert(Open.end(), Inner.begin(), Inner.end());
    }
    return Open;
  }
};

TEST_F(BlobBuffersTest, NoStatementLeavesABufferOpenWhetherItSucceedsOrFails) {
  const char* const Memo =
      "CREATE TABLE mc (id INTEGER, name VARCHAR(20), note MEMO, PRIMARY KEY (id))";
  const struct {
    const char* Setup;
    const char* Text;
    int Code;  // 0, or the error the statement fails with
  } Cases[] = {
      {Memo, "INSERT INTO mc SELECT id, name, note FROM src", 0},
      {Memo, "INSERT INTO mc SELECT id, name, note FROM src ORDER BY name", 0},
      {Memo, "INSERT INTO mc SELECT id, name, 'x' FROM src", 0},
      {nullptr, "UPDATE src SET note = 'changed'", 0},
      {nullptr, "UPDATE src SET note = src2.note FROM src INNER JOIN src src2 ON src.id = src2.id",
       0},
      {nullptr, "UPDATE src SET note = 'picked' WHERE id IN (SELECT id FROM src WHERE id > 10)", 0},
      // Canned results written row by row, from the table and from a merge.
      {nullptr, "SELECT id, name, note FROM src ORDER BY name", 0},
      {nullptr, "SELECT id, note FROM src UNION ALL SELECT id, note FROM src", 0},
      // Ids 1, 1, 2, 2, ...: the third row meets the second's key.
      {Memo, "INSERT INTO mc SELECT (id + 1) / 2, name, note FROM src", VORLEX_KEYVIOL},
      {Memo, "INSERT INTO mc SELECT (id + 1) / 2, name, note FROM src ORDER BY name",
       VORLEX_KEYVIOL},
      {Memo, "INSERT INTO mc SELECT (id + 1) / 2, name, '' FROM src", VORLEX_KEYVIOL},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Run("DROP TABLE IF EXISTS mc");
    if (Case.Setup != nullptr) Run(Case.Setup);
    EXPECT_EQ(RunError(Case.Text).Code, Case.Code);
    EXPECT_EQ(OpenBuffers(*Statement->GetQuery()), std::vector<std::string>{});
  }
  // An update that fails well into its rows, with a memo value and with an
  // emptied one: each row's id moves up by 1000, and the 150th row meets
  // the row of id 1150.
  Run("DROP TABLE mc");
  Run(Memo);
  Run("INSERT INTO mc SELECT id, name, note FROM src");
  Run("INSERT INTO mc VALUES (1150, 'in the way', 'in the way')");
  for (const char* Text : {"UPDATE mc SET id = id + 1000, note = 'moved' WHERE name <> 'x'",
                           "UPDATE mc SET id = id + 1000, note = NULL WHERE name <> 'x'"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(RunError(Text).Code, VORLEX_KEYVIOL);
    EXPECT_EQ(OpenBuffers(*Statement->GetQuery()), std::vector<std::string>{});
    EXPECT_EQ(Count("mc"), SourceRows + 1);
  }
}

// One prepared INSERT executed once per row keeps its cursors from one
// execution to the next: a memo value of each row, a duplicate key among
// them, and still no buffer held after any of them.
TEST_F(BlobBuffersTest, APreparedInsertExecutedForEachRowHoldsNoBuffer) {
  Run("CREATE TABLE mc (id INTEGER, note MEMO, PRIMARY KEY (id))");
  Prepare("INSERT INTO mc VALUES (?, ?)");
  for (int Id = 1; Id <= SourceRows; ++Id) {
    TParameterBlock Row;
    // Row 150 repeats the key of row 149.
    Row.AddInteger(Id == 150 ? 149 : Id);
    Row.AddString("memo of row " + std::to_string(Id), 40);
    const TReportedError Error = ErrorOf([&] { Execute(Row.Parameters()); });
    EXPECT_EQ(Error.Code, Id == 150 ? VORLEX_KEYVIOL : 0) << "row " << Id;
    ASSERT_EQ(OpenBuffers(*Statement->GetQuery()), std::vector<std::string>{}) << "row " << Id;
  }
  EXPECT_EQ(Count("mc"), SourceRows - 1);
}

}  // namespace
}  // namespace vorlex::testing
