// The table tests' setting: the query tests' (the engine components
// started, a database component "Main" on a private directory, SQL and the
// rows of a dataset), with table components on "Main".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/table/vorlex_table.h"
#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {

class TableTest : public QueryTest {
 public:
  // A closed table component on "Main".
  static std::unique_ptr<TVORLEXTable> MakeTable(const std::string& Name) {
    auto Table = std::make_unique<TVORLEXTable>(nullptr);
    Table->SetDatabaseName("Main");
    Table->SetTableName(Name);
    return Table;
  }
  // The active record of an open dataset as "a|b|..." (NULL as "<null>").
  static std::string Row(TDataSet& DataSet) {
    std::string Text;
    for (int I = 0; I < DataSet.FieldCount(); ++I) {
      TField* Field = DataSet.Fields()[I];
      if (I > 0) Text += "|";
      Text += Field->IsNull() ? "<null>" : Field->AsString();
    }
    return Text;
  }
  std::string FilePath(const std::string& Name) const { return Directory.Path() + "/" + Name; }
};

}  // namespace vorlex::testing
