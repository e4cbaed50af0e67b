// Result columns: default and unique names, the result table's fields and
// indexes, where a canned result is kept (and a private directory that is
// no folder), and the preparation errors with the position they report.
#include <sys/stat.h>

#include <filesystem>

#include "engine/foundation/os/os_identity.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/sql/select/select_fixture.h"

namespace vorlex::testing {
namespace {

// A name already taken gets a numbered suffix, and names are compared without regard to case while
// each keeps its own: a, a, A become a, a_1, A_2. RecordID and recordhash get a suffix at their
// first use, since those names are not free for a column in either case. A written name has no
// priority over a default one: "a AS Expression" in third place becomes Expression_2. A star
// expands in FROM order, so with "u, t" the a of u comes first and the a of t becomes a_1.
TEST_F(SelectTest, ColumnsGetDefaultAndUniqueNames) {
  // Names are cut to 60 characters, suffix included: of 70 letters the first column keeps 60, and
  // the second keeps 58 so that "_1" still fits.
  const std::string Long(70, 'n');
  const struct {
    std::string Sql;
    std::vector<std::string> Names;
  } Cases[] = {
      {"SELECT a, a, A FROM t", {"a", "a_1", "A_2"}},
      {"SELECT a AS RecordID, x AS recordhash FROM t", {"RecordID_1", "recordhash_1"}},
      {"SELECT COUNT(*) FROM t", {"Count Of *"}},
      {"SELECT SUM(x), MIN(x), MAX(x) FROM t", {"Sum Of x", "Min Of x", "Max Of x"}},
      {"SELECT AVG(x + 1), STDDEV(x) FROM t", {"Average Of Expr", "StdDev Of x"}},
      {"SELECT x + 1, x * 2, a AS Expression FROM t",
       {"Expression", "Expression_1", "Expression_2"}},
      {"SELECT * FROM u, t", {"a", "k", "a_1", "x", "s"}},
      {"SELECT t.*, u.k FROM t, u", {"a", "x", "s", "k"}},
      {"SELECT a AS " + Long + ", x AS " + Long + " FROM t",
       {std::string(60, 'n'), std::string(58, 'n') + "_1"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    EXPECT_EQ(ColumnNames(Case.Sql), Case.Names);
  }
}

// Field numbers count from 1 in the order of the select list. The ordering sits in the primary
// index of the result table, and an index's field list ends with -1.
TEST_F(SelectTest, TheResultTableCarriesTheColumnsAndTheirIndexes) {
  Prepare("SELECT s, a, x + 1 FROM t ORDER BY s DESC, a");
  TDataCursor& Ordered = *Statement->GetResultTable();
  EXPECT_EQ(Ordered.GetFieldDefinition(1)->Name, "s");
  EXPECT_EQ(Ordered.GetFieldDefinition(1)->Size, 10);
  // The origin keeps table and field, even when the result column is renamed to stay unique.
  EXPECT_EQ(Ordered.GetFieldDefinition(1)->OriginName, "t.s");
  EXPECT_EQ(Ordered.GetFieldDefinition(3)->Name, "Expression");
  EXPECT_EQ(Ordered.GetFieldDefinition(3)->DataType, VORLEX_TYPE_INT32);
  const TIndexDefinition& Primary = *Ordered.GetTable()->GetIndexDefinition(PrimaryIndexSlot);
  // ORDER BY s DESC, a: s is the first result column and a the second, so the index holds 1, 2 and
  // then the end mark. The descending marks run in parallel to the field numbers, 1 for s and 0
  // for a.
  EXPECT_EQ(Primary.FieldNumbers[0], 1);
  EXPECT_EQ(Primary.FieldNumbers[1], 2);
  EXPECT_EQ(Primary.FieldNumbers[2], -1);
  EXPECT_EQ(Primary.DescendingFields[0], 1);
  EXPECT_EQ(Primary.DescendingFields[1], 0);
  EXPECT_TRUE(Primary.Unique);

  // Without ORDER BY the primary index is in group order and no separate
  // group index is kept; ORDER BY keeps it beside the ordering primary.
  Prepare("SELECT x, COUNT(*) FROM t GROUP BY x");
  TDataTable& Grouped = *Statement->GetResultTable()->GetTable();
  // The count leaves the primary index out: it is 0 here although the next line reads the primary
  // index, which sits in a slot of its own.
  EXPECT_EQ(Grouped.GetIndexCount(), 0);
  EXPECT_EQ(Grouped.GetIndexDefinition(PrimaryIndexSlot)->FieldNumbers[0], 1);
  EXPECT_EQ(Grouped.GetIndexDefinition(PrimaryIndexSlot)->FieldNumbers[1], -1);
  Prepare("SELECT x, COUNT(*) FROM t GROUP BY x ORDER BY 2");
  TDataTable& GroupedOrdered = *Statement->GetResultTable()->GetTable();
  // ORDER BY 2 takes the primary index for the count column, so the grouping on x needs an index
  // of its own, the first one after the primary.
  ASSERT_EQ(GroupedOrdered.GetIndexCount(), 1);
  EXPECT_EQ(GroupedOrdered.GetIndexDefinition(1)->Name, "GroupBy");
  EXPECT_EQ(GroupedOrdered.GetIndexDefinition(1)->FieldNumbers[0], 1);
  EXPECT_EQ(GroupedOrdered.GetIndexDefinition(PrimaryIndexSlot)->FieldNumbers[0], 2);

  Prepare("SELECT DISTINCT x FROM t");
  TDataTable& Distinct = *Statement->GetResultTable()->GetTable();
  EXPECT_EQ(Distinct.GetIndexDefinition(1)->Name, "Distinct");
  EXPECT_EQ(Distinct.GetIndexDefinition(1)->FieldNumbers[0], -2);

  Prepare("SELECT AVG(x), STDDEV(a) FROM t");
  TDataCursor& Helpers = *Statement->GetResultTable();
  // Averages and deviations need helper fields, which follow the two visible columns. AVG adds a
  // count, STDDEV a count and a sum, and each name ends in the field's own number, 3, 4 and 5.
  EXPECT_EQ(Helpers.GetFieldDefinition(3)->Name, "Sys__Avg__Count3");
  EXPECT_EQ(Helpers.GetFieldDefinition(4)->Name, "Sys__StdDev__Count4");
  EXPECT_EQ(Helpers.GetFieldDefinition(5)->Name, "Sys__StdDev__Sum5");
  EXPECT_EQ(Helpers.GetFieldDefinition(5)->DataType, VORLEX_TYPE_FLOAT);
}

// Preparation answers beside the clauses as written and leaves them as the
// text set them.
TEST_F(SelectTest, PreparationDecidesBesideTheWrittenClauses) {
  // Every group is one row already: no "Distinct" index under a GROUP BY.
  TDataQuery& Grouped = Prepare("SELECT DISTINCT x FROM t GROUP BY x");
  // The tree still says DISTINCT as written, while the decision that execution follows sits in the
  // prepared query. Code that needs to know whether duplicates are removed has to ask the latter.
  EXPECT_TRUE(Grouped.Flags().Distinct);
  EXPECT_FALSE(PreparedQuery(Grouped).Select().Distinct);
  EXPECT_EQ(Statement->GetResultTable()->GetTable()->GetIndexCount(), 0);
  // The same select without GROUP BY keeps the decision, so it is the grouping that drops it.
  EXPECT_TRUE(PreparedQuery(Prepare("SELECT DISTINCT x FROM t")).Select().Distinct);

  // The WHERE leaves the tree for the prepared query; a join condition
  // leaves the WHERE, a filter condition stays for execution.
  TDataQuery& Joined = Prepare("SELECT * FROM t, u WHERE t.a = u.a");
  // After preparation the flag and the tree disagree on purpose: the flag still records that a
  // WHERE was written, but the expression has moved out and its only condition became a join. What
  // is left to filter is answered by the prepared query.
  EXPECT_TRUE(Joined.Flags().WherePresent);
  EXPECT_EQ(Joined.WhereExpression(), nullptr);
  EXPECT_FALSE(PreparedQuery(Joined).GetWherePresent());
  EXPECT_TRUE(PreparedQuery(Joined).GetJoinsPresent());
  TDataQuery& Filtered = Prepare("SELECT * FROM t WHERE x > 1");
  // x > 1 compares with a constant and joins nothing, so here the two answers are the other way
  // round.
  EXPECT_TRUE(PreparedQuery(Filtered).GetWherePresent());
  EXPECT_FALSE(PreparedQuery(Filtered).GetJoinsPresent());
}

TEST_F(SelectTest, CannedResultsLiveInThePrivateDirectory) {
  // By default the per-user temporary directory, never the current one.
  Prepare("SELECT a FROM t, u");
  EXPECT_EQ(Statement->GetResultTable()->GetDirectory()->GetDataDirectoryPath(),
            OSGetTempDirectory());
  TempDir Private;
  // Set before the statement is prepared, because the result table is placed during Prepare.
  Session->SetPrivateDirectory(Private.Path() + "/");
  Prepare("SELECT a FROM t, u");
  EXPECT_EQ(Statement->GetResultTable()->GetDirectory()->GetDataDirectoryPath(),
            Private.Path() + "/");
  // rfind with position 0 can match only at the start, so this checks the prefix of the temporary
  // name without relying on the rest of it.
  EXPECT_EQ(Statement->GetResultTable()->GetProperTableName().rfind("query (", 0), 0u);
}

// A private directory that is missing, a file or below a file is taken
// by the session, and every canned result refuses it naming it, never the
// result table's temporary name; nothing is made there.
TEST_F(SelectTest, APrivateDirectoryThatIsNoFolderIsNamedByTheResultsKeptThere) {
  namespace fs = std::filesystem;
  TempDir Elsewhere;
  WriteText(Elsewhere / "file.txt", "a file");
  // A pipe exists but is neither a folder nor a regular file. Opening one that nobody else has
  // open normally blocks, so this place also shows that the refusal comes without waiting on it.
  // The ASSERT keeps a failed mkfifo from turning up later as a wrong error code.
  ASSERT_EQ(::mkfifo((Elsewhere / "pipe").c_str(), 0600), 0);
  const struct {
    std::string Private;
    // Something that exists but is no folder gives VORLEX_OSEACCES; a path with nothing at its end
    // gives VORLEX_OSENOENT, whether its parent is a folder or a file.
    int Code;
  } Places[] = {{Elsewhere / "missing", VORLEX_OSENOENT},
                {Elsewhere / "file.txt", VORLEX_OSEACCES},
                {Elsewhere / "pipe", VORLEX_OSEACCES},
                {Elsewhere / "file.txt/below", VORLEX_OSENOENT}};
  for (const auto& Place : Places) {
    // Accepted without complaint even for a bad path; the error arises at each Prepare. The four
    // statements are canned for different reasons: grouping, ordering, DISTINCT and a second
    // table.
    Session->SetPrivateDirectory(Place.Private);
    for (const char* Sql :
         {"SELECT x, COUNT(*) FROM t GROUP BY x", "SELECT s FROM t ORDER BY s DESC",
          "SELECT DISTINCT x FROM t", "SELECT a FROM t, u"}) {
      SCOPED_TRACE(Place.Private + ": " + Sql);
      const TReportedError Error = PrepareError(Sql);
      EXPECT_EQ(Error.Code, Place.Code);
      // The path has to appear in quotes, exactly as it was set.
      EXPECT_NE(Error.What.find("'" + Place.Private + "'"), std::string::npos) << Error.What;
    }
  }
  // The refusals must leave the places as they were: the missing folder is not created and the
  // file keeps its text.
  EXPECT_FALSE(fs::exists(Elsewhere / "missing"));
  EXPECT_EQ(ReadText(Elsewhere / "file.txt"), "a file");
}

// The same SQL runs in the engine and in Peer, and the rows must agree. Without an ORDER BY the
// order is not promised, so the engine's rows are sorted before they are compared.
TEST_F(SelectTest, CannedRowsEqualThePeersInTheirOrder) {
  const char* Unordered[] = {
      "SELECT t.a, u.k, t.s FROM t JOIN u ON t.a = u.a",
      "SELECT s, x + a FROM t WHERE x > 1",
      "SELECT t.s, u.k FROM t LEFT OUTER JOIN u ON t.a = u.a WHERE t.x <> 4",
  };
  for (const char* Sql : Unordered) {
    SCOPED_TRACE(Sql);
    Prepare(Sql);
    EXPECT_EQ(Sorted(ResultRows()), Peer.Query(Sql));
  }
  // Ordered results keep the ORDER BY, also against the tables' own order.
  const char* Ordered[] = {
      "SELECT s, a FROM t ORDER BY s DESC",
      "SELECT t.s, u.k FROM t, u WHERE t.a = u.k ORDER BY u.k DESC",
  };
  for (const char* Sql : Ordered) {
    SCOPED_TRACE(Sql);
    Prepare(Sql);
    // Not sorted here: the order itself is what is checked.
    EXPECT_EQ(ResultRows(), Peer.OrderedQuery(Sql));
  }
  // TOP without ORDER BY stops after that many rows.
  Prepare("SELECT a FROM t, u TOP 2");
  // Both tables have seven rows and nothing joins them, so without TOP there would be 49. Only the
  // number is checked, since no order says which two rows come first.
  EXPECT_EQ(ResultRows().size(), 2u);
}

TEST_F(SelectTest, ALiveOrderByReadsThroughTheMatchingIndex) {
  Statement->SetRequestLive(true);
  Prepare("SELECT * FROM t ORDER BY s");
  // Needed before the rows are compared: a canned result would give the same rows and hide that
  // the index was not used.
  ASSERT_TRUE(Statement->GetLiveResult());
  EXPECT_EQ(ResultRows(), Peer.OrderedQuery("SELECT * FROM t ORDER BY s"));
  // No index on x: canned.
  Prepare("SELECT * FROM t ORDER BY x");
  EXPECT_FALSE(Statement->GetLiveResult());
}

TEST_F(SelectTest, AnOrderByOfAnotherTablesColumnNeverTakesTheDriversIndex) {
  // t's index on s is field 3; u has no third field but k is field 2, and
  // an index whose leading field number matched would read t in s order.
  Prepare("SELECT u.k, t.s FROM t, u ORDER BY u.k TOP 3");
  // t comes first in FROM and drives the read, and u.k is not one of its columns, so the order
  // cannot come from reading t through an index.
  EXPECT_FALSE(PreparedQuery(*Statement->GetQuery()).Select().LiveOrderBy);
  Prepare("SELECT t.s, u.k FROM t, u ORDER BY t.s TOP 3");
  // The counterpart: t.s belongs to the driver and has an index, so reading through it already
  // gives the order.
  EXPECT_TRUE(PreparedQuery(*Statement->GetQuery()).Select().LiveOrderBy);
}

// Compares a complete plan, line by line, so a change in wording, blank lines or the order of the
// sections fails here. NOJOINOPTIMIZE keeps t as the driver, which fixes the join text.
TEST_F(SelectTest, PlanSectionsOfTablesWhereAndJoins) {
  Prepare("SELECT t.s, u.k FROM t JOIN u ON t.a = u.a WHERE t.x > 1 NOJOINOPTIMIZE");
  std::string Plan;
  // The plan is written while the rows are read, so the result has to be run before Plan can be
  // compared.
  ResultRows(&Plan, true);
  const std::string Rule(80, '=');
  const char* Lines[] = {
      Rule.c_str(),
      "SQL statement (Executed with 4.25 Build 5)",
      Rule.c_str(),
      "",
      "SELECT t.s, u.k FROM t JOIN u ON t.a = u.a WHERE t.x > 1 NOJOINOPTIMIZE",
      "",
      "Tables Involved",
      "---------------",
      "",
      "t (t) table opened shared, has 7 rows",
      "u (u) table opened shared, has 7 rows",
      "",
      "Result Set Generation",
      "---------------------",
      "",
      "Result set will be canned",
      "",
      "Result set will consist of one or more rows",
      "",
      "WHERE Clause Execution",
      "----------------------",
      "",
      "Join Ordering",
      "-------------",
      "",
      "The driver table is the t table (t)",
      "",
      "The t table (t) is joined to the u table (u) with the INNER JOIN expression:",
      "",
      "t.a = u.a",
      "",
      "The joins have not been attempted to be optimized due to the inclusion of the ",
      "NOJOINOPTIMIZE clause",
      "",
      // The un-optimised WHERE pass, after the joins: a filter before any join.
      "The expression:",
      "",
      "t.x > 1",
      "",
      "is UN-OPTIMIZED, covers 7 rows or index keys, costs 336 bytes, and will be ",
      "applied to the t table (t) before any joins",
      "",
      "Join Execution",
      "--------------",
      "",
      "Costs ARE NOT being taken into account when executing this join",
      "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the ",
      "optimizer to consider costs when optimizing this join",
      "",
      // The join filter, built when the first driver row is read.
      "The expression:",
      "",
      "t.a = u.a",
      "",
      "is UN-OPTIMIZED",
      "",
      Rule.c_str(),
      ">>>>> 4 rows affected in <seconds> seconds",
      Rule.c_str(),
  };
  std::string Expected;
  // Plan lines end in CR LF, the last one included.
  for (const char* Line : Lines) Expected += std::string(Line) + "\r\n";
  // The footer's seconds vary from run to run.
  const std::size_t Seconds = Plan.rfind(" rows affected in ") + 18;
  // 18 is the length of " rows affected in ", so Seconds points at the first digit. The search
  // runs from the end to find the footer, and everything up to " seconds" is replaced by the
  // placeholder used in Lines.
  Plan.replace(Seconds, Plan.find(" seconds", Seconds) - Seconds, "<seconds>");
  EXPECT_EQ(Plan, Expected);

  // Without NOJOINOPTIMIZE the optimiser may re-order: here u is no smaller.
  Prepare("SELECT t.s, u.k FROM t JOIN u ON t.a = u.a");
  ResultRows(&Plan, true);
  EXPECT_NE(
      Plan.find("Optimizer will attempt to re-order the joins to a more optimal order\r\n"
                "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the "),
      std::string::npos);
  EXPECT_NE(Plan.find("The joins are already in optimal order and cannot be optimized any "
                      "further"),
            std::string::npos);
}

// small has one row against seven in t, so starting from it means fewer rows to look up. The inner
// join allows the swap, as its rows are the same from either side.
TEST_F(SelectTest, ASmallerInnerJoinTargetBecomesTheDriver) {
  MakeTable(*Database, "small", {{"a", false, 0}}, {{"3"}});
  // Peer needs the same table and row to answer the query for comparison.
  Peer.MakeTable("small", {{"a", false, 0}}, {{"3"}});
  const std::string Sql = "SELECT t.s, small.a FROM t JOIN small ON t.a = small.a";
  Prepare(Sql);
  std::string Plan;
  // Changing the driver may change the order of the rows but not the rows themselves, hence the
  // sorted comparison.
  EXPECT_EQ(Sorted(ResultRows(&Plan, true)), Peer.Query(Sql));
  EXPECT_NE(Plan.find("Optimized Join Ordering\r\n-----------------------\r\n\r\nThe driver "
                      "table is the small table (small)"),
            std::string::npos)
      << Plan;
  Prepare(Sql + " NOJOINOPTIMIZE");
  EXPECT_EQ(Sorted(ResultRows(&Plan, true)), Peer.Query(Sql));
  // With the clause the written order stands, so the section about re-ordering must be absent,
  // while the rows above still match.
  EXPECT_EQ(Plan.find("Optimized Join Ordering"), std::string::npos);
}

// Without GROUP BY an aggregate select gives one row. The simple form is narrower still: one
// table, one column, and an aggregate answered without reading every row, such as COUNT(*) or the
// MAX of an indexed field. MIN(x) fails for want of an index, a second column or a second table
// also rules it out, and GROUP BY can give many rows.
TEST_F(SelectTest, SingleRowsAndSimpleFunctions) {
  const struct {
    const char* Sql;
    bool SingleRow;
    bool Simple;
  } Cases[] = {
      {"SELECT COUNT(*) FROM t", true, true},
      {"SELECT MAX(s) FROM t", true, true},  // t has an index on s
      {"SELECT MIN(x) FROM t", true, false},
      {"SELECT COUNT(*), MAX(s) FROM t", true, false},
      {"SELECT COUNT(*) FROM t, u", true, false},
      {"SELECT x, COUNT(*) FROM t GROUP BY x", false, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    const TSelectDecisions& Decided = PreparedQuery(Prepare(Case.Sql)).Select();
    EXPECT_EQ(Decided.SingleGroupedRow, Case.SingleRow);
    EXPECT_EQ(Decided.SimpleFunction, Case.Simple);
  }
  // The position of t's index on s, from which MAX(s) is read.
  EXPECT_EQ(PreparedQuery(Prepare("SELECT MAX(s) FROM t")).Select().SimpleFunctionIndexPos, 1);
}

TEST_F(SelectTest, MergedQueriesMustMatchInColumns) {
  EXPECT_EQ(PrepareError("SELECT a FROM t UNION SELECT a, k FROM u").Message,
            "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT "
            "operation must match in SELECT SQL statement");
  // One column on each side, so the count passes and it is the columns themselves that do not fit
  // together.
  EXPECT_EQ(PrepareError("SELECT s FROM t UNION ALL SELECT a FROM u").Code, 11949);
  // Names need not match: x and k stand in the same place and are accepted.
  Prepare("SELECT a, x FROM t UNION SELECT a, k FROM u");
}

TEST_F(SelectTest, HavingReadsTheResultsAggregateColumns) {
  TDataQuery& Query = Prepare("SELECT x, SUM(a) FROM t GROUP BY x HAVING SUM(a) + 1 > 3");
  // The condition is (SUM(a) + 1) > 3, so left of the comparison is the addition, and left of that
  // the aggregate.
  const TExpToken* Sum = Query.HavingExpression()->LeftToken->LeftToken;
  // By the time HAVING runs the sum is already a column of the result. Preparation therefore turns
  // the SUM node into a field node for result column 2 and drops its argument, so a is not read
  // again.
  ASSERT_EQ(Sum->TokenType, etFIELD);
  EXPECT_EQ(Sum->FieldName, "Sum Of a");
  EXPECT_EQ(Sum->FieldNumber, 2);
  EXPECT_TRUE(Sum->Arguments.empty());
  // An aggregate inside a column expression counts too.
  Prepare("SELECT x, MAX(a) * 2 FROM t GROUP BY x HAVING MAX(a) > 3");
  const TReportedError Error =
      PrepareError("SELECT x, SUM(a) FROM t GROUP BY x HAVING COUNT(*) > 1");
  // COUNT(*) is in no column of the select list, so the result has no field that HAVING could
  // read.
  EXPECT_EQ(Error.Message,
            "Expression in HAVING clause not found in source columns in SELECT SQL statement");
}

// Puts ", " between the items but not before the first. With a one-letter item each further item
// starts three characters on, which the column arithmetic below relies on.
std::string Repeated(const std::string& Item, int Count) {
  std::string Text;
  for (int I = 0; I < Count; ++I) Text += (I > 0 ? ", " : "") + Item;
  return Text;
}

// Lines and columns count from 1 and point at the offending item, not at the start of the
// statement. "ORDER BY " and "GROUP BY " are nine characters long, so the first item stands at
// column 10. The first one over the limit is the 128th for ORDER BY, at 10 + 127 * 3 = 391, and
// the 129th for GROUP BY, at 10 + 128 * 3 = 394.
TEST_F(SelectTest, PreparationErrorsNameTheirPlace) {
  const struct {
    std::string Sql;
    std::string Message;
    int Line;
    int Column;
  } Cases[] = {
      {"SELECT * FROM t\nHAVING a > 1",
       "A GROUP BY clause must exist in order to use the HAVING clause", 2, 12},
      {"SELECT a, COUNT(*) FROM t",
       "Invalid use of aggregate function(s), the necessary GROUP BY "
       "clause is missing",
       1, 11},
      {"SELECT * FROM t a JOIN u b ON a.x = 1", "JOIN clause expression for table b is invalid", 1,
       37},
      {"SELECT * FROM t a JOIN u b ON a.x = c.k JOIN u c ON c.a = b.a",
       "Table correlation name a in JOIN clause expression is invalid", 1, 37},
      {"SELECT * FROM t a, u b LEFT OUTER JOIN t c ON b.k = c.x WHERE a.x = c.a",
       "Table correlation name c is the target of multiple join conditions in the WHERE or JOIN "
       "clause",
       1, 40},
      {"SELECT a FROM t\nORDER BY " + Repeated("a", 128),
       "Maximum number of ORDER BY columns (127) exceeded", 2, 10 + 127 * 3},
      {"SELECT a FROM t\nGROUP BY " + Repeated("a", 129),
       "Maximum number of GROUP BY columns (128) exceeded", 2, 10 + 128 * 3},
      {"SELECT t.x, x AS s FROM t ORDER BY s2", "", 1, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Sql);
    const TReportedError Error = PrepareError(Case.Sql);
    EXPECT_EQ(Error.Code, 11949);
    // An empty message marks a case where only the error code is checked; its line and column are
    // not compared.
    if (Case.Message.empty()) continue;
    // The table leaves out the ending shared by these messages, and it is added here.
    EXPECT_EQ(Error.Message, Case.Message + " in SELECT SQL statement");
    EXPECT_EQ(Error.Line, Case.Line);
    EXPECT_EQ(Error.Column, Case.Column);
  }
}

}  // namespace
}  // namespace vorlex::testing
