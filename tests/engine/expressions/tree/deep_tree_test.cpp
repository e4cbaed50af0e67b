// Trees far deeper than the grammar or a peer may hand over must still free,
// copy and compare: those walks run on every error path and may not fail.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/expressions/tree/tree_depth.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/engine/expressions/tree/tree_builders.h"

namespace vorlex {
namespace {

using namespace testing_trees;

constexpr int kDeep = 100000;  // a recursive walk overflows the stack well before this

// A left-leaning chain "a OR NOT UPPER(a) OR ..." whose every node names its
// parent, so that operands, unary operands and arguments all sit on the long path.
TExpToken* DeepChain(int Depth) {
  TExpToken* Root = Field("a");
  for (int Level = 1; Level < Depth; ++Level) {
    TExpToken* Next;
    switch (Level % 3) {
      case 0:
        Next = Binary(eoOR, "OR", Root, IntConst(Level));
        break;
      case 1:
        Next = Func(eoUPPER, "UPPER", {nullptr, Root});
        break;
      default:
        Next = Unary(eoNOT, "NOT", Root);
        break;
    }
    Root->ParentToken = Next;
    Root = Next;
  }
  return Root;
}

// The node reached by always taking the child that continues the chain.
TExpToken* Deepest(TExpToken* Node) {
  for (;;) {
    TExpToken* Next = Node->LeftToken != nullptr   ? Node->LeftToken
                      : Node->Arguments.size() > 1 ? Node->Arguments[1]
                                                   : nullptr;
    if (Next == nullptr) return Node;
    Node = Next;
  }
}

TEST(DeepExpressionTrees, CopyCompareAndFreeFarBeyondTheBound) {
  static_assert(kDeep > 10 * MaxExpressionTreeDepth);
  TTreeHolder Source(DeepChain(kDeep));
  TTreeHolder Copy(CopyExpressionTokens(Source.Root));
  ASSERT_NE(Copy.Root, nullptr);
  EXPECT_TRUE(CompareExpressionTokens(Source.Root, Copy.Root));

  // The copy is a separate tree whose parent links stay inside it, and whose
  // null arguments stay null.
  TExpToken* SourceLeaf = Deepest(Source.Root);
  TExpToken* CopyLeaf = Deepest(Copy.Root);
  ASSERT_NE(CopyLeaf, SourceLeaf);
  EXPECT_EQ(CopyLeaf->FieldName, "a");
  EXPECT_EQ(CopyLeaf->ParentToken->Arguments[1], CopyLeaf);
  EXPECT_EQ(CopyLeaf->ParentToken->Arguments[0], nullptr);

  // A difference at the far end is seen, whichever way it lies.
  CopyLeaf->FieldName = "b";
  EXPECT_FALSE(CompareExpressionTokens(Source.Root, Copy.Root));
  CopyLeaf->FieldName = "A";  // column names compare without case
  EXPECT_TRUE(CompareExpressionTokens(Source.Root, Copy.Root));
  CopyLeaf->ParentToken->Arguments[0] = IntConst(1);
  EXPECT_FALSE(CompareExpressionTokens(Source.Root, Copy.Root));
  EXPECT_FALSE(CompareExpressionTokens(Copy.Root, Source.Root));

  // Printing starts at the far end too: the innermost UPPER(, a) comes first.
  std::string Text;
  BuildExpressionLiteral(Source.Root, Text);
  EXPECT_EQ(Text.rfind("UPPER(,a)"), Text.find("UPPER(,a)"));
  EXPECT_NE(Text.find("NOT UPPER(,a) OR 3"), std::string::npos);
  EXPECT_TRUE(Text.ends_with(" OR " + std::to_string(kDeep - 1))) << Text.substr(Text.size() - 20);

  FreeExpressionTokens(Copy.Root);
  EXPECT_EQ(Copy.Root, nullptr);
  // Source is freed by its holder; the sanitizers report anything left over.
}

TEST(DeepExpressionTrees, PackedTreesUnpackUpToTheBound) {
  // Well inside the bound a chain comes back whole; far beyond it the pack is
  // refused.
  for (const int Depth : {MaxExpressionTreeDepth / 2, MaxExpressionTreeDepth * 2}) {
    TTreeHolder Source(DeepChain(Depth));
    char* Buffer = nullptr;
    const std::int32_t Size = PackExpressionTokens(Source.Root, Buffer);
    TExpToken* Unpacked = nullptr;
    const std::int32_t Consumed = TryUnpackExpressionTokens(Buffer, Size, Unpacked);
    DeAllocMem(Buffer);
    TTreeHolder Result(Unpacked);
    if (Depth <= MaxExpressionTreeDepth) {
      EXPECT_EQ(Consumed, Size);
      EXPECT_TRUE(CompareExpressionTokens(Source.Root, Result.Root));
    } else {
      EXPECT_EQ(Consumed, -1) << Depth;
      EXPECT_EQ(Result.Root, nullptr);
    }
  }
}

}  // namespace
}  // namespace vorlex
