/*
 * Turns a parsed SELECT into one that can be executed, choosing between a live result on the
 * source table's own cursor and a canned result table. PrepareSelectQuery opens the sources and
 * verifies the columns, which gives them types, numbers and unique names; the ORDER BY check and
 * the search for a matching index build on these. Findings gather in the prepared query's
 * TSelectDecisions, which CanReturnLiveResult reads to pick OpenLiveResult or PrepareCannedResult.
 * The canned road sets up joins, WHERE and HAVING before it creates the table. Errors in the
 * statement go through the verifier, at the token concerned where there is one.
 */
#include "engine/sql/select/select_preparation.h"

#include <memory>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/joins/join_setup.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/select/result_table.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/sql/where/result_names.h"
#include "engine/sql/where/where_reduction.h"
#include "engine/sql/where/where_verification.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The longest string or bytes value an expression column keeps.
constexpr std::uint16_t MaxExpressionValueSize = 512;
// Longest origin text of a result field.
constexpr std::size_t MaxOriginLength = 100;

TExpressionVerifier& Verifier(TDataQuery& Query) {
  return *Query.GetStatement()->GetVerifier();
}

// A field with a Calculation is not taken for a star, so an aggregate over * is not expanded into
// columns.
bool IsStar(const TResultField& Field) {
  return Field.Calculation == rcNone && Field.Expression != nullptr &&
         Field.Expression->TokenType == etFIELD && Field.Expression->FieldName == "*";
}

bool IsBlob(std::uint8_t DataType) {
  return DataType == VORLEX_TYPE_BLOB;
}

// The node that carries the column's value type: an aggregate's argument.
TExpToken* ValueNode(TResultField& Field) {
  TExpToken* Tree = Field.Expression.get();
  if (Field.Calculation != rcNone && Tree != nullptr && Tree->TokenType == etFUNC) {
    TExpToken* Argument = Tree->GetArgumentExpToken(0);
    // Without an argument node the aggregate token itself is returned, so null comes back only for
    // a field that has no expression.
    if (Argument != nullptr) return Argument;
  }
  return Tree;
}

// Inserts one column per field of Table at Position (advanced past them).
void AddAllResultFields(TDataQuery& Query, TSourceTable& Table, std::size_t& Position,
                        std::int32_t Line, std::int32_t Column) {
  TDataCursor& Cursor = *Table.GetCursor();
  auto& Fields = Query.ResultFields();
  const std::uint16_t Count = Cursor.Records().GetPhysicalFieldCount();
  for (std::uint16_t Number = 1; Number <= Count; ++Number) {
    const TFieldDefinition& Definition = *Cursor.GetPhysicalFieldDefinition(Number);
    auto Field = std::make_unique<TResultField>(&Query);
    Field->SourceTable = &Table;
    Field->TableQualifier = Table.GetCorrelationName();
    Field->SourceFieldName = Definition.Name;
    Field->SourceFieldNumber = Number;
    Field->ExpressionText = Definition.Name;
    Field->ResultName = Definition.Name;
    // Marks the name as given, so VerifyOneField hands it to GetUniqueResultName as an alias.
    Field->ResultNameIsDefault = false;
    auto* Node = new TExpToken();
    Node->TokenType = etFIELD;
    Node->TokenOperator = eoFIELD;
    Node->FieldName = Definition.Name;
    Node->TableName = Table.GetCorrelationName();
    // The star's position goes on each new node, so a later error about one of these columns
    // points at the star in the statement.
    Node->SourceLine = Line;
    Node->SourceColumn = Column;
    Field->Expression.reset(Node);
    // Inserting and advancing keeps the table's field order. A star at index 1 over a table of
    // three fields fills 1 to 3 and leaves Position at 4, where the column that followed the star
    // now stands.
    Fields.insert(Fields.begin() + static_cast<std::ptrdiff_t>(Position), std::move(Field));
    ++Position;
  }
}

