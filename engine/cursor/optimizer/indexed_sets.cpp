// The sets of filter conditions that an index serves: a comparison, IN,
// BETWEEN or full-text search turned into key ranges of the index that
// leads with its column, and the records in them, never read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {

namespace {

// A plain comparison of a column with a constant, as EvaluateIndexed serves
// it; its column, else null.
const TExpToken* IndexableComparisonColumn(const TExpToken* Node) {
  if (Node == nullptr || Node->TokenType != etBINARY || !IsComparisonOperator(Node->TokenOperator))
    return nullptr;
  if (Node->RightToken == nullptr || Node->RightToken->TokenType != etCONST) return nullptr;
  return ComparedColumn(Node->LeftToken);
}

}  // namespace

// "c op1 k1 AND c op2 k2" over one indexed column: Set narrowed to the keys
// both comparisons accept, walking only their common key range (a bound
// that alone takes most of the index costs nothing). False, with Set
// unchanged, for any other shape or when the index cannot answer both
// sides exactly.
bool TFilterOptimizer::EvaluateIndexedPair(TRecordsBitmap& Set, const TExpToken& Node) {
  const TExpToken* Left = IndexableComparisonColumn(Node.LeftToken);
  const TExpToken* Right = IndexableComparisonColumn(Node.RightToken);
  if (Left == nullptr || Right == nullptr || Left->FieldNumber != Right->FieldNumber) return false;
  TFilterOptimizer& Optimizer = *this;
  const TIndexKeeper Keeper(Identity, Tree, Navigation);
  if (!Optimizer.ChangeToIndexForFields(Left->FieldNumber, false)) return false;
  std::optional<TKeyRangeSet> A = Optimizer.ComparisonRanges(Node.LeftToken->TokenOperator, *Left,
                                                             0, Node.LeftToken->RightToken);
  std::optional<TKeyRangeSet> B = Optimizer.ComparisonRanges(Node.RightToken->TokenOperator, *Right,
                                                             0, Node.RightToken->RightToken);
  if (!A || !B || A->Add.size() != 1 || B->Add.size() != 1) return false;
  // (A.Add less A.Remove) and (B.Add less B.Remove) is the common part of
  // the Add ranges less both Remove sets; ranges run in index order.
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

bool TFilterOptimizer::EvaluateIndexed(TRecordsBitmap& Set, const TExpToken& Node) {
  TFilterOptimizer& Optimizer = *this;
  const TIndexKeeper Keeper(Identity, Tree, Navigation);
  TRecordsBitmap Found;
  if (Node.TokenType == etEXTBINARY) {
    const TExpOperator Operator = Node.TokenOperator;
    if (Node.Arguments.size() < 2 || Node.CaseInsensitive) return false;
    const TExpToken* Column = ComparedColumn(Node.Arguments[0]);
    if (Column == nullptr || !Optimizer.ChangeToIndexForFields(Column->FieldNumber, false))
      return false;
    if (Operator == eoIN || Operator == eoNOTIN) {
      const std::vector<TExpToken*> Values(Node.Arguments.begin() + 1, Node.Arguments.end());
      const std::optional<TKeyRangeSet> Ranges = Optimizer.ListRanges(Operator, *Column, Values);
      if (!Ranges) return false;
      Optimizer.BuildRangeSetBitmap(Found, *Ranges);
    } else if (Node.Arguments.size() != 3 ||
               !BuildIndexedRangeBitmap(Found, Operator, Node.Arguments[1], Node.Arguments[2],
                                        *Column)) {
      return false;
    }
  } else if (IsTextSearchFunc(Node.LeftToken)) {
    const std::optional<TTextSearchParts> Parts = TextSearchParts(Node);
    if (!Parts || !TextSearch.IsTextIndexed(Parts->Column->FieldNumber)) return false;
    BuildTextSearchBitmap(Found, Parts->Column->FieldNumber, Parts->Text->ValueData,
                          Parts->Column->FieldName);
  } else {
    const TExpToken* Column = ComparedColumn(Node.LeftToken);
    if (Column == nullptr) return false;
    const bool Compare = Node.TokenType == etCOMPARE;
    if (!Optimizer.ChangeToIndexForFields(Column->FieldNumber, Compare && Node.CaseInsensitive))
      return false;
    if (!BuildIndexedBitmap(Found, Node.TokenOperator, Compare ? Node.PartialLength : 0,
                            Node.RightToken, *Column))
      return false;
  }
  Found.SetNumOfBits(Set.GetNumOfBits());
  Set.AndBits(Found);
  return true;
}

bool TFilterOptimizer::BuildIndexedBitmap(TRecordsBitmap& Set, TExpOperator Operator,
                                          std::int32_t PartialLength, const TExpToken* Constant,
                                          const TExpToken& Column) {
  TFilterOptimizer& Optimizer = *this;
  const std::optional<TKeyRangeSet> Ranges =
      Optimizer.ComparisonRanges(Operator, Column, PartialLength, Constant);
  if (!Ranges) return false;
  Optimizer.BuildRangeSetBitmap(Set, *Ranges);
  return true;
}

bool TFilterOptimizer::BuildIndexedRangeBitmap(TRecordsBitmap& Set, TExpOperator Operator,
                                               const TExpToken* Low, const TExpToken* High,
                                               const TExpToken& Column) {
  TFilterOptimizer& Optimizer = *this;
  const std::optional<TKeyRangeSet> Ranges = Optimizer.BetweenRanges(Operator, Column, Low, High);
  if (!Ranges) return false;
  Optimizer.BuildRangeSetBitmap(Set, *Ranges);
  return true;
}

void TFilterOptimizer::BuildTextSearchBitmap(TRecordsBitmap& Set, std::uint16_t FieldNumber,
                                             std::string_view Text, const std::string& ColumnName) {
  TextSearch.SearchTextRecords(FieldNumber, ColumnName, Text, Set);
}

}  // namespace vorlex
