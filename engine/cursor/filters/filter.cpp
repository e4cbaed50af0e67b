// The filter object: its tree or callback, its set, and how the set is
// computed from the candidates it holds.
#include "engine/cursor/filters/filter.h"

#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/filter/evaluate_constant.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {

namespace {

bool IsTrue(const TExpToken& Node) {
  // Booleans are 16-bit; any non-zero value is true.
  return !Node.ValueIsNull && Node.ValueData != nullptr &&
         (Node.ValueData[0] != 0 || Node.ValueData[1] != 0);
}

}  // namespace

TFilter::TFilter(TDataCursor& ACursor, TExpToken* Tree, TFilterOptions Options,
                 std::intptr_t ACallbackData, pFilterRecordCallback ACallback)
    : Cursor(ACursor),
      CallbackData(ACallbackData),
      Callback(ACallback),
      UsesPriorFilters(Options.UsesPriorFilters) {
  if (Callback == nullptr) {
    Expression = Tree;
    OwnsExpression = Options.OwnsExpression;
    // The optimiser rates and rewrites the tree here once it exists; until
    // then every node is judged record by record.
    OptimizeLevel = olNone;
  }
}

TFilter::~TFilter() {
  if (OwnsExpression) FreeExpressionTokens(Expression);
}

void TFilter::Update(TExpOperator Previous) {
  if (Callback != nullptr) {
    OptimizeLevel = olNone;
    BuildNonIndexedBitmap(Bits, nullptr, Previous);
  } else {
    EvaluateFilter(Bits, Expression, Previous);
  }
}

bool TFilter::VerifyRecord(std::int32_t RecordNumber, const std::uint8_t* RecordData) {
  return UpdateRecord(RecordNumber, RecordData);
}

bool TFilter::UpdateRecord(std::int32_t RecordNumber, const std::uint8_t* RecordData) {
  const std::int32_t Used = Cursor.GetPhysicalRecordsUsed();
  if (Bits.GetNumOfBits() < Used) Bits.SetNumOfBits(Used);
  if (RecordNumber > Bits.GetNumOfBits()) Bits.SetNumOfBits(RecordNumber);
  Bits.SetBit(RecordNumber);
  return Cursor.Filters().EvaluateFilterForRecord(RecordData, RecordNumber, Callback, CallbackData,
                                                  Expression, &Bits);
}

void TFilter::ResetFilterExpression(void* RecordData, std::uint32_t Context,
                                    pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  ResetNode(Expression, RecordData, Context, FieldCallback, LocaleID);
}

void TFilter::ResetNode(TExpToken* Node, void* RecordData, std::uint32_t Context,
                        pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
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

void TFilter::EvaluateFilter(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  if (Node == nullptr || Set.GetTotalBitsSet() == 0) return;
  if (!ContainsFields(Node)) {
    // Evaluated once, without a record.
    EvaluateExpressionToken(*Node, nullptr, Cursor.Handle(),
                            TCursorFilters::EvaluateFilterFieldData,
                            Cursor.Records().GetLocaleID());
    if (!IsTrue(*Node)) {
      Set.ClearBits();
    } else if (Previous != eoAND) {
      Set.SetBits();
      BuildNonDeletedBitmap(Set);
    }
    return;
  }
  // The index-served sets (comparisons, IN and BETWEEN on an indexed
  // column, full-text searches, NOT, AND and OR of rated operands) come
  // with the optimiser's levels. Nodes rated olNone, and IN (SELECT ...)
  // and function nodes, are judged record by record, so that an AND never
  // keeps a record one of its conditions rejects.
  BuildNonIndexedBitmap(Set, Node, Previous);
}

void TFilter::BuildNonIndexedBitmap(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  Cursor.Filters().NavigateNonIndexedRecords(Set, Node, Node == nullptr ? Callback : nullptr,
                                             CallbackData, Previous);
}

void TFilter::BuildNonDeletedBitmap(TRecordsBitmap& Set) {
  Cursor.Filters().NavigateNonDeletedRecords(Set);
}

}  // namespace vorlex
