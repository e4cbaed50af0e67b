// Appending result rows when an append fails: a private temporary result
// is emptied and stays usable, an INTO table keeps the rows before the
// failed one.
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/execution/row_storing.h"
#include "engine/storage/datafile/field_definition.h"
#include "tests/engine/sql/execution/result_table_fixture.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

class RowStoringTest : public SqlTest {
 protected:
  // A result-like table of one integer column whose primary index is the
  // record ID alone, open with the result cursor's flags; its rows keep the
  // record IDs they are given.
  std::unique_ptr<TDataCursor> MakeResult(const std::string& Name, bool Temporary) {
    std::vector<TFieldDefinition> Fields(1);
    Fields[0].FieldNo = 1;
    Fields[0].Name = "v";
    Fields[0].DataType = VORLEX_TYPE_INT32;
    auto Cursor = MakeResultTable(*Database, Name, Fields, Temporary);
    Cursor->Flags().KeepRecordIDs = true;
    return Cursor;
  }

  static void Append(TDataCursor& Result, std::int32_t ID, std::int32_t Value) {
    std::vector<std::uint8_t> Row(Result.GetRecordSize());
    Result.InitRecord(Row.data());
    Result.PutField(1, Row.data(), &Value, false, false);
    TCursorRecords::PutRecordID(ID, Row.data());
    AppendResultRow(Result, Row.data());
  }

  // The column's values in record ID order, read as the executors leave a
  // result to its reader.
  static std::vector<std::int32_t> Values(TDataCursor& Result) {
    Result.ForceRefresh();
    Result.SetToBegin();
    std::vector<std::uint8_t> Row(Result.GetRecordSize());
    std::vector<std::int32_t> Out;
    while (Result.GetNextRecord(Row.data()) == 0) {
      std::int32_t Value = 0;
      bool IsNull = false;
      Result.GetField(1, Row.data(), &Value, IsNull);
      Out.push_back(Value);
    }
    return Out;
  }
};

TEST_F(RowStoringTest, AFailedAppendEmptiesOnlyAPrivateResult) {
  struct TCase {
    const char* Name;
    bool Temporary;
    std::vector<std::int32_t> AfterFailure;
  };
  for (const TCase& Case : {TCase{"private", true, {}}, TCase{"into", false, {50, 60}}}) {
    SCOPED_TRACE(Case.Name);
    auto Result = MakeResult(Case.Name, Case.Temporary);
    Append(*Result, 5, 50);
    Append(*Result, 6, 60);
    // The same record ID again collides on the primary index.
    const TReportedError Failure = ErrorOf([&] { Append(*Result, 5, 70); });
    EXPECT_EQ(Failure.Code, VORLEX_KEYVIOL);
    EXPECT_EQ(Values(*Result), Case.AfterFailure);
    // The table takes rows again, and reads back whole.
    Append(*Result, 7, 80);
    std::vector<std::int32_t> Expected = Case.AfterFailure;
    Expected.push_back(80);
    EXPECT_EQ(Values(*Result), Expected);
    Result->CloseCursor(false);
  }
}

}  // namespace
}  // namespace vorlex::testing
