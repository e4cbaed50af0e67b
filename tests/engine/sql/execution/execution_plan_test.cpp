// Query plans of executed SELECTs, whole: a live result, a grouped result
// with HAVING, a UNION with its merged query's own section, and the footer.
#include "engine/sql/execution/query_plan.h"
#include "tests/engine/sql/execution/execution_fixture.h"

namespace vorlex::testing {
namespace {

class ExecutionPlanTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    std::vector<TRow> Rows;
    for (int I = 1; I <= 6; ++I) {
      Rows.push_back({std::to_string(I), std::to_string(I % 3), std::to_string(I * 10)});
    }
    MakeTypedTable(
        *Database, "p",
        {{"id", VORLEX_TYPE_INT32, 0}, {"k", VORLEX_TYPE_INT32, 0}, {"v", VORLEX_TYPE_INT32, 0}},
        Rows, {{2}});
  }

  // The plan of Sql with the footer's seconds written as "<s>".
  std::string PlanOf(const std::string& Sql, bool Live = false) {
    Statement->SetRequestLive(Live);
    Prepare(Sql);
    std::string Plan;
    Rows(&Plan);
    return WithoutSeconds(Plan);
  }

  static std::string Lines(std::initializer_list<std::string> List) {
    std::string Text;
    for (const std::string& Line : List) Text += Line + "\r\n";
    return Text;
  }

  const std::string Equals = std::string(80, '=');
  const std::string Dashes = std::string(80, '-');
};

TEST_F(ExecutionPlanTest, ALiveResult) {
  EXPECT_EQ(PlanOf("SELECT id, v FROM p WHERE k = 1", true),
            Lines({Equals,
                   "SQL statement (Executed with 4.25 Build 5)",
                   Equals,
                   "",
                   "SELECT id, v FROM p WHERE k = 1",
                   "",
                   "Tables Involved",
                   "---------------",
                   "",
                   "p (p) table opened shared, has 6 rows",
                   "",
                   "Result Set Generation",
                   "---------------------",
                   "",
                   "Result set will be live",
                   "",
                   "Result set will consist of one or more rows",
                   "",
                   "Result set will be ordered by the primary index for the table p",
                   "",
                   "WHERE Clause Execution",
                   "----------------------",
                   "",
                   "The expression:",
                   "",
                   "k = 1",
                   "",
                   "is OPTIMIZED, covers 2 rows or index keys, costs 25 bytes, and will be "
                   "applied ",
                   "to the p table (p) before any joins",
                   "",
                   Equals,
                   ">>>>> 2 rows affected in <s> seconds",
                   Equals}));
}

TEST_F(ExecutionPlanTest, AGroupedResultWithHaving) {
  EXPECT_EQ(PlanOf("SELECT k, SUM(v) FROM p GROUP BY k HAVING SUM(v) > 50"),
            Lines({Equals,
                   "SQL statement (Executed with 4.25 Build 5)",
                   Equals,
                   "",
                   "SELECT k, SUM(v) FROM p GROUP BY k HAVING SUM(v) > 50",
                   "",
                   "Tables Involved",
                   "---------------",
                   "",
                   "p (p) table opened shared, has 6 rows",
                   "",
                   "Result Set Generation",
                   "---------------------",
                   "",
                   "Result set will be canned",
                   "",
                   "Result set will consist of one or more grouped rows",
                   "",
                   "Result set will be grouped by the following column(s) using a temporary index:",
                   "",
                   "k",
                   "",
                   "The expression:",
                   "",
                   "SUM(v) > 50",
                   "",
                   "will be applied to each grouped row in the result set after the result set is ",
                   "generated",
                   "",
                   "Result set will be ordered by the temporary index created for the grouping",
                   "",
                   Equals,
                   ">>>>> 2 rows affected in <s> seconds",
                   Equals}));
}

TEST_F(ExecutionPlanTest, AUnionWithItsMergedQuery) {
  EXPECT_EQ(
      PlanOf("SELECT k FROM p WHERE v > 30 UNION SELECT id FROM p"),
      Lines({Equals, "SQL statement (Executed with 4.25 Build 5)", Equals, "",
             "SELECT k FROM p WHERE v > 30 UNION SELECT id FROM p", "",
             // The merged query runs first, framed by dashes.
             Dashes, "UNION query", Dashes, "", "SELECT id FROM p", "", "Tables Involved",
             "---------------", "", "p (p) table opened shared, has 6 rows", "",
             "Result Set Generation", "---------------------", "", "Result set will be canned", "",
             "Result set will consist of one or more rows", "", Dashes, "", "Tables Involved",
             "---------------", "", "p (p) table opened shared, has 6 rows", "",
             "Result Set Generation", "---------------------", "", "Result set will be canned", "",
             "Result set will consist of one or more rows", "",
             "Result set will be merged with another result set by the UNION, INTERSECT, or ",
             "EXCEPT operations, and any distinct merging will use a temporary index", "",
             "WHERE Clause Execution", "----------------------", "", "The expression:", "",
             "v > 30", "",
             "is UN-OPTIMIZED and will be applied to each candidate row in the p table (p) as ",
             "the result set is generated", "", Equals, ">>>>> 7 rows affected in <s> seconds",
             Equals}));
}

TEST_F(ExecutionPlanTest, TheFooterSecondsReadBack) {
  const struct {
    double Seconds;
    const char* Text;
  } Cases[] = {
      {0, "0"}, {0.007, "0.007"}, {1.5, "1.5"}, {12, "12"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& Case : Cases) EXPECT_EQ(FormatPlanSeconds(Case.Seconds), Case.Text);
  Prepare("SELECT id FROM p");
  std::string Plan;
  Rows(&Plan);
  const std::string Footer = Equals + "\r\n>>>>> 6 rows affected in ";
  const std::size_t At = Plan.rfind(Footer);
  ASSERT_NE(At, std::string::npos) << Plan;
  const std::size_t Seconds = At + Footer.size();
  const std::size_t End = Plan.find(" seconds\r\n" + Equals + "\r\n", Seconds);
  ASSERT_NE(End, std::string::npos) << Plan;
  EXPECT_EQ(End + 10 + Equals.size() + 2, Plan.size());
  // The seconds read back as a number.
  double Value = -1;
  const auto [Stop, Error] = std::from_chars(Plan.data() + Seconds, Plan.data() + End, Value);
  EXPECT_TRUE(Error == std::errc() && Stop == Plan.data() + End && Value >= 0)
      << Plan.substr(Seconds, End - Seconds);
}

}  // namespace
}  // namespace vorlex::testing
