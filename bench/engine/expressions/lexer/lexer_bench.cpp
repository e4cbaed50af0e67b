// Tokenizing rate of the expression lexer over a typical SQL statement
// repeated to several lengths.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expressions/lexer/expression_parser.h"

namespace vorlex {
namespace {

// Measures how fast TExpressionParser splits SQL text into tokens, for one copy of a statement and
// for a hundred, and reports both bytes and tokens per second.
const char* const kStatement =
    "SELECT c.Name, SUM(o.Total * 1.5e0) AS \"Grand Total\", [Order Date]\n"
    "FROM Customers c JOIN Orders o ON o.CustNo = c.CustNo -- join\n"
    "WHERE c.Name LIKE 'Sm''ith%' AND o.Total >= 100 /* big */ OR #65 <> 12\n";

void BM_LexStatement(benchmark::State& State) {
  std::string Text;
  for (int i = 0; i < State.range(0); ++i) Text += kStatement;
  TExpressionParser Parser(nullptr);
  std::int64_t Tokens = 0;
  for (auto _ : State) {
    // Each pass has to set the text again, since the previous one read it to the end.
    Parser.SetExpression(Text, 1, 1);
    while (Parser.NextToken() != tcEndOfText) ++Tokens;
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) *
                          static_cast<std::int64_t>(Text.size()));
  // Tokens already adds up over all passes, unlike the text size above, which is multiplied by the
  // iterations. The end marker is not counted.
  State.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(Tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexStatement)->Arg(1)->Arg(100);

}  // namespace
}  // namespace vorlex
