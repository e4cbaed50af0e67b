/*
 * Turns a query's settings and decisions into readable plan text, handed line by line to the
 * query's Plan method, where an empty string gives a blank line. The writers return at once unless
 * the query asks for a plan, so callers need no test of their own. They decide nothing themselves:
 * they read flags, the prepared decisions and the cursors, so preparation has to come first. The
 * canned section also needs the result cursor, and the footer needs the row count and time of a
 * finished execution.
 */
#include "engine/sql/execution/query_plan.h"

#include <charconv>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/strings/plan_texts.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

constexpr int PlanWidth = 80;
// These two field numbers name no column of the result, so the listing of the ordering columns
// passes over them instead of looking up a definition.
constexpr std::int16_t RecordIDField = -1;
constexpr std::int16_t RecordHashField = -2;

bool IsStatementQuery(const TDataQuery& Query) {
  return Query.GetParentQuery() == nullptr;
}

std::string TrimTrailingBlanks(std::string Text) {
  // The empty test has to come first, as back() on an empty string is undefined; a text of blanks
  // alone ends up empty.
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r' ||
                           Text.back() == '\n')) {
    Text.pop_back();
  }
  return Text;
}

// "... will be ordered by ..." for the index Position of Cursor's table.
void WriteIndexOrderLine(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t Position) {
  const std::string Table = Cursor.GetTableName();
  // Position 255 stands for reading without an index, 0 for the primary index, and 1 to 254 for a
  // secondary one.
  if (Position == 255) {
    Query.Plan("Result set will be in physical record order for the table " + Table);
  } else if (Position > 0) {
    const TIndexDefinition* Index = Cursor.GetTable()->GetIndexDefinition(Position);
    // A position without a definition leaves the name blank in the plan instead of following a
    // null pointer.
    const std::string Name = Index != nullptr ? Index->Name : std::string();
    Query.Plan("Result set will be ordered by the secondary index " + Name + " for the table " +
               Table);
  } else {
    Query.Plan("Result set will be ordered by the primary index for the table " + Table);
  }
  Query.Plan("");
}

std::string ExpressionText(const TExpToken* Tree) {
  std::string Text;
  BuildExpressionLiteral(Tree, Text);
  return Text;
}

void WriteSection(TDataQuery& Query, const std::string& Title) {
  Query.Plan(Title);
  // The underline is as long as the title: "Result Set Generation" gets 21 dashes.
  Query.Plan(std::string(Title.size(), '-'));
  Query.Plan("");
}

}  // namespace

std::string FormatPlanSeconds(double Seconds) {
  char Text[64];
  // to_chars ignores the locale and writes no terminating null, so the string is built from both
  // ends. The shortest form of a double is far below 64 characters, so the call cannot run out of
  // room.
  const auto End = std::to_chars(Text, Text + sizeof(Text), Seconds).ptr;
  return std::string(Text, End);
}

void WritePlanHeader(TDataQuery& Query) {
  if (!Query.GetGeneratePlan()) return;
  const bool Own = IsStatementQuery(Query);
  const std::string Rule(PlanWidth, Own ? '=' : '-');
  Query.Plan(Rule);
  // Having no parent settles the first case; the merge type is looked at only for a query that has
  // one, to tell a merged query from a sub-query.
  if (Own) {
    Query.Plan("SQL statement (Executed with 4.25 Build 5)");
  } else if (Query.GetMergeType() != mtNone) {
    Query.Plan(GetMergeTypeText(Query.GetMergeType()) + " query");
  } else {
    Query.Plan("Sub-query");
  }
  Query.Plan(Rule);
  Query.Plan("");
  Query.Plan(TrimTrailingBlanks(Query.GetStatementText()));
  Query.Plan("");
}

void WritePlanFooter(TDataQuery& Query) {
  if (!Query.GetGeneratePlan()) return;
  // A nested query closes with the thin rule its header opened with and reports no figures.
  if (!IsStatementQuery(Query)) {
    Query.Plan(std::string(PlanWidth, '-'));
    Query.Plan("");
    return;
  }
  Query.Plan(std::string(PlanWidth, '='));
  Query.Plan(">>>>> " + std::to_string(QueryExecution(Query).GetRowsAffected()) +
             " rows affected in " + FormatPlanSeconds(QueryExecution(Query).GetExecutionTime()) +
             " seconds");
  Query.Plan(std::string(PlanWidth, '='));
}

void WriteLiveResultPlan(TDataQuery& Query) {
  if (!Query.GetGeneratePlan()) return;
  WriteSection(Query, "Result Set Generation");
  Query.Plan("Result set will be live");
  Query.Plan("");
  Query.Plan("Result set will consist of one or more rows");
  Query.Plan("");
  // REQUIRES: a driver with an open cursor; both pointers are followed without a test.
  TDataCursor& Cursor = *PreparedQuery(Query).GetDriver()->GetCursor();
  WriteIndexOrderLine(Query, Cursor, Cursor.GetIndexPos());
}

