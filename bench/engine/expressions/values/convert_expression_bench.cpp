// Conversions per second for the pairs the evaluator and the importers use
// most: text to integer, float, date and timestamp, and numbers to text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "engine/expressions/values/convert_expression.h"

namespace vorlex {
namespace {

// Each run copies the source image into a work buffer, as the evaluator
// does, and converts it.
void RunConversion(benchmark::State& State, std::uint8_t SourceType, const void* Source,
                   std::uint16_t SourceSize, std::uint8_t DestType, std::uint16_t DestSize,
                   std::uint8_t DestScale = 0) {
  // Source and result share this buffer, so it must hold the larger of the two; the largest size
  // used below is 64 bytes.
  unsigned char Buffer[513] = {};
  for (auto _ : State) {
    // The conversion replaces its input, so without a new copy the second pass would read the
    // result of the first as source. The copy is part of the measured time.
    std::memcpy(Buffer, Source, SourceSize);
    const bool Ok =
        ConvertExpression(SourceType, SourceSize, 0, DestType, DestSize, DestScale, Buffer);
    benchmark::DoNotOptimize(Ok);
    benchmark::DoNotOptimize(Buffer);
  }
  State.SetItemsProcessed(State.iterations());
}

void BM_StringToInteger(benchmark::State& State) {
  // Source sizes of strings count the terminating zero: six digits and the zero make 7.
  RunConversion(State, VORLEX_TYPE_ZSTRING, "123456", 7, VORLEX_TYPE_INT32, 4);
}
void BM_StringToFloat(benchmark::State& State) {
  RunConversion(State, VORLEX_TYPE_ZSTRING, "-12345.678", 11, VORLEX_TYPE_FLOAT, 8);
}
void BM_StringToDate(benchmark::State& State) {
  RunConversion(State, VORLEX_TYPE_ZSTRING, "2007-02-28", 11, VORLEX_TYPE_DATE, 4);
}
void BM_StringToTimeStamp(benchmark::State& State) {
  // Ten characters of date, a space, ten of time with its fraction and the zero make 22.
  RunConversion(State, VORLEX_TYPE_ZSTRING, "2007-02-28 10:20:30.5", 22, VORLEX_TYPE_TIMESTAMP, 8);
}
void BM_StringToBCD(benchmark::State& State) {
  // The scale of 4 matches the four decimals in the text.
  RunConversion(State, VORLEX_TYPE_ZSTRING, "-1234.5678", 11, VORLEX_TYPE_BCD, 34, 4);
}
void BM_IntegerToString(benchmark::State& State) {
  const std::int32_t Value = -1234567;
  // As text this takes nine bytes, with sign and terminator, well within the 21 offered.
  RunConversion(State, VORLEX_TYPE_INT32, &Value, 4, VORLEX_TYPE_ZSTRING, 21);
}
void BM_IntegerToFloat(benchmark::State& State) {
  const std::int32_t Value = -1234567;
  RunConversion(State, VORLEX_TYPE_INT32, &Value, 4, VORLEX_TYPE_FLOAT, 8);
}
void BM_FloatToString(benchmark::State& State) {
  const double Value = 3.14159265358979;
  RunConversion(State, VORLEX_TYPE_FLOAT, &Value, 8, VORLEX_TYPE_ZSTRING, 64);
}
void BM_FloatToInteger(benchmark::State& State) {
  // The value has a fraction, which an integer cannot hold, so the conversion has to settle it.
  const double Value = -2.9;
  RunConversion(State, VORLEX_TYPE_FLOAT, &Value, 8, VORLEX_TYPE_INT32, 4);
}
void BM_FloatToBCD(benchmark::State& State) {
  const double Value = -2.9;
  RunConversion(State, VORLEX_TYPE_FLOAT, &Value, 8, VORLEX_TYPE_BCD, 34, 2);
}
void BM_DateToString(benchmark::State& State) {
  // The same day number is used in BM_TimeStampToString, and the 11 bytes offered equal the size
  // of the date text in BM_StringToDate.
  const std::int32_t Day = 732735;
  RunConversion(State, VORLEX_TYPE_DATE, &Day, 4, VORLEX_TYPE_ZSTRING, 11);
}
void BM_TimeStampToString(benchmark::State& State) {
  // Milliseconds: the day number times 86,400,000 per day, plus 37,230,005 for the time
  // 10:20:30.005. The sum stays below 2^53, so the double holds it exactly.
  const double MSecs = 732735.0 * 86400000.0 + 37230005.0;
  RunConversion(State, VORLEX_TYPE_TIMESTAMP, &MSecs, 8, VORLEX_TYPE_ZSTRING, 30);
}

BENCHMARK(BM_StringToInteger);
BENCHMARK(BM_StringToFloat);
BENCHMARK(BM_StringToDate);
BENCHMARK(BM_StringToTimeStamp);
BENCHMARK(BM_StringToBCD);
BENCHMARK(BM_IntegerToString);
BENCHMARK(BM_IntegerToFloat);
BENCHMARK(BM_FloatToString);
BENCHMARK(BM_FloatToInteger);
BENCHMARK(BM_FloatToBCD);
BENCHMARK(BM_DateToString);
BENCHMARK(BM_TimeStampToString);

}  // namespace
}  // namespace vorlex
