/*
 * Works on a query's source tables through PreparedQuery(Query).SourceTables(), whose order
 * matters: opening numbers the tables by it and the lookups return the first match. Tables are
 * opened first, since refreshing and the locale need their cursors; joined rows then come from the
 * driver, the first read before any next one. The alias-set functions walk a condition's tree to
 * tell which correlation names it reads, writing the source table and field number they find into
 * its column nodes. The remaining helpers append conditions to the query's trees, evaluate them,
 * unlink or free their nodes and build cursor filters.
 */
#include "engine/sql/sources/query_sources.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/source_alias_list.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

bool IsSubSelectNode(const TExpToken* Token) {
  return Token->TokenOperator == eoSUBIN || Token->TokenOperator == eoNOTSUBIN;
}

// The query a column node belongs to: its owner when set, else Query.
TDataQuery& OwningQuery(TDataQuery& Query, const TExpToken* Token) {
  return Token->OwnerQuery != nullptr ? *static_cast<TDataQuery*>(Token->OwnerQuery) : Query;
}

bool IsNonLiveSubSelect(const TDataQuery& Query) {
  return Query.GetSubSelectType() == stSubSelect && !PreparedQuery(Query).Select().LiveResult;
}

}  // namespace

// --- Opening ---------------------------------------------------------------------

void OpenSourceTables(TDataQuery& Query) {
  std::int32_t Order = 0;
  for (TSourceTable* Table : PreparedQuery(Query).SourceTables()) {
    // The order is 1-based and is set before Open, so a table already knows its place while it
    // opens.
    Table->SetJoinOrder(++Order);
    Table->Open(Query.GetRequestLive());
  }
  // The locale is read from the driver's cursor, so this has to follow the opening loop; a query
  // without tables keeps the locale it has.
  TSourceTable* First = PreparedQuery(Query).GetDriver();
  if (First != nullptr && !Query.TableOptions().LocaleGiven) {
    Query.TableOptions().LocaleID = First->GetCursor()->Records().GetLocaleID();
  }
}

void OpenExtraTables(TDataQuery& Query) {
  for (const auto& Table : Query.ExtraTables()) {
    // Tables already open are passed over, so the call may be repeated.
    if (!Table->GetIsOpen()) Table->Open(false);
  }
}

void RefreshSourceTables(TDataQuery& Query) {
  // The refresh comes before the plan text so that the row counts written there are current.
  for (TSourceTable* Table : PreparedQuery(Query).SourceTables()) Table->GetCursor()->Refresh();
  if (!Query.GetGeneratePlan()) return;
  Query.Plan("Tables Involved");
  Query.Plan("---------------");
  Query.Plan("");
  for (TSourceTable* Table : PreparedQuery(Query).SourceTables()) {
    TDataCursor* Cursor = Table->GetCursor();
    Query.Plan(Table->GetTableName() + " (" + Table->GetAlias() + ") table opened " +
               (Cursor->Flags().Exclusive ? "exclusive" : "shared") + ", has " +
               std::to_string(Cursor->GetTotalRecordCount()) + " rows");
  }
  Query.Plan("");
}

void RefreshExtraTables(TDataQuery& Query) {
  for (const auto& Table : Query.ExtraTables()) {
    // ExecuteError must not return here, since the cursor is used right after.
    if (Table->GetCursor() == nullptr) {
      Query.ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    }
    Table->GetCursor()->Refresh();
  }
}

// --- Finding tables ------------------------------------------------------------------

TSourceTable* FindSourceTable(const TDataQuery& Query, const std::string& Alias) {
  for (TSourceTable* Table : PreparedQuery(Query).SourceTables()) {
    // Names are compared by the rule for file names, not as plain strings, here and in the other
    // alias tests.
    if (Alias.empty() || OSCompareFileNames(Table->GetCorrelationName(), Alias) == 0) {
      return Table;
    }
  }
  return nullptr;
}

