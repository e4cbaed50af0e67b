/*
 * Backs the filter tests with a table that exists only as column definitions and byte strings.
 * Verification calls ResolveColumn to give a column token its number and type; evaluation calls
 * ReadColumn, which uses that number to find the bytes in the record under test. A text therefore
 * has to pass through Verify before its tree is prepared or evaluated. Accepts writes values into
 * the tree it is given, so one tree serves many records in turn.
 */
#include "filter_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/filter/build_filter_expression.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::filter_test {

namespace {

struct TColumnDefinition {
  const char* Name;
  std::uint8_t DataType;
  std::int32_t DataSize;
  std::uint8_t Scale;
};

// Row order must follow TColumn: the row index plus one becomes the field number, and the setters
// store under the same number. "Price" at index 4 is field 5, colPrice. Name's size of 21 leaves
// one byte for the terminator after 20 characters.
const TColumnDefinition kColumns[ColumnCount] = {
    {"Qty", VORLEX_TYPE_INT32, 4, 0},     {"Small", VORLEX_TYPE_INT16, 2, 0},
    {"U16", VORLEX_TYPE_UINT16, 2, 0},    {"Big", VORLEX_TYPE_INT64, 8, 0},
    {"Price", VORLEX_TYPE_FLOAT, 8, 0},   {"Amount", VORLEX_TYPE_BCD, 34, 2},
    {"Name", VORLEX_TYPE_ZSTRING, 21, 0}, {"Active", VORLEX_TYPE_BOOL, 2, 0},
    {"Day", VORLEX_TYPE_DATE, 4, 0},      {"At", VORLEX_TYPE_TIMESTAMP, 8, 0},
};

// T has to be trivially copyable, since its memory is taken byte for byte in the machine's own
// order.
template <typename T>
std::string Stored(T Value) {
  std::string Bytes(sizeof Value, '\0');
  std::memcpy(Bytes.data(), &Value, sizeof Value);
  return Bytes;
}

bool ResolveColumn(void*, TExpToken* Column) {
  for (int Index = 0; Index < ColumnCount; ++Index) {
    const TColumnDefinition& Definition = kColumns[Index];
    if (Column->FieldName != Definition.Name) continue;
    Column->FieldNumber = static_cast<std::uint16_t>(Index + 1);
    Column->DataType = Definition.DataType;
    Column->SubType = 0;
    Column->SetDataSize(Definition.DataSize);
    Column->Scale = Definition.Scale;
    return true;
  }
  return false;
}

bool ReadColumn(std::intptr_t, void* RecordBuffer, TExpToken& Column) {
  const auto& Record = *static_cast<const TRecord*>(RecordBuffer);
  const auto& Value = Record.Values[static_cast<std::size_t>(Column.FieldNumber - 1)];
  // Clearing the whole buffer first keeps bytes of the previous record from showing behind a
  // shorter string or under a NULL.
  std::memset(Column.ValueData, 0, static_cast<std::size_t>(Column.ValueBufferSize));
  Column.ValueIsNull = !Value.has_value();
  if (Value) std::memcpy(Column.ValueData, Value->data(), Value->size());
  return true;
}

}  // namespace

TRecord& TRecord::Qty(std::int32_t V) {
  Values[colQty - 1] = Stored(V);
  return *this;
}
TRecord& TRecord::Small(std::int16_t V) {
  Values[colSmall - 1] = Stored(V);
  return *this;
}
TRecord& TRecord::U16(std::uint16_t V) {
  Values[colU16 - 1] = Stored(V);
  return *this;
}
TRecord& TRecord::Big(std::int64_t V) {
  Values[colBig - 1] = Stored(V);
  return *this;
}
TRecord& TRecord::Price(double V) {
  Values[colPrice - 1] = Stored(V);
  return *this;
}
TRecord& TRecord::Amount(TCurrency V) {
  // V counts ten-thousandths, so 12500 is 1.25, and it is converted with the column's two
  // decimals.
  TBCD Value;
  EXPECT_TRUE(CurrToTBCD(V, 2, Value));
  std::string Bytes(sizeof(TBCD), '\0');
  BCDToBytes(Value, Bytes.data());
  Values[colAmount - 1] = Bytes;
  return *this;
}
TRecord& TRecord::Name(const std::string& V) {
  // The terminator is stored with the text, so an empty name is one zero byte and stays distinct
  // from NULL, which has no value.
  Values[colName - 1] = V + '\0';
  return *this;
}
TRecord& TRecord::Active(bool V) {
  Values[colActive - 1] = Stored<std::uint16_t>(V ? 1 : 0);
  return *this;
}
TRecord& TRecord::Day(std::int32_t V) {
  Values[colDay - 1] = Stored(V);
  return *this;
}
TRecord& TRecord::At(double V) {
  Values[colAt - 1] = Stored(V);
  return *this;
}

TFilterFixture::TFilterFixture() : FParser(nullptr), FVerifier(nullptr) {
  FParser.ErrorCode = VORLEX_INVALIDFILTER;
  FParser.ContextName = "filter expression";
  FVerifier.ErrorCode = VORLEX_INVALIDFILTER;
  FVerifier.ContextName = "filter expression";
  FVerifier.SetFieldCallback(nullptr, ResolveColumn);
}

TTree TFilterFixture::Verify(const std::string& Text) {
  FParser.SetExpression(Text, 1, 1);
  FParser.NextToken();
  // The tree is owned before it is verified, so an exception from the verifier still frees it.
  TTree Tree(FParser.ParseExpression1(ParseOption(pmAllowExtPredicates)));
  EXPECT_EQ(FParser.TokenClass(), tcEndOfText) << Text;
  FVerifier.VerifyExpression(Tree.get(), true, true);
  return Tree;
}

TTree TFilterFixture::Prepare(TExpToken* Source, TPrepareOptions Options) {
  return TTree(BuildNextFilterExpression(Source, 0, ReadColumn, Options.LocaleID,
                                         Options.CaseInsensitive, Options.NoPartial));
}

bool TFilterFixture::Accepts(TExpToken* Tree, const TRecord& Record, std::int32_t LocaleID) {
  // The const_cast only satisfies the callback's void* parameter; ReadColumn takes the record back
  // as const.
  EvaluateExpressionToken(*Tree, const_cast<TRecord*>(&Record), 0, ReadColumn, LocaleID);
  std::uint16_t Word = 0;
  std::memcpy(&Word, Tree->ValueData, sizeof Word);
  return Word != 0;
}

std::string ConstantText(const TExpToken* Node) {
  if (Node == nullptr || Node->ValueData == nullptr) return {};
  // The text ends at the first zero byte or after DataSize bytes, whichever comes first, and a
  // negative size counts as zero.
  return std::string(
      Node->ValueData,
      strnlen(Node->ValueData, static_cast<std::size_t>(std::max(Node->DataSize, 0))));
}

}  // namespace vorlex::filter_test
