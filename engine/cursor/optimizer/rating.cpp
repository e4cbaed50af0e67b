// Rating a filter tree: each node's optimisation level, and with estimates
// the records it selects and the bytes evaluating it reads.
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/cursor/ranges/cursor_ranges.h"
#include "engine/cursor/textsearch/cursor_text_search.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

std::int32_t TFilterOptimizer::TotalRecords() const {
  return Table()->GetPhysicalRecordsUsed();
}

// Estimated bytes read through the current index for Count keys: the keys themselves plus three
// tenths on a compressed index, four tenths on an uncompressed one. For 100 keys of 20 bytes that
// is 2000 + 600 = 2600 or 2000 + 800 = 2800. The key length and compression come from whichever
// index Tree stands on, so callers must still be on the serving index.
std::int64_t TFilterOptimizer::LookupCost(std::int32_t Count) const {
  const std::int64_t Bytes = static_cast<std::int64_t>(Count) * Tree.GetKeyLength();
  // Tenths keep the factor exact: trunc(Bytes x 0.3) = Bytes x 3 / 10.
  const std::int64_t Tenths = Tree.GetCompression() != CompressNone ? 3 : 4;
  return Bytes + Bytes * Tenths / 10;
}

// Widened to 64 bits before the multiplication, because the byte size of a large table does not
// fit the 32-bit record count's type.
std::int64_t TFilterOptimizer::ScanCost(std::int32_t Count) const {
  return static_cast<std::int64_t>(Count) * Table()->GetRecordSize();
}

void TFilterOptimizer::SetAllRecords(TExpToken& Node) const {
  Node.EstimatedCount = TotalRecords();
  Node.EstimatedCost = ScanCost(Node.EstimatedCount);
}

// Rates the operands before the node, stores the level in each node it visits and returns it. With
// EstimateCosts a node starts as a scan of the whole table, and only a branch that finds something
// better overwrites that; a node left at olNone by its own shape therefore still carries usable
// numbers for its parent.
TOptimizeLevel TFilterOptimizer::GetExpressionOptimizeLevel(TExpToken* Node, bool EstimateCosts) {
  if (Node == nullptr) return olNone;
  if (EstimateCosts) SetAllRecords(*Node);
  TOptimizeLevel Level = olNone;
  // An expression without columns needs no record to be judged, so it counts as full, but its
  // estimates stay those of the whole table.
  if (!ContainsFields(Node)) {
    Level = olFull;
  } else {
    switch (Node->TokenType) {
      case etUNARY: {
        if (Node->TokenOperator != eoNOT && Node->TokenOperator != eoMINUS &&
            Node->TokenOperator != eoPLUS)
          break;
        TExpToken* Operand = Node->LeftToken;
        const TOptimizeLevel Inner = GetExpressionOptimizeLevel(Operand, EstimateCosts);
        // The recursive call accepts a null operand; this check keeps the estimates below from
        // reading through it.
        if (Operand == nullptr) break;
        if (Node->TokenOperator == eoNOT) {
          // The complement of an index-served set needs the live records as
          // well: never full.
          Level = Inner != olNone ? olPartial : olNone;
          if (EstimateCosts) {
            Node->EstimatedCount = Operand->EstimatedCount;
            // The scan added for NOT is sized by the operand's count: an operand of 100 records
            // costing 2600, with 200-byte records, gives 2600 + 20000 = 22600.
            Node->EstimatedCost = Operand->EstimatedCost + ScanCost(Operand->EstimatedCount);
          }
        } else {
          Level = Inner;
          if (EstimateCosts) {
            Node->EstimatedCount = Operand->EstimatedCount;
            Node->EstimatedCost = Operand->EstimatedCost;
          }
        }
        break;
      }
      case etBINARY:
        if (Node->TokenOperator == eoAND) {
          Level = RateAnd(*Node, EstimateCosts);
        } else if (Node->TokenOperator == eoOR) {
          // Both sides are rated before the levels are combined, so that each subtree has its own
          // level and estimates stored whatever the other side yields.
          const TOptimizeLevel Left = GetExpressionOptimizeLevel(Node->LeftToken, EstimateCosts);
          const TOptimizeLevel Right = GetExpressionOptimizeLevel(Node->RightToken, EstimateCosts);
          Level = EvaluateOrOptimizeLevels(Left, Right);
          if (Level != olNone && EstimateCosts) {
            // A record that both sides select is counted twice, so the sum is an upper estimate.
            Node->EstimatedCount =
                Node->LeftToken->EstimatedCount + Node->RightToken->EstimatedCount;
            Node->EstimatedCost = Node->LeftToken->EstimatedCost + Node->RightToken->EstimatedCost;
          }
        } else if (IsComparisonOperator(Node->TokenOperator)) {
          Level = RateComparison(*Node, EstimateCosts);
        }
        break;
      case etCOMPARE:
        Level = RateComparison(*Node, EstimateCosts);
        break;
      case etEXTBINARY:
        Level = RateList(*Node, EstimateCosts);
        break;
      default:
        break;
    }
  }
  Node->OptimizeLevel = Level;
  return Level;
}

