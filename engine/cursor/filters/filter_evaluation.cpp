// Evaluating a filter's tree into its set, node by node as the optimiser
// rated it. On entry a set holds the candidate records (it may still hold
// deleted records when every record is a candidate); on exit it holds the
// candidates the node accepts, never a deleted record. Index-served nodes
// never read a record; every node rated olNone, and any node whose index is
// gone since it was rated, is judged record by record within the candidates.
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/filters/filter.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {

namespace {

bool IsTrue(const TExpToken& Node) {
  // Booleans are 16-bit; any non-zero value is true.
  return !Node.ValueIsNull && Node.ValueData != nullptr &&
         (Node.ValueData[0] != 0 || Node.ValueData[1] != 0);
}

// A copy of Set's bits, the same size.
void CopyInto(TRecordsBitmap& Copy, const TRecordsBitmap& Set) {
  Copy.SetNumOfBits(Set.GetNumOfBits());
  Copy.Assign(Set);
}

}  // namespace

void TFilter::EvaluateFilter(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  std::int32_t FirstCandidate = 0;
  if (Node == nullptr || !Set.GetNextBitsSet(FirstCandidate, 1)) return;
  if (!ContainsFields(Node)) {
    // Evaluated once, without a record.
    EvaluateExpressionToken(*Node, nullptr, Filters.GetEvaluationHandle(),
                            TCursorFilters::EvaluateFilterFieldData, Filters.GetLocaleID());
    if (!IsTrue(*Node)) {
      Set.ClearBits();
    } else if (Previous != eoAND) {
      Set.SetBits();
      BuildNonDeletedBitmap(Set);
    }
    return;
  }
  if (Node->OptimizeLevel != olNone) {
    switch (Node->TokenType) {
      case etUNARY:
        if (Node->TokenOperator == eoNOT) {
          EvaluateNot(Set, Node);
          return;
        }
        if (Node->TokenOperator == eoMINUS || Node->TokenOperator == eoPLUS) {
          EvaluateFilter(Set, Node->LeftToken, Previous);
          return;
        }
        break;
      case etBINARY:
        if (Node->TokenOperator == eoAND) {
          EvaluateAnd(Set, Node, Previous);
          return;
        }
        if (Node->TokenOperator == eoOR && Node->OptimizeLevel == olFull) {
          EvaluateOr(Set, Node, Previous);
          return;
        }
        if (IsComparisonOperator(Node->TokenOperator) &&
            Filters.Indexing().EvaluateIndexed(Set, *Node))
          return;
        break;
      case etCOMPARE:
      case etEXTBINARY:
        if (Filters.Indexing().EvaluateIndexed(Set, *Node)) return;
        break;
      default:
        break;
    }
  }
  // Judged record by record within the candidates.
  BuildNonIndexedBitmap(Set, Node, Previous);
}

void TFilter::EvaluateNot(TRecordsBitmap& Set, TExpToken* Node) {
  TRecordsBitmap Operand;
  CopyInto(Operand, Set);
  EvaluateFilter(Operand, Node->LeftToken, eoNOT);
  // The candidates the operand rejects, live ones only.
  TRecordsBitmap Live;
  Filters.Indexing().BuildLiveRecordsBitmap(Live);
  Live.SetNumOfBits(Set.GetNumOfBits());
  Operand.NotBits();
  Set.AndBits(Operand);
  Set.AndBits(Live);
}

void TFilter::EvaluateAnd(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  if (Filters.Indexing().EvaluateIndexedPair(Set, *Node)) return;
  // The left operand first, the right one within its records.
  EvaluateFilter(Set, Node->LeftToken, Previous);
  EvaluateFilter(Set, Node->RightToken, eoAND);
}

void TFilter::EvaluateOr(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  TRecordsBitmap Left;
  CopyInto(Left, Set);
  EvaluateFilter(Left, Node->LeftToken, Previous);
  TRecordsBitmap Right;
  CopyInto(Right, Set);
  EvaluateFilter(Right, Node->RightToken, Previous);
  Set.Assign(Left);
  Set.OrBits(Right);
}

}  // namespace vorlex
