// Owns a partly built expression tree while the grammar is still reading it,
// so that an error passing through a level frees what that level has built;
// and hangs a new child below its parent so that the child is owned all the
// while, also when the parent's argument list cannot grow.
#pragma once

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {

class TNodeHolder {
 public:
  explicit TNodeHolder(TExpToken* Node = nullptr) : FNode(Node) {}
  ~TNodeHolder() { FreeExpressionTokens(FNode); }
  TNodeHolder(const TNodeHolder&) = delete;
  TNodeHolder& operator=(const TNodeHolder&) = delete;

  TExpToken* Get() const { return FNode; }
  TExpToken* operator->() const { return FNode; }
  // Takes a new root; the old one must already hang below it.
  void Reset(TExpToken* Node) { FNode = Node; }
  TExpToken* Release() {
    TExpToken* Node = FNode;
    FNode = nullptr;
    return Node;
  }

 private:
  TExpToken* FNode;
};

// Appends Child to Parent's arguments; Child is freed if that fails.
inline void AppendArgument(TExpToken* Parent, TExpToken* Child) {
  TNodeHolder Held(Child);
  Parent->Arguments.push_back(Child);
  Held.Release();
}

// Makes Child argument Index of Parent; Child is freed if that fails.
inline void PlaceArgument(TExpToken* Parent, int Index, TExpToken* Child) {
  TNodeHolder Held(Child);
  Parent->SetArgumentExpToken(Index, Child);
  Held.Release();
}

}  // namespace vorlex