// Rates both operands, then may lower the dearer one to a scan, so the operands' stored levels and
// estimates can differ from what their own rating returned.
TOptimizeLevel TFilterOptimizer::RateAnd(TExpToken& Node, bool EstimateCosts) {
  TExpToken* L = Node.LeftToken;
  TExpToken* R = Node.RightToken;
  GetExpressionOptimizeLevel(L, EstimateCosts);
  GetExpressionOptimizeLevel(R, EstimateCosts);
  if (L == nullptr || R == nullptr) return olNone;
  if (EstimateCosts) {
    // The cheaper side's records judged one by one can cost less than
    // the dearer side's own evaluation: then the dearer side is scanned
    // within the cheaper side's records.
    const auto Demote = [&](TExpToken& Cheap, TExpToken& Dear) {
      // With 200-byte records, a cheap side of 10 records scans in 2000 bytes: a dear side costing
      // 5000 is demoted to olNone with count 10 and cost 2000, while one costing 2000 or less
      // keeps its index.
      if (ScanCost(Cheap.EstimatedCount) >= Dear.EstimatedCost) return;
      Dear.OptimizeLevel = olNone;
      Dear.EstimatedCount = Cheap.EstimatedCount;
      Dear.EstimatedCost = ScanCost(Cheap.EstimatedCount);
    };
    if (L->EstimatedCost < R->EstimatedCost)
      Demote(*L, *R);
    else if (R->EstimatedCost < L->EstimatedCost)
      Demote(*R, *L);
    // An AND cannot select more records than its smaller side.
    Node.EstimatedCount = std::min(L->EstimatedCount, R->EstimatedCount);
    // These are the costs after any demotion. Two sides that no index serves both carry the same
    // whole-table scan, which is charged once instead of twice.
    Node.EstimatedCost = L->EstimatedCost == R->EstimatedCost ? L->EstimatedCost
                                                              : L->EstimatedCost + R->EstimatedCost;
  }
  // The levels are read back from the nodes, not from the calls above, because a demotion may have
  // changed them.
  return EvaluateAndOptimizeLevels(L->OptimizeLevel, R->OptimizeLevel);
}

