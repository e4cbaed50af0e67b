// A prepared INSERT executed again with its parameters bound in another
// shape (another type, a null, a text that is or is not a date, a date):
// every execution accepts or refuses what it is given exactly as a freshly
// prepared statement does, whatever shapes the executions before it passed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

struct TBinding {
  const char* Name;
  std::function<void(TParameterBlock&)> Fill;  // a, then d
};

const std::vector<TBinding>& Bindings() {
  static const std::vector<TBinding> List = {
      {"integer and date text",
       [](TParameterBlock& Row) {
         Row.AddInteger(1);
         Row.AddString("2024-02-29", 20);
       }},
      {"integer and other date text",
       [](TParameterBlock& Row) {
         Row.AddInteger(2);
         Row.AddString("02/29/2024", 20);
       }},
      {"integer and text that is no date",
       [](TParameterBlock& Row) {
         Row.AddInteger(3);
         Row.AddString("no date at all", 20);
       }},
      {"integer and null",
       [](TParameterBlock& Row) {
         Row.AddInteger(4);
         Row.AddNull(VORLEX_TYPE_ZSTRING, 21);
       }},
      {"null and null",
       [](TParameterBlock& Row) {
         Row.AddNull(VORLEX_TYPE_INT32, 4);
         Row.AddNull(VORLEX_TYPE_ZSTRING, 21);
       }},
      {"text and null",
       [](TParameterBlock& Row) {
         Row.AddString("abc", 10);
         Row.AddNull(VORLEX_TYPE_ZSTRING, 21);
       }},
      // Every value typed as its column: the shapes a statement may take
      // as verified already.
      {"integer and date",
       [](TParameterBlock& Row) {
         Row.AddInteger(5);
         Row.AddDate(739000);
       }},
      {"integer and null date",
       [](TParameterBlock& Row) {
         Row.AddInteger(6);
         Row.AddNull(VORLEX_TYPE_DATE, 4);
       }},
      {"number text and null",
       [](TParameterBlock& Row) {
         Row.AddString("12", 10);
         Row.AddNull(VORLEX_TYPE_ZSTRING, 21);
       }},
  };
  return List;
}

class ReboundValuesTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    Run("CREATE TABLE r (a INTEGER, d DATE)");
  }

  // The error code of one execution of the prepared INSERT (0: accepted).
  int Insert(const TBinding& Binding) {
    TParameterBlock Row;
    Binding.Fill(Row);
    return ErrorOf([&] { Execute(Row.Parameters()); }).Code;
  }
};

TEST_F(ReboundValuesTest, EveryExecutionJudgesItsOwnShape) {
  std::vector<int> Fresh;
  for (const TBinding& Binding : Bindings()) {
    Prepare("INSERT INTO r VALUES (?, ?)");
    Fresh.push_back(Insert(Binding));
  }
  int Accepted = 0;
  for (const int Code : Fresh) Accepted += Code == 0 ? 1 : 0;
  // Both outcomes occur, or the comparison below shows nothing.
  ASSERT_GT(Accepted, 0);
  ASSERT_LT(Accepted, static_cast<int>(Fresh.size()));

  // Each shape after each other one (and after itself) on one statement.
  Prepare("INSERT INTO r VALUES (?, ?)");
  int Rows = Accepted;
  for (std::size_t Before = 0; Before < Bindings().size(); ++Before) {
    for (std::size_t After = 0; After < Bindings().size(); ++After) {
      for (const std::size_t At : {Before, Before, After, After}) {
        EXPECT_EQ(Insert(Bindings()[At]), Fresh[At])
            << Bindings()[At].Name << " after " << Bindings()[Before].Name;
        Rows += Fresh[At] == 0 ? 1 : 0;
      }
    }
  }
  EXPECT_EQ(Count("r"), Rows);
}

TEST_F(ReboundValuesTest, AValueBeyondItsColumnIsRefusedInAShapeThatPassedBefore) {
  // The same integer shape each time, so the values' check may be taken as
  // passed: the range of the column is judged when each value is stored.
  Run("CREATE TABLE s (v SMALLINT)");
  Prepare("INSERT INTO s VALUES (?)");
  const struct {
    std::int32_t Value;
    bool Refused;
  } Cases[] = {{5, false}, {70000, true}, {7, false}, {-32769, true}, {-32768, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    TParameterBlock Row;
    Row.AddInteger(Case.Value);
    const int Code = ErrorOf([&] { Execute(Row.Parameters()); }).Code;
    EXPECT_EQ(Code, Case.Refused ? VORLEX_SQLEXEC : 0);
  }
  EXPECT_EQ(Count("s"), 3);
}

}  // namespace
}  // namespace vorlex::testing