// Replaces each star by the fields of its table or, without a qualifier, of all source tables. The
// index is moved by hand only for ordinary columns; after a star AddAllResultFields has already
// moved it past the inserted ones, so they are not examined again.
void ExpandStars(TDataQuery& Query) {
  auto& Fields = Query.ResultFields();
  for (std::size_t I = 0; I < Fields.size();) {
    if (!IsStar(*Fields[I])) {
      ++I;
      continue;
    }
    // Moved out before the erase, because its token is still needed for the qualifier, the
    // position and the error messages.
    std::unique_ptr<TResultField> Star = std::move(Fields[I]);
    Fields.erase(Fields.begin() + static_cast<std::ptrdiff_t>(I));
    TExpToken* Node = Star->Expression.get();
    if (!Star->ResultNameIsDefault) {
      Verifier(Query).GeneralError(Node,
                                   "Invalid use of column correlation name " + Star->ResultName);
    }
    if (!Node->TableName.empty()) {
      TSourceTable* Table = FindSourceTable(Query, Node->TableName);
      // The next call dereferences Table, so this relies on the error not returning.
      if (Table == nullptr) Verifier(Query).ExpectedTokenTypesError(Node, ExpTokenTypeBit(etFIELD));
      AddAllResultFields(Query, *Table, I, Node->SourceLine, Node->SourceColumn);
      continue;
    }
    // Sorting a copy leaves the prepared query's own table order as it is, and the stable sort
    // keeps tables of equal rank in that order.
    std::vector<TSourceTable*> Tables = PreparedQuery(Query).SourceTables();
    std::stable_sort(Tables.begin(), Tables.end(), [](TSourceTable* A, TSourceTable* B) {
      return CompareOutputOrders(A, B) < 0;
    });
    for (TSourceTable* Table : Tables) {
      AddAllResultFields(Query, *Table, I, Node->SourceLine, Node->SourceColumn);
    }
  }
}

// Type, size and scale of an expression column, with the size rules.
void SetExpressionType(TDataQuery& Query, TResultField& Field, const TExpToken& Node) {
  Field.DataType = Node.DataType;
  Field.SubType = Node.SubType;
  Field.Scale = Node.Scale;
  std::int32_t Size = Node.DataSize;
  if (Node.DataType == VORLEX_TYPE_ZSTRING) {
    // String sizes include one byte beyond the text, which SetupLiveMapping takes off again. Sizes
    // 2 to 513 stay as they are, while 0, 1 or 600 become 513.
    if (Size > MaxExpressionValueSize + 1 || Size <= 1) Size = MaxExpressionValueSize + 1;
  } else if (Node.DataType == VORLEX_TYPE_BYTES || Node.DataType == VORLEX_TYPE_VARBYTES) {
    // Unlike strings, bytes values are not cut down: a size of 600 is an error, and a size of 0
    // becomes 512.
    if (Size > MaxExpressionValueSize) {
      Verifier(Query).GeneralError(
          Field.Expression.get(),
          "Maximum field size (512) exceeded for column expression " + Field.ExpressionText);
    }
    if (Size == 0) Size = MaxExpressionValueSize;
  } else if (Node.DataType == 0) {
    Verifier(Query).GeneralError(Field.Expression.get(), "Invalid column expression");
  }
  Field.DataSize = static_cast<std::uint16_t>(Size);
}

