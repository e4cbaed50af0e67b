// Ownership of a whole expression tree: the pointer frees every node of the
// tree with it.
#pragma once

#include <memory>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {

struct TTreeDeleter {
  void operator()(TExpToken* Root) const { FreeExpressionTokens(Root); }
};

using TTreePtr = std::unique_ptr<TExpToken, TTreeDeleter>;

}  // namespace vorlex
