// Parsing rate of the expression grammar: typical filter conditions and a
// long SQL-style expression with functions and CASE, built into trees and freed.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/tree/exp_tree.h"

namespace vorlex {
namespace {

// Measures how fast SQL text becomes a token tree, with the freeing of that tree inside the timed
// loop. Both texts go through one helper, which keeps a single parser and rewinds it for each
// pass. Names are only parsed here, so no column list is needed.
const char* const kFilter =
    "Name LIKE 'Sm%' AND (Total >= 100 OR Region IN ('N', 'S')) AND NOT Closed";

const char* const kComputed =
    "CASE Status WHEN 1 THEN UPPER(TRIM(BOTH ' ' FROM Name)) WHEN 2 THEN SUBSTRING(Name FROM 2 FOR "
    "3) "
    "ELSE 'x' || CAST(Qty * 1.5e0 + ROUND(Price TO 2) AS VARCHAR(20)) END = Label "
    "AND EXTRACT(YEAR FROM Created) BETWEEN 2000 AND 2030";

void ParseRepeatedly(benchmark::State& State, const char* Text, TParseOptions Options) {
  TExpressionGrammar Parser(nullptr);
  Parser.ContextName = "filter expression";
  Parser.SetExpression(Text, 1, 1);
  for (auto _ : State) {
    // Parsing uses up the text, so it is set again for each pass; NextToken must then load the
    // first token before ParseExpression1 starts.
    Parser.SetExpression(Text, 1, 1);
    Parser.NextToken();
    TExpToken* Tree = Parser.ParseExpression1(Options);
    benchmark::DoNotOptimize(Tree);
    // The caller owns the tree, and freeing it here keeps memory level however many iterations
    // run.
    FreeExpressionTokens(Tree);
  }
  State.counters["expressions/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

void BM_ParseFilter(benchmark::State& State) {
  ParseRepeatedly(State, kFilter, ParseOption(pmAllowExtPredicates));
}
BENCHMARK(BM_ParseFilter);

void BM_ParseComputedExpression(benchmark::State& State) {
  ParseRepeatedly(State, kComputed, ParseOption(pmAllowExtPredicates));
}
BENCHMARK(BM_ParseComputedExpression);

}  // namespace
}  // namespace vorlex
