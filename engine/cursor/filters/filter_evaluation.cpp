// Evaluating a filter's tree into its set, node by node as the optimiser
// rated it. On entry a set holds the candidate records (it may still hold
// deleted records when every record is a candidate); on exit it holds the
// candidates the node accepts, never a deleted record. Index-served nodes
// never read a record; every node rated olNone, and any node whose index is
// gone since it was rated, is judged record by record within the candidates.
#include <optional>
#include <string_view>
#include <utility>

#include "engine/cursor/core/data_cursor.h"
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

// A plain comparison of a column with a constant, as EvaluateIndexed serves
// it; its column, else null.
const TExpToken* IndexableComparisonColumn(const TExpToken* Node) {
  if (Node == nullptr || Node->TokenType != etBINARY || !IsComparisonOperator(Node->TokenOperator))
    return nullptr;
  if (Node->RightToken == nullptr || Node->RightToken->TokenType != etCONST) return nullptr;
  return ComparedColumn(Node->LeftToken);
}

// "c op1 k1 AND c op2 k2" over one indexed column: Set narrowed to the keys
// both comparisons accept, walking only their common key range (a bound
// that alone takes most of the index costs nothing). False, with Set
// unchanged, for any other shape or when the index cannot answer both
// sides exactly.
bool EvaluateIndexedPair(TDataCursor& Cursor, TRecordsBitmap& Set, const TExpToken& Node) {
  const TExpToken* Left = IndexableComparisonColumn(Node.LeftToken);
  const TExpToken* Right = IndexableComparisonColumn(Node.RightToken);
  if (Left == nullptr || Right == nullptr || Left->FieldNumber != Right->FieldNumber) return false;
  TFilterOptimizer& Optimizer = Cursor.Optimizer();
  const TIndexKeeper Keeper(Cursor.Identity(), Cursor.Tree(), Cursor.Navigation());
  if (!Optimizer.ChangeToIndexForFields(Left->FieldNumber, false)) return false;
  std::optional<TKeyRangeSet> A = Optimizer.ComparisonRanges(Node.LeftToken->TokenOperator, *Left,
                                                             0, Node.LeftToken->RightToken);
  std::optional<TKeyRangeSet> B = Optimizer.ComparisonRanges(Node.RightToken->TokenOperator, *Right,
                                                             0, Node.RightToken->RightToken);
  if (!A || !B || A->Add.size() != 1 || B->Add.size() != 1) return false;
  // (A.Add less A.Remove) and (B.Add less B.Remove) is the common part of
  // the Add ranges less both Remove sets; ranges run in index order.
  TIndexTree& Tree = Cursor.Tree();
  const std::uint16_t Length = Tree.GetKeyLength();
  TKeyRangeSet Both;
  TKeyInterval Common;
  const TKeyInterval& RangeA = A->Add.front();
  const TKeyInterval& RangeB = B->Add.front();
  Common.Low =
      Tree.CompareKeys(RangeA.Low.data(), RangeB.Low.data(), Length) >= 0 ? RangeA.Low : RangeB.Low;
  Common.High = Tree.CompareKeys(RangeA.High.data(), RangeB.High.data(), Length) <= 0 ? RangeA.High
                                                                                      : RangeB.High;
  Both.Add.push_back(std::move(Common));
  for (TKeyRangeSet* Side : {&*A, &*B})
    for (TKeyInterval& Range : Side->Remove) Both.Remove.push_back(std::move(Range));
  TRecordsBitmap Found;
  Optimizer.BuildRangeSetBitmap(Found, Both);
  Found.SetNumOfBits(Set.GetNumOfBits());
  Set.AndBits(Found);
  return true;
}

}  // namespace

void TFilter::EvaluateFilter(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  std::int32_t FirstCandidate = 0;
  if (Node == nullptr || !Set.GetNextBitsSet(FirstCandidate, 1)) return;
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
        if (IsComparisonOperator(Node->TokenOperator) && EvaluateIndexed(Set, Node)) return;
        break;
      case etCOMPARE:
      case etEXTBINARY:
        if (EvaluateIndexed(Set, Node)) return;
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
  Cursor.Optimizer().BuildLiveRecordsBitmap(Live);
  Live.SetNumOfBits(Set.GetNumOfBits());
  Operand.NotBits();
  Set.AndBits(Operand);
  Set.AndBits(Live);
}

