// Filter texts taken through the whole path a filter follows: parsed,
// verified against a stand-in field list, then evaluated against one record.
// Expected values were computed independently (python3 datetime and float
// arithmetic); day numbers count 0001-01-01 as day 1.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {
namespace {

// Runs filter texts through parser, verifier and evaluator and checks the value left in the root
// node of the tree. The fixture holds one tree at a time: Verify frees the previous one, parses
// the text and has the verifier settle types and sizes, and Evaluate may only follow it. During
// verification ResolveColumn stores a field number in each column token, and during evaluation
// ReadColumn uses that number to find the same entry of kRecord. The tests then compare values,
// sizes and buffer limits, and check that oversized results raise and that very deep trees still
// evaluate.
struct TStandInColumn {
  const char* Name;
  std::uint8_t DataType;
  std::uint8_t SubType;
  std::int32_t DataSize;
  std::string Bytes;  // stored form; empty with IsNull
  bool IsNull = false;
};

// Copies the value's own bytes, in the byte order of the machine, which is also how Read takes
// them back out of a node. It suits only types that may be copied bytewise.
template <typename T>
std::string Stored(T Value) {
  std::string Bytes(sizeof Value, '\0');
  std::memcpy(Bytes.data(), &Value, sizeof Value);
  return Bytes;
}

// 2024-02-29 (a leap day, Thursday) is day 738945; 13:45:30.250 is 49530250 ms.
const TStandInColumn kRecord[] = {
    {"Qty", 6, 0, 4, Stored<std::int32_t>(42)},
    {"NullQty", 6, 0, 4, "", true},
    {"Big", 18, 0, 8, Stored<std::int64_t>(5000000000LL)},
    {"Price", 7, 21, 8, Stored<double>(19.99)},
    {"Name", 1, 0, 21, std::string("Widget")},
    {"Code", 1, 0, 21, std::string()},
    {"NullName", 1, 0, 21, "", true},
    {"OrderDate", 2, 0, 4, Stored<std::int32_t>(738945)},
    {"At", 10, 0, 4, Stored<std::int32_t>(49530250)},
    {"Active", 4, 0, 2, Stored<std::uint16_t>(1)},
};

bool ResolveColumn(void*, TExpToken* Column) {
  for (std::size_t Index = 0; Index < std::size(kRecord); ++Index) {
    const TStandInColumn& Field = kRecord[Index];
    if (Column->FieldName != Field.Name) continue;
    // Field numbers start at 1, so Big, at index 2, becomes field 3. ReadColumn subtracts the 1
    // again; both must change together.
    Column->FieldNumber = static_cast<std::uint16_t>(Index + 1);
    Column->DataType = Field.DataType;
    Column->SubType = Field.SubType;
    Column->SetDataSize(Field.DataSize);
    Column->Scale = 0;
    return true;
  }
  // A name that is not in the record is reported as unresolved, and the token is left untouched.
  return false;
}

// Relies on ResolveColumn having set FieldNumber: with 0 the index would fall outside kRecord.
bool ReadColumn(std::intptr_t, void*, TExpToken& Column) {
  const TStandInColumn& Field = kRecord[Column.FieldNumber - 1];
  // Clearing the whole buffer first supplies the terminator for texts, because Bytes holds
  // "Widget" without one, and removes what an earlier evaluation left there.
  std::memset(Column.ValueData, 0, static_cast<std::size_t>(Column.ValueBufferSize));
  // Copies nothing for NULL columns and for the empty Code. For the others the stored bytes must
  // fit in the buffer, which is not checked here.
  std::memcpy(Column.ValueData, Field.Bytes.data(), Field.Bytes.size());
  Column.ValueIsNull = Field.IsNull;
  return true;
}

using TExpected = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// Owns the parsed tree for the length of a test. One parser and one verifier serve all texts of
// that test, so their state must be renewed by each call of Verify.
class ParsedTreeTest : public ::testing::Test {
 protected:
  ParsedTreeTest() : Parser(nullptr), Verifier(nullptr) {
    Parser.ErrorCode = VORLEX_INVALIDFILTER;
    Parser.ContextName = "filter expression";
    Verifier.ErrorCode = VORLEX_INVALIDFILTER;
    Verifier.ContextName = "filter expression";
    Verifier.SetFieldCallback(nullptr, ResolveColumn);
  }
  ~ParsedTreeTest() override { FreeExpressionTokens(Tree); }

