// Update SQL: parameters named after fields take new values, "OLD_" ones
// (in any case) old values; a statement must change exactly one row; the
// queries follow changes of their texts; and the provider applies a change
// through it.

#include "engine/components/updatesql/vorlex_update_sql.h"
#include "tests/engine/components/updatesql/update_sql_fixture.h"

namespace vorlex::testing {
namespace {

using UpdateSQLTest = ItemsTest;

TEST_F(UpdateSQLTest, NewAndOldValuesFillTheModifyStatement) {
  auto Live = OpenLive();
  TVORLEXUpdateSQL Update(nullptr);
  Live->SetUpdateObject(&Update);
  Update.ModifySQL().SetText(
      "UPDATE items SET name = :name, qty = :QTY WHERE id = :old_ID AND name = :Old_Name");
  ASSERT_TRUE(Live->Locate("id", Variant(2), {}));
  Live->Edit();
  Live->FieldByName("name")->SetAsString("changed");
  Update.SetParams(ukModify);
  Live->Cancel();
  TVORLEXQuery& Query = Update.GetQuery(ukModify);
  EXPECT_EQ(Query.ParamByName("name")->AsString(), "changed");
  EXPECT_EQ(Query.ParamByName("old_name")->AsString(), "two");
  EXPECT_EQ(Query.ParamByName("old_id")->AsInteger(), 2);
  // The unchanged field writes the value it has.
  EXPECT_EQ(Query.ParamByName("qty")->AsInteger(), 20);
  EXPECT_TRUE(Query.ParamByName("qty")->Bound());
  Update.ExecSQL(ukModify);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|one|10", "2|changed|20", "3|three|20",
                                                "4|four|40", "5|five|50"}));
}

TEST_F(UpdateSQLTest, AStatementThatChangesNoRowOrTwoRowsFails) {
  auto Live = OpenLive();
  TVORLEXUpdateSQL Update(nullptr);
  Live->SetUpdateObject(&Update);
  Update.ModifySQL().SetText("UPDATE items SET name = :name WHERE id = 999");
  ASSERT_TRUE(Live->Locate("id", Variant(2), {}));
  EXPECT_EQ(DatabaseErrorOf([&] { Update.Apply(ukModify); }), "Update failed");
  EXPECT_EQ(Stored(), Original());

  // Rows 2 and 3 share the quantity 20. The statement runs as written; the
  // failure tells the caller it did not touch exactly one row.
  Update.DeleteSQL().SetText("DELETE FROM items WHERE qty = :qty");
  EXPECT_EQ(DatabaseErrorOf([&] { Update.Apply(ukDelete); }), "Update failed");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|one|10", "4|four|40", "5|five|50"}));

  ASSERT_TRUE(Live->Locate("id", Variant(4), {}));
  Update.Apply(ukDelete);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1|one|10", "5|five|50"}));
}

TEST_F(UpdateSQLTest, AChangedTextReparsesTheParametersOfTheExistingQuery) {
  auto Live = OpenLive();
  TVORLEXUpdateSQL Update(nullptr);
  Live->SetUpdateObject(&Update);
  Update.ModifySQL().SetText("UPDATE items SET name = :name WHERE id = :id");
  ASSERT_TRUE(Live->Locate("id", Variant(5), {}));
  Update.Apply(ukModify);
  TVORLEXQuery* Query = &Update.GetQuery(ukModify);
  ASSERT_EQ(Query->ParamCount(), 2);

  Update.ModifySQL().SetText("UPDATE items SET qty = :qty + 1 WHERE id = :OLD_id AND qty = :qty");
  EXPECT_EQ(&Update.GetQuery(ukModify), Query);
  ASSERT_EQ(Query->ParamCount(), 3);
  EXPECT_EQ(Query->Params().Items(1)->Name(), "OLD_id");
  Live->Edit();
  Update.SetParams(ukModify);
  Live->Cancel();
  Update.ExecSQL(ukModify);
  EXPECT_EQ(Stored().back(), "5|five|51");
}

TEST_F(UpdateSQLTest, TheProviderInsertsThroughTheUpdateObject) {
  auto Live = OpenLive();
  TVORLEXUpdateSQL Update(nullptr);
  Live->SetUpdateObject(&Update);
  EXPECT_EQ(Update.GetDataSet(), Live.get());
  Update.InsertSQL().SetText("INSERT INTO items VALUES (:id + 100, :name, :qty)");
  ASSERT_TRUE(Live->Locate("id", Variant(3), {}));
  EXPECT_TRUE(Live->PSUpdateRecord(ukInsert, Live.get()));
  EXPECT_EQ(Stored().back(), "103|three|20");
  // Without a text for the kind nothing is done.
  EXPECT_FALSE(Live->PSUpdateRecord(ukDelete, Live.get()));
  // The dataset's own handler answers first.
  Live->OnUpdateRecord = [](TDataSet*, TUpdateKind, TUpdateAction& Action) { Action = uaApplied; };
  EXPECT_TRUE(Live->PSUpdateRecord(ukInsert, Live.get()));
  EXPECT_EQ(Stored().size(), 6u);
}

TEST_F(UpdateSQLTest, FreeingTheUpdateObjectLeavesTheDatasetWithout) {
  auto Live = OpenLive();
  {
    TVORLEXUpdateSQL Update(nullptr);
    Live->SetUpdateObject(&Update);
    EXPECT_EQ(Live->UpdateObject(), &Update);
  }
  EXPECT_EQ(Live->UpdateObject(), nullptr);
}

}  // namespace
}  // namespace vorlex::testing
