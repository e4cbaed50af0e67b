// TFilterIndexing: what a cursor's filters ask of the index side of the
// cursor while they compute their sets. A filter's tree is rated for index
// use (and its AND chains reordered) when the filter is made; during
// evaluation a node the rating found indexed takes its records from key
// ranges of an index instead of reading records. The optimiser does both; it
// reads the records of key ranges through the filters, so it is made after
// them and handed to them once the cursor has both.
#pragma once

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/strings/plan_texts.h"
#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {

class TFilterIndexing {
 public:
  // The AND and OR rules: full with full is full, none with none is none;
  // a mix of partial and full is partial; none with partial or full is
  // partial for AND and none for OR.
  static TOptimizeLevel EvaluateAndOptimizeLevels(TOptimizeLevel Left, TOptimizeLevel Right);
  static TOptimizeLevel EvaluateOrOptimizeLevels(TOptimizeLevel Left, TOptimizeLevel Right);

  // Rates Node and its subtree, storing level, count and cost in every
  // node (counts and costs only with EstimateCosts); answers Node's level.
  virtual TOptimizeLevel GetExpressionOptimizeLevel(TExpToken* Node, bool EstimateCosts) = 0;
  // Reorders the AND chains of the rated tree under Node so that the
  // cheaper condition stands left; true when anything moved (the tree must
  // then be rated again).
  virtual bool RewriteExpression(TExpToken* Node, bool EstimateCosts) = 0;
  // Narrows Set to the records a comparison, IN, BETWEEN or full-text
  // search at Node accepts, through an index; false, with Set unchanged,
  // when no index answers it exactly (the caller judges records instead).
  virtual bool EvaluateIndexed(TRecordsBitmap& Set, const TExpToken& Node) = 0;
  // The same for "c op1 k1 AND c op2 k2" over one indexed column, walking
  // only the key range both accept.
  virtual bool EvaluateIndexedPair(TRecordsBitmap& Set, const TExpToken& Node) = 0;
  // Set becomes the table's live records, from the primary index.
  virtual void BuildLiveRecordsBitmap(TRecordsBitmap& Set) = 0;

 protected:
  TFilterIndexing() = default;
  ~TFilterIndexing() = default;
  TFilterIndexing(const TFilterIndexing&) = default;
  TFilterIndexing& operator=(const TFilterIndexing&) = default;
};

}  // namespace vorlex