TSourceTable* FindSourceTableForField(const TDataQuery& Query, const std::string& Table,
                                      const std::string& Column, std::uint16_t& FieldNumber,
                                      bool AllowEmptyColumn) {
  // Stays 0 both when no table matches and when "*" or an allowed empty column picks a table, so
  // callers tell the two apart by the returned pointer.
  FieldNumber = 0;
  const bool Any = Column == "*" || (AllowEmptyColumn && Column.empty());
  for (TSourceTable* Source : PreparedQuery(Query).SourceTables()) {
    if (!Table.empty() && OSCompareFileNames(Source->GetCorrelationName(), Table) != 0) continue;
    if (Any) return Source;
    // An unqualified column held by several tables goes to the first of them in source order; a
    // table without the column is passed over and the search goes on.
    const std::uint16_t Number = Source->FindField(Column);
    if (Number != 0) {
      FieldNumber = Number;
      return Source;
    }
  }
  return nullptr;
}

// --- Join tree questions --------------------------------------------------------------

TSourceTable* GetParentTable(const TDataQuery& Query, TJoinType Type, const TSourceTable* Table) {
  for (TSourceTable* Source : PreparedQuery(Query).SourceTables()) {
    if (Source->IsJoinedTo(Type, Table)) return Source;
  }
  return nullptr;
}

bool IsTargetOfInnerJoin(const TDataQuery& Query, const TSourceTable* Table) {
  return GetParentTable(Query, jtInner, Table) != nullptr;
}

bool IsTargetOfOuterJoin(const TDataQuery& Query, TJoinType Type, const TSourceTable* Table) {
  // Each step climbs one inner join; a tree has fewer joins than tables.
  for (std::size_t Steps = 0;
       Table != nullptr && Steps <= PreparedQuery(Query).SourceTables().size(); ++Steps) {
    // The type is tested before climbing. If A is left-outer-joined to B and B inner-joined to C,
    // then asking about C finds no left outer parent, climbs to B and answers true there.
    if (GetParentTable(Query, Type, Table) != nullptr) return true;
    Table = GetParentTable(Query, jtInner, Table);
  }
  return false;
}

bool IsTargetOfJoin(const TDataQuery& Query, const TJoin* Join, const TSourceTable* Table) {
  for (TSourceTable* Source : PreparedQuery(Query).SourceTables()) {
    for (const auto& Other : Source->Joins()) {
      // A Cartesian join (jtNone) does not count, and Join itself is left out so that a caller can
      // ask whether its target is reached by some other join as well.
      if (Other.get() != Join && Other->GetJoinType() != jtNone && Other->GetTarget() == Table) {
        return true;
      }
    }
  }
  return false;
}

TSourceTable* GetDriverTable(const TDataQuery& Query, TSourceTable* Table) {
  // Climbs one parent a step, looking for an inner join first, then left outer, then right outer.
  // A table without a parent is its own driver. The bound on Steps ends the loop even if the joins
  // formed a ring.
  for (std::size_t Steps = 0; Steps <= PreparedQuery(Query).SourceTables().size(); ++Steps) {
    TSourceTable* Parent = GetParentTable(Query, jtInner, Table);
    if (Parent == nullptr) Parent = GetParentTable(Query, jtLeftOuter, Table);
    if (Parent == nullptr) Parent = GetParentTable(Query, jtRightOuter, Table);
    if (Parent == nullptr) return Table;
    Table = Parent;
  }
  return Table;
}

// --- Reading -------------------------------------------------------------------------

bool QueryFirstRecordRead(TDataQuery& Query) {
  for (TExpToken* Scan : {PreparedQuery(Query).ScanExpression().get(),
                          QueryExecution(Query).TempScanExpression().get()}) {
    // A condition without columns has one value for the whole query, so it is judged once here,
    // before any table is read; NULL counts as false and also ends the read. Conditions with
    // columns are left alone, as they need a current row.
    if (Scan != nullptr && !ContainsFields(Scan) && !EvaluateConditionForRows(Query, *Scan)) {
      return false;
    }
  }
  TSourceTable* Driver = PreparedQuery(Query).GetDriver();
  return Driver != nullptr && Driver->FirstRecordRead();
}