  // Leaves a tree ready for Evaluate. The returned pointer is the fixture's own Tree and dies with
  // the next call.
  TExpToken* Verify(const std::string& Text) {
    FreeExpressionTokens(Tree);
    constexpr TParseOptions Options = ParseOption(pmAllowExtPredicates);
    Parser.SetExpression(Text, 1, 1);
    // Loads the first token, which the parser expects to be current when ParseExpression1 starts.
    Parser.NextToken();
    Tree = Parser.ParseExpression1(Options);
    // Without this check a text of which only a leading part was parsed would go on to be verified
    // and evaluated as if it were complete.
    EXPECT_EQ(Parser.TokenClass(), tcEndOfText) << Text;
    Verifier.VerifyExpression(Tree, false, true);
    return Tree;
  }

  // Works on the tree in place: the result, its NULL flag and its size end up in the root node.
  void Evaluate() { EvaluateExpressionToken(*Tree, nullptr, 0, ReadColumn, 0); }

  TExpressionGrammar Parser;
  TExpressionVerifier Verifier;
  TExpToken* Tree = nullptr;
};

// Copies as many bytes as T has and does not look at the node's type, so the caller must pick a T
// of the right width.
template <typename T>
T Read(const TExpToken* Node) {
  T Value;
  std::memcpy(&Value, Node->ValueData, sizeof Value);
  return Value;
}

// Integer results come in several widths: Big + Qty needs 64 bits, while LENGTH gives 32. Reading
// by the node's own type lets the table state each expected integer as a 64-bit number.
std::int64_t IntegerValue(const TExpToken* Node) {
  switch (Node->DataType) {
    case VORLEX_TYPE_BOOL:
    case VORLEX_TYPE_UINT16:
      return Read<std::uint16_t>(Node);
    case VORLEX_TYPE_INT16:
      return Read<std::int16_t>(Node);
    case VORLEX_TYPE_INT64:
      return Read<std::int64_t>(Node);
    // Each type not named above is read as 32 bits, so a wider or non-integer type must not arrive
    // here without its own case.
    default:
      return Read<std::int32_t>(Node);
  }
}

void ExpectValue(const TExpToken* Node, const TExpected& Expected, const std::string& Text) {
  SCOPED_TRACE(Text);
  // The empty alternative of the variant stands for NULL; no value or type is compared then.
  if (std::holds_alternative<std::monostate>(Expected)) {
    EXPECT_TRUE(Node->ValueIsNull);
    return;
  }
  // Returns from this helper only, so the calling loop still goes on to the remaining texts.
  ASSERT_FALSE(Node->ValueIsNull);
  if (const bool* Flag = std::get_if<bool>(&Expected)) {
    EXPECT_EQ(Node->DataType, VORLEX_TYPE_BOOL);
    EXPECT_EQ(Read<std::uint16_t>(Node), *Flag ? 1 : 0);
  } else if (const std::int64_t* Whole = std::get_if<std::int64_t>(&Expected)) {
    // Checks the number but not the type, unlike the other branches.
    EXPECT_EQ(IntegerValue(Node), *Whole);
  } else if (const double* Real = std::get_if<double>(&Expected)) {
    EXPECT_EQ(Node->DataType, VORLEX_TYPE_FLOAT);
    EXPECT_DOUBLE_EQ(Read<double>(Node), *Real);
  } else {
    EXPECT_EQ(Node->DataType, VORLEX_TYPE_ZSTRING);
    EXPECT_EQ(std::string(Node->ValueData), std::get<std::string>(Expected));
    // The terminator must lie within DataSize: "Widget" has 6 characters and needs a size of at
    // least 7.
    EXPECT_LT(std::strlen(Node->ValueData), static_cast<std::size_t>(Node->DataSize));
  }
}

TEST_F(ParsedTreeTest, FiltersEvaluateToIndependentlyComputedValues) {
  using I = std::int64_t;
  // Default construction selects the variant's first alternative, which ExpectValue takes as NULL.
  const TExpected Null;
  // Some rows worked out: At is 13 hours (46,800,000 ms), 45 minutes (2,700,000 ms) and 30,250 ms,
  // hence hour 13 and millisecond 250. OrderDate - 29 is 31 January. From 2023-02-28 to 2024-02-29
  // are 366 days. In the BETWEEN row 42 lies outside 40 to 41, so the LIKE alone makes it true.
  // 120,000 characters cut to 16 bits would show as 54,464.
  const struct {
    const char* Text;
    TExpected Expected;
  } Cases[] = {
      // Predicates and operators over columns.
      {"Qty > 40 AND Name = 'Widget'", true},
      {"Qty IN (1, 42, 7) AND NOT Active = FALSE", true},
      {"Qty BETWEEN 40 AND 41 OR Name LIKE 'W%t'", true},
      {"NullQty IN (1) OR NullName LIKE '%'", false},
      {"Qty * 2 + 1", I{85}},
      {"Big + Qty", I{5000000042}},
      {"Price * Qty", 839.5799999999999},
      {"Qty MOD 5", I{2}},
      {"OrderDate = '2024-02-29'", true},
      {"Name + '!'", std::string("Widget!")},
      // String functions, empty texts and zero or negative counts.
      {"UPPER(Name)", std::string("WIDGET")},
      {"SUBSTRING(Name FROM 2 FOR 3)", std::string("idg")},
      {"SUBSTRING(Name FROM 0 FOR 2)", std::string("Wi")},
      {"SUBSTRING(Name FROM 7)", Null},
      {"SUBSTRING(Name FROM 2 FOR -1)", Null},
      {"LEFT(Name, 100)", std::string("Widget")},
      {"LEFT(Name, 0)", Null},
      {"RIGHT(Name, 3)", std::string("get")},
      {"RIGHT(Name, -3)", Null},
      {"RIGHT(Name, 99)", std::string("Widget")},
      {"REPEAT(Name, 2)", std::string("WidgetWidget")},
      {"REPEAT(Name, -1)", Null},
      {"REPEAT(Code, 5)", Null},
      {"LENGTH(Code)", I{0}},
      {"LENGTH(Name + Name)", I{12}},
      {"CONCAT(Code WITH Name)", std::string("Widget")},
      {"POS('dg' IN Name)", I{3}},
      {"OCCURS('' IN Name)", I{0}},
      {"REPLACE('i' WITH 'II' IN Name)", std::string("WIIdget")},
      {"TRIM(BOTH 'W' FROM Name)", std::string("idget")},
      // NULL through functions.
      {"UPPER(NullName)", Null},
      {"LENGTH(NullName)", I{0}},
      {"POS('a' IN NullName)", I{0}},
      {"ABS(NullQty)", Null},
      {"SQRT(NullQty)", Null},
      {"POWER(NullQty, 2)", Null},
      {"EXTRACT(YEAR FROM CAST(NULL AS DATE))", Null},
      {"COALESCE(NullQty, Qty)", I{42}},
      {"IFNULL(NullQty, 1, 2)", I{1}},
      {"CAST(NullName AS INTEGER)", Null},
      // Dates around month ends, leap years and year 1.
      {"EXTRACT(DAY FROM OrderDate + 1)", I{1}},
      {"EXTRACT(MONTH FROM OrderDate + 1)", I{3}},
      {"EXTRACT(MONTH FROM OrderDate - 29)", I{1}},
      {"EXTRACT(DAY FROM OrderDate - 29)", I{31}},
      {"EXTRACT(DAYOFYEAR FROM OrderDate)", I{60}},
      {"EXTRACT(WEEK FROM OrderDate)", I{9}},
      {"EXTRACT(DAYOFWEEK FROM OrderDate)", I{4}},
      {"OrderDate - CAST('2023-02-28' AS DATE)", I{366}},
      {"EXTRACT(DAYOFYEAR FROM CAST('2000-12-31' AS DATE))", I{366}},
      {"EXTRACT(WEEK FROM CAST('2023-01-01' AS DATE))", I{52}},
      {"EXTRACT(DAYOFWEEK FROM CAST('2000-12-31' AS DATE))", I{7}},
      {"EXTRACT(YEAR FROM CAST('0001-01-01' AS DATE))", I{1}},
      {"EXTRACT(WEEK FROM CAST('0001-01-01' AS DATE))", I{1}},
      {"EXTRACT(DAYOFWEEK FROM CAST('0001-01-01' AS DATE))", I{1}},
      {"EXTRACT(HOUR FROM At)", I{13}},
      {"EXTRACT(MSECOND FROM At)", I{250}},
      {"EXTRACT(YEAR FROM At)", I{0}},
      {"EXTRACT(HOUR FROM OrderDate)", I{0}},
      // Numbers.
      {"POWER(2, 10)", 1024.0},
      {"ATAN2(1, 1)", 0.7853981633974483},
      {"CEILING(-1.5)", I{-1}},
      {"FLOOR(-1.5)", I{-2}},
      {"SIGN(0 - Qty)", I{-1}},
      {"ROUND(Price, 1)", 20.0},
      {"CAST(Qty AS CHAR(1))", std::string("4")},
      {"CAST('abc' AS INTEGER)", Null},
      {"IF(Qty > 100 THEN 'big' ELSE 'small')", std::string("small")},
      // Texts past 65,535 characters keep their length through assignment.
      {"LENGTH(IF(Active THEN REPEAT(Name, 20000) ELSE Code))", I{120000}},
      {"LENGTH(COALESCE(NullName, REPEAT(Name, 20000) + Name))", I{120006}},
  };
  // All rows share one fixture, so each also runs after the leftovers of the row before it.
  for (const auto& Case : Cases) {
    Verify(Case.Text);
    Evaluate();
    ExpectValue(Tree, Case.Expected, Case.Text);
  }
}

// The type and size the verifier settles are what the evaluator writes: the
// type never changes, fixed-size results keep their size, texts stay within
// their node (the sanitizers catch any write past a buffer).
TEST_F(ParsedTreeTest, VerifiedTypeAndSizeHoldTheEvaluatedValue) {
  // The values are not compared here, so a row may well be NULL: NULLIF(Qty, 42) is, as Qty is 42,
  // and its type and size must hold all the same.
  const char* Functions[] = {
      "UPPER(Name)",
      "LOWER(Code)",
      "SUBSTRING(Name FROM 2)",
      "REPLACE('g' WITH 'GGGG' IN Name)",
      "POS('g' IN Name)",
      "OCCURS('g' IN Name)",
      "LTRIM(Name)",
      "LENGTH(Name)",
      "LEFT(Name, 3)",
      "RIGHT(Name, 3)",
      "REPEAT(Name, 3)",
      "CONCAT(Name WITH Name)",
      "EXTRACT(YEAR FROM OrderDate)",
      "YEARSFROMMSECS(Big)",
      "DAYSFROMMSECS(Big)",
      "ABS(Qty)",
      "ABS(Price)",
      "ROUND(Price, 1)",
      "TRUNC(Price)",
      "SQRT(Qty)",
      "EXP(1)",
      "LOG(Qty)",
      "LOG10(Qty)",
      "ACOS(0.5)",
      "ASIN(0.5)",
      "ATAN(Qty)",
      "COT(1)",
      "COS(Qty)",
      "SIN(Qty)",
      "TAN(Qty)",
      "DEGREES(Qty)",
      "RADIANS(Qty)",
      "ATAN2(Qty, 2)",
      "POWER(Qty, 3)",
      "CEILING(Price)",
      "FLOOR(Price)",
      "PI()",
      "RAND(10)",
      "SIGN(Price)",
      "MOD(Big, 7)",
      "MOD(Qty, 7)",
      "CAST(Price AS INTEGER)",
      "CAST(Qty AS VARCHAR(20))",
      "CAST(OrderDate AS TIMESTAMP)",
      "IF(Active THEN Qty ELSE 0)",
      "COALESCE(NullName, Name)",
      "NULLIF(Qty, 42)",
      "CASE WHEN Qty > 1 THEN Name END",
  };
  for (const char* Text : Functions) {
    SCOPED_TRACE(Text);
    Verify(Text);
    // Type and size are copied before Evaluate, which writes to the same node and may lower
    // DataSize for a text.
    const std::uint8_t Type = Tree->DataType;
    const std::int32_t Size = Tree->DataSize;
    Evaluate();
    EXPECT_EQ(Tree->DataType, Type);
    EXPECT_LE(Tree->DataSize, Tree->ValueBufferSize);
    if (Type == VORLEX_TYPE_ZSTRING) {
      // The verified size of a text is an upper limit: the evaluator may shrink it to what the
      // text fills but not exceed it.
      EXPECT_LE(Tree->DataSize, Size);
      if (!Tree->ValueIsNull) {
        EXPECT_LT(std::strlen(Tree->ValueData), static_cast<std::size_t>(Tree->DataSize));
      }
    } else {
      EXPECT_EQ(Tree->DataSize, Size);
    }
  }
}

// A filter from a remote client must not make the engine reserve or build
// gigabytes: REPEAT and REPLACE results beyond the bound raise, and an empty
// text repeated any number of times is simply empty.
TEST_F(ParsedTreeTest, HugeRepeatsNeitherReserveNorBuildGigabytes) {
  Verify("REPEAT(Name, 2000000000)");
  // Verification may reserve at most 1,048,577 bytes, although the full text would have
  // 12,000,000,000 characters. The error comes only from Evaluate, so Verify must pass without
  // raising.
  EXPECT_LE(Tree->ValueBufferSize, (1 << 20) + 1);
  EXPECT_THROW(Evaluate(), std::length_error);

  Verify("REPEAT(Code, 2147483647)");
  EXPECT_LE(Tree->ValueBufferSize, (1 << 20) + 1);
  Evaluate();
  // As with the other REPEAT rows, an empty result is delivered as NULL.
  EXPECT_TRUE(Tree->ValueIsNull);

  // The inner text has 600,000 characters and stays within the bound; only the outer repeat,
  // 60,000,000,000 characters, goes past it.
  Verify("REPEAT(REPEAT(Name, 100000), 100000)");
  EXPECT_LE(Tree->ValueBufferSize, (1 << 20) + 1);
  EXPECT_THROW(Evaluate(), std::length_error);

  // 7,159 replacements of 600,000 characters: 4,295,435,795 characters,
  // which wraps 32 bits into a buffer of under half a megabyte.
  Verify("REPLACE('W' WITH REPEAT(Name, 100000) IN REPEAT(Name, 7159))");
  // Cut to 32 bits the length would be 468,499, a size that looks harmless, so the length has to
  // be computed in a wider type before it is compared with the bound.
  EXPECT_THROW(Evaluate(), std::length_error);

  // Up to the bound the text is built in full.
  Verify("LENGTH(REPEAT(Name, 174762))");
  Evaluate();
  EXPECT_EQ(Read<std::int32_t>(Tree), 174762 * 6);
}

}  // namespace
}  // namespace vorlex

namespace vorlex {
namespace {

// A long chain of terms builds a tree as deep as the chain; every level is
// verified and evaluated within the stack, also when each term assigns a
// value (the assignment's work buffer must not sit in every level's frame).
TEST_F(ParsedTreeTest, LongChainsOfAssigningTermsStayWithinTheStack) {
  constexpr int Terms = 4000;
  std::string Text = "CAST(Qty AS INTEGER)";
  // Starts at 1 because the CAST is the first term, so 3,999 terms of 1 are added to 42 and the
  // sum is 4,041.
  for (int K = 1; K < Terms; ++K) Text += " + IF(Active THEN 1 ELSE 0)";
  Verify(Text);
  Evaluate();
  ASSERT_FALSE(Tree->ValueIsNull);
  EXPECT_EQ(Read<std::int32_t>(Tree), 42 + Terms - 1);
}

}  // namespace
}  // namespace vorlex
