// Parse and format rates of the literal texts and numeric conversions, per
// type: dates, times, timestamps, booleans, floats, fixed-point numbers, BCD
// values, and dates in a user format.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/foundation/literals/ansi_literals.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/literals/iso_calendar.h"
#include "engine/foundation/literals/user_date_reading.h"

namespace vorlex {
namespace {

// A spread of moments over the calendar, with times of day.
std::vector<TDateTime> Moments() {
  // Starts on the negative side of zero and climbs to about 2364010 at K = 1023. Both the .37 in
  // the step and K % 97 vary the fraction, so times of day differ too: K = 0 gives exactly
  // -600000.0, K = 1 about -597102.62.
  std::vector<TDateTime> Values;
  for (int K = 0; K < 1024; ++K) Values.push_back(-600000.0 + K * 2897.37 + (K % 97) / 97.0);
  return Values;
}

// Turns each moment into text with the writer under test, so a read benchmark parses just what its
// write counterpart produces. One text per moment, in the same order, keeps the count at 1024.
template <typename TWrite>
std::vector<std::string> Texts(TWrite Write) {
  std::vector<std::string> Result;
  for (TDateTime Value : Moments()) Result.push_back(Write(Value));
  return Result;
}

// The mask K++ & 1023 cycles through the values without a division: after index 1023 comes 0
// again. It works because Moments() returns exactly 1024 entries, a power of two; with fewer, the
// index would run past the end, so the count and the mask must change together. The other
// benchmarks here rely on the same pairing.
void BM_WriteDate(benchmark::State& State) {
  const auto Values = Moments();
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(AnsiDateToStr(Values[K++ & 1023]));
  // One value is handled per iteration, so the reported items per second is values per second.
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_WriteDate);

void BM_ReadDate(benchmark::State& State) {
  // The texts are made before the loop, so that only parsing is timed and not the formatting that
  // supplies its input.
  const auto Inputs = Texts([](TDateTime V) { return AnsiDateToStr(V); });
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(StrToAnsiDate(Inputs[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReadDate);

void BM_WriteTime(benchmark::State& State) {
  const auto Values = Moments();
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(AnsiTimeToStr(Values[K++ & 1023], false));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_WriteTime);

void BM_ReadTime(benchmark::State& State) {
  // The flag must match the one in BM_WriteTime for the two benchmarks to deal with the same
  // texts; the timestamp pair shares its true in the same way.
  const auto Inputs = Texts([](TDateTime V) { return AnsiTimeToStr(V, false); });
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(StrToAnsiTime(Inputs[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReadTime);

void BM_WriteTimestamp(benchmark::State& State) {
  const auto Values = Moments();
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(AnsiDateTimeToStr(Values[K++ & 1023], true));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_WriteTimestamp);

void BM_ReadTimestamp(benchmark::State& State) {
  const auto Inputs = Texts([](TDateTime V) { return AnsiDateTimeToStr(V, true); });
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(StrToAnsiDateTime(Inputs[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReadTimestamp);

void BM_ReadBoolean(benchmark::State& State) {
  const char* Inputs[] = {"True", "FALSE", "true", "False"};
  std::size_t K = 0;
  // Four spellings in mixed case, so the mask is 3 here; adding a fifth needs another way to wrap
  // the index.
  for (auto _ : State) benchmark::DoNotOptimize(StrToAnsiBoolean(Inputs[K++ & 3]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReadBoolean);

// A geometric series with alternating signs: even K is positive, odd K negative. The magnitude
// grows from about 1.2e-12 to about 2.7e19 at K = 1023, so both very small and very large numbers
// are written and read.
std::vector<double> Floats() {
  std::vector<double> Values;
  double V = 1.234567890123e-12;
  for (int K = 0; K < 1024; ++K, V *= -1.0731) Values.push_back(V);
  return Values;
}

void BM_WriteFloat(benchmark::State& State) {
  const auto Values = Floats();
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(AnsiFloatToStr(Values[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_WriteFloat);

void BM_ReadFloat(benchmark::State& State) {
  std::vector<std::string> Inputs;
  for (double V : Floats()) Inputs.push_back(AnsiFloatToStr(V));
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(StrToAnsiFloat(Inputs[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReadFloat);

// Yields 7, -270, 10001 and so on, each magnitude being the last one times 37 plus 11. The first
// ten grow freely; from K = 10 on the remainder comes into play and scatters them below 9e15.
std::vector<TCurrency> Currencies() {
  std::vector<TCurrency> Values;
  TCurrency V = 7;
  for (int K = 0; K < 1024; ++K) {
    // Only the stored copy is negated. V itself stays positive, so the remainder below is never
    // negative.
    Values.push_back(K % 2 ? -V : V);
    // Because V is below 9e15, V * 37 + 11 stays under 3.4e17, which a signed 64-bit integer holds
    // with ease.
    V = (V * 37 + 11) % 9000000000000000LL;
  }
  return Values;
}

void BM_WriteCurrency(benchmark::State& State) {
  const auto Values = Currencies();
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(AnsiCurrToStr(Values[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_WriteCurrency);

void BM_ReadCurrency(benchmark::State& State) {
  std::vector<std::string> Inputs;
  for (TCurrency V : Currencies()) Inputs.push_back(AnsiCurrToStr(V));
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(StrToAnsiCurr(Inputs[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReadCurrency);

void BM_CurrToBCD(benchmark::State& State) {
  const auto Values = Currencies();
  std::size_t K = 0;
  TBCD Result;
  for (auto _ : State) {
    // The call gives its answer in two places, the return value and Result. Both are passed to
    // DoNotOptimize, so the compiler can't discard the work that fills Result.
    benchmark::DoNotOptimize(CurrToTBCD(Values[K++ & 1023], 2, Result));
    benchmark::DoNotOptimize(Result);
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CurrToBCD);

void BM_BCDToCurr(benchmark::State& State) {
  std::vector<TBCD> Inputs;
  for (TCurrency V : Currencies()) {
    // The entry is added first and then filled in place through back(). Whatever CurrToTBCD
    // returns, Inputs ends up with one entry per currency, which the mask below needs.
    Inputs.emplace_back();
    CurrToTBCD(V, 6, Inputs.back());
  }
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(TBCDToCurr(Inputs[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_BCDToCurr);

void BM_WriteUserFormat(benchmark::State& State) {
  const auto Values = Moments();
  std::size_t K = 0;
  // Declared outside the loop and reused by every iteration, so constructing and destroying the
  // string is not part of the time.
  std::string Text;
  for (auto _ : State) {
    benchmark::DoNotOptimize(
        TryFormatDateTime("dd.mm.yyyy hh:nn:ss am/pm", Values[K++ & 1023], Text));
    benchmark::DoNotOptimize(Text);
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_WriteUserFormat);

void BM_ReadUserFormatDate(benchmark::State& State) {
  std::vector<std::string> Inputs;
  for (TDateTime V : Moments()) {
    std::string Text;
    // The format here and the one in the timed loop must stay the same, or the reader would be
    // given texts that don't fit its format.
    TryFormatDateTime("dd.mm.yyyy", V, Text);
    Inputs.push_back(Text);
  }
  std::size_t K = 0;
  TDateTime Value;
  for (auto _ : State) {
    benchmark::DoNotOptimize(TryFormatStrToDate(Inputs[K++ & 1023], "dd.mm.yyyy", Value));
    // Value is the parsed result, handed back through the last argument; using it here keeps the
    // compiler from dropping the store.
    benchmark::DoNotOptimize(Value);
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ReadUserFormatDate);

void BM_ISOWeekNumber(benchmark::State& State) {
  const auto Values = Moments();
  std::size_t K = 0;
  for (auto _ : State) benchmark::DoNotOptimize(ISOWeekNumber(Values[K++ & 1023]));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ISOWeekNumber);

}  // namespace
}  // namespace vorlex