// Verifies one column and fills in what later steps read from it: value type, source field, stored
// type, result number and unique name. The expression is verified first because the types copied
// below come from its tokens. Index counts from zero and the result number from one. The column's
// effect on the whole query, such as BLOBs or aggregates, is noted in the prepared decisions.
void VerifyOneField(TDataQuery& Query, TResultField& Field, std::size_t Index) {
  TExpToken* Tree = Field.Expression.get();
  VerifyColumnExpression(Query, Tree);
  TExpToken* Value = ValueNode(Field);
  if (Field.IsExpression) {
    SetExpressionType(Query, Field, *Value);
  } else {
    // A plain column, or an aggregate directly over one, takes its table and field number from the
    // value token. The table's correlation name then replaces the qualifier the field had.
    Field.DataType = Value->DataType;
    Field.SubType = Value->SubType;
    Field.DataSize = static_cast<std::uint16_t>(Value->DataSize);
    Field.Scale = Value->Scale;
    Field.SourceTable = static_cast<TSourceTable*>(Value->SourceTable);
    Field.SourceFieldNumber = Value->FieldNumber;
    if (Field.SourceTable != nullptr)
      Field.TableQualifier = Field.SourceTable->GetCorrelationName();
  }
  // The type the result table stores: an aggregate's own, else the column's.
  if (Field.Calculation != rcNone) {
    Field.ResultDataType = Tree->DataType;
    Field.ResultSubType = Tree->SubType;
    Field.ResultDataSize = static_cast<std::uint16_t>(Tree->DataSize);
  } else {
    Field.ResultDataType = Field.DataType;
    Field.ResultSubType = Field.SubType;
    Field.ResultDataSize = Field.DataSize;
  }
  TSelectDecisions& Decided = PreparedQuery(Query).Select();
  // The value type is tested, not the stored one, so an aggregate over a BLOB column sets
  // BlobColumns too.
  if (IsBlob(Field.DataType)) {
    Decided.BlobColumns = true;
    if (Field.IsExpression) Decided.BlobExpressionColumns = true;
  }
  Field.ResultFieldNumber = static_cast<std::uint16_t>(Index + 1);
  const bool Named = !Field.ResultNameIsDefault;
  // Copied out first, because the call below overwrites ResultName with the unique name.
  const std::string Alias = Named ? Field.ResultName : std::string();
  const std::string Source = Field.IsExpression ? std::string() : Field.SourceFieldName;
  Field.ResultName = GetUniqueResultName(Query, Index, Source, Alias, Field.Calculation);
  // COUNT(*) has no column of its own, so it is tied to the first field of the driver table,
  // replacing what was copied above.
  if (Field.Calculation == rcCount && Field.CountAll) {
    Field.SourceTable = PreparedQuery(Query).GetDriver();
    Field.SourceFieldNumber = 1;
  }
  // The two flags together describe the whole column list: SUM(A) sets the first, a plain column A
  // the second, SUM(A) + B both, and a constant neither. VerifyResultFields and
  // CanReturnSingleRowResult decide by the pair.
  if (Field.Calculation != rcNone) {
    Decided.AggregateColumns = true;
  } else if (!Field.IsExpression || ContainsFieldsOutsideAggregates(Tree)) {
    Decided.NonAggregateColumns = true;
  }
  if (Field.IsExpression && Field.Calculation == rcNone && Field.ExpressionContainsAggregates) {
    Decided.AggregateColumns = true;
  }
}

// Each aggregate inside an expression column reads its hidden column.
void VerifyAggregateResultFields(TDataQuery& Query) {
  // Hidden columns are numbered on from the visible ones: with 3 visible columns the first hidden
  // one becomes result field 4.
  std::uint16_t Number = static_cast<std::uint16_t>(Query.ResultFields().size());
  for (const auto& Hidden : Query.HiddenResultFields()) {
    VerifyOneField(Query, *Hidden, Number);
    Hidden->ResultFieldNumber = ++Number;
    TExpToken* Node = Hidden->AggregateNode;
    if (Node == nullptr) continue;
    // The node inside the visible expression becomes a reference to the hidden column, so that
    // column's number and type have to be set by now. Clearing AggregateNode afterwards keeps the
    // node from being converted twice.
    MakeResultColumnReference(*Node, *Hidden);
    Hidden->AggregateNode = nullptr;
  }
}

// Shared check of ORDER BY and GROUP BY items. Each item leaves with a one-based result column
// number, either its own or one found by name, so later code can work by number alone. Too many
// items, unknown columns and BLOB columns are errors.
template <typename TItem>
void VerifyKeyItems(TDataQuery& Query, std::vector<std::unique_ptr<TItem>>& Items,
                    const std::string& Clause, int KeyLimit) {
  TExpressionVerifier& V = Verifier(Query);
  const int Count = static_cast<int>(Items.size());
  if (Count > KeyLimit) {
    // The item at index KeyLimit is the first one too many, so the error points there; if it has
    // no expression the message goes out without a position.
    TExpToken* At = Items[static_cast<std::size_t>(KeyLimit)]->Expression.get();
    const std::string Message =
        "Maximum number of " + Clause + " columns (" + std::to_string(KeyLimit) + ") exceeded";
    if (At != nullptr) V.GeneralError(At, Message);
    V.GeneralError(0, 0, Message);
  }
  const auto& Fields = Query.ResultFields();
  for (const auto& Item : Items) {
    TExpToken* At = Item->Expression.get();
    const TResultField* Field = nullptr;
    if (Item->FieldNumber != 0) {
      // Has to come before the lookup below: with 3 columns, number 4 is refused and number 3
      // reads index 2.
      if (Item->FieldNumber > Fields.size()) V.ExpectedExpressionError(At, "column number");
      Field = Fields[Item->FieldNumber - 1u].get();
      if (IsBlob(Field->DataType)) V.GeneralError(At, "Invalid " + Clause + " BLOB column number");
    } else {
      std::uint16_t Number = 0;
      Field = FindResultField(Query, false, Item->FieldName, Number, Item->TableQualifier);
      if (Field == nullptr) V.ExpectedExpressionError(At, "column name");
      Item->FieldNumber = Number;
      if (IsBlob(Field->DataType)) V.GeneralError(At, "Invalid " + Clause + " BLOB column name");
    }
  }
}

