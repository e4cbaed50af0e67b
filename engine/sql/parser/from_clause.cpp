// FROM lists, table items with their correlation names, JOIN clauses and the
// duplicate-name check.
#include <memory>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"
#include "engine/sql/sources/source_table.h"

namespace vorlex {

namespace {

// Unlike the WHERE options of SELECT, these leave out sub-selects; aggregates are left out in
// both.
constexpr TParseOptions kJoinConditionOptions = ParseOption(pmAllowExtPredicates) |
                                                ParseOption(pmAllowParameters) |
                                                ParseOption(pmAllowTableQualifier);

// Words after a joined table that must not be taken for its correlation name. FULL is here so that
// it stays unread and ParseJoins can refuse it.
constexpr std::string_view kJoinedTableStops[] = {"EXCLUSIVE", "ON", "FULL"};

}  // namespace

// Counts and skips the parentheses in front of a table item. The caller hands the count to
// ParseJoins, which closes them again; the limit is tested before the parenthesis is skipped, so
// the error stands at the one too many.
int TSqlParser::ParseJoinLeftParens() {
  int Count = 0;
  while (P.CheckToken('(')) {
    if (++Count > MaxFromParentheses) P.InvalidExpressionError(false);
    P.NextToken();
  }
  return Count;
}

// After AS, a symbol is accepted even if it is a stop word; without AS, a stop word belongs to the
// following clause and false is returned with Alias unchanged.
bool TSqlParser::ParseCorrelationName(std::string& Alias, TStopWords Stops) {
  if (IsWord("AS")) {
    P.NextToken();
    if (!P.TokenIsSymbol()) P.ExpectedExpressionError("table correlation name", false);
  } else if (!P.TokenIsSymbol() || IsAnyWord(Stops)) {
    return false;
  }
  Alias = P.TokenAsString();
  P.NextToken();
  return true;
}

// Stores the table in SourceTables, which owns it; the returned pointer is for the caller's
// reference, such as a join's Table.
TSourceTable* TSqlParser::ParseTableItem(std::int32_t OutputOrder, TStopWords Stops) {
  auto Owned = std::make_unique<TSourceTable>(&FQuery);
  TSourceTable* Table = Owned.get();
  FQuery.SourceTables().push_back(std::move(Owned));
  Table->SetOutputOrder(OutputOrder);
  Table->SetPosition(P.GetCurLine(), P.GetCurColumn());
  Table->SetTableName(ParseTableName());
  std::string Alias;
  if (ParseCorrelationName(Alias, Stops)) Table->SetAlias(Alias);
  if (IsWord("EXCLUSIVE")) {
    Table->SetExclusive(true);
    P.NextToken();
  }
  // This waits until the alias is set, because the comparison is by correlation name: "Staff A,
  // Staff B" must count as two different names.
  CheckForDuplicateSourceTable(*Table);
  return Table;
}

void TSqlParser::CheckForDuplicateSourceTable(const TSourceTable& Table) {
  for (const auto& Other : FQuery.SourceTables()) {
    // The table is already in the list and would otherwise match itself.
    if (Other.get() == &Table) continue;
    if (OSCompareFileNames(Other->GetCorrelationName(), Table.GetCorrelationName()) == 0) {
      V.GeneralError(Other->GetLine(), Other->GetColumn(),
                     "Duplicate table or table correlation name " + Table.GetCorrelationName());
    }
  }
}

// Reads joins until no join word follows. In "(A JOIN B ON x) JOIN C ON y" OpenParens starts at 1,
// falls to 0 after x, and the loop goes on to C. NextTable is shared with ParseFromList, so A, B
// and C get 1, 2 and 3.
void TSqlParser::ParseJoins(std::int32_t& NextTable, int& OpenParens) {
  for (;;) {
    // A ")" closes a group after a table item or a join condition.
    while (OpenParens > 0 && P.CheckToken(')')) {
      P.NextToken();
      --OpenParens;
    }
    TJoinType JoinType = jtInner;
    if (IsWord("JOIN")) {
      P.NextToken();
    } else if (IsWord("INNER")) {
      P.NextToken();
      SkipWord("JOIN");
    } else if (IsWord("LEFT") || IsWord("RIGHT")) {
      JoinType = IsWord("LEFT") ? jtLeftOuter : jtRightOuter;
      P.NextToken();
      if (IsWord("OUTER")) P.NextToken();
      SkipWord("JOIN");
    } else {
      break;
    }
    FQuery.Flags().JoinsPresent = true;
    TSourceTable* Table = ParseTableItem(NextTable++, kJoinedTableStops);
    SkipWord("ON");
    auto Join = std::make_unique<TJoinExpression>();
    Join->JoinType = JoinType;
    Join->Table = Table;
    // The pointer is taken before the move empties Join, as the condition is filled in once the
    // join is in the list.
    TJoinExpression* Added = Join.get();
    FQuery.JoinExpressions().push_back(std::move(Join));
    Added->Condition.reset(P.ParseExpression1(kJoinConditionOptions));
  }
  if (IsWord("FULL")) P.InvalidExpressionError(false);
  // A group still open when the joins run out has lost its closing parenthesis.
  if (OpenParens > 0) P.ExpectedExpressionError(")", false);
}

// Each item between commas has its own parentheses, which must close before the next comma. A
// comma sets JoinsPresent just as a JOIN does, since it too brings in a second table.
void TSqlParser::ParseFromList(TStopWords Stops, std::int32_t& NextTable) {
  do {
    int OpenParens = ParseJoinLeftParens();
    ParseTableItem(NextTable++, Stops);
    ParseJoins(NextTable, OpenParens);
    if (!P.CheckToken(',')) break;
    P.NextToken();
    FQuery.Flags().JoinsPresent = true;
  } while (true);
}

}  // namespace vorlex
