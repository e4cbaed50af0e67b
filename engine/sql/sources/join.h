// TJoin: one edge of a query's join tree, from the table whose join list
// holds it (read first) to its target (read for each row of the owner). The
// join owns its condition and the filter it puts on the target's cursor: the
// filter is built once, with every value that does not come from the target
// standing as a constant linked to the expression it came from, and from
// then on only reset for each new outer row. A join whose condition an index
// of the target answers as one equality reads the target through an index
// range instead (see TJoinRange); the filter then serves the plan only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/strings/plan_texts.h"
#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TSourceTable;
class TDataQuery;
class TFilter;
class TJoinRange;

class TJoin {
 public:
  // Takes ownership of Tokens (null for a Cartesian join).
  TJoin(TSourceTable* AOwner, TJoinType AType, TExpToken* Tokens, TSourceTable* ATarget);
  // Drops the filter (or range) from the target's cursor, then frees the
  // condition.
  ~TJoin();
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable* GetOwner() const { return FOwner; }
  void SetOwner(TSourceTable* Owner) { FOwner = Owner; }
  TSourceTable* GetTarget() const { return FTarget; }
  void SetTarget(TSourceTable* Target) { FTarget = Target; }
  TJoinType GetJoinType() const { return FJoinType; }
  void SetJoinType(TJoinType Type) { FJoinType = Type; }
  TExpToken* GetJoinTokens() const { return FJoinTokens.get(); }
  TOptimizeLevel GetOptimizeLevel() const { return FOptimizeLevel; }
  void SetOptimizeLevel(TOptimizeLevel Level) { FOptimizeLevel = Level; }
  TFilter* GetJoinFilter() const { return FJoinFilter; }

  // Nothing for null Tokens; else the join takes Type and the tokens are
  // ANDed onto the condition (ownership passes).
  void AddJoinTokens(TJoinType Type, TExpToken* Tokens);
  // Mirrors every comparison of the condition, operands and operator, so
  // that the owner's columns stay on the left after the join is reversed.
  void FlipJoinTokens();
  // Moves the parts of the condition that no join filter can serve: one-
  // table parts of an inner join to WHERE, multi-table parts to the
  // target's scan tokens. An emptied condition becomes null.
  void ReduceJoinExpression();
  // The condition compares a column of Table, or a join below depends on it.
  bool DependsUpon(const TSourceTable* Table) const;

  // Builds the filter (or chooses the index range) on the target's cursor at
  // the first call and sets it for the current outer row at every call.
  void BuildJoinFilter();
  // The filter tree for the target: a copy of Token in which every value
  // not from the target is a constant linked to its expression. Owned by
  // the caller.
  TExpToken* BuildNextJoinFilter(TExpToken* Token);
  // Builds or resets the filter, writes the scan plan once, and reads the
  // target's first joined row. True with a row, and for a left outer join
  // also without one (the target then reads as NULL).
  bool InitializeJoin();
  void GenerateJoinScanTokensPlan();
  // Drops the filter from the target's cursor (if any) and forgets it; an
  // index range ends and the cursor goes back to its index.
  void FreeJoinFilterHandle();
  void ClearScanPlanWritten() { FScanPlanWritten = false; }

 private:
  bool ReduceNextJoinToken(TExpToken*& Node, TExpToken* Parent, bool BelowOr);
  TDataQuery& Query() const;

  TSourceTable* FOwner;
  TJoinType FJoinType;
  TSourceTable* FTarget;
  TTreePtr FJoinTokens;
  TFilter* FJoinFilter = nullptr;
  TOptimizeLevel FOptimizeLevel = olNone;
  bool FScanPlanWritten = false;
  std::unique_ptr<TJoinRange> FRange;
};

}  // namespace vorlex
