// Datasets on an owner with an automatic session work in that session: the
// ones made before the session became automatic, after it, and moved to the
// owner later. Two databases named alike in two sessions, on two folders
// whose tables share a name, tell the sessions apart.

#include <gtest/gtest.h>

#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {
namespace {

class AutoSessionTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Exec("CREATE TABLE t (v VARCHAR(10));\nINSERT INTO t VALUES ('default')");
    auto Elsewhere = std::make_unique<TVORLEXQuery>(nullptr);
    Elsewhere->SetDatabaseName(Other.Path());
    Elsewhere->SetSQLText("CREATE TABLE t (v VARCHAR(10));\nINSERT INTO t VALUES ('form')");
    Elsewhere->ExecSQL();
  }

  static TVORLEXQuery* FormQuery(TComponent* Owner) {
    auto* Query = new TVORLEXQuery(Owner);
    Query->SetDatabaseName("Main");
    Query->SetSQLText("SELECT v FROM t");
    return Query;
  }

  TempDir Other;
};

TEST_F(AutoSessionTest, TheOwnersDataSetsAndDatabaseOpenThroughTheAutoSession) {
  TComponent Form(nullptr);
  Form.SetName("Form");
  TVORLEXQuery* Early = FormQuery(&Form);
  auto* Auto = new TVORLEXSession(&Form);
  Auto->SetName("Sessions");
  Auto->SetAutoSessionName(true);
  auto* FormMain = new TVORLEXDatabase(&Form);
  FormMain->SetDatabaseName("Main");
  FormMain->SetDirectory(Other.Path());
  TVORLEXQuery* Late = FormQuery(&Form);
  TVORLEXQuery* Moved = FormQuery(nullptr);
  Form.InsertComponent(Moved);

  EXPECT_EQ(FormMain->GetSession(), Auto);
  for (TVORLEXQuery* Query : {Early, Late, Moved}) {
    SCOPED_TRACE(Query == Early ? "made before" : Query == Late ? "made after" : "moved in");
    EXPECT_EQ(Query->SessionName(), "Sessions_1");
    Query->Open();
    EXPECT_EQ(Query->GetDBSession(), Auto);
    EXPECT_EQ(Query->Database(), FormMain);
    EXPECT_EQ(Rows(*Query), (std::vector<std::string>{"form"}));
    Query->Close();
  }
  // The same names outside the owner still mean the default session.
  EXPECT_EQ(RowsOf("SELECT v FROM t"), (std::vector<std::string>{"default"}));

  // Renaming the ended session renames every dataset's session.
  Auto->Close();
  Auto->SetName("Renamed");
  for (TVORLEXQuery* Query : {Early, Late, Moved}) EXPECT_EQ(Query->SessionName(), "Renamed_1");
  Early->Open();
  EXPECT_EQ(Rows(*Early), (std::vector<std::string>{"form"}));
  Early->Close();
}

}  // namespace
}  // namespace vorlex::testing
