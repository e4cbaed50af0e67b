// The SELECT grammar: columns, INTO, FROM, WHERE, GROUP BY, HAVING, ORDER BY,
// the extensions after them and UNION, INTERSECT and EXCEPT.
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/short_string.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

namespace {

constexpr TParseOptions kQualifier = ParseOption(pmAllowTableQualifier);
// Aggregates are missing here; a condition on them belongs in HAVING.
constexpr TParseOptions kWhereOptions =
    ParseOption(pmAllowExtPredicates) | ParseOption(pmAllowParameters) |
    ParseOption(pmAllowSubSelects) | ParseOption(pmAllowTableQualifier);
// HAVING takes aggregates, but none of the parameters, sub-selects and extended predicates that
// WHERE allows.
constexpr TParseOptions kHavingOptions =
    ParseOption(pmAllowAggregates) | ParseOption(pmAllowTableQualifier);

// Words that end a FROM list's table item instead of naming it.
constexpr std::string_view kSelectTableStops[] = {
    "EXCLUSIVE", "LEFT",           "RIGHT",  "INNER",     "JOIN",   "WHERE",
    "ORDER",     "GROUP",          "HAVING", "TOP",       "RANGE",  "ENCRYPTED",
    "LOCALE",    "NOJOINOPTIMIZE", "UNION",  "INTERSECT", "EXCEPT", "FULL"};
// In the SELECT of INSERT ... SELECT the INSERT's COMMIT may follow.
constexpr std::string_view kInsertSelectTableStops[] = {
    "EXCLUSIVE", "LEFT",      "RIGHT",  "INNER", "JOIN",      "WHERE",  "ORDER",
    "GROUP",     "HAVING",    "TOP",    "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE",
    "UNION",     "INTERSECT", "EXCEPT", "FULL",  "COMMIT"};

}  // namespace

// Reads a SELECT in any of its roles: the statement itself, a sub-query, the SELECT of an INSERT
// or a member of a merge. The clauses are read in a fixed order, and the role decides how it ends:
// a merged query leaves ORDER BY and further merges to the query that holds it, and a nested one
// leaves the end of the statement to its caller.
void TSqlParser::ParseSelectQuery() {
  // "@@IDENTITY" is a form of its own, with neither columns nor FROM, so the rest of the grammar
  // is passed over.
  if (P.CheckToken('@')) {
    P.NextToken();
    P.ErrorIfNotSkipToken('@');
    SkipWord("IDENTITY");
    FQuery.Flags().SelectIdentity = true;
    ParseTerm();
    return;
  }
  if (IsWord("ALL")) {
    P.NextToken();
  } else if (IsWord("DISTINCT")) {
    FQuery.Flags().Distinct = true;
    P.NextToken();
  }
  do {
    ParseSelectColumnExpression();
  } while (P.SkipToken(','));
  const auto& Columns = FQuery.ResultFields();
  // SelectAll means exactly one unqualified star. "t.*" fails on the qualifier, "*, a" on the
  // count, and "COUNT(*)", which also has a star as its source field, on the Calculation.
  if (Columns.size() == 1 && !Columns.front()->IsExpression &&
      Columns.front()->Calculation == rcNone && Columns.front()->SourceFieldName == "*" &&
      Columns.front()->TableQualifier.empty()) {
    FQuery.Flags().SelectAll = true;
  }
  ParseInto();
  SkipWord("FROM");
  std::int32_t NextTable = 1;
  if (FQuery.GetSubSelectType() == stInsertSelect) {
    ParseFromList(kInsertSelectTableStops, NextTable);
  } else {
    ParseFromList(kSelectTableStops, NextTable);
  }
  ParseWhere();
  ParseGroupBy();
  ParseHaving();
  const bool Merged = FQuery.GetMergeType() != mtNone;
  if (!Merged) ParseOrderBy();
  ParseSelectExtensions();
  if (FQuery.Flags().Parenthesized) P.ErrorIfNotSkipToken(')');
  if (Merged) return;
  // A written ORDER BY ends the query, so a merge must come before it. The implicit one of a
  // sub-query doesn't count, because the text may still go on with UNION.
  if (!FQuery.Flags().OrderByPresent || FQuery.Flags().OrderByIsImplicit) ParseMerge();
  if (FQuery.GetSubSelectType() == stNone) ParseTerm();
}

void TSqlParser::ParseInto() {
  if (!IsWord("INTO")) return;
  // Only the statement's own query may name a result table.
  if (FQuery.GetParentQuery() != nullptr) P.InvalidExpressionError(false);
  P.NextToken();
  FQuery.Names().TargetTableName = ParseTableName();
  // A query that writes to a table of its own can't be a live view of its source, so the request
  // is withdrawn.
  FQuery.SetRequestLive(false);
}

