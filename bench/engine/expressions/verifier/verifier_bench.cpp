// Verification rate of typical filter expressions: one tree verified again
// and again, and fresh copies verified with the boolean rewrite and the
// conversion of date literals.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/errors/error_codes.h"

namespace vorlex {
namespace {

// Times the verifier on one filter whose columns come from a fixed table instead of a database.
// The filter is parsed once before the timing; during verification the Resolve callback looks up
// each column by name and writes its type into the node. One benchmark verifies the same tree
// throughout, the other a new copy per pass, so its rate also includes copying and freeing.
struct TColumn {
  const char* Name;
  std::uint8_t DataType;
  std::uint8_t SubType;
  std::int32_t DataSize;
};

// The position in this table decides the field number, and a column used in kFilter must be listed
// here or Resolve returns false for it.
constexpr TColumn kColumns[] = {{"Qty", 6, 0, 4},       {"Price", 7, 21, 8}, {"Name", 1, 0, 31},
                                {"OrderDate", 2, 0, 4}, {"Active", 4, 0, 2}, {"Notes", 3, 22, 8}};

// The first parameter is the null pointer that Prepare registers with the callback; the table is
// constant, so no context is needed.
bool Resolve(void*, TExpToken* Column) {
  for (std::size_t Index = 0; Index < std::size(kColumns); ++Index) {
    if (Column->FieldName != kColumns[Index].Name) continue;
    // Field numbers start at 1: Qty gets 1 and Notes gets 6.
    Column->FieldNumber = static_cast<std::uint16_t>(Index + 1);
    Column->DataType = kColumns[Index].DataType;
    Column->SubType = kColumns[Index].SubType;
    Column->SetDataSize(kColumns[Index].DataSize);
    return true;
  }
  return false;
}

// Uses all six columns, and mixes a bare boolean, arithmetic, functions, date literals and a NULL
// argument.
const char* const kFilter =
    "Active AND Qty * Price > 100 AND UPPER(Name) LIKE 'SM%' AND "
    "OrderDate BETWEEN '2007-01-01' AND '2007-12-31' AND "
    "(Notes IS NULL OR EXTRACT(YEAR FROM OrderDate) IN (2006, 2007)) AND "
    "COALESCE(NULL, Price, 0) < 5000";

TExpToken* ParseFilter(TExpressionGrammar& Parser) {
  Parser.SetExpression(kFilter, 1, 1);
  Parser.NextToken();
  return Parser.ParseExpression1(ParseOption(pmAllowExtPredicates));
}

// Has to run before the first parse and verification, since it installs the callback that resolves
// columns.
void Prepare(TExpressionGrammar& Parser, TExpressionVerifier& Verifier) {
  Parser.ErrorCode = Verifier.ErrorCode = VORLEX_INVALIDFILTER;
  Parser.ContextName = Verifier.ContextName = "filter expression";
  Verifier.SetFieldCallback(nullptr, Resolve);
}

void BM_VerifyTree(benchmark::State& State) {
  TExpressionGrammar Parser(nullptr);
  TExpressionVerifier Verifier(nullptr);
  Prepare(Parser, Verifier);
  TExpToken* Tree = ParseFilter(Parser);
  // From the second pass on, the column nodes already carry the types that Resolve wrote.
  for (auto _ : State) Verifier.VerifyExpression(Tree, false, true);
  FreeExpressionTokens(Tree);
  State.counters["expressions/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyTree);

void BM_CopyAndVerifyWithRewrite(benchmark::State& State) {
  TExpressionGrammar Parser(nullptr);
  TExpressionVerifier Verifier(nullptr);
  Prepare(Parser, Verifier);
  TExpToken* Tree = ParseFilter(Parser);
  for (auto _ : State) {
    // Verification with the rewrite may change the tree, so each pass works on a copy and the
    // parsed original stays as the starting point.
    TExpToken* Copy = CopyExpressionTokens(Tree);
    Verifier.VerifyExpression(Copy, true, true);
    FreeExpressionTokens(Copy);
  }
  FreeExpressionTokens(Tree);
  State.counters["expressions/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyAndVerifyWithRewrite);

}  // namespace
}  // namespace vorlex
