// Two small tables for the preparation tests: "t" (a, x integers, s a
// string of 10, an index on s) and "u" (a, k integers), the same rows in a
// SQLite peer, and readers for a result cursor.
#pragma once

#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {

class SelectTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    const std::vector<TColumnSpec> T = {{"a", false, 0}, {"x", false, 0}, {"s", true, 10}};
    const std::vector<TColumnSpec> U = {{"a", false, 0}, {"k", false, 0}};
    std::vector<TRow> TRows;
    std::vector<TRow> URows;
    const char* Texts[] = {"pear", "apple", "fig", "kiwi", "lime", "date", "plum"};
    for (int I = 1; I <= 7; ++I) {
      TRows.push_back({std::to_string(I), std::to_string(I * I % 5), std::string(Texts[I - 1])});
      URows.push_back({std::to_string(I % 4), std::to_string(I)});
    }
    MakeTable(*Database, "t", T, TRows, {{3}});
    MakeTable(*Database, "u", U, URows);
    Peer.MakeTable("t", T, TRows);
    Peer.MakeTable("u", U, URows);
  }

  // The rows of an executed statement's result cursor, in its order.
  TTuples ResultRows(std::string* PlanText = nullptr, bool GeneratePlan = false) {
    std::string Plan;
    TExecuteOptions Options;
    Options.GeneratePlan = GeneratePlan;
    TDataCursor& Cursor = *Statement->ExecuteStatement({}, Options, Plan);
    if (PlanText != nullptr) *PlanText = Plan;
    return ResultCursorRows(Cursor);
  }

  static TTuples Sorted(TTuples Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }

  std::vector<std::string> ColumnNames(const std::string& Sql) {
    TDataQuery& Query = Prepare(Sql);
    std::vector<std::string> Names;
    for (const auto& Field : Query.ResultFields()) Names.push_back(Field->ResultName);
    return Names;
  }

  TSqlitePeer Peer;
};

}  // namespace vorlex::testing
