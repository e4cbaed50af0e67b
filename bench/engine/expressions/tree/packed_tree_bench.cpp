// Packing and unpacking rates of expression trees: a filter of the size a
// remote cursor sends (an AND chain of comparisons) at several lengths.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {
namespace {

// Builds filter trees by hand, without the parser, and times their trip into a packed buffer and
// back. Packing reuses one tree and makes a new buffer per pass; unpacking reuses one buffer and
// makes a new tree per pass. What a pass creates is released inside the loop, so the rates include
// that cost, while the shared input is built before the loop and freed after it.
TExpToken* MakeNode(TExpTokenType Type, TExpOperator Operator, const std::string& Text) {
  TExpToken* Token = new TExpToken;
  Token->TokenType = Type;
  Token->TokenOperator = Operator;
  Token->TokenText = Text;
  return Token;
}

// "c0 = 0 AND c1 = 1 AND ..." with Count comparisons.
TExpToken* MakeFilter(int Count) {
  TExpToken* Root = nullptr;
  for (int i = 0; i < Count; ++i) {
    std::string Name = "c";
    Name += std::to_string(i);
    TExpToken* Column = MakeNode(etFIELD, eoNOTDEFINED, Name);
    Column->FieldName = Column->TokenText;
    TExpToken* Constant = MakeNode(etCONST, eoNOTDEFINED, std::to_string(i));
    Constant->DataType = VORLEX_TYPE_INT32;
    // The size matches the four bytes of a 32-bit integer, as no verifier runs here to fill it in.
    Constant->SetDataSize(4);
    TExpToken* Equal = MakeNode(etBINARY, eoEQ, "=");
    Equal->LeftToken = Column;
    Equal->RightToken = Constant;
    // Root changes only through this call, from null to the first comparison and then to the
    // joined chain. With Count = 3 the loop itself makes nine nodes, three per comparison.
    AddTokens(Root, Equal);
  }
  return Root;
}

void BM_PackExpressionTokens(benchmark::State& State) {
  TExpToken* Root = MakeFilter(static_cast<int>(State.range(0)));
  std::int64_t Bytes = 0;
  for (auto _ : State) {
    char* Buffer = nullptr;
    // The return value is the packed size in bytes, summed in 64 bits for the byte rate.
    Bytes += PackExpressionTokens(Root, Buffer);
    benchmark::DoNotOptimize(Buffer);
    DeAllocMem(Buffer);
  }
  State.SetBytesProcessed(Bytes);
  FreeExpressionTokens(Root);
}
BENCHMARK(BM_PackExpressionTokens)->Arg(1)->Arg(16)->Arg(256);

void BM_UnpackExpressionTokens(benchmark::State& State) {
  TExpToken* Root = MakeFilter(static_cast<int>(State.range(0)));
  char* Buffer = nullptr;
  const std::int32_t Size = PackExpressionTokens(Root, Buffer);
  for (auto _ : State) {
    TExpToken* Copy = nullptr;
    benchmark::DoNotOptimize(UnpackExpressionTokens(Buffer, Size, Copy));
    FreeExpressionTokens(Copy);
  }
  // The iteration count is widened before the multiplication, so a long run cannot overflow 32
  // bits.
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * Size);
  DeAllocMem(Buffer);
  FreeExpressionTokens(Root);
}
BENCHMARK(BM_UnpackExpressionTokens)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
}  // namespace vorlex
