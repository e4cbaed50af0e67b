// The filter object: its tree or callback, its set, and how the set is
// computed from the candidates it holds.
#include "engine/cursor/filters/filter.h"

#include <cstring>

#include "engine/cursor/filters/cursor_filters.h"
#include "engine/expressions/filter/evaluate_constant.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {

// A callback filter ignores Tree: Expression stays null and OwnsExpression false, so the
// destructor frees nothing. For an open local cursor the list's Indexing() is dereferenced here,
// so SetIndexing must have run first. If the optimiser throws, the destructor does not run and the
// tree stays with the caller.
TFilter::TFilter(TCursorFilters& AFilters, TExpToken* Tree, TFilterOptions Options,
                 std::intptr_t ACallbackData, pFilterRecordCallback ACallback)
    : Filters(AFilters),
      CallbackData(ACallbackData),
      Callback(ACallback),
      UsesPriorFilters(Options.UsesPriorFilters) {
  if (Callback == nullptr) {
    Expression = Tree;
    OwnsExpression = Options.OwnsExpression;
    // A remote cursor's server rates its own copy of the tree.
    if (Expression != nullptr && Filters.RatesFilterTrees()) {
      TFilterIndexing& Optimizer = Filters.Indexing();
      const bool Estimate = Options.EstimateCosts;
      OptimizeLevel = Optimizer.GetExpressionOptimizeLevel(Expression, Estimate);
      Rewritten = Optimizer.RewriteExpression(Expression, Estimate);
      // The first rating describes the tree before the rewrite, so a changed tree is rated again.
      if (Rewritten) OptimizeLevel = Optimizer.GetExpressionOptimizeLevel(Expression, Estimate);
    }
  }
}

TFilter::~TFilter() {
  if (OwnsExpression) FreeExpressionTokens(Expression);
}

void TFilter::Update(TExpOperator Previous) {
  if (Callback != nullptr) {
    OptimizeLevel = olNone;
    // The null node is what makes BuildNonIndexedBitmap pass the callback on to the scan.
    BuildNonIndexedBitmap(Bits, nullptr, Previous);
  } else {
    EvaluateFilter(Bits, Expression, Previous);
  }
}

bool TFilter::VerifyRecord(std::int32_t RecordNumber, const std::uint8_t* RecordData) {
  return UpdateRecord(RecordNumber, RecordData);
}

bool TFilter::UpdateRecord(std::int32_t RecordNumber, const std::uint8_t* RecordData) {
  const std::int32_t Used = Filters.GetPhysicalRecordsUsed();
  if (Bits.GetNumOfBits() < Used) Bits.SetNumOfBits(Used);
  // Record numbers run up to the bit count inclusive: with 100 bits, record 100 fits, while record
  // 101 makes the set grow to 101.
  if (RecordNumber > Bits.GetNumOfBits()) Bits.SetNumOfBits(RecordNumber);
  // The bit must be set before judging, because EvaluateFilterForRecord only clears it on failure;
  // a record that failed earlier and now passes would otherwise stay out.
  Bits.SetBit(RecordNumber);
  return Filters.EvaluateFilterForRecord(RecordData, RecordNumber, Callback, CallbackData,
                                         Expression, &Bits);
}

void TFilter::ResetFilterExpression(void* RecordData, std::uint32_t Context,
                                    pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  // A callback filter has a null Expression, so this does nothing for it.
  ResetNode(Expression, RecordData, Context, FieldCallback, LocaleID);
}

void TFilter::ResetNode(TExpToken* Node, void* RecordData, std::uint32_t Context,
                        pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  // Ends the recursion at an absent operand.
  if (Node == nullptr) return;
  switch (Node->TokenType) {
    case etUNARY:
    case etBINARY:
    case etCOMPARE:
      ResetNode(Node->LeftToken, RecordData, Context, FieldCallback, LocaleID);
      ResetNode(Node->RightToken, RecordData, Context, FieldCallback, LocaleID);
      break;
    case etEXTBINARY:
    case etFUNC:
      for (TExpToken* Argument : Node->Arguments)
        ResetNode(Argument, RecordData, Context, FieldCallback, LocaleID);
      break;
    case etCONST:
      if (Node->LinkedToken != nullptr) {
        // The result is a separate token that this code must free once its value is copied. Node
        // keeps its LinkedToken, so the next reset can evaluate it again for another outer row.
        TExpToken* Value = EvaluateConstant(*Node, *Node->LinkedToken, RecordData, Context,
                                            FieldCallback, LocaleID);
        Node->CopyValue(Value);
        FreeExpressionTokens(Value);
      }
      break;
    default:
      break;
  }
}

void TFilter::BuildNonIndexedBitmap(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  Filters.NavigateNonIndexedRecords(Set, Node, Node == nullptr ? Callback : nullptr, CallbackData,
                                    Previous);
}

void TFilter::BuildNonDeletedBitmap(TRecordsBitmap& Set) {
  Filters.NavigateNonDeletedRecords(Set);
}

}  // namespace vorlex
