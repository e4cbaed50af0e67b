// A stand-in table for filter tests: ten columns of the types filters
// compare, records held in memory in their stored form, and the path a
// filter text takes (parse, verify, prepare) with evaluation of the source
// tree and of the prepared tree against one record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/literals/number_text.h"

namespace vorlex::filter_test {

// Field numbers (from 1) of the stand-in table.
enum TColumn : int {
  colQty = 1,  // 32-bit integer
  colSmall,    // 16-bit integer
  colU16,      // unsigned 16-bit integer
  colBig,      // 64-bit integer
  colPrice,    // float
  colAmount,   // BCD, 2 decimals
  colName,     // string of up to 20 characters
  colActive,   // boolean
  colDay,      // date
  colAt,       // timestamp
  ColumnCount = colAt
};

// One record: each column's stored bytes, or none for NULL.
struct TRecord {
  std::array<std::optional<std::string>, ColumnCount> Values;

  TRecord& Qty(std::int32_t V);
  TRecord& Small(std::int16_t V);
  TRecord& U16(std::uint16_t V);
  TRecord& Big(std::int64_t V);
  TRecord& Price(double V);
  TRecord& Amount(TCurrency V);  // fixed point, four decimals
  TRecord& Name(const std::string& V);
  TRecord& Active(bool V);
  TRecord& Day(std::int32_t V);
  TRecord& At(double V);
};

struct TTreeDeleter {
  void operator()(TExpToken* Root) const { FreeExpressionTokens(Root); }
};
using TTree = std::unique_ptr<TExpToken, TTreeDeleter>;

struct TPrepareOptions {
  bool CaseInsensitive = false;
  bool NoPartial = false;
  std::int32_t LocaleID = 0;  // of the table: string comparisons, case, LIKE
};

class TFilterFixture {
 public:
  TFilterFixture();

  // The verified tree of a filter text, as a cursor's filter would hold it.
  TTree Verify(const std::string& Text);
  // The prepared tree of a verified tree.
  static TTree Prepare(TExpToken* Source, TPrepareOptions Options = {});
  // Whether Tree's value for Record is true under the table's locale.
  static bool Accepts(TExpToken* Tree, const TRecord& Record, std::int32_t LocaleID = 0);

 private:
  TExpressionGrammar FParser;
  TExpressionVerifier FVerifier;
};

// The text of a string constant.
std::string ConstantText(const TExpToken* Node);

}  // namespace vorlex::filter_test
