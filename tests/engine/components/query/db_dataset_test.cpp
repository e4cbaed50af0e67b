// The database-bound dataset's hold on its database and its provider
// support, seen through the query component.

#include <gtest/gtest.h>

#include "platform/data/params.h"
#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {
namespace {

// Follows how a query component holds its database and what its provider methods (the PS ones)
// return. With KeepConnection off, the database disconnects once its last holder lets go, so
// Connected shows whether an open dataset, a flag or a provider transaction still holds it. The
// same holds decide when the database name may change. Other tests cover the database's dataset
// list, the default order and the filling of update parameters from an edited row.
class DBDataSetTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Exec("CREATE TABLE t (k INTEGER, v VARCHAR(10));\nINSERT INTO t VALUES (1, 'one')");
    Database->SetKeepConnection(false);
  }
};

TEST_F(DBDataSetTest, ActivitiesHoldTheDatabaseUntilTheLastEnds) {
  auto Query = MakeQuery("SELECT * FROM t");
  // SetDBFlag returns the flag's earlier state: false the first time, true when it is set again.
  // Setting it twice counts as one hold, so a single clearing disconnects.
  EXPECT_FALSE(Query->SetDBFlag(dbfOpened, true));
  EXPECT_TRUE(Query->SetDBFlag(dbfOpened, true));
  EXPECT_EQ(Database->GetOpenCount(), 1);
  EXPECT_TRUE(Database->Connected());
  EXPECT_TRUE(Query->SetDBFlag(dbfOpened, false));
  EXPECT_FALSE(Database->Connected());

  Query->Open();
  EXPECT_TRUE(Database->Connected());
  Query->PSStartTransaction();
  EXPECT_TRUE(Query->PSInTransaction());
  Query->Close();
  // The provider's transaction keeps the database.
  EXPECT_TRUE(Database->Connected());
  EXPECT_EQ(Query->PSExecuteStatement("UPDATE t SET v = 'uno'", nullptr), 1);
  // False rolls back: the update to 'uno' is undone and the row reads 'one' again.
  Query->PSEndTransaction(false);
  EXPECT_FALSE(Database->Connected());
  EXPECT_EQ(RowsOf("SELECT v FROM t"), (std::vector<std::string>{"one"}));
}

TEST_F(DBDataSetTest, ProviderStatementsTakeParametersAndHandOutResults) {
  auto Query = MakeQuery("SELECT * FROM t");
  TParams Params;
  Params.CreateParam(ftString, "v", ptInput)->SetAsString("two");
  EXPECT_EQ(Query->PSExecuteStatement("INSERT INTO t VALUES (2, :v)", &Params), 1);
  TDataSet* Result = nullptr;
  Query->PSExecuteStatement("SELECT k, v FROM t ORDER BY k", nullptr, &Result);
  // The caller owns the dataset handed out, so it is put in a smart pointer before any assertion
  // can leave the test.
  std::unique_ptr<TDataSet> Owned(Result);
  ASSERT_NE(Result, nullptr);
  EXPECT_EQ(Rows(*Result), (std::vector<std::string>{"1|one", "2|two"}));
  // Running provider statements leaves no flag set on the query, which was never opened.
  EXPECT_EQ(Query->DBFlags(), 0);
}

TEST_F(DBDataSetTest, TheDatabaseListsItsDataSetsAsDatabaseBoundDataSets) {
  auto First = MakeQuery("SELECT * FROM t");
  auto Second = MakeQuery("SELECT k FROM t");
  First->Open();
  Second->Open();
  ASSERT_EQ(Database->DataSetCount(), 2);
  TVORLEXDBDataSet* Listed = Database->GetDataSet(1);
  EXPECT_EQ(Listed, Second.get());
  EXPECT_EQ(Database->GetDataSet(0), First.get());
  // DBFlags is a bit set indexed by the flag's number.
  EXPECT_EQ(Listed->DBFlags(), 1 << dbfOpened);
  First->Close();
  // Closing the first dataset takes it off the list, and the second moves from index 1 to 0.
  EXPECT_EQ(Database->GetDataSet(0), Second.get());
}

TEST_F(DBDataSetTest, TheQuerysDefaultOrderIsItsOrderBy) {
  auto Query = MakeQuery("SELECT k, v FROM t ORDER BY 2 DESC, t.k");
  Query->Open();
  const std::unique_ptr<TIndexDef> Order = Query->PSGetDefaultOrder();
  ASSERT_NE(Order, nullptr);
  // The 2 in ORDER BY means the second selected column, v, and t.k loses its table prefix. Only v
  // is descending, so it alone appears in DescFields.
  EXPECT_EQ(Order->Fields(), "v;k");
  EXPECT_EQ(Order->DescFields(), "v");
  EXPECT_EQ(MakeQuery("SELECT * FROM t")->PSGetDefaultOrder(), nullptr);
}

TEST_F(DBDataSetTest, NamesChangeOnlyWhileClosedAndSlashesAreOneSeparator) {
  auto Query = MakeQuery("SELECT * FROM t");
  Query->SetDatabaseName("a\\b");
  EXPECT_EQ(Query->DatabaseName(), "a/b");
  Query->SetDatabaseName("Main");
  Query->Open();
  EXPECT_NE(DatabaseErrorOf([&] { Query->SetDatabaseName("Other"); }).find("open dataset"),
            std::string::npos);
  Query->Close();
  // A prepared query lets its statement go; a provider transaction holds.
  Query->Prepare();
  // The trailing slash is enough to count as a change of name, which unprepares the query instead
  // of raising an error.
  Query->SetDatabaseName("Main/");
  EXPECT_FALSE(Query->Prepared());
  Query->SetDatabaseName("Main");
  Query->PSStartTransaction();
  // The query is closed here, so the refusal comes from the transaction's hold and its message
  // names the database, not the dataset.
  EXPECT_NE(DatabaseErrorOf([&] { Query->SetDatabaseName("Other"); }).find("open database"),
            std::string::npos);
  Query->PSEndTransaction(true);
}

TEST_F(DBDataSetTest, FillUpdateParamsTakesOldValuesForOldNames) {
  auto Query = MakeQuery("SELECT * FROM t", true);
  Query->Open();
  Query->Edit();
  Query->FieldByName("v")->SetAsString("new");
  TParams Params;
  Params.CreateParam(ftUnknown, "old_v", ptInput);
  Params.CreateParam(ftUnknown, "V", ptInput);
  Params.CreateParam(ftUnknown, "nothing", ptInput);
  // During the edit, old_v takes the value from before it, "one", and V finds field v regardless
  // of case and takes "new". A name matching no field stays unbound.
  TVORLEXDBDataSet::FillUpdateParams(Params, Query.get());
  EXPECT_EQ(Params.Items(0)->AsString(), "one");
  EXPECT_EQ(Params.Items(1)->AsString(), "new");
  EXPECT_FALSE(Params.Items(2)->Bound());
  Query->Cancel();
}

}  // namespace
}  // namespace vorlex::testing