// Each merged query has as many columns as this one, of compatible types;
// BLOB columns need the ALL form.
void VerifyMergedColumns(TDataQuery& Query) {
  TExpressionVerifier& V = Verifier(Query);
  const auto& Fields = Query.ResultFields();
  for (const auto& Merged : Query.GetMergeQueries()) {
    const auto& Others = Merged->ResultFields();
    TExpToken* At = Others.empty() ? nullptr : Others.front()->Expression.get();
    // The pairwise loop below indexes both lists with one counter, so the counts have to agree
    // first.
    if (Others.size() != Fields.size()) {
      const std::string Message =
          "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
          "must match";
      if (At != nullptr) V.GeneralError(At, Message);
      V.GeneralError(0, 0, Message);
    }
    const TMergeType Type = Merged->GetMergeType();
    const bool All = Type == mtUnionAll || Type == mtIntersectAll || Type == mtExceptAll;
    // This reads the merged query's own decisions, so its columns must have been verified before
    // this query's.
    if (!All && (PreparedQuery(Query).Select().BlobColumns ||
                 PreparedQuery(*Merged).Select().BlobColumns)) {
      V.GeneralError(At,
                     "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the "
                     "ALL clause on queries containing BLOB columns");
    }
    for (std::size_t I = 0; I < Fields.size(); ++I) {
      // An aggregate takes part with its argument's type, so MAX(Name) is compared by the type of
      // Name.
      TExpToken* Mine = ValueNode(*Fields[I]);
      TExpToken* Theirs = ValueNode(*Others[I]);
      V.CheckArgumentTypes(Mine, Theirs, true);
      if (IsBlob(Mine->DataType)) V.CheckBlobTypes(Theirs, true);
    }
  }
}

// Looks for an index of the driver table that already delivers the ORDER BY order. It builds the
// index definition the clause would need and compares it with the table's indexes in slot order;
// the first match wins. The decisions are reset at the start, so each early return leaves
// LiveOrderBy false and the position at 0.
void CheckForLiveOrderBy(TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  TSelectDecisions& Decided = PreparedQuery(Query).Select();
  Decided.LiveOrderBy = false;
  Decided.LiveOrderByIndexPos = 0;
  TSourceTable* Driver = PreparedQuery(Query).GetDriver();
  if (Query.OrderByFields().empty() || Driver == nullptr) return;
  TIndexDefinition Wanted;
  Wanted.CaseInsensitive = Flags.OrderByNoCase ? 1 : 0;
  std::size_t Key = 0;
  for (const auto& Item : Query.OrderByFields()) {
    if (Item->FieldNumber == 0 || Item->FieldNumber > Query.ResultFields().size()) return;
    const TResultField& Field = *Query.ResultFields()[Item->FieldNumber - 1u];
    // An index of the driver orders only the driver's own columns.
    if (Field.IsExpression || Field.Calculation != rcNone || Field.SourceTable != Driver) return;
    // More keys than an index definition can hold mean no match, and the check keeps the writes
    // below inside the arrays.
    if (Key >= Wanted.FieldNumbers.size()) return;
    Wanted.FieldNumbers[Key] = static_cast<std::int16_t>(Field.SourceFieldNumber);
    Wanted.DescendingFields[Key] = Item->Descending ? 1 : 0;
    ++Key;
  }
  if (!Query.GetMergeQueries().empty()) return;
  TDataCursor& Cursor = *Driver->GetCursor();
  TDataTable& Table = *Cursor.GetTable();
  TIndexMatch Match;
  Match.IgnoreFieldCount = true;
  // Key direction is left out of the comparison for an implicit ORDER BY.
  Match.CompareDescending = !Flags.OrderByIsImplicit;
  // The bound is inclusive because slot 0 is the primary index: with a count of 2, slots 0, 1 and
  // 2 are examined.
  for (int Slot = 0; Slot <= Table.GetIndexCount(); ++Slot) {
    const TIndexDefinition* Existing = Table.GetIndexDefinition(Slot);
    if (Existing != nullptr && Cursor.CompareIndexDefinitions(Wanted, *Existing, Match)) {
      Decided.LiveOrderBy = true;
      Decided.LiveOrderByIndexPos = static_cast<std::uint8_t>(Slot);
      return;
    }
  }
}