bool QueryNextRecordRead(TDataQuery& Query) {
  // Unlike the first read, this does not test for a missing driver: call it only after
  // QueryFirstRecordRead has returned true.
  return PreparedQuery(Query).GetDriver()->NextRecordRead();
}

// --- Alias sets ------------------------------------------------------------------------

bool EvaluateAliases(const std::string& A, const std::string& B, std::string& Result) {
  Result.clear();
  // An empty set agrees with anything: the other set is the result, and two empty sets give an
  // empty one.
  if (A.empty() || B.empty()) {
    Result = A.empty() ? B : A;
    return true;
  }
  const bool ListA = A.find(';') != std::string::npos;
  const bool ListB = B.find(';') != std::string::npos;
  if (!ListA && !ListB) {
    if (OSCompareFileNames(A, B) == 0) {
      Result = A;
      return true;
    }
    // Two different single names are a conflict, yet Result still receives both: "a" and "b"
    // return false with "a;b". A conflict that involves a list returns false with Result empty.
    Result = A + ";" + B;
    return false;
  }
  auto Split = [](const std::string& Text) {
    TSourceAliasStringList List;
    std::size_t Start = 0;
    while (Start <= Text.size()) {
      std::size_t End = Text.find(';', Start);
      if (End == std::string::npos) End = Text.size();
      // Empty parts are dropped, so "a;;b" yields a and b.
      if (End > Start) List.Add(Text.substr(Start, End - Start));
      Start = End + 1;
    }
    return List;
  };
  const TSourceAliasStringList First = Split(A);
  const TSourceAliasStringList Second = Split(B);
  auto ContainsAll = [](const TSourceAliasStringList& Big, const TSourceAliasStringList& Small) {
    for (int I = 0; I < Small.Count(); ++I) {
      int Index = 0;
      if (!Big.Find(Small[I], Index)) return false;
    }
    return true;
  };
  // Sets of equal size must contain each other: "a;b" and "b;a" agree and give "a;b", in A's
  // order, while "a;b" and "b;c" conflict.
  if (First.Count() == Second.Count()) {
    if (!ContainsAll(First, Second) || !ContainsAll(Second, First)) return false;
    Result = A;
    return true;
  }
  // With different sizes the longer set must contain the shorter: "a" and "a;b" give "a;b", but
  // "c" and "a;b" conflict.
  const bool FirstLonger = First.Count() > Second.Count();
  if (!ContainsAll(FirstLonger ? First : Second, FirstLonger ? Second : First)) return false;
  Result = FirstLonger ? A : B;
  return true;
}

