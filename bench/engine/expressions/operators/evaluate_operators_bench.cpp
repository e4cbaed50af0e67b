// Binary operations per second for the operand classes filters and queries
// use most: integer and float arithmetic, BCD arithmetic, date arithmetic,
// and comparisons of integers, timestamps and strings under a locale.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/expressions/operators/evaluate_operators.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {
namespace {

using TNode = std::unique_ptr<TExpToken>;

// Times single binary operators on constant operands. The Value, BCDValue and TextValue helpers
// each build a token holding a type, a size and raw bytes, and Run applies EvaluateBinary to a
// pair of them over and over, writing into one result token. The operands are built before the
// loop, so their cost is not measured.
template <typename T>
TNode Value(std::uint8_t Type, T Data) {
  TNode Token = std::make_unique<TExpToken>();
  Token->DataType = Type;
  Token->DataSize = sizeof(T);
  std::memcpy(Token->ValueData, &Data, sizeof(T));
  return Token;
}

// The same Scale goes to the conversion and onto the token, so the stored digits and the token's
// scale agree.
TNode BCDValue(TCurrency Data, std::uint8_t Scale) {
  TNode Token = std::make_unique<TExpToken>();
  Token->DataType = VORLEX_TYPE_BCD;
  Token->DataSize = sizeof(TBCD);
  Token->Scale = Scale;
  TBCD Stored;
  CurrToTBCD(Data, Scale, Stored);
  BCDToBytes(Stored, Token->ValueData);
  return Token;
}

TNode TextValue(const std::string& Data) {
  TNode Token = std::make_unique<TExpToken>();
  Token->DataType = VORLEX_TYPE_ZSTRING;
  // Counts the terminator as well: the 18 characters of "Hourly rate review" give 19.
  Token->DataSize = static_cast<std::int32_t>(Data.size()) + 1;
  std::memcpy(Token->ValueData, Data.c_str(), Data.size() + 1);
  return Token;
}

// The callers pass temporary tokens, which live until Run returns, so the references hold for the
// whole loop.
void Run(benchmark::State& State, TExpOperator Operator, const TNode& Left, const TNode& Right,
         std::uint8_t ResultType, std::int32_t LocaleID = 0) {
  TExpToken Result;
  // The result type is set before the first call and kept for all passes.
  Result.DataType = ResultType;
  Result.DataSize = 8;
  for (auto _ : State) {
    EvaluateBinary(Operator, *Left, *Right, Result, LocaleID);
    benchmark::DoNotOptimize(Result.ValueData);
    // Together with the line above, this makes the compiler treat the result as used, so the
    // repeated evaluation is not optimised away.
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations());
}

void BM_Int32Add(benchmark::State& State) {
  Run(State, eoADD, Value<std::int32_t>(VORLEX_TYPE_INT32, 123456),
      Value<std::int32_t>(VORLEX_TYPE_INT32, 789), VORLEX_TYPE_INT32);
}
// Mixes a 64-bit and a 32-bit operand. The product, 974074065307047, is far beyond 32 bits but
// fits in 64.
void BM_Int64Mul(benchmark::State& State) {
  Run(State, eoMUL, Value<std::int64_t>(VORLEX_TYPE_INT64, 1234567890123LL),
      Value<std::int32_t>(VORLEX_TYPE_INT32, 789), VORLEX_TYPE_INT64);
}
// The divisor is an integer, so the operands differ in type; the quotient is about 176.357.
void BM_FloatDiv(benchmark::State& State) {
  Run(State, eoDIV, Value<double>(VORLEX_TYPE_FLOAT, 1234.5),
      Value<std::int32_t>(VORLEX_TYPE_INT32, 7), VORLEX_TYPE_FLOAT);
}
void BM_BCDAdd(benchmark::State& State) {
  Run(State, eoADD, BCDValue(1234567, 2), BCDValue(89100, 2), VORLEX_TYPE_BCD);
}
// The negative right operand brings sign handling into the multiplication.
void BM_BCDMul(benchmark::State& State) {
  Run(State, eoMUL, BCDValue(1234567, 4), BCDValue(-33, 4), VORLEX_TYPE_BCD);
}
void BM_DateAdd(benchmark::State& State) {
  Run(State, eoADD, Value<std::int32_t>(VORLEX_TYPE_DATE, 738944),
      Value<std::int32_t>(VORLEX_TYPE_INT32, 30), VORLEX_TYPE_DATE);
}
void BM_Int32Compare(benchmark::State& State) {
  Run(State, eoGE, Value<std::int32_t>(VORLEX_TYPE_INT32, 123456),
      Value<std::int32_t>(VORLEX_TYPE_INT32, 789), VORLEX_TYPE_BOOL);
}
// Compares a timestamp held as a double with a date held as a 32-bit integer, so the operands
// differ in both type and size.
void BM_TimeStampCompare(benchmark::State& State) {
  Run(State, eoLT, Value<double>(VORLEX_TYPE_TIMESTAMP, 63844895107250.0),
      Value<std::int32_t>(VORLEX_TYPE_DATE, 738945), VORLEX_TYPE_BOOL);
}
// The texts differ only in the final "s", so they agree for 18 characters.
void BM_StringCompareLocale(benchmark::State& State) {
  Run(State, eoEQ, TextValue("Hourly rate review"), TextValue("Hourly rate reviews"),
      VORLEX_TYPE_BOOL, 0x0409);
}
// Same texts and operator as the locale benchmark, with only the locale changed to 0, so the gap
// between the two figures is the cost of the locale.
void BM_StringCompareBytes(benchmark::State& State) {
  Run(State, eoEQ, TextValue("Hourly rate review"), TextValue("Hourly rate reviews"),
      VORLEX_TYPE_BOOL, 0);
}

BENCHMARK(BM_Int32Add);
BENCHMARK(BM_Int64Mul);
BENCHMARK(BM_FloatDiv);
BENCHMARK(BM_BCDAdd);
BENCHMARK(BM_BCDMul);
BENCHMARK(BM_DateAdd);
BENCHMARK(BM_Int32Compare);
BENCHMARK(BM_TimeStampCompare);
BENCHMARK(BM_StringCompareLocale);
BENCHMARK(BM_StringCompareBytes);

}  // namespace
}  // namespace vorlex