void TSqlParser::ParseWhere() {
  if (!IsWord("WHERE")) return;
  P.NextToken();
  FQuery.WhereExpression().reset(P.ParseExpression1(kWhereOptions));
  FQuery.Flags().WherePresent = true;
}

// Reads an item of GROUP BY or ORDER BY, which is either a column or the number of one: "Name"
// fills FieldName and TableQualifier, "2" fills FieldNumber. The check lets through fields and
// constants, so what isn't a field below is a constant.
template <typename TItem>
void TSqlParser::ParseColumnItem(TItem& Item) {
  Item.Expression.reset(P.ParseExpression1(kQualifier));
  TExpToken* Tree = Item.Expression.get();
  V.CheckFieldConstantTokenType(Tree);
  if (Tree->TokenType == etFIELD) {
    Item.TableQualifier = Tree->TableName;
    Item.FieldName = Tree->FieldName;
  } else {
    Item.FieldNumber = ParseColumnNumber(Tree);
  }
}

void TSqlParser::ParseGroupBy() {
  if (!IsWord("GROUP")) return;
  P.NextToken();
  SkipWord("BY");
  do {
    auto Owned = std::make_unique<TGroupByField>(&FQuery);
    TGroupByField& Item = *Owned;
    FQuery.GroupByFields().push_back(std::move(Owned));
    const std::int32_t Start = P.TokenOffset();
    ParseColumnItem(Item);
    // Cut right after the item, before the comma is skipped.
    Item.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
  } while (P.SkipToken(','));
  FQuery.Flags().GroupByPresent = true;
}

void TSqlParser::ParseHaving() {
  if (!IsWord("HAVING")) return;
  P.NextToken();
  FQuery.HavingExpression().reset(P.ParseExpression1(kHavingOptions));
  FQuery.Flags().HavingPresent = true;
  FQuery.Flags().HavingPresentForCheck = true;
}

// May run twice for one query: from ParseSelectQuery, and again from ParseMerge once merged
// queries have been read. The test of OrderByPresent keeps the second run from adding another
// implicit item.
void TSqlParser::ParseOrderBy() {
  TQueryFlags& Flags = FQuery.Flags();
  if (!IsWord("ORDER")) {
    if (FQuery.GetSubSelectType() == stSubSelect && !Flags.OrderByPresent) {
      // A sub-query is read in the order of its first column.
      auto Item = std::make_unique<TOrderByField>(&FQuery);
      Item->FieldNumber = 1;
      // The text "1" is what would have been there had the order been written as a column number.
      Item->ExpressionText.assign(1, '1');
      FQuery.OrderByFields().push_back(std::move(Item));
      Flags.OrderByPresent = true;
      Flags.OrderByIsImplicit = true;
      Flags.OrderByNoCase = false;
    }
    return;
  }
  P.NextToken();
  SkipWord("BY");
  // In a sub-query such as "SELECT a FROM x UNION SELECT a FROM y ORDER BY a", the first run added
  // the implicit item before the UNION was seen; the written order now takes its place instead of
  // following it.
  if (Flags.OrderByIsImplicit) FreeItemsLastToFirst(FQuery.OrderByFields());
  Flags.OrderByIsImplicit = false;
  do {
    auto Owned = std::make_unique<TOrderByField>(&FQuery);
    TOrderByField& Item = *Owned;
    FQuery.OrderByFields().push_back(std::move(Owned));
    const std::int32_t Start = P.TokenOffset();
    ParseColumnItem(Item);
    Item.Descending = ParseSortDirection();
    // Cut after the direction, so that the text holds it as well.
    Item.ExpressionText = ShortString(P.ExpressionTextFrom(Start));
  } while (P.SkipToken(','));
  if (IsWord("NOCASE")) {
    Flags.OrderByNoCase = true;
    P.NextToken();
  }
  Flags.OrderByPresent = true;
}

// Turns the constant into a 16-bit number, with 0 for NULL and for values that don't fit. 70000
// becomes 0; a bare cast would make it 4464, which might be taken for a real column.
std::uint16_t TSqlParser::ParseColumnNumber(TExpToken* Constant) {
  V.CheckIntegerTypes(Constant, false);
  std::int64_t Value = 0;
  if (Constant->ValueData != nullptr && !Constant->ValueIsNull) {
    // The bytes are read in the width of their type: eight for a 64-bit integer, otherwise four,
    // widened with the sign so that a negative number is still seen as one.
    if (Constant->DataType == VORLEX_TYPE_INT64) {
      std::memcpy(&Value, Constant->ValueData, sizeof(std::int64_t));
    } else {
      std::int32_t Narrow = 0;
      std::memcpy(&Narrow, Constant->ValueData, sizeof(std::int32_t));
      Value = Narrow;
    }
  }
  // 0 is never a column number: preparation refuses it with the other
  // numbers out of range.
  if (Value < 0 || Value > std::numeric_limits<std::uint16_t>::max()) Value = 0;
  return static_cast<std::uint16_t>(Value);
}