bool ContainsMultipleDataSources(TDataQuery& Query, std::string& Aliases, TExpToken* Token) {
  Aliases.clear();
  if (Token == nullptr) return false;
  switch (Token->TokenType) {
    case etUNARY:
      return ContainsMultipleDataSources(Query, Aliases, Token->LeftToken);
    case etBINARY: {
      std::string Left;
      std::string Right;
      // The single | is deliberate in effect: both operands must be walked even when the left one
      // already answers true, or the right side's columns would stay unresolved and Right empty.
      const bool Multiple = ContainsMultipleDataSources(Query, Left, Token->LeftToken) |
                            ContainsMultipleDataSources(Query, Right, Token->RightToken);
      // Runs before the early return below so that Aliases is filled in that case too.
      const bool Conflict = !EvaluateAliases(Left, Right, Aliases);
      if (Multiple) return true;
      // A comparison with columns on both sides can serve as a join condition, so a.x = b.y
      // answers false with Aliases "a;b", whereas a.x + b.y is no comparison and answers true.
      if (IsComparisonOperator(Token->TokenOperator) && ContainsFields(Token->LeftToken) &&
          ContainsFields(Token->RightToken)) {
        // Fills the gap a list conflict leaves: "a;b" against "c" comes back empty and becomes
        // "a;b;c" here.
        if (Conflict && Aliases.empty()) Aliases = Left + ";" + Right;
        return false;
      }
      return Conflict;
    }
    case etEXTBINARY:
    case etFUNC: {
      // IN and NOT IN over a sub-query count as multiple whatever their other operand reads.
      bool Multiple = IsSubSelectNode(Token);
      std::string First;
      for (TExpToken* Argument : Token->Arguments) {
        if (Argument == nullptr) continue;
        // The sub-query of IN (SELECT ...) stands as a column of another query.
        if (IsSubSelectNode(Token) && Argument == Token->GetArgumentExpToken(1)) continue;
        std::string Set;
        if (ContainsMultipleDataSources(Query, Set, Argument)) Multiple = true;
        // An argument that reads no table, such as a constant, has no say in the result.
        if (Set.empty()) continue;
        if (First.empty()) {
          First = Set;
          Aliases = Set;
          continue;
        }
        if (!EvaluateAliases(First, Set, Aliases)) Multiple = true;
      }
      return Multiple;
    }
    case etFIELD: {
      TDataQuery& Owner = OwningQuery(Query, Token);
      // A column owned by another query that is a non-live sub-select is not looked up: it leaves
      // Aliases empty, like a constant, and its node unchanged.
      if (&Owner != &Query && IsNonLiveSubSelect(Owner)) return false;
      std::uint16_t Number = 0;
      TSourceTable* Source =
          FindSourceTableForField(Owner, Token->TableName, Token->FieldName, Number, false);
      // An unknown column is no error here; the qualifier as written stands for its table and the
      // node stays unresolved.
      if (Source == nullptr) {
        Aliases = Token->TableName;
        return false;
      }
      Token->SourceTable = Source;
      Token->FieldNumber = Number;
      // An unqualified column is thereby pinned to the table found, and a later walk looks it up
      // under that name.
      Token->TableName = Source->GetCorrelationName();
      Aliases = Token->TableName;
      return false;
    }
    default:
      return false;
  }
}

// Descends only through NOT, AND and OR; a comparison inside a function's arguments is not seen.
// Like ContainsMultipleDataSources, which it calls, it resolves column nodes as a side effect.
bool ContainsJoins(TDataQuery& Query, TExpToken* Token) {
  if (Token == nullptr) return false;
  if (Token->TokenType == etUNARY && Token->TokenOperator == eoNOT) {
    return ContainsJoins(Query, Token->LeftToken);
  }
  if (Token->TokenType != etBINARY) return false;
  if (Token->TokenOperator == eoAND || Token->TokenOperator == eoOR) {
    return ContainsJoins(Query, Token->LeftToken) || ContainsJoins(Query, Token->RightToken);
  }
  if (IsComparisonOperator(Token->TokenOperator) && ContainsFields(Token->LeftToken) &&
      ContainsFields(Token->RightToken)) {
    std::string Left;
    std::string Right;
    std::string Combined;
    ContainsMultipleDataSources(Query, Left, Token->LeftToken);
    ContainsMultipleDataSources(Query, Right, Token->RightToken);
    // Operands of one table agree and make no join: a.x = a.y gives false, a.x = b.y true.
    return !EvaluateAliases(Left, Right, Combined);
  }
  return false;
}

// --- Moved conditions ----------------------------------------------------------------------

namespace {

void AddToTree(TTreePtr& Tree, TExpToken* Token) {
  // The tree's owner lets go of the root while AddTokens works on it, because the root may be
  // another node afterwards; the owner then takes whatever Root holds.
  TExpToken* Root = Tree.release();
  AddTokens(Root, Token);
  Tree.reset(Root);
}

}  // namespace

void AddWhereExpressionTokens(TDataQuery& Query, TExpToken* Token) {
  AddToTree(PreparedQuery(Query).WhereExpression(), Token);
}

void AddScanTokens(TDataQuery& Query, TExpToken* Token) {
  AddToTree(PreparedQuery(Query).ScanExpression(), Token);
}

void AddTempScanTokens(TDataQuery& Query, TExpToken* Token) {
  AddToTree(QueryExecution(Query).TempScanExpression(), Token);
}

// --- Evaluation ------------------------------------------------------------------------------

