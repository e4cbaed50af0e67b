/*
 * Supplies the verifier tests with a fixed list of columns, a parser and verifier set up alike,
 * and a printer for finished trees. Verify parses a text, keeps the tree in the fixture and runs
 * the verifier over it, which calls back into ResolveField for column types. Fail takes the same
 * path and turns the engine error into a plain record.
 */
#include "tests/engine/expressions/verifier/verifier_fixture.h"

#include <cstring>
#include <vector>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"

namespace vorlex {

namespace {

// Order matters: a column's field number is its position here plus one, and tests expect Qty at 1,
// Name at 10 and Code at 11. Add new columns at the end.
constexpr TStandInField kFields[] = {
    {"Qty", 6, 0, 4, 0},      {"Small", 5, 0, 2, 0},  {"Word", 12, 0, 2, 0},
    {"Big", 18, 0, 8, 0},     {"Auto", 6, 29, 4, 0},  {"Price", 7, 21, 8, 0},
    {"Amount", 7, 0, 8, 0},   {"Dec", 8, 0, 34, 2},   {"Dec4", 8, 0, 34, 4},
    {"Name", 1, 0, 21, 0},    {"Code", 1, 0, 21, 0},  {"Fixed", 1, 31, 11, 0},
    {"Guid", 1, 50, 39, 0},   {"Wide", 1, 32, 41, 0}, {"Notes", 3, 22, 8, 0},
    {"Pic", 3, 26, 8, 0},     {"Blob", 3, 0, 8, 0},   {"OrderDate", 2, 0, 4, 0},
    {"ShipDate", 2, 0, 4, 0}, {"At", 10, 0, 4, 0},    {"StampA", 11, 0, 8, 0},
    {"StampB", 11, 0, 8, 0},  {"Active", 4, 0, 2, 0}, {"Raw", 9, 0, 16, 0},
    {"VarRaw", 15, 0, 16, 0},
};

template <typename T>
T Read(const char* Data) {
  // Copying the bytes avoids reading a number through a pointer that may not be aligned for it.
  T Value;
  std::memcpy(&Value, Data, sizeof Value);
  return Value;
}

}  // namespace

std::string Dump(const TExpToken* Node) {
  if (Node == nullptr) return "~";
  switch (Node->TokenType) {
    case etFIELD:
      return Node->FieldName;
    case etCONST:
      // Tested before the type, so a typed NULL never has its value bytes read.
      if (Node->ValueIsNull) return "NULL";
      switch (Node->DataType) {
        case 1:
          return "s:'" + std::string(Node->ValueData) + "'";
        case 2:
          return "d:" + std::to_string(Read<std::int32_t>(Node->ValueData));
        case 4:
          return "b:" + std::to_string(Read<std::uint16_t>(Node->ValueData));
        case 6:
          return "i:" + std::to_string(Read<std::int32_t>(Node->ValueData));
        case 10:
          return "t:" + std::to_string(Read<std::int32_t>(Node->ValueData));
        default:
          // A type without a printed form shows its number, which makes a comparison fail
          // readably.
          return "?" + std::to_string(Node->DataType);
      }
    default:
      break;
  }
  std::string Text = ExpOperatorName(Node->TokenOperator).substr(2) + "(";
  std::vector<const TExpToken*> Parts;
  // Absent operands are skipped, so a unary operator prints one part: NOT(EQ(Qty,b:1)).
  if (Node->LeftToken != nullptr) Parts.push_back(Node->LeftToken);
  if (Node->RightToken != nullptr) Parts.push_back(Node->RightToken);
  for (const TExpToken* Argument : Node->Arguments) Parts.push_back(Argument);
  for (std::size_t i = 0; i < Parts.size(); ++i) Text += (i > 0 ? "," : "") + Dump(Parts[i]);
  return Text + ")";
}

VerifierTest::VerifierTest() : Parser(nullptr), Verifier(nullptr) {
  Parser.ErrorCode = VORLEX_INVALIDFILTER;
  Parser.ContextName = "filter expression";
  Verifier.ErrorCode = VORLEX_INVALIDFILTER;
  Verifier.ContextDatabaseName = "Sales";
  Verifier.ContextTableName = "Orders";
  Verifier.ContextName = "filter expression";
  // The fixture passes itself as the user value, which ResolveField casts back to count lookups.
  Verifier.SetFieldCallback(this, ResolveField);
}

VerifierTest::~VerifierTest() {
  FreeExpressionTokens(Tree);
}

bool VerifierTest::ResolveField(void* UserValue, TExpToken* Column) {
  auto* Test = static_cast<VerifierTest*>(UserValue);
  for (std::size_t Index = 0; Index < std::size(kFields); ++Index) {
    const TStandInField& Field = kFields[Index];
    if (Column->FieldName != Field.Name) continue;
    // Only hits are counted; an unknown name returns false and leaves the column untouched.
    ++Test->Resolved;
    Column->FieldNumber = static_cast<std::uint16_t>(Index + 1);
    Column->DataType = Field.DataType;
    Column->SubType = Field.SubType;
    Column->SetDataSize(Field.DataSize);
    Column->Scale = Field.Scale;
    return true;
  }
  return false;
}

TExpToken* VerifierTest::Verify(const std::string& Text, bool Transform, bool AllowNull) {
  FreeExpressionTokens(Tree);
  constexpr TParseOptions Options = ParseOption(pmAllowAggregates) |
                                    ParseOption(pmAllowExtPredicates) |
                                    ParseOption(pmAllowAllFields);
  Parser.SetExpression(Text, 1, 1);
  // Loads the first token, which ParseExpression1 expects to be current.
  Parser.NextToken();
  // Stored before verification, so the fixture still owns the tree if the verifier throws.
  Tree = Parser.ParseExpression1(Options);
  // Without this check, text after a valid beginning would go unnoticed.
  EXPECT_EQ(Parser.TokenClass(), tcEndOfText) << Text << " not used up";
  Verifier.VerifyExpression(Tree, Transform, AllowNull);
  return Tree;
}

TRaised VerifierTest::Fail(const std::string& Text, bool Transform, bool AllowNull) {
  try {
    Verify(Text, Transform, AllowNull);
  } catch (const EVORLEXEngineError& Error) {
    EXPECT_EQ(Error.ErrorDatabaseName, "Sales");
    EXPECT_EQ(Error.ErrorTableName, "Orders");
    return {Error.ErrorCode, Error.ErrorMessage, Error.ErrorLine, Error.ErrorColumn};
  }
  // Reached only when Verify returned normally.
  ADD_FAILURE() << "no error for " << Text;
  return {};
}

}  // namespace vorlex
