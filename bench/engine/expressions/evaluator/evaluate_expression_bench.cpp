// Evaluations per second of a typical filter expression over one record:
// (Qty > 10 AND Name LIKE 'A%') OR Price BETWEEN 5 AND 20, with UPPER(Name)
// compared as a string, the columns read through a field callback.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {
namespace {

// Measures how fast a hand-built expression tree is evaluated against records in memory. TFilter
// builds the tree once and owns its nodes, and the benchmark passes Root, a record's address and
// ReadColumn to the evaluator. ReadColumn copies the wanted column into the field token, and the
// result is read from Root's ValueData. The tree is reused for every evaluation, so its values are
// overwritten as the records change.
struct TRecord {
  std::int32_t Qty;
  double Price;
  char Name[32];
};

// Buffer is the record address given to EvaluateExpressionToken. The sizes copied must match the
// DataSize set by Column: 4, 8 and 32 bytes. Any number other than 1 or 2 reads Name.
bool ReadColumn(std::intptr_t, void* Buffer, TExpToken& Token) {
  const auto& Record = *static_cast<const TRecord*>(Buffer);
  switch (Token.FieldNumber) {
    case 1:
      std::memcpy(Token.ValueData, &Record.Qty, 4);
      break;
    case 2:
      std::memcpy(Token.ValueData, &Record.Price, 8);
      break;
    default:
      std::memcpy(Token.ValueData, Record.Name, sizeof Record.Name);
      break;
  }
  return true;
}

class TFilter {
 public:
  TFilter() {
    TExpToken* Qty = Column(1, VORLEX_TYPE_INT32, 4);
    TExpToken* Price = Column(2, VORLEX_TYPE_FLOAT, 8);
    TExpToken* Name = Column(3, VORLEX_TYPE_ZSTRING, 32);
    // UPPER gets its own Name token instead of sharing LIKE's, because a column's value is stored
    // inside its token.
    TExpToken* Name2 = Column(3, VORLEX_TYPE_ZSTRING, 32);
    TExpToken* QtyTest = Node(etCOMPARE, eoGT, VORLEX_TYPE_BOOL, 2);
    QtyTest->LeftToken = Qty;
    QtyTest->RightToken = Int32(10);
    TExpToken* Like = Node(etEXTBINARY, eoLIKE, VORLEX_TYPE_BOOL, 2);
    Like->Arguments = {Name, Text("A%")};
    TExpToken* Both = Node(etBINARY, eoAND, VORLEX_TYPE_BOOL, 2);
    Both->LeftToken = QtyTest;
    Both->RightToken = Like;
    TExpToken* Between = Node(etEXTBINARY, eoBETWEEN, VORLEX_TYPE_BOOL, 2);
    // The tested value comes first, then the lower and upper bounds.
    Between->Arguments = {Price, Float(5), Float(20)};
    TExpToken* Upper = Node(etFUNC, eoUPPER, VORLEX_TYPE_ZSTRING, 32);
    Upper->Arguments = {Name2};
    TExpToken* NameTest = Node(etCOMPARE, eoNE, VORLEX_TYPE_BOOL, 2);
    NameTest->LeftToken = Upper;
    NameTest->RightToken = Text("BOB");
    TExpToken* Either = Node(etBINARY, eoOR, VORLEX_TYPE_BOOL, 2);
    Either->LeftToken = Both;
    Either->RightToken = Between;
    // The whole tree is ((Qty > 10 AND Name LIKE 'A%') OR Price BETWEEN 5 AND 20) AND UPPER(Name)
    // <> 'BOB'.
    Root = Node(etBINARY, eoAND, VORLEX_TYPE_BOOL, 2);
    Root->LeftToken = Either;
    Root->RightToken = NameTest;
  }
  TExpToken* Root = nullptr;

 private:
  // FNodes owns every token, while the links between tokens are plain pointers, so the tree is
  // valid only as long as its TFilter.
  TExpToken* Node(TExpTokenType Kind, TExpOperator Op, std::uint8_t Type, std::int32_t Size) {
    FNodes.push_back(std::make_unique<TExpToken>());
    TExpToken* N = FNodes.back().get();
    N->TokenType = Kind;
    N->TokenOperator = Op;
    N->DataType = Type;
    N->DataSize = Size;
    return N;
  }
  TExpToken* Column(std::uint16_t Number, std::uint8_t Type, std::int32_t Size) {
    TExpToken* N = Node(etFIELD, eoFIELD, Type, Size);
    N->FieldNumber = Number;
    return N;
  }
  TExpToken* Int32(std::int32_t V) {
    TExpToken* N = Node(etCONST, eoCONST, VORLEX_TYPE_INT32, 4);
    std::memcpy(N->ValueData, &V, 4);
    return N;
  }
  TExpToken* Float(double V) {
    TExpToken* N = Node(etCONST, eoCONST, VORLEX_TYPE_FLOAT, 8);
    std::memcpy(N->ValueData, &V, 8);
    return N;
  }
  TExpToken* Text(const std::string& V) {
    TExpToken* N =
        Node(etCONST, eoCONST, VORLEX_TYPE_ZSTRING, static_cast<std::int32_t>(V.size()) + 1);
    // The terminator is copied and counted too, so "A%" has a DataSize of 3. The text must fit in
    // ValueData.
    std::memcpy(N->ValueData, V.c_str(), V.size() + 1);
    return N;
  }
  std::vector<std::unique_ptr<TExpToken>> FNodes;
};

void BM_FilterExpression(benchmark::State& State) {
  TFilter Filter;
  std::vector<TRecord> Records(64);
  // The differing cycles send records down different branches. Record 33 has Qty 13, Price 3 and
  // "Alice33", so it passes by the AND alone; record 7 has Price 7 and "Carol7", so it passes by
  // BETWEEN alone. No name equals BOB, so the last test rejects none.
  for (std::size_t K = 0; K < Records.size(); ++K) {
    Records[K].Qty = static_cast<std::int32_t>(K % 20);
    Records[K].Price = static_cast<double>(K % 30);
    std::snprintf(Records[K].Name, sizeof Records[K].Name, "%s%zu", K % 3 == 0 ? "Alice" : "Carol",
                  K);
  }
  std::size_t Next = 0;
  std::int64_t Matches = 0;
  for (auto _ : State) {
    EvaluateExpressionToken(*Filter.Root, &Records[Next], 0, ReadColumn, 0);
    Matches += Filter.Root->ValueData[0];
    Next = (Next + 1) % Records.size();
  }
  // Using the sum keeps the compiler from dropping the work that produced it.
  benchmark::DoNotOptimize(Matches);
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_FilterExpression);

}  // namespace
}  // namespace vorlex