// Makes the driver's cursor itself the result, so no table is created and no rows are copied. It
// relies on CanReturnLiveResult having agreed: the code assumes a driver and handles neither joins
// nor grouping.
void OpenLiveResult(TDataQuery& Query) {
  TPreparedQuery& Prepared = PreparedQuery(Query);
  TSelectDecisions& Decided = Prepared.Select();
  Decided.LiveResult = true;
  // The cursor belongs to the source table, and the execution is told that it only borrows it.
  QueryExecution(Query).SetResultBorrowed(true);
  if (Prepared.GetWherePresent()) {
    VerifyWhereExpression(Query, true);
    ReduceWhereExpression(Query);
  }
  TSourceTable& Driver = *PreparedQuery(Query).GetDriver();
  TDataCursor& Cursor = *Driver.GetCursor();
  // Sub-queries and merged queries are not read by the client as a result of their own, so they
  // skip the client use count and the ORDER BY index.
  const bool Plain = Query.GetSubSelectType() == stNone && Query.GetMergeType() == mtNone;
  if (Plain) {
    // The source table's own cursor becomes the result: a use of the
    // table by the client like a cursor of its own, given back when the
    // cursor closes as a result on its source table.
    Cursor.Flags().IsResultSet = true;
    Cursor.GetTable()->IncClientUseCount();
  }
  OpenExtraTables(Query);
  SetupLiveMapping(Query);
  QueryExecution(Query).SetResultCursor(&Cursor, nullptr);
  // CheckForLiveOrderBy leaves position 0 when it finds no index, so a plain result without ORDER
  // BY reads in primary index order.
  Cursor.SetIndexPos(Plain ? Decided.LiveOrderByIndexPos : 255);
}

// Prepares joins, filters and keys, then creates the table the rows will be copied into. The table
// is made late because its fields and indexes follow from the columns and keys settled before it.
void PrepareCannedResult(TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  TPreparedQuery& Prepared = PreparedQuery(Query);
  TSelectDecisions& Decided = Prepared.Select();
  Decided.LiveResult = false;
  QueryExecution(Query).SetResultBorrowed(false);
  InitializeSourceRecordBuffers(Query);
  SetupDefaultJoins(Query);
  SetupJoinExpressions(Query);
  FlipRightOuterJoins(Query);
  // The result table is ordered by its own primary index, so without a TOP limit the live order
  // found earlier is dropped. With a limit the search is repeated against the driver as it stands
  // after the join set-up.
  if (Query.GetTopValue() < 0) {
    Decided.LiveOrderBy = false;
  } else {
    CheckForLiveOrderBy(Query);
  }
  if (Prepared.GetWherePresent()) {
    VerifyWhereExpression(Query, true);
    ReduceWhereExpression(Query);
  }
  if (Flags.HavingPresent) {
    // HAVING is verified on both sides of its reduction, with false for the expression as it came
    // and with true for the reduced one.
    VerifyHavingExpression(Query, false);
    ReduceHavingExpression(Query);
    VerifyHavingExpression(Query, true);
  }
  SortJoinOrders(Query);
  SetJoinOrders(Query);
  ReduceDefaultJoins(Query);
  // The branches do not compete: PrepareSelectQuery sets Distinct only when there is no GROUP BY.
  if (Flags.GroupByPresent && !Decided.SingleGroupedRow) {
    VerifyGroupByFields(Query);
  } else if (Decided.Distinct) {
    VerifyDistinctFields(Query);
  }
  if (Prepared.ScanExpression() != nullptr) VerifyScanExpression(Query, true);
  if (Prepared.GetJoinsPresent()) {
    // Two loops, so the joins of all tables are verified before the first reduction changes any of
    // them. WHERE was reduced earlier and is reduced again once the joins have their final form.
    for (const auto& Table : PreparedQuery(Query).SourceTables()) VerifyJoins(*Table, true);
    for (const auto& Table : PreparedQuery(Query).SourceTables()) Table->ReduceJoins();
    if (Prepared.GetWherePresent()) ReduceWhereExpression(Query);
  }
  // This makes the result cursor but leaves it closed; CreateResultTable defines and opens the
  // table on it, so the two calls cannot change places.
  AssignResultTableParams(Query);
  CreateResultTable(Query);
  OpenExtraTables(Query);
}

}  // namespace

