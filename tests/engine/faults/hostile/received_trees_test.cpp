// Packed expression trees as a client may send them with a filter: a tree
// whose operator node lacks an operand unpacks (a missing operand packs as
// nothing), and is refused before the server's cursor evaluates it, which
// would read the operand without looking. Found by the packed-tree fuzz
// target: a comparison without its right side crashed the filter's first
// evaluation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/support/fresh_engine.h"

namespace vorlex::hostile {
namespace {

TExpToken* Node(TExpTokenType Type, TExpOperator Operator, TExpToken* Left = nullptr,
                TExpToken* Right = nullptr) {
  auto* Made = new TExpToken;
  Made->TokenType = Type;
  Made->TokenOperator = Operator;
  Made->LeftToken = Left;
  Made->RightToken = Right;
  return Made;
}

TExpToken* Field() {
  return Node(etFIELD, eoFIELD);
}
TExpToken* Constant() {
  return Node(etCONST, eoCONST);
}

// The tree as the server receives it: packed by the sender, unpacked here.
TExpToken* Received(TExpToken* Sent) {
  char* Buffer = nullptr;
  const std::int32_t Size = PackExpressionTokens(Sent, Buffer);
  FreeExpressionTokens(Sent);
  TExpToken* Tree = nullptr;
  UnpackExpressionTokens(Buffer, Size, Tree);
  DeAllocMem(Buffer);
  return Tree;
}

TEST(ReceivedTreesTest, OperatorsWithoutTheirOperandsAreRefused) {
  testing::TFreshEngine Engine;
  const struct {
    const char* Name;
    std::function<TExpToken*()> Make;
    bool Refused;
  } Cases[] = {
      {"a comparison", [] { return Node(etCOMPARE, eoEQ, Field(), Constant()); }, false},
      {"a comparison without its right side", [] { return Node(etCOMPARE, eoEQ, Field()); }, true},
      {"a comparison without its left side",
       [] { return Node(etCOMPARE, eoLT, nullptr, Constant()); }, true},
      {"AND without its right side",
       [] { return Node(etBINARY, eoAND, Node(etCOMPARE, eoEQ, Field(), Constant())); }, true},
      {"NOT without its operand", [] { return Node(etUNARY, eoNOT); }, true},
      {"a sum without its right side deep in a comparison",
       [] { return Node(etCOMPARE, eoEQ, Node(etEXTBINARY, eoADD, Field()), Constant()); }, true},
  };
  for (const auto& Case : Cases) {
    TExpToken* Tree = Received(Case.Make());
    ASSERT_NE(Tree, nullptr) << Case.Name;
    std::uint16_t Code = 0;
    try {
      CheckReceivedExpressionTokens(Tree);
    } catch (const EVORLEXEngineError& E) {
      Code = E.ErrorCode;
    }
    FreeExpressionTokens(Tree);
    EXPECT_EQ(Code, Case.Refused ? VORLEX_REMOTEINVREQUEST : 0) << Case.Name;
  }
}

}  // namespace
}  // namespace vorlex::hostile
