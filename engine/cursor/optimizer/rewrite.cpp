// Reordering the AND chains of a rated tree so that the cheapest condition of
// each chain is evaluated first (the left operand of an AND is evaluated
// first and the right one within its records). Moving conditions within a
// chain of ANDs never changes what the chain selects.
#include <utility>

#include "engine/cursor/optimizer/filter_optimizer.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {

namespace {

bool IsAnd(const TExpToken* Node) {
  return Node != nullptr && Node->TokenType == etBINARY && Node->TokenOperator == eoAND &&
         Node->LeftToken != nullptr && Node->RightToken != nullptr;
}

}  // namespace

TExpToken* TFilterOptimizer::CompareCosts(TExpToken* A, TExpToken* B, bool EstimateCosts) {
  if (EstimateCosts && A->EstimatedCost != B->EstimatedCost) {
    const bool BCheaper = B->EstimatedCost < A->EstimatedCost;
    const bool Levels =
        B->OptimizeLevel != olNone || (A->OptimizeLevel == olNone && B->OptimizeLevel == olNone);
    return BCheaper && Levels ? B : A;
  }
  if ((A->OptimizeLevel == olNone && B->OptimizeLevel != olNone) ||
      (A->OptimizeLevel == olPartial && B->OptimizeLevel == olFull))
    return B;
  return A;
}

TExpToken* TFilterOptimizer::GetSmallestCost(TExpToken* Parent, TExpToken* Node,
                                             bool EstimateCosts) {
  if (!IsAnd(Node)) {
    Node->ParentToken = Parent;
    return Node;
  }
  for (TExpToken* Operand : {Node->LeftToken, Node->RightToken}) {
    Operand->ParentToken = Node;
    Operand->ChainDepth = Node->ChainDepth + 1;
  }
  TExpToken* Left = GetSmallestCost(Node, Node->LeftToken, EstimateCosts);
  TExpToken* Right = GetSmallestCost(Node, Node->RightToken, EstimateCosts);
  return CompareCosts(Left, Right, EstimateCosts);
}

bool TFilterOptimizer::RewriteExpression(TExpToken* Node, bool EstimateCosts) {
  bool Changed = false;
  RewriteNode(Node, EstimateCosts, Changed);
  return Changed;
}

void TFilterOptimizer::RewriteNode(TExpToken* Node, bool EstimateCosts, bool& Changed) {
  if (Node == nullptr) return;
  Node->ChainDepth = 1;
  if (!IsAnd(Node)) return;
  TExpToken* L = GetSmallestCost(Node, Node->LeftToken, EstimateCosts);
  TExpToken* R = GetSmallestCost(Node, Node->RightToken, EstimateCosts);
  const bool LeftWins = CompareCosts(L, R, EstimateCosts) == L;
  const auto Exchange = [&] {
    std::swap(Node->LeftToken, Node->RightToken);
    Changed = true;
  };
  if (LeftWins) {
    if (R->ChainDepth < L->ChainDepth) {
      SwitchTokens(L, R);
      Exchange();
    }
  } else if (L->ChainDepth < R->ChainDepth) {
    SwitchTokens(L, R);
    Changed = true;
  } else {
    Exchange();
  }
  RewriteNode(Node->LeftToken, EstimateCosts, Changed);
  RewriteNode(Node->RightToken, EstimateCosts, Changed);
}

}  // namespace vorlex
