// The rules that combine the index-use levels of a condition's operands.
#include "engine/cursor/filters/filter_indexing.h"

namespace vorlex {

TOptimizeLevel TFilterIndexing::EvaluateAndOptimizeLevels(TOptimizeLevel Left,
                                                          TOptimizeLevel Right) {
  if (Left == olFull && Right == olFull) return olFull;
  if (Left == olNone && Right == olNone) return olNone;
  // One indexed operand is enough: TFilter::EvaluateAnd narrows the set by the left operand and
  // judges the right one within what remains.
  return olPartial;
}

TOptimizeLevel TFilterIndexing::EvaluateOrOptimizeLevels(TOptimizeLevel Left,
                                                         TOptimizeLevel Right) {
  // The unindexed operand must judge the candidates anyway, so an index on the other would save no
  // reads.
  if (Left == olNone || Right == olNone) return olNone;
  if (Left == olFull && Right == olFull) return olFull;
  return olPartial;
}

}  // namespace vorlex
