// Re-binding a kept WHERE filter. A prepared SELECT run again builds the
// same filter tree from its WHERE each time; only the constants (the bound
// parameters, values folded at build time) differ. Rather than drop the
// filter and make a new one, the execution builds the fresh tree, checks
// that it has the kept filter's structure node for node, and copies the
// fresh constants into the kept tree; the filter's set is then computed
// again as for a new filter.
#pragma once

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// Whether Fresh (a newly built and rated filter tree) has Kept's structure:
// the same node kinds, operators, columns, tables, optimisation levels,
// compare settings and constant types, node for node. A tree with a node
// that keeps state of its own beside its value (a constant linked to an
// outer expression, a prepared IN-list set) never matches, nor does a
// constant that turned NULL or back.
bool SameFilterStructure(const TExpToken* Kept, const TExpToken* Fresh);

// Copies the value of every constant of Fresh into the constant at the same
// place in Kept, with the estimates of every node.
// REQUIRES: SameFilterStructure(Kept, Fresh).
void CopyFilterConstants(TExpToken* Kept, const TExpToken* Fresh);

}  // namespace vorlex
