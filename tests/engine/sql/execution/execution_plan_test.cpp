// Query plans of executed SELECTs, whole: a live result, a grouped result
// with HAVING, a UNION with its merged query's own section, and the footer.
#include "engine/sql/execution/query_plan.h"
#include "tests/engine/sql/execution/execution_fixture.h"

namespace vorlex::testing {
namespace {

// Runs a statement over one small fixed table and compares its query plan with the expected text,
// line for line. A test hands its own plan lines to OverP, which puts the table section before
// them. ExpectPlan then adds header and footer, and compares the result with what PlanOf got from
// the run. Since row counts appear in the plan text, the rows made in SetUp and the numbers
// expected by the tests must change together.
class ExecutionPlanTest : public ExecutionTest {
 protected:
  // The rows (id, k, v) are (1,1,10), (2,2,20), (3,0,30), (4,1,40), (5,2,50) and (6,0,60), so each
  // k value comes twice.
  void SetUp() override {
    ExecutionTest::SetUp();
    std::vector<TRow> Rows;
    for (int I = 1; I <= 6; ++I) {
      Rows.push_back({std::to_string(I), std::to_string(I % 3), std::to_string(I * 10)});
    }
    // The one extra index is on column 2, k. It is why a condition on k is expected as OPTIMIZED
    // and one on v as UN-OPTIMIZED.
    MakeTypedTable(
        *Database, "p",
        {{"id", VORLEX_TYPE_INT32, 0}, {"k", VORLEX_TYPE_INT32, 0}, {"v", VORLEX_TYPE_INT32, 0}},
        Rows, {{2}});
  }

  // The plan of Sql with the footer's seconds written as "<s>".
  std::string PlanOf(const std::string& Sql, bool Live = false) {
    // Set on every call, before the statement is prepared, because the flag stays with the
    // statement and would otherwise carry over from an earlier plan.
    Statement->SetRequestLive(Live);
    Prepare(Sql);
    std::string Plan;
    Rows(&Plan);
    // The elapsed time differs from run to run, so it must be masked before an exact comparison.
    return WithoutSeconds(Plan);
  }

  using TLines = std::vector<std::string>;

  static std::string Lines(const TLines& List) {
    std::string Text;
    // The last line gets its line break too, so a plan must end in one to match.
    for (const std::string& Line : List) Text += Line + "\r\n";
    return Text;
  }
  static TLines Joined(std::initializer_list<TLines> Parts) {
    TLines All;
    for (const TLines& Part : Parts) All.insert(All.end(), Part.begin(), Part.end());
    return All;
  }

  // A query's section over the table p: the table involved, then the
  // lines of the result set's generation.
  static TLines OverP(const TLines& Generation) {
    // The 6 is the row count from SetUp.
    return Joined(
        {{"Tables Involved", "---------------", "", "p (p) table opened shared, has 6 rows", "",
          "Result Set Generation", "---------------------", ""},
         Generation});
  }

  // Expects the whole plan of Sql: the header naming the statement, its
  // Sections, and the footer with the rows affected.
  void ExpectPlan(const std::string& Sql, bool Live, const TLines& Sections, int Affected) {
    const TLines Header = {Equals, "SQL statement (Executed with 4.25 Build 5)", Equals, "", Sql,
                           ""};
    const TLines Footer = {
        Equals, ">>>>> " + std::to_string(Affected) + " rows affected in <s> seconds", Equals};
    EXPECT_EQ(PlanOf(Sql, Live), Lines(Joined({Header, Sections, Footer})));
  }

  const std::string Equals = std::string(80, '=');
  const std::string Dashes = std::string(80, '-');
};

// The index on k finds ids 1 and 4, hence 2 rows both in the condition's estimate and in the
// footer.
TEST_F(ExecutionPlanTest, ALiveResult) {
  ExpectPlan("SELECT id, v FROM p WHERE k = 1", true,
             OverP({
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
             }),
             2);
}

// The sums of v are 90 for k 0, 50 for k 1 and 70 for k 2. The comparison is strict, so the group
// with exactly 50 drops out and 2 rows remain.
TEST_F(ExecutionPlanTest, AGroupedResultWithHaving) {
  ExpectPlan("SELECT k, SUM(v) FROM p GROUP BY k HAVING SUM(v) > 50", false,
             OverP({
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
             }),
             2);
}

// The first query gives k values 1, 2 and 0 from ids 4 to 6, the merged one ids 1 to 6. Without
// duplicates that leaves 0 to 6, the 7 rows of the footer.
TEST_F(ExecutionPlanTest, AUnionWithItsMergedQuery) {
  ExpectPlan(
      "SELECT k FROM p WHERE v > 30 UNION SELECT id FROM p", false,
      Joined({// The merged query runs first, framed by dashes.
              {Dashes, "UNION query", Dashes, "", "SELECT id FROM p", ""},
              OverP({"Result set will be canned", "", "Result set will consist of one or more rows",
                     "", Dashes, ""}),
              OverP({"Result set will be canned", "", "Result set will consist of one or more rows",
                     "",
                     "Result set will be merged with another result set by the UNION, INTERSECT, "
                     "or ",
                     "EXCEPT operations, and any distinct merging will use a temporary index", "",
                     "WHERE Clause Execution", "----------------------", "", "The expression:", "",
                     "v > 30", "",
                     "is UN-OPTIMIZED and will be applied to each candidate row in the p table "
                     "(p) as ",
                     "the result set is generated", ""})}),
      7);
}

TEST_F(ExecutionPlanTest, TheFooterSecondsReadBack) {
  // The sum 0.1 + 0.2 needs all 17 digits: a shorter text such as 0.3 would read back as a
  // different double.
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
  // Searched from the end, since the footer closes the plan.
  const std::size_t At = Plan.rfind(Footer);
  ASSERT_NE(At, std::string::npos) << Plan;
  const std::size_t Seconds = At + Footer.size();
  const std::size_t End = Plan.find(" seconds\r\n" + Equals + "\r\n", Seconds);
  ASSERT_NE(End, std::string::npos) << Plan;
  // The 10 is the length of " seconds" with its line break and the 2 that of the final line break,
  // so nothing may follow the closing rule.
  EXPECT_EQ(End + 10 + Equals.size() + 2, Plan.size());
  // The seconds read back as a number.
  double Value = -1;
  // Value starts at -1 and from_chars leaves it alone on failure. Stop must reach End, so trailing
  // characters after a valid number fail as well.
  const auto [Stop, Error] = std::from_chars(Plan.data() + Seconds, Plan.data() + End, Value);
  EXPECT_TRUE(Error == std::errc() && Stop == Plan.data() + End && Value >= 0)
      << Plan.substr(Seconds, End - Seconds);
}

}  // namespace
}  // namespace vorlex::testing
