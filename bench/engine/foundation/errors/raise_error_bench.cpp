// Cost of raising and catching an engine error, alone and with threads
// contending for the engine's error-information lock.
#include <benchmark/benchmark.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/error_messages.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {
namespace {

void BM_RaiseAndCatch(benchmark::State& State) {
  DataEngine();  // create the default engine outside the timed loop
  for (auto _ : State) {
    try {
      RaiseEngineError(VORLEX_KEYVIOL, {.TableName = "customers", .IndexName = "ByName"});
    } catch (const EVORLEXEngineError& E) {
      benchmark::DoNotOptimize(E.ErrorCode);
    }
  }
}
BENCHMARK(BM_RaiseAndCatch);
BENCHMARK(BM_RaiseAndCatch)->Threads(4);

void BM_FormatErrorMessage(benchmark::State& State) {
  TErrorContextTexts Contexts;
  Contexts[ecTableName] = "customers";
  Contexts[ecMessage] = "Expected expression";
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatErrorMessage(VORLEX_INVALIDFILTER, Contexts, 0, 12, 40));
  }
}
BENCHMARK(BM_FormatErrorMessage);

}  // namespace
}  // namespace vorlex
