// Reading a packed tree when memory runs out part way: whatever was built so
// far is freed before the failure reaches the caller. The global allocation
// functions of this test program can be told to fail the n-th allocation.
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/engine/expressions/tree/tree_builders.h"

namespace {

// While Armed: allocations count down to a failure and the live count tracks
// blocks allocated minus blocks freed.
bool Armed = false;
long FailAfter = 0;
long Live = 0;

}  // namespace

void* operator new(std::size_t Size) {
  if (Armed) {
    if (FailAfter-- == 0) throw std::bad_alloc();
    ++Live;
  }
  if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
  throw std::bad_alloc();
}

void operator delete(void* Block) noexcept {
  if (Block != nullptr && Armed) --Live;
  std::free(Block);
}

void operator delete(void* Block, std::size_t) noexcept {
  operator delete(Block);
}

namespace vorlex {
namespace {

using namespace testing_trees;

TEST(PackedTreesOutOfMemory, UnpackFreesThePartialTree) {
  TTreeHolder Source(Binary(
      eoAND, "AND", Binary(eoEQ, "=", Field("a"), IntConst(1)),
      Ext(eoIN, "IN", {Field("b"), StrConst("x"), nullptr, Func(eoUPPER, "UPPER", {Field("c")})})));
  char* Packed = nullptr;
  const std::int32_t Size = PackExpressionTokens(Source.Root, Packed);
  const std::vector<char> Buffer(Packed, Packed + Size);
  DeAllocMem(Packed);

  bool Completed = false;
  for (long Failing = 0; !Completed && Failing < 1000; ++Failing) {
    TExpToken* Root = nullptr;
    Live = 0;
    FailAfter = Failing;
    Armed = true;
    try {
      UnpackExpressionTokens(Buffer.data(), Size, Root);
      Completed = true;
    } catch (const std::bad_alloc&) {
    }
    Armed = false;
    if (Completed) {
      EXPECT_TRUE(CompareExpressionTokens(Root, Source.Root));
      FreeExpressionTokens(Root);
    } else {
      EXPECT_EQ(Root, nullptr) << "failing allocation " << Failing;
      EXPECT_EQ(Live, 0) << "failing allocation " << Failing;
    }
  }
  EXPECT_TRUE(Completed);
}

}  // namespace
}  // namespace vorlex
