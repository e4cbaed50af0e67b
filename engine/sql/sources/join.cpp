/*
 * Splits up one join's condition and drives the target's cursor with what is left of it. The
 * reduction hands parts to WHERE or to the target's scan tokens; the rest is served by an index
 * range or by a filter, and the join never holds both at once. The filter's tree is a copy of the
 * condition whose constants link back into it, so the condition must outlive the filter. For each
 * outer row InitializeJoin first sets the range's bounds or the filter's constants from the rows
 * already read and only then reads the target.
 */
#include "engine/sql/sources/join.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/filter.h"
#include "engine/expressions/filter/evaluate_constant.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/join_range.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"

namespace vorlex {

namespace {

// A copy of one node without its links.
TExpToken* CopyNodeOnly(const TExpToken* Source) {
  // The links are cleared so that the copy does not lead into the condition's own tree. Arguments
  // keeps its length, with null entries that BuildNextJoinFilter fills by index.
  auto* Copy = new TExpToken();
  Copy->Copy(Source);
  Copy->ParentToken = nullptr;
  Copy->LeftToken = nullptr;
  Copy->RightToken = nullptr;
  Copy->LinkedToken = nullptr;
  for (TExpToken*& Argument : Copy->Arguments) Argument = nullptr;
  return Copy;
}

void SetLeft(TExpToken* Parent, TExpToken* Child) {
  Parent->LeftToken = Child;
  if (Child != nullptr) Child->ParentToken = Parent;
}

void SetRight(TExpToken* Parent, TExpToken* Child) {
  Parent->RightToken = Child;
  if (Child != nullptr) Child->ParentToken = Parent;
}

// The source table of the first column under Token, or null.
TSourceTable* FirstColumnTable(TExpToken* Token) {
  TExpToken* Column = GetFieldToken(Token);
  return Column != nullptr ? static_cast<TSourceTable*>(Column->SourceTable) : nullptr;
}

// Goes down through NOT, AND and OR and leaves these as they are; only the comparisons turn round,
// so A.x < B.y becomes B.y > A.x.
void MirrorComparisons(TExpToken* Token) {
  if (Token == nullptr) return;
  if (Token->TokenType == etUNARY && Token->TokenOperator == eoNOT) {
    MirrorComparisons(Token->LeftToken);
  } else if (Token->TokenType == etBINARY &&
             (Token->TokenOperator == eoAND || Token->TokenOperator == eoOR)) {
    MirrorComparisons(Token->LeftToken);
    MirrorComparisons(Token->RightToken);
  } else if (IsComparisonToken(Token)) {
    ReverseBinaryTokenOperator(Token);
  }
}

// Each side of a comparison is judged by its first column. Nodes other than NOT, AND, OR and
// comparisons count as no dependency.
bool ComparisonDependsUpon(TExpToken* Token, const TSourceTable* Table) {
  if (Token == nullptr) return false;
  if (Token->TokenType == etUNARY && Token->TokenOperator == eoNOT) {
    return ComparisonDependsUpon(Token->LeftToken, Table);
  }
  if (Token->TokenType != etBINARY) return false;
  if (Token->TokenOperator == eoAND || Token->TokenOperator == eoOR) {
    return ComparisonDependsUpon(Token->LeftToken, Table) ||
           ComparisonDependsUpon(Token->RightToken, Table);
  }
  if (!IsComparisonToken(Token)) return false;
  for (TExpToken* Side : {Token->LeftToken, Token->RightToken}) {
    if (ContainsFields(Side) && FirstColumnTable(Side) == Table) return true;
  }
  return false;
}

// The column must be the function's direct argument: UPPER(Name) qualifies, UPPER(First + Last)
// does not.
bool IsCaseMappedColumn(const TExpToken* Token, TExpOperator Operator) {
  return Token != nullptr && Token->TokenType == etFUNC && Token->TokenOperator == Operator &&
         Token->GetArgumentExpToken(0) != nullptr &&
         Token->GetArgumentExpToken(0)->TokenType == etFIELD;
}

}  // namespace

TJoin::TJoin(TSourceTable* AOwner, TJoinType AType, TExpToken* Tokens, TSourceTable* ATarget)
    : FOwner(AOwner), FJoinType(AType), FTarget(ATarget), FJoinTokens(Tokens) {}

TJoin::~TJoin() {
  // The filter goes before the condition's nodes are freed, because its constants link to them. An
  // exception must not leave a destructor.
  try {
    FreeJoinFilterHandle();
  } catch (...) {
    // The cursor may already be gone with a failed open; nothing to drop.
  }
}

TDataQuery& TJoin::Query() const {
  // Reached through the owner, so reducing, filtering and plan writing need a valid owner.
  return *FOwner->GetQuery();
}

void TJoin::AddJoinTokens(TJoinType Type, TExpToken* Tokens) {
  if (Tokens == nullptr) return;
  FJoinType = Type;
  // Released first because AddTokens may put a new root above the old one; the join then takes
  // back whatever root results.
  TExpToken* Root = FJoinTokens.release();
  AddTokens(Root, Tokens);
  FJoinTokens.reset(Root);
}

void TJoin::FlipJoinTokens() {
  MirrorComparisons(FJoinTokens.get());
}

bool TJoin::DependsUpon(const TSourceTable* Table) const {
  if (ComparisonDependsUpon(FJoinTokens.get(), Table)) return true;
  // The target's own joins are asked too, down the whole subtree, since they are read below this
  // join.
  for (const auto& Join : FTarget->Joins()) {
    if (Join->DependsUpon(Table)) return true;
  }
  return false;
}

// --- Reduction ---------------------------------------------------------------------

void TJoin::ReduceJoinExpression() {
  TExpToken* Root = FJoinTokens.release();
  if (Root != nullptr) Root->ParentToken = nullptr;
  ReduceNextJoinToken(Root, nullptr, false);
  FJoinTokens.reset(Root);
}

// Returns true when Node has left the tree, moved or freed, so that the parent can close the gap.
// BelowOr stays set for everything under an OR.
bool TJoin::ReduceNextJoinToken(TExpToken*& Node, TExpToken* Parent, bool BelowOr) {
  Node->ParentToken = Parent;
  TDataQuery& Q = Query();
  std::string Aliases;
  auto ToScan = [&] {
    FTarget->AddJoinScanTokens(DetachToken(Node));
    return true;
  };
  auto ToWhere = [&] {
    AddWhereExpressionTokens(Q, DetachToken(Node));
    return true;
  };
  // Only such parts may move to WHERE. A left outer join must keep its condition, as WHERE would
  // drop the rows it keeps without a match, and a part of an OR cannot stand alone, because WHERE
  // ANDs what it is given.
  const bool InnerTop = FJoinType == jtInner && !BelowOr;
  if (Node->TokenType == etUNARY && Node->TokenOperator == eoNOT) {
    if (ContainsMultipleDataSources(Q, Aliases, Node)) return ToScan();
    if (InnerTop) return ToWhere();
    if (ReduceNextJoinToken(Node->LeftToken, Node, BelowOr)) {
      // A NOT with nothing left under it holds no condition any more.
      FreeExpressionTokens(Node);
      return true;
    }
    return false;
  }
  if (Node->TokenType == etBINARY &&
      (Node->TokenOperator == eoAND || Node->TokenOperator == eoOR)) {
    const bool Or = Node->TokenOperator == eoOR;
    if (Or && ContainsMultipleDataSources(Q, Aliases, Node)) return ToScan();
    // With no join on either side the whole node moves in one piece. Otherwise each side is
    // reduced alone: in an inner join's A.x = B.y AND B.z = 1 the comparison of the two columns
    // stays, B.z = 1 goes to WHERE, and CloseOverGaps learns that the right side is gone.
    if (InnerTop && !ContainsJoins(Q, Node->LeftToken) && !ContainsJoins(Q, Node->RightToken)) {
      return ToWhere();
    }
    const bool Below = BelowOr || Or;
    const bool LeftOut = ReduceNextJoinToken(Node->LeftToken, Node, Below);
    const bool RightOut = ReduceNextJoinToken(Node->RightToken, Node, Below);
    return CloseOverGaps(Node, LeftOut, RightOut);
  }
  if (IsColumnComparison(Node)) {
    if (ContainsMultipleDataSources(Q, Aliases, Node)) return ToScan();
    return false;
  }
  const bool OneColumnComparison = IsComparisonToken(Node);
  if (OneColumnComparison) {
    // A comparison without columns, such as 1 = 0, stays in the condition. The others get their
    // column on the left: 5 < B.x becomes B.x > 5.
    if (!ContainsFields(Node->LeftToken) && !ContainsFields(Node->RightToken)) return false;
    if (!ContainsFields(Node->LeftToken)) ReverseBinaryTokenOperator(Node);
  }
  if (OneColumnComparison || Node->TokenType == etEXTBINARY || Node->TokenType == etFUNC) {
    if (ContainsMultipleDataSources(Q, Aliases, Node)) return ToScan();
    if (InnerTop) return ToWhere();
    return false;
  }
  // Other binary nodes (arithmetic) hold no condition of their own.
  if (Node->TokenType == etBINARY && ContainsMultipleDataSources(Q, Aliases, Node)) {
    return ToScan();
  }
  return false;
}

// --- Filters -----------------------------------------------------------------------

void TJoin::FreeJoinFilterHandle() {
  // The join and the target both forget the range before it ends, so an exception from End leaves
  // no pointer to a range that is being destroyed. The filter below is forgotten before its drop
  // for the same reason.
  if (FRange != nullptr) {
    const std::unique_ptr<TJoinRange> Range = std::move(FRange);
    FTarget->SetJoinRange(nullptr);
    Range->End();
  }
  if (FJoinFilter == nullptr) return;
  TFilter* Filter = FJoinFilter;
  FJoinFilter = nullptr;
  if (FTarget->GetCursor() != nullptr) FTarget->GetCursor()->DropFilter(Filter);
}

TExpToken* TJoin::BuildNextJoinFilter(TExpToken* Token) {
  TDataQuery& Q = Query();
  const std::int32_t Locale = QueryLocaleID(Q);
  auto Ordinary = [&](TExpToken* Node) { return BuildSourceFilterTree(Q, Node); };
  // A constant holding Value's current value in Column's type, linked to
  // Value so that a reset re-evaluates it for the next outer row.
  auto Linked = [&](TExpToken* Column, TExpToken* Value, bool Link) {
    TExpToken* Constant =
        EvaluateConstant(*Column, *Value, nullptr, 0, EvaluateExpressionFieldData, Locale);
    Constant->ParentToken = nullptr;
    if (Link) Constant->LinkedToken = Value;
    return Constant;
  };
  if (Token->TokenType == etUNARY && Token->TokenOperator == eoNOT &&
      ContainsFields(Token->LeftToken)) {
    TExpToken* Copy = CopyNodeOnly(Token);
    SetLeft(Copy, BuildNextJoinFilter(Token->LeftToken));
    return Copy;
  }
  if (Token->TokenType == etBINARY && !IsComparisonToken(Token) && ContainsFields(Token)) {
    TExpToken* Copy = CopyNodeOnly(Token);
    try {
      SetLeft(Copy, BuildNextJoinFilter(Token->LeftToken));
      SetRight(Copy, BuildNextJoinFilter(Token->RightToken));
    } catch (...) {
      // Copy holds whatever was built so far, so freeing it also frees a finished left side.
      FreeExpressionTokens(Copy);
      throw;
    }
    return Copy;
  }
  if (IsColumnComparison(Token)) {
    TSourceTable* LeftTable = FirstColumnTable(Token->LeftToken);
    TSourceTable* RightTable = FirstColumnTable(Token->RightToken);
    if (LeftTable != RightTable && (LeftTable == FTarget || RightTable == FTarget)) {
      // The target's side becomes the filter's column side.
      const bool TargetLeft = LeftTable == FTarget;
      TExpToken* Mine = TargetLeft ? Token->LeftToken : Token->RightToken;
      TExpToken* Other = TargetLeft ? Token->RightToken : Token->LeftToken;
      TExpToken* Copy = CopyNodeOnly(Token);
      // Only the operator turns here: the copy has no children yet, and the two sides are attached
      // in their new order below.
      if (!TargetLeft) ReverseBinaryOperator(Copy);
      try {
        SetLeft(Copy, BuildNextJoinFilter(Mine));
        SetRight(Copy, Linked(Mine, Other, true));
      } catch (...) {
        FreeExpressionTokens(Copy);
        throw;
      }
      // UPPER(B.Name) = UPPER(A.Name) compares without regard to case. The mark goes on the copy;
      // the join's condition stays unmarked.
      if ((IsCaseMappedColumn(Mine, eoUPPER) && IsCaseMappedColumn(Other, eoUPPER)) ||
          (IsCaseMappedColumn(Mine, eoLOWER) && IsCaseMappedColumn(Other, eoLOWER))) {
        Copy->CaseInsensitive = true;
      }
      return Copy;
    }
    // Here neither side leads with a target column. Both values take the left side's type, and the
    // result is the same for every target row until the next reset.
    if (LeftTable != FTarget) {
      // Both sides are values of rows already read.
      TExpToken* Copy = CopyNodeOnly(Token);
      SetLeft(Copy, Linked(Token->LeftToken, Token->LeftToken, true));
      SetRight(Copy, Linked(Token->LeftToken, Token->RightToken, true));
      return Copy;
    }
    return Ordinary(Token);
  }
  if (IsComparisonToken(Token) && ContainsFields(Token)) {
    if (!ContainsFields(Token->LeftToken)) ReverseBinaryTokenOperator(Token);
    if (FirstColumnTable(Token->LeftToken) != FTarget) {
      TExpToken* Copy = CopyNodeOnly(Token);
      SetLeft(Copy, Linked(Token->LeftToken, Token->LeftToken, true));
      // Not linked: this side has no column, so its value does not change with the outer row.
      SetRight(Copy, Linked(Token->LeftToken, Token->RightToken, false));
      return Copy;
    }
    return Ordinary(Token);
  }
  // The tested value comes from another table, so every argument becomes a constant in the first
  // argument's type. Null arguments keep their places, and only those with columns are linked.
  if (Token->TokenType == etEXTBINARY && !Token->Arguments.empty() &&
      Token->Arguments[0] != nullptr && ContainsFields(Token->Arguments[0]) &&
      FirstColumnTable(Token->Arguments[0]) != FTarget) {
    TExpToken* Copy = CopyNodeOnly(Token);
    try {
      for (std::size_t I = 0; I < Token->Arguments.size(); ++I) {
        TExpToken* Argument = Token->Arguments[I];
        TExpToken* Constant = Argument == nullptr
                                  ? nullptr
                                  : Linked(Token->Arguments[0], Argument, ContainsFields(Argument));
        Copy->Arguments[I] = Constant;
        if (Constant != nullptr) Constant->ParentToken = Copy;
      }
    } catch (...) {
      FreeExpressionTokens(Copy);
      throw;
    }
    return Copy;
  }
  return Ordinary(Token);
}

void TJoin::BuildJoinFilter() {
  // A Cartesian join has no condition and puts nothing on the cursor.
  if (FJoinTokens == nullptr) return;
  TDataQuery& Q = Query();
  TDataCursor* Cursor = FTarget->GetCursor();
  if (FRange != nullptr) {
    FRange->Apply();
    return;
  }
  // The tree from the first call is kept; only its linked constants are evaluated again, from the
  // current outer row.
  if (FJoinFilter != nullptr) {
    Cursor->ResetFilter(FJoinFilter, nullptr, 0, EvaluateResetFieldData, QueryLocaleID(Q));
    return;
  }
  // Chosen before the filter joins the cursor: a cursor with filters of its
  // own keeps the filter road.
  std::unique_ptr<TJoinRange> Range = TJoinRange::Choose(Q, *FTarget, FJoinTokens.get());
  // When a plan is wanted the range waits, as the plan's lines are taken from a real filter.
  if (Range != nullptr && !Q.GetGeneratePlan()) {
    FRange = std::move(Range);
    FTarget->SetJoinRange(FRange.get());
    FRange->Apply();
    return;
  }
  TExpToken* Tree = BuildNextJoinFilter(FJoinTokens.get());
  TFilterSource Source;
  Source.Tree = Tree;
  TFilterOptions Options;
  Options.OwnsExpression = true;
  Options.EstimateCosts = Q.Flags().JoinOptimizeCosts;
  TFilter* Filter = nullptr;
  try {
    Filter = Cursor->AddFilter(Source, Options);
  } catch (...) {
    // Until AddFilter returns, the tree belongs to this method; afterwards the filter owns it.
    FreeExpressionTokens(Tree);
    throw;
  }
  // Stored before the plan is written, so that an exception there still leaves the filter where
  // FreeJoinFilterHandle finds it.
  FJoinFilter = Filter;
  if (Q.GetGeneratePlan()) {
    if (ContainsTextSearch(FJoinTokens.get())) {
      Q.Plan(
          "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) "
          "for any I/O costs");
      Q.Plan("");
    }
    if (ContainsNots(FJoinTokens.get())) {
      Q.Plan(
          "NOTE: Using a NOT operator will force an optimized condition to be "
          "partially-optimized due to the need for an additional record scan to remove deleted "
          "records");
      Q.Plan("");
    }
    std::string Text;
    BuildExpressionLiteral(FJoinTokens.get(), Text);
    Q.Plan("The expression:");
    Q.Plan("");
    Q.Plan(Text);
    Q.Plan("");
    // The text above shows the join's condition, while level and cost come from the filter's own
    // tree, which may have been rewritten. Without a tree they read as olNone and 0.
    const TExpToken* Root = Filter->GetExpression();
    const std::string Level = GetOptimizeLevelText(Root != nullptr ? Root->OptimizeLevel : olNone);
    std::string Line =
        Filter->GetRewritten() ? "has been rewritten and is " + Level : "is " + Level;
    if (Q.Flags().JoinOptimizeCosts) {
      Line += " and is estimated to cost " +
              std::to_string(Root != nullptr ? Root->EstimatedCost : 0) +
              " bytes per candidate row";
    }
    Q.Plan(Line);
    Q.Plan("");
  }
  if (Range != nullptr) {
    // The filter was made for the plan's lines; the range reads the rows.
    FJoinFilter = nullptr;
    // Dropped before Apply, which looks at the cursor's filter count: with a filter still there
    // the range would take its longer way of setting bounds.
    Cursor->DropFilter(Filter);
    FRange = std::move(Range);
    FTarget->SetJoinRange(FRange.get());
    FRange->Apply();
    return;
  }
  // Activated last, so a filter made just for the plan is dropped without ever being active.
  Cursor->ActivateFilter(Filter);
}

void TJoin::GenerateJoinScanTokensPlan() {
  if (FScanPlanWritten) return;
  // Set before the tests below, so later outer rows return at once even when there was nothing to
  // write. ClearScanPlanWritten allows the lines again.
  FScanPlanWritten = true;
  TDataQuery& Q = Query();
  if (FTarget->GetJoinScanTokens() == nullptr || !Q.GetGeneratePlan()) return;
  std::string Text;
  BuildExpressionLiteral(FTarget->GetJoinScanTokens(), Text);
  Q.Plan("The expression:");
  Q.Plan("");
  Q.Plan(Text);
  Q.Plan("");
  Q.Plan("is UN-OPTIMIZED");
  Q.Plan("");
}

bool TJoin::InitializeJoin() {
  // Must come before the read, or the target would still be searched with the previous outer row's
  // values.
  BuildJoinFilter();
  GenerateJoinScanTokensPlan();
  // An index range leaves the target's cursor before its first row.
  const bool Found =
      FRange != nullptr ? FTarget->FirstRecordReadFromStart() : FTarget->FirstRecordRead();
  return Found || FJoinType == jtLeftOuter;
}

}  // namespace vorlex