std::int32_t QueryLocaleID(const TDataQuery& Query) {
  return Query.TableOptions().LocaleID;
}

bool EvaluateConditionForRows(TDataQuery& Query, TExpToken& Condition) {
  // No record buffer is passed: columns are read through the callback from the current records of
  // their source tables, so those must stand on the rows to be judged.
  EvaluateExpressionToken(Condition, nullptr, 0, EvaluateExpressionFieldData, QueryLocaleID(Query));
  if (Condition.ValueIsNull || Condition.ValueData == nullptr) return false;
  std::int16_t Value = 0;
  // The boolean is held as a 16-bit value; copying its bytes avoids relying on the alignment of
  // ValueData.
  std::memcpy(&Value, Condition.ValueData, sizeof(Value));
  return Value != 0;
}

}  // namespace vorlex

namespace vorlex {

// Slot is a reference to the link itself, so the parent no longer reaches the node and freeing the
// parent's tree leaves it alone. The caller has to place or free the returned node; an empty slot
// gives null.
TExpToken* DetachToken(TExpToken*& Slot) {
  TExpToken* Node = Slot;
  Slot = nullptr;
  if (Node != nullptr) Node->ParentToken = nullptr;
  return Node;
}

bool CloseOverGaps(TExpToken*& Slot, bool LeftTakenOut, bool RightTakenOut) {
  TExpToken* Node = Slot;
  if (LeftTakenOut && RightTakenOut) {
    FreeExpressionTokens(Slot);
    return true;
  }
  if (!LeftTakenOut && !RightTakenOut) return false;
  TExpToken*& Remaining = LeftTakenOut ? Node->RightToken : Node->LeftToken;
  TExpToken* Kept = Remaining;
  // The node must let go of the kept operand before it is freed, or the operand would be freed
  // with it. For an AND whose left side was taken out, the right side moves into Slot under the
  // AND's former parent.
  Remaining = nullptr;
  Kept->ParentToken = Node->ParentToken;
  Slot = Kept;
  FreeExpressionTokens(Node);
  return false;
}

bool IsComparisonToken(const TExpToken* Token) {
  return Token != nullptr && Token->TokenType == etBINARY &&
         IsComparisonOperator(Token->TokenOperator);
}

// Does not ask whether the columns belong to different tables; ContainsJoins makes that
// distinction.
bool IsColumnComparison(const TExpToken* Token) {
  return IsComparisonToken(Token) && ContainsFields(Token->LeftToken) &&
         ContainsFields(Token->RightToken);
}

}  // namespace vorlex

#include "engine/expressions/filter/build_filter_expression.h"

namespace vorlex {

namespace {

// The filter's column nodes read the cursor's own record; they must not
// point at the SQL source table.
void ClearSourceTables(TExpToken* Token) {
  if (Token == nullptr) return;
  if (Token->TokenType == etFIELD) Token->SourceTable = nullptr;
  ClearSourceTables(Token->LeftToken);
  ClearSourceTables(Token->RightToken);
  for (TExpToken* Argument : Token->Arguments) ClearSourceTables(Argument);
}

}  // namespace

TExpToken* BuildSourceFilterTree(TDataQuery& Query, TExpToken* Condition) {
  TExpToken* Tree = BuildNextFilterExpression(Condition, 0, EvaluateExpressionFieldData,
                                              QueryLocaleID(Query), false, true);
  ClearSourceTables(Tree);
  return Tree;
}

}  // namespace vorlex

#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/sql/model/statement_context.h"

namespace vorlex {

void RaiseVerifierError(TDataQuery& Query, TExpToken* Node, const std::string& Message) {
  // Declared as not returning, so both raising functions depend on GeneralError throwing.
  Query.GetStatement()->GetVerifier()->GeneralError(Node, Message);
}

void RaiseVerifierErrorAt(TDataQuery& Query, const TSourceTable& Table,
                          const std::string& Message) {
  Query.GetStatement()->GetVerifier()->GeneralError(Table.GetLine(), Table.GetColumn(), Message);
}

}  // namespace vorlex