void WriteCannedResultPlan(TDataQuery& Query) {
  if (!Query.GetGeneratePlan()) return;
  const TQueryFlags& Flags = Query.Flags();
  WriteSection(Query, "Result Set Generation");
  Query.Plan("Result set will be canned");
  Query.Plan("");
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  TDataTable& Table = *Result.GetTable();
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  // A single grouped row has its own wording and no group columns to list, so it is kept out of
  // Grouped even when the GROUP BY flag is set.
  const bool Grouped = Flags.GroupByPresent && !Decided.SingleGroupedRow;
  if (Decided.SingleGroupedRow) {
    Query.Plan("Result set will consist of one grouped row");
    Query.Plan("");
  } else if (Grouped) {
    Query.Plan("Result set will consist of one or more grouped rows");
    Query.Plan("");
    Query.Plan("Result set will be grouped by the following column(s) using a temporary index:");
    Query.Plan("");
    // The group columns, whether the groups are found through the "GroupBy"
    // index or through a primary index in group order.
    for (const auto& Item : Query.GroupByFields()) {
      Query.Plan(
          Result.GetPhysicalFieldDefinition(static_cast<std::uint16_t>(Item->FieldNumber))->Name);
    }
    Query.Plan("");
    if (Flags.HavingPresent && Query.HavingExpression() != nullptr) {
      Query.Plan("The expression:");
      Query.Plan("");
      Query.Plan(ExpressionText(Query.HavingExpression().get()));
      Query.Plan("");
      Query.Plan(
          "will be applied to each grouped row in the result set after the result set is "
          "generated");
      Query.Plan("");
    }
  } else {
    if (Decided.Distinct) {
      Query.Plan("Result set will consist of one or more distinct rows");
      Query.Plan("");
      Query.Plan(
          "Duplicate result set rows will be removed using a temporary index on all of the "
          "result set columns");
    } else {
      Query.Plan("Result set will consist of one or more rows");
    }
    Query.Plan("");
  }
  // An ORDER BY marked implicit is not reported as one; a grouped result then gets the line about
  // the grouping index instead.
  const bool Ordered = Flags.OrderByPresent && !Flags.OrderByIsImplicit;
  if (Ordered && Decided.LiveOrderBy) {
    // Here the driver's own index gives the order, so the position is looked up on the driver's
    // table and not on the result's.
    WriteIndexOrderLine(Query, *PreparedQuery(Query).GetDriver()->GetCursor(),
                        Decided.LiveOrderByIndexPos);
  } else if (Ordered) {
    Query.Plan(std::string("Result set will be ordered by the following column(s) using a ") +
               (Flags.OrderByNoCase ? "case-insensitive" : "case-sensitive") + " temporary index:");
    Query.Plan("");
    // The columns are read back from the result table's primary index, not from the ORDER BY list,
    // so that index has to be in place before the plan is written. Without it only the heading
    // appears.
    const TIndexDefinition* Primary = Table.GetIndexDefinition(0);
    for (std::size_t Key = 0; Primary != nullptr && Key < Primary->FieldNumbers.size(); ++Key) {
      const std::int16_t Field = Primary->FieldNumbers[Key];
      if (Field == RecordIDField || Field == RecordHashField) continue;
      // Zero ends the keys in use. Field numbers 3, -1, 5, 0 therefore list columns 3 and 5: the
      // -1 is skipped and the 0 stops the loop.
      if (Field <= 0) break;
      Query.Plan(Result.GetPhysicalFieldDefinition(static_cast<std::uint16_t>(Field))->Name +
                 (Primary->DescendingFields[Key] != 0 ? " DESC" : " ASC"));
    }
    Query.Plan("");
  } else if (Grouped) {
    Query.Plan("Result set will be ordered by the temporary index created for the grouping");
    Query.Plan("");
  }
  if (!Query.GetMergeQueries().empty()) {
    Query.Plan(
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
        "operations, and any distinct merging will use a temporary index");
    Query.Plan("");
  }
}

void WriteScanAndJoinPlan(TDataQuery& Query) {
  if (!Query.GetGeneratePlan()) return;
  const TTreePtr& Scan = PreparedQuery(Query).ScanExpression();
  // A null tree means there is no condition left to test row by row, so the whole section is
  // omitted.
  if (Scan != nullptr) {
    WriteSection(Query, "Scan Expression Execution");
    Query.Plan("The expression:");
    Query.Plan("");
    Query.Plan(ExpressionText(Scan.get()));
    Query.Plan("");
    Query.Plan(
        "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the "
        "result set is generated");
    Query.Plan("");
  }
  if (PreparedQuery(Query).GetJoinsPresent()) {
    WriteSection(Query, "Join Execution");
    if (Query.Flags().JoinOptimizeCosts) {
      Query.Plan("Costs ARE being taken into account when executing this join");
      Query.Plan(
          "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
          "optimizer to stop considering costs when optimizing this join");
    } else {
      Query.Plan("Costs ARE NOT being taken into account when executing this join");
      Query.Plan(
          "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
          "optimizer to consider costs when optimizing this join");
    }
    Query.Plan("");
  }
}

}  // namespace vorlex
