// The one bound on how deep an expression tree may be, shared by everything
// that builds trees from outside input (the grammar, packed trees from peers).
#pragma once

namespace vorlex {

// Deepest tree the engine accepts, counted in nodes from the root to the
// deepest leaf. Filters and SQL text come from users and remote clients, and a
// chain such as "a OR a OR ..." builds a left-leaning tree as deep as the
// chain. Freeing, copying, comparing and printing trees are iterative, but
// verifying, evaluating and packing recurse once per level. Under the
// sanitizers the evaluator, the hungriest walk, takes about 0.9 KiB of stack
// per level, so a tree at this bound needs about 4.5 MiB of a thread's 8 MiB
// (the verifier about half that), while generated OR lists of five thousand
// terms still parse.
inline constexpr int MaxExpressionTreeDepth = 5120;

}  // namespace vorlex