// The extensions are optional but ordered: TOP, LOCALE, ENCRYPTED, then the join options.
// ParseMerge calls this again, so after a merge they may follow the last query too.
void TSqlParser::ParseSelectExtensions() {
  if (IsWord("TOP")) {
    P.NextToken();
    FQuery.SetTopValue(ParseInteger("Integer"));
  }
  if (IsWord("LOCALE")) ParseLocale();
  if (IsWord("ENCRYPTED")) ParseEncrypted();
  ParseJoinOptimizeOptions();
}

void TSqlParser::ParseLocale() {
  P.NextToken();
  TTableOptions& Options = FQuery.TableOptions();
  TDataEngine& Engine = DataEngine();
  if (IsWord("CODE")) {
    P.NextToken();
    std::uint32_t Code = 0;
    const std::string Text = P.TokenText();
    // Three things must hold for the number: from_chars reports no error, which an overflow such
    // as 5000000000 would raise; it has read the text to its end; and the code fits a signed
    // 32-bit LocaleID. The engine is asked last, once Code is known to be usable.
    const auto Read = std::from_chars(Text.data(), Text.data() + Text.size(), Code);
    if (P.TokenClass() != tcInteger || Read.ec != std::errc() ||
        Read.ptr != Text.data() + Text.size() || Code > 0x7FFFFFFFu ||
        !Engine.IsValidLocale(Code)) {
      P.ExpectedExpressionError("locale code", false);
    }
    Options.LocaleID = static_cast<std::int32_t>(Code);
  } else {
    if ((!P.TokenIsSymbol() && !P.TokenIsString()) ||
        !Engine.IsValidLocaleConstant(P.TokenAsString())) {
      P.ExpectedExpressionError("locale constant", false);
    }
    Options.LocaleID =
        static_cast<std::int32_t>(Engine.ConvertLocaleConstantToID(P.TokenAsString()));
  }
  // Neither branch has moved past its token, so this step serves both.
  P.NextToken();
  Options.LocaleGiven = true;
}

void TSqlParser::ParseEncrypted() {
  P.NextToken();
  SkipWord("WITH");
  if (!P.TokenIsString()) P.ExpectedExpressionError("String", false);
  TTableOptions& Options = FQuery.TableOptions();
  Options.Password = ShortString(P.TokenAsString());
  // Encrypted follows from whether the password has any characters, while EncryptedGiven records
  // that the clause was written at all.
  Options.Encrypted = !Options.Password.empty();
  Options.EncryptedGiven = true;
  P.NextToken();
}

// Reads the chain of merged queries and adds each to this one in the order written. "A UNION B
// EXCEPT C" leaves A holding B as mtUnion and C as mtExcept; the members don't nest, because a
// merged query returns before it looks for a merge.
void TSqlParser::ParseMerge() {
  bool Merged = false;
  for (;;) {
    TMergeType Type;
    if (IsWord("UNION")) {
      Type = mtUnion;
    } else if (IsWord("INTERSECT")) {
      Type = mtIntersect;
    } else if (IsWord("EXCEPT")) {
      Type = mtExcept;
    } else {
      break;
    }
    P.NextToken();
    if (IsWord("ALL")) {
      // Each ALL form follows its plain form in the enumeration.
      Type = static_cast<TMergeType>(Type + 1);
      P.NextToken();
    } else if (IsWord("DISTINCT")) {
      P.NextToken();
    }
    // Only a SELECT may be merged.
    if (!P.CheckToken('(') && !IsWord("SELECT")) P.ExpectedExpressionError("SELECT", false);
    auto Owned = std::make_unique<TDataQuery>(&FStatement);
    TDataQuery& Query = *Owned;
    Query.SetRequestLive(true);
    // Has to be set before ParseNestedQuery: ParseSelectQuery looks at the merge type to decide
    // that ORDER BY isn't the member's to read.
    Query.SetMergeType(Type);
    FQuery.AddMergeQuery(std::move(Owned));
    ParseNestedQuery(Query);
    Merged = true;
  }
  // With no merge, the ORDER BY and extensions were already read by ParseSelectQuery. After one,
  // those that follow the last member belong to the merged result and are recorded here, on the
  // query that holds the members.
  if (!Merged) return;
  ParseOrderBy();
  ParseSelectExtensions();
}

}  // namespace vorlex
