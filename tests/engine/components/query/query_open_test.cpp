// Opening, running and editing through the query component on a real
// database: scripts of definitions and changes, canned and live results,
// parameters, and edits that show after the query is opened again.

#include <gtest/gtest.h>

#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {
namespace {

// Drives the query component through running, opening, navigating and editing on one small table.
// The fixture runs this script before each test, which leaves two rows, 2|pear|8 and 3|plum|10,
// and the tests' expected values start from these. Changes are checked through a second query that
// reads the table afresh, while flags and states are read from the query under test.
const char* const Script =
    "CREATE TABLE item (id INTEGER, name VARCHAR(20), qty INTEGER, PRIMARY KEY (id));\n"
    "CREATE INDEX byname ON item (name);\n"
    "INSERT INTO item VALUES (1, 'apple', 5);\n"
    "INSERT INTO item VALUES (2, 'pear', 7);\n"
    "INSERT INTO item VALUES (3, 'plum', 9);\n"
    "UPDATE item SET qty = qty + 1 WHERE id > 1;\n"
    "DELETE FROM item WHERE id = 1";

class QueryOpenTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    // The count covers the whole script: three inserts, two rows updated (ids 2 and 3) and one
    // deleted; the two definitions add nothing.
    ASSERT_EQ(Exec(Script), 3 + 2 + 1);
  }
};

TEST_F(QueryOpenTest, ScriptOfDefinitionsAndChangesLeavesTheQueryClosedAndTheDatabaseFree) {
  auto Query = MakeQuery(Script);
  // The fixture has already run Script, so its text is replaced here before anything runs;
  // otherwise item would be created twice.
  Query->SetSQLText(
      "INSERT INTO item VALUES (4, 'fig', 1);\nINSERT INTO item VALUES (5, 'kiwi', 2)");
  Query->ExecSQL();
  EXPECT_FALSE(Query->Active());
  EXPECT_EQ(Query->RowsAffected(), 2);
  EXPECT_EQ(Query->DBFlags(), 0);
  EXPECT_EQ(Query->Database(), nullptr);
  // After the run the query stands at the first statement again, whose text ends in a line break
  // and lacks the semicolon.
  EXPECT_EQ(Query->StatementText(), "INSERT INTO item VALUES (4, 'fig', 1)\n");
  EXPECT_EQ(RowsOf("SELECT id, name, qty FROM item ORDER BY id"),
            (std::vector<std::string>{"2|pear|8", "3|plum|10", "4|fig|1", "5|kiwi|2"}));
}

TEST_F(QueryOpenTest, CannedAnswerToALiveRequestIsReadOnlyAndNavigates) {
  // Grouping makes the result canned although a live one is requested. With 9 as the bound only
  // plum (10) passes; with 0 pear (8) does too.
  auto Query =
      MakeQuery("SELECT name, SUM(qty) AS total FROM item WHERE qty >= :least GROUP BY name", true);
  ASSERT_EQ(Query->ParamCount(), 1);
  Query->ParamByName("least")->SetAsInteger(9);
  Query->Open();
  EXPECT_EQ(Rows(*Query), (std::vector<std::string>{"plum|10"}));
  EXPECT_FALSE(Query->ResultIsLive());
  EXPECT_FALSE(Query->CanModify());
  EXPECT_TRUE(Query->ReadOnly());
  Query->Close();
  // Parameter names are matched without regard to case.
  Query->ParamByName("LEAST")->SetAsInteger(0);
  Query->Open();
  EXPECT_EQ(Rows(*Query), (std::vector<std::string>{"pear|8", "plum|10"}));
  Query->Last();
  EXPECT_EQ(Query->FieldByName("name")->AsString(), "plum");
  Query->Prior();
  EXPECT_EQ(Query->FieldByName("name")->AsString(), "pear");
  // The read-only state stays after closing.
  Query->Close();
  EXPECT_TRUE(Query->ReadOnly());
}

TEST_F(QueryOpenTest, CannedResultAskedForAsSuchStaysEditable) {
  // Live is left false, so a canned result is what was asked for and read-only is not forced on
  // it.
  auto Query = MakeQuery("SELECT name FROM item ORDER BY name");
  Query->Open();
  EXPECT_FALSE(Query->ReadOnly());
  EXPECT_TRUE(Query->CanModify());
}

TEST_F(QueryOpenTest, EditsInsertsAndDeletesThroughALiveResultShowAfterReopening) {
  auto Query = MakeQuery("SELECT * FROM item", true);
  Query->Open();
  EXPECT_TRUE(Query->ResultIsLive());
  ASSERT_TRUE(Query->CanModify());
  // Without an ORDER BY the test relies on no position and finds the record by id. Only name is
  // changed, so qty stays 8.
  ASSERT_TRUE(Query->Locate("id", Variant(2), {}));
  Query->Edit();
  Query->FieldByName("name")->SetAsString("quince");
  Query->Post();
  Query->Insert();
  Query->FieldByName("id")->SetAsInteger(10);
  Query->FieldByName("name")->SetAsString("lime");
  Query->FieldByName("qty")->SetAsInteger(4);
  Query->Post();
  ASSERT_TRUE(Query->Locate("id", Variant(3), {}));
  Query->Delete();
  Query->Close();
  EXPECT_EQ(RowsOf("SELECT id, name, qty FROM item ORDER BY id"),
            (std::vector<std::string>{"2|quince|8", "10|lime|4"}));
}

TEST_F(QueryOpenTest, ExecSQLOfASelectOpensTheQuery) {
  auto Query = MakeQuery("SELECT id FROM item ORDER BY id");
  Query->ExecSQL();
  EXPECT_TRUE(Query->Active());
  EXPECT_EQ(Rows(*Query), (std::vector<std::string>{"2", "3"}));
  Query->Close();
  EXPECT_EQ(Query->DBFlags(), 0);
}

TEST_F(QueryOpenTest, SettingTheSameTextKeepsAnOpenQueryOpen) {
  auto Query = MakeQuery("SELECT id FROM item");
  Query->Open();
  // An equal text changes nothing; a different one closes the query and drops its preparation.
  Query->SetSQLText("SELECT id FROM item");
  EXPECT_TRUE(Query->Active());
  Query->SetSQLText("SELECT name FROM item");
  EXPECT_FALSE(Query->Active());
  EXPECT_FALSE(Query->Prepared());
}

TEST_F(QueryOpenTest, EmptyTextIsRefused) {
  auto Query = MakeQuery("");
  EXPECT_NE(DatabaseErrorOf([&] { Query->Open(); }).find("No SQL statement available"),
            std::string::npos);
  // The refused opening must leave no hold on the database behind.
  EXPECT_EQ(Query->DBFlags(), 0);
}

}  // namespace
}  // namespace vorlex::testing