void TFilter::EvaluateAnd(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous) {
  if (EvaluateIndexedPair(Cursor, Set, *Node)) return;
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

bool TFilter::EvaluateIndexed(TRecordsBitmap& Set, TExpToken* Node) {
  TFilterOptimizer& Optimizer = Cursor.Optimizer();
  const TIndexKeeper Keeper(Cursor.Identity(), Cursor.Tree(), Cursor.Navigation());
  TRecordsBitmap Found;
  if (Node->TokenType == etEXTBINARY) {
    const TExpOperator Operator = Node->TokenOperator;
    if (Node->Arguments.size() < 2 || Node->CaseInsensitive) return false;
    const TExpToken* Column = ComparedColumn(Node->Arguments[0]);
    if (Column == nullptr || !Optimizer.ChangeToIndexForFields(Column->FieldNumber, false))
      return false;
    if (Operator == eoIN || Operator == eoNOTIN) {
      const std::vector<TExpToken*> Values(Node->Arguments.begin() + 1, Node->Arguments.end());
      const std::optional<TKeyRangeSet> Ranges = Optimizer.ListRanges(Operator, *Column, Values);
      if (!Ranges) return false;
      Optimizer.BuildRangeSetBitmap(Found, *Ranges);
    } else if (Node->Arguments.size() != 3 ||
               !BuildIndexedRangeBitmap(Found, Operator, Node->Arguments[1], Node->Arguments[2],
                                        *Column)) {
      return false;
    }
  } else if (IsTextSearchFunc(Node->LeftToken)) {
    const std::optional<TTextSearchParts> Parts = TextSearchParts(*Node);
    if (!Parts || !Cursor.IsTextIndexed(Parts->Column->FieldNumber)) return false;
    BuildTextSearchBitmap(Found, Parts->Column->FieldNumber, Parts->Text->ValueData,
                          Parts->Column->FieldName);
  } else {
    const TExpToken* Column = ComparedColumn(Node->LeftToken);
    if (Column == nullptr) return false;
    const bool Compare = Node->TokenType == etCOMPARE;
    if (!Optimizer.ChangeToIndexForFields(Column->FieldNumber, Compare && Node->CaseInsensitive))
      return false;
    if (!BuildIndexedBitmap(Found, Node->TokenOperator, Compare ? Node->PartialLength : 0,
                            Node->RightToken, *Column))
      return false;
  }
  Found.SetNumOfBits(Set.GetNumOfBits());
  Set.AndBits(Found);
  return true;
}

bool TFilter::BuildIndexedBitmap(TRecordsBitmap& Set, TExpOperator Operator,
                                 std::int32_t PartialLength, const TExpToken* Constant,
                                 const TExpToken& Column) {
  TFilterOptimizer& Optimizer = Cursor.Optimizer();
  const std::optional<TKeyRangeSet> Ranges =
      Optimizer.ComparisonRanges(Operator, Column, PartialLength, Constant);
  if (!Ranges) return false;
  Optimizer.BuildRangeSetBitmap(Set, *Ranges);
  return true;
}

bool TFilter::BuildIndexedRangeBitmap(TRecordsBitmap& Set, TExpOperator Operator,
                                      const TExpToken* Low, const TExpToken* High,
                                      const TExpToken& Column) {
  TFilterOptimizer& Optimizer = Cursor.Optimizer();
  const std::optional<TKeyRangeSet> Ranges = Optimizer.BetweenRanges(Operator, Column, Low, High);
  if (!Ranges) return false;
  Optimizer.BuildRangeSetBitmap(Set, *Ranges);
  return true;
}

void TFilter::BuildTextSearchBitmap(TRecordsBitmap& Set, std::uint16_t FieldNumber,
                                    std::string_view Text, const std::string& ColumnName) {
  Cursor.TextIndex().SearchTextRecords(FieldNumber, ColumnName, Text, Set);
}

}  // namespace vorlex
