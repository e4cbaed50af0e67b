// The host's custom functions evaluated in SQL through the engine
// component's event: the arguments arrive as parameters, the result is
// converted to the declared type, what will not convert and Null give NULL,
// and a text result longer than its buffer is cut instead of overrunning it.

#include <gtest/gtest.h>

#include <string>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/engine/vorlex_functions.h"
#include "engine/components/params/vorlex_params.h"
#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {
namespace {

// Registers two functions with the engine, answers them from an event handler and reads the
// results back through SQL. The handler picks its answer by the text of the single argument, so
// the row's key or a literal in the query decides what is returned. Lift is declared as a float
// and Echo as a string, which lets the same answers meet different conversions. Functions and
// handler are put in place while the engine is inactive, and it is activated again before the
// table is made.
class CustomFunctionTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Engine()->SetActive(false);
    TVORLEXFunctions& Functions = Engine()->Functions();
    Functions.CreateFunction(ftFloat, "Lift")->Params().CreateFunctionParam(ftString);
    Functions.CreateFunction(ftString, "Echo")->Params().CreateFunctionParam(ftString);
    Engine()->SetOnCustomFunction(
        [this](TVORLEXEngine*, const std::string& Name, TVORLEXParams& Params, Variant& Result) {
          // Records the calls, so tests can tell whether the handler ran and under which name.
          Names.push_back(Name);
          const std::string Key = Params.Count() == 1 ? Params[0]->AsString() : "?";
          if (Key == "int") Result = Variant(5);
          if (Key == "text") Result = Variant("not a number");
          if (Key == "null") Result = Variant::Null();
          if (Key == "long") Result = Variant(std::string(600, 'x'));
        });
    Engine()->SetActive(true);
    // Three is the number of inserted rows; CREATE TABLE adds nothing to it.
    ASSERT_EQ(Exec("CREATE TABLE item (k VARCHAR(10));\n"
                   "INSERT INTO item VALUES ('int');\nINSERT INTO item VALUES ('null');\n"
                   "INSERT INTO item VALUES ('text')"),
              3);
  }
  // The handler captures this fixture, so it is removed before the fixture goes away.
  void TearDown() override {
    Engine()->SetActive(false);
    Engine()->SetOnCustomFunction(nullptr);
    Engine()->Functions().Clear();
    QueryTest::TearDown();
  }
  std::vector<std::string> Names;
};

TEST_F(CustomFunctionTest, ResultsTakeTheDeclaredTypeOrBecomeNull) {
  auto Query = MakeQuery("SELECT k, Lift(k) AS v FROM item ORDER BY k");
  Query->Open();
  EXPECT_EQ(Query->FieldByName("v")->DataType(), ftFloat);
  EXPECT_EQ(Rows(*Query), (std::vector<std::string>{"int|5", "null|<null>", "text|<null>"}));
  // Rows has walked the result, so the cursor goes back to the "int" row before the value is read.
  Query->First();
  EXPECT_EQ(Query->FieldByName("v")->AsFloat(), 5.0);
  ASSERT_FALSE(Names.empty());
  // Created as "Lift" and called as Lift, the function reaches the handler in upper case.
  EXPECT_EQ(Names[0], "LIFT");
}

TEST_F(CustomFunctionTest, ALongTextResultIsCutToItsBuffer) {
  const auto Result = RowsOf("SELECT Echo('long') AS v FROM item WHERE k = 'int'");
  ASSERT_EQ(Result.size(), 1u);
  // Compares with as many x characters as came back, so the content is checked without fixing the
  // length; the handler gave 600, and the next lines allow 1 to 512.
  EXPECT_EQ(Result[0], std::string(Result[0].size(), 'x'));
  EXPECT_LE(Result[0].size(), 512u);
  EXPECT_GT(Result[0].size(), 0u);
}

TEST_F(CustomFunctionTest, WithoutTheEventAFunctionIsNull) {
  Engine()->SetOnCustomFunction(nullptr);
  EXPECT_EQ(RowsOf("SELECT Lift(k) AS v FROM item WHERE k = 'int'"),
            std::vector<std::string>{"<null>"});
  EXPECT_TRUE(Names.empty());
}

}  // namespace
}  // namespace vorlex::testing