// Serves only a column on the left and a constant on the right. The range building is the same
// that EvaluateIndexed uses, so a comparison whose ranges cannot be built here is left unrated
// instead of being promised to an index.
TOptimizeLevel TFilterOptimizer::RateComparison(TExpToken& Node, bool EstimateCosts) {
  if (IsTextSearchFunc(Node.LeftToken)) return RateTextSearch(Node, EstimateCosts);
  const TExpToken* Column = ComparedColumn(Node.LeftToken);
  const TExpToken* Constant = Node.RightToken;
  if (Column == nullptr || Constant == nullptr || Constant->TokenType != etCONST) return olNone;
  const bool Compare = Node.TokenType == etCOMPARE;
  // Prepared comparisons compare only for (in)equality.
  if (Compare && Node.TokenOperator != eoEQ && Node.TokenOperator != eoNE) return olNone;
  const bool CaseInsensitive = Compare && Node.CaseInsensitive;
  const std::int32_t Partial = Compare ? Node.PartialLength : 0;
  // Built before the index changes, since it remembers the position at its construction and
  // restores it on every return below.
  const TIndexKeeper Keeper(Identity, Tree, Navigation);
  if (!ChangeToIndexForFields(Column->FieldNumber, CaseInsensitive)) return olNone;
  const std::optional<TKeyRangeSet> Ranges =
      ComparisonRanges(Node.TokenOperator, *Column, Partial, Constant);
  if (!Ranges) return olNone;
  const bool PartialNot = Compare && Node.TokenOperator == eoNE && Partial > 0;
  if (EstimateCosts) {
    // Counted and priced while the chosen index is still current: LookupCost would otherwise use
    // the key length of the cursor's own index.
    Node.EstimatedCount = CountRangeSet(*Ranges);
    Node.EstimatedCost = LookupCost(Node.EstimatedCount);
    if (PartialNot) Node.EstimatedCost += ScanCost(Node.EstimatedCount);
  }
  return PartialNot ? olPartial : olFull;
}

// Rates IN, NOT IN, BETWEEN and NOT BETWEEN, where the first argument is the column and the rest
// are the values. A single value that is null or not a constant leaves the whole condition to a
// scan.
TOptimizeLevel TFilterOptimizer::RateList(TExpToken& Node, bool EstimateCosts) {
  const TExpOperator Operator = Node.TokenOperator;
  const bool List = Operator == eoIN || Operator == eoNOTIN;
  if (!List && Operator != eoBETWEEN && Operator != eoNOTBETWEEN) return olNone;
  if (Node.Arguments.size() < 2 || Node.CaseInsensitive) return olNone;
  const TExpToken* Column = ComparedColumn(Node.Arguments[0]);
  if (Column == nullptr) return olNone;
  const std::vector<TExpToken*> Values(Node.Arguments.begin() + 1, Node.Arguments.end());
  for (const TExpToken* Value : Values)
    if (Value == nullptr || Value->TokenType != etCONST) return olNone;
  if (!List && Values.size() != 2) return olNone;
  const TIndexKeeper Keeper(Identity, Tree, Navigation);
  if (!ChangeToIndexForFields(Column->FieldNumber, false)) return olNone;
  const std::optional<TKeyRangeSet> Ranges =
      List ? ListRanges(Operator, *Column, Values)
           : BetweenRanges(Operator, *Column, Values[0], Values[1]);
  if (!Ranges) return olNone;
  if (EstimateCosts) {
    std::int64_t Count = 0;
    if (List) {
      // The counts of the values are summed one by one, so a value listed twice adds its count
      // twice.
      for (const TExpToken* Value : Values)
        Count += GetOptimizationCount(Operator == eoIN ? eoEQ : eoNE, *Column, 0, Value);
    } else {
      // The smaller of the two one-sided counts bounds the stretch from above: with 700 records at
      // or above the low end and 400 at or below the high end, the estimate is 400, however few
      // lie between.
      Count = std::min(GetOptimizationCount(eoGE, *Column, 0, Values[0]),
                       GetOptimizationCount(eoLE, *Column, 0, Values[1]));
    }
    // The sum is kept in 64 bits and capped here: three counts of 1,000,000,000 become
    // 2,147,483,647 instead of wrapping to a negative count.
    Node.EstimatedCount = static_cast<std::int32_t>(std::min<std::int64_t>(Count, INT32_MAX));
    Node.EstimatedCost = LookupCost(Node.EstimatedCount);
  }
  return olFull;
}

}  // namespace vorlex