// Expands stars, then verifies the visible columns, the hidden aggregate columns and the match
// with merged queries. Stars go first because the column limit, the numbering and the sub-query
// check all count the columns they produce: SELECT * over a table of three fields is refused as an
// IN sub-query.
void VerifyResultFields(TDataQuery& Query) {
  ExpandStars(Query);
  auto& Fields = Query.ResultFields();
  if (Fields.size() > static_cast<std::size_t>(MaxResultColumns)) {
    Verifier(Query).GeneralError(
        Fields[MaxResultColumns]->Expression.get(),
        "Maximum number of columns (" + std::to_string(MaxResultColumns) + ") exceeded");
  }
  for (std::size_t I = 0; I < Fields.size(); ++I) VerifyOneField(Query, *Fields[I], I);
  if (Query.Flags().ExpressionContainsAggregates) VerifyAggregateResultFields(Query);
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  // SELECT City, SUM(Sales) without GROUP BY is refused here. The loop only serves to find the
  // first column with an aggregate, SUM(Sales) in this case, so that the error can point at it.
  if (Decided.AggregateColumns && Decided.NonAggregateColumns && !Query.Flags().GroupByPresent) {
    for (const auto& Field : Fields) {
      if (Field->Calculation != rcNone || Field->ExpressionContainsAggregates) {
        Verifier(Query).GeneralError(
            Field->Expression.get(),
            "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
      }
    }
  }
  if (Query.GetSubSelectType() == stSubSelect && Fields.size() > 1) {
    Verifier(Query).GeneralError(Fields[1]->Expression.get(),
                                 "The number of columns in an IN sub-query cannot be more than 1");
  }
  // Comes last because the comparison reads this query's column types and its BlobColumns
  // decision.
  VerifyMergedColumns(Query);
}

// Resolves the ORDER BY items to result column numbers. The columns must have been verified
// before, since the names and BLOB types are looked up there.
void VerifyOrderByFields(TDataQuery& Query) {
  VerifyKeyItems(Query, Query.OrderByFields(), "ORDER BY", MaxOrderByKeyColumns);
}

// GROUP BY items are resolved against the result columns just as ORDER BY items are, with a limit
// of their own.
void VerifyGroupByFields(TDataQuery& Query) {
  VerifyKeyItems(Query, Query.GroupByFields(), "GROUP BY", MaxGroupByKeyColumns);
}

// DISTINCT has no item list: each result column acts as a key, so a single BLOB column is enough
// to refuse the query.
void VerifyDistinctFields(TDataQuery& Query) {
  const auto& Fields = Query.ResultFields();
  if (Fields.size() > static_cast<std::size_t>(MaxResultColumns)) {
    Verifier(Query).GeneralError(
        Fields[MaxResultColumns]->Expression.get(),
        "Maximum number of DISTINCT columns (" + std::to_string(MaxResultColumns) + ") exceeded");
  }
  for (const auto& Field : Fields) {
    if (IsBlob(Field->DataType)) {
      Verifier(Query).GeneralError(Field->Expression.get(), "Invalid DISTINCT BLOB column");
    }
  }
}

// True when the columns hold aggregates and no field outside them: SUM(A) * 2 qualifies, SUM(A) +
// B does not. The answer means something only after VerifyResultFields has set both decisions.
bool CanReturnSingleRowResult(const TDataQuery& Query) {
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  return Decided.AggregateColumns && !Decided.NonAggregateColumns;
}

// Tells whether the only column of a one-table query is COUNT(*), or a MIN or MAX that an index
// can supply. For MIN and MAX it also stores the slot of that index in SimpleFunctionIndexPos;
// COUNT(*) returns before any slot is chosen.
bool CanReturnSimpleFunctionResult(TDataQuery& Query) {
  if (!Query.GetSubQueries().empty() || PreparedQuery(Query).SourceTables().size() != 1 ||
      Query.ResultFields().size() != 1) {
    return false;
  }
  const TResultField& Field = *Query.ResultFields().front();
  if (Field.Calculation == rcCount && Field.CountAll) return true;
  if ((Field.Calculation != rcMin && Field.Calculation != rcMax) || Field.IsExpression ||
      Field.SourceTable == nullptr) {
    return false;
  }
  // An index whose first field is the column, primary first; a string
  // column needs a case-sensitive one.
  TDataTable& Table = *Field.SourceTable->GetCursor()->GetTable();
  for (int Slot = 0; Slot <= Table.GetIndexCount(); ++Slot) {
    const TIndexDefinition* Index = Table.GetIndexDefinition(Slot);
    // For MAX(B) an index on B, A will do, but one on A, B will not, as it is ordered by A first.
    if (Index == nullptr || Index->FieldNumbers[0] != Field.SourceFieldNumber) continue;
    if (Field.DataType == VORLEX_TYPE_ZSTRING && Index->CaseInsensitive != 0) continue;
    PreparedQuery(Query).Select().SimpleFunctionIndexPos = static_cast<std::uint8_t>(Slot);
    return true;
  }
  return false;
}

// Names are compared as file names, and both the resolved database and the table have to agree.
bool SameSourceTable(const TSourceTable& Table1, const TSourceTable& Table2) {
  return OSCompareFileNames(Table1.GetResolvedDatabaseName(), Table2.GetResolvedDatabaseName()) ==
             0 &&
         OSCompareFileNames(Table1.GetTableName(), Table2.GetTableName()) == 0;
}

// Tells whether the source table's own cursor can serve as the result: live was requested, there
// is one table without joins, and nothing groups, merges, limits or removes duplicate rows. It
// only reads decisions, so VerifyResultFields and CheckForLiveOrderBy have to run before it.
bool CanReturnLiveResult(TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  const TPreparedQuery& Prepared = PreparedQuery(Query);
  const TSelectDecisions& Decided = Prepared.Select();
  if (!Query.GetRequestLive() || !Query.Names().TargetTableName.empty() || Decided.Distinct) {
    return false;
  }
  if (Prepared.SourceTables().size() != 1 || Prepared.GetJoinsPresent()) return false;
  if (Flags.GroupByPresent || Decided.SingleGroupedRow || Flags.HavingPresent) return false;
  // An explicit ORDER BY passes only when an index supplies its order; an implicit one does not
  // stand in the way.
  if (Flags.OrderByPresent && !Flags.OrderByIsImplicit && !Decided.LiveOrderBy) return false;
  if (Decided.BlobExpressionColumns || Query.GetTopValue() >= 0) return false;
  if (!Query.GetMergeQueries().empty() || !Query.GetSubQueries().empty()) return false;
  if (Query.GetMergeType() != mtNone) return false;
  switch (Query.GetSubSelectType()) {
    case stSubSelect:
      return !Flags.ExpressionColumnsPresent;
    case stInsertSelect: {
      const TDataQuery* Parent = Query.GetParentQuery();
      const TSourceTable* Target = Parent != nullptr ? PreparedQuery(*Parent).GetDriver() : nullptr;
      // A live source that is also the INSERT target would be read while new rows go into it, so
      // the same table is refused, as is a missing parent or target.
      return Target != nullptr && !SameSourceTable(*PreparedQuery(Query).GetDriver(), *Target);
    }
    default:
      return true;
  }
}

// Makes the driver's cursor present the SELECT's columns in place of the table's fields.
// Expression columns become calculated fields with their expression tree; plain columns are copies
// of the physical definition with their origin, number and name filled in.
void SetupLiveMapping(TDataQuery& Query) {
  TSourceTable& Driver = *PreparedQuery(Query).GetDriver();
  TDataCursor& Cursor = *Driver.GetCursor();
  const bool Server = Query.GetDataSession()->GetIsServer();
  const std::string OriginDatabase =
      Server ? Query.GetDataDirectory()->DataDirectoryName : Driver.GetResolvedDatabaseName();
  std::vector<TFieldDefinition> Definitions;
  Definitions.reserve(Query.ResultFields().size());
  for (const auto& Field : Query.ResultFields()) {
    TFieldDefinition Definition;
    if (Field->IsExpression) {
      Definition.DataType = Field->DataType;
      Definition.SubType = Field->SubType;
      if (Field->DataType == VORLEX_TYPE_ZSTRING) {
        // DataSize counts one byte beyond the text and Size does not: the 513 set by
        // SetExpressionType becomes 512 here.
        Definition.Size = static_cast<std::uint16_t>(Field->DataSize - 1);
      } else if (Field->DataType == VORLEX_TYPE_BCD) {
        Definition.Decimals = Field->Scale;
      } else if (Field->DataType == VORLEX_TYPE_BYTES || Field->DataType == VORLEX_TYPE_VARBYTES) {
        Definition.Size = Field->DataSize;
      }
      Definition.Calculated = 1;
      // Only a pointer is passed; the tree stays owned by the result field and has to live as long
      // as the mapping uses it.
      Definition.ExpressionTree = Field->Expression.get();
      Definition.FieldNo = Field->ResultFieldNumber;
    } else {
      Definition = *Cursor.GetPhysicalFieldDefinition(Field->SourceFieldNumber);
      Definition.OriginName =
          (Driver.GetTableName() + "." + Field->SourceFieldName).substr(0, MaxOriginLength);
      Definition.SourceFieldNo = Field->SourceFieldNumber;
      Definition.OriginDatabase = OriginDatabase.substr(0, MaxOriginLength);
      // A definition marked 0xFFFF keeps that value; the others take the result number, so the
      // third column gets 3 wherever it stands in the table.
      if (Definition.FieldNo != 0xFFFF) Definition.FieldNo = Field->ResultFieldNumber;
    }
    Definition.Name = Field->ResultName;
    Definitions.push_back(std::move(Definition));
  }
  // The addresses are taken once Definitions is complete, so no later push_back can move the
  // elements they point to.
  std::vector<TFieldDefinition*> Pointers;
  for (TFieldDefinition& Definition : Definitions) Pointers.push_back(&Definition);
  Cursor.SetFieldMapping(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
}

void InitializeSourceRecordBuffers(TDataQuery& Query) {
  for (const auto& Table : PreparedQuery(Query).SourceTables()) Table->InitializeCurRecordBuffer();
}

// Runs the whole preparation in an order its steps depend on. Tables are opened first because
// stars and field types come from them, ORDER BY follows the columns its items refer to, and the
// live test waits until the decisions it reads are made.
void PrepareSelectQuery(TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  TSelectDecisions& Decided = PreparedQuery(Query).Select();
  if (Flags.SelectIdentity) return;  // the identity result is made at execution
  // A GROUP BY already makes every row distinct.
  Decided.Distinct = Flags.Distinct && !Flags.GroupByPresent;
  OpenSourceTables(Query);
  VerifyResultFields(Query);
  if (!Flags.GroupByPresent) {
    if (Flags.HavingPresent) {
      Verifier(Query).GeneralError(Query.HavingExpression().get(),
                                   "A GROUP BY clause must exist in order to use the HAVING "
                                   "clause");
    }
    // SELECT SUM(A) without GROUP BY yields one computed row, and this flag makes
    // CanReturnLiveResult refuse it.
    if (CanReturnSingleRowResult(Query)) Decided.SingleGroupedRow = true;
    Decided.SimpleFunction = CanReturnSimpleFunctionResult(Query);
  }
  if (Flags.OrderByPresent) VerifyOrderByFields(Query);
  // Called without ORDER BY as well, because it also clears the decision left by an earlier
  // preparation.
  CheckForLiveOrderBy(Query);
  if (CanReturnLiveResult(Query)) {
    OpenLiveResult(Query);
    return;
  }
  PrepareCannedResult(Query);
}

}  // namespace vorlex
