// Strings: comparison under a locale, the comparison nodes with a partial
// length and case-insensitivity, and concatenation.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/expressions/operators/evaluate_operators.h"
#include "tests/engine/expressions/operators/operand_fixture.h"

namespace vorlex {
namespace {

using namespace test;

constexpr std::int32_t kEnglishUS = 0x0409;
constexpr std::int32_t kUnknownLocale = 0x7777;

// Evaluates one operator on two texts and returns the boolean word. The word starts as 0xAAAA, so
// an evaluator that wrote nothing would look like true and not like false.
std::uint16_t Binary(TExpOperator Op, const TExpToken& Left, const TExpToken& Right,
                     std::int32_t LocaleID) {
  TNode Out = Result(VORLEX_TYPE_BOOL, 2);
  EvaluateBinary(Op, Left, Right, *Out, LocaleID);
  return Read<std::uint16_t>(*Out);
}

// One pair of texts under one locale. Expected has one digit for each of the six operators.
struct TStringCase {
  std::int32_t LocaleID;
  const char* Left;
  const char* Right;
  const char* Expected;  // EQ NE GT LT GE LE
};

void PrintTo(const TStringCase& C, std::ostream* Out) {
  *Out << "locale " << C.LocaleID << " '" << C.Left << "' '" << C.Right << "'";
}

class StringComparisons : public ::testing::TestWithParam<TStringCase> {};

// Builds a string of six digits and compares it at once, so a failure shows which operators
// disagree. The order of the operators in the loop has to match the order of the digits in
// Expected.
TEST_P(StringComparisons, FollowTheLocaleCaseSensitively) {
  const TStringCase& C = GetParam();
  std::string Bits;
  for (TExpOperator Op : {eoEQ, eoNE, eoGT, eoLT, eoGE, eoLE})
    Bits += Binary(Op, *Text(C.Left), *Text(C.Right), C.LocaleID) ? '1' : '0';
  EXPECT_EQ(Bits, C.Expected);
}

// Read "011010" as NE, GT and GE true: in byte order 'a' comes after 'B'. Under the English locale
// the same pair gives "010101", that is NE, LT and LE. With the unknown locale even 'a' against
// 'a' is unequal, and neither GE nor LE holds.
INSTANTIATE_TEST_SUITE_P(Cases, StringComparisons,
                         ::testing::Values(
                             // Byte order: 'a' (0x61) sorts after 'B' (0x42).
                             TStringCase{0, "a", "B", "011010"},
                             // The locale sorts alphabetically across case, lower case first.
                             TStringCase{kEnglishUS, "a", "B", "010101"},
                             TStringCase{kEnglishUS, "a", "A", "010101"},
                             // Accents do not count under a locale; case does.
                             TStringCase{kEnglishUS, "\xE9t\xE9", "ete", "100011"},
                             TStringCase{kEnglishUS, "ab", "abc", "010101"},
                             // A comparison that cannot be made satisfies only <>.
                             TStringCase{kUnknownLocale, "a", "a", "010000"}));

// The BLOB operand stands once on the right and once on the left, so that both sides have to
// accept it.
TEST(StringComparisons, AMemoComparesAsText) {
  EXPECT_EQ(Binary(eoEQ, *Text("abc", VORLEX_TYPE_BLOB), *Text("abc"), kEnglishUS), 1);
  EXPECT_EQ(Binary(eoLT, *Text("abc"), *Text("abd", VORLEX_TYPE_BLOB), kEnglishUS), 1);
}

// Same idea as Binary(), but for EvaluateCompare, which also takes a partial length and a case
// flag. The locale is English unless a test names another.
std::uint16_t CompareNode(TExpOperator Op, std::uint16_t PartialLength, bool CaseInsensitive,
                          const TExpToken& Left, const TExpToken& Right,
                          std::int32_t LocaleID = kEnglishUS) {
  TNode Out = Result(VORLEX_TYPE_BOOL, 2);
  EvaluateCompare(Op, PartialLength, CaseInsensitive, Left, Right, *Out, LocaleID);
  return Read<std::uint16_t>(*Out);
}

// A partial length of 0 compares the whole texts, which is why "abcdef" differs from "abc" with 0
// but equals it with 3. Length 2 ignores the X and Y in "abXdef" and "abY". A text shorter than
// the length does not match a longer one: "ab" and "abc" differ at 3. The last row shows that case
// folding covers accented letters under locale 0 too.
TEST(CompareNodes, ComparePartialLengthsWithOrWithoutCase) {
  struct TCase {
    std::int32_t LocaleID;
    const char* Left;
    const char* Right;
    std::uint16_t PartialLength;
    bool CaseInsensitive;
    bool Equal;
  };
  const TCase Cases[] = {
      {kEnglishUS, "ABCdef", "abc", 3, true, true},  {kEnglishUS, "ABCdef", "abc", 3, false, false},
      {kEnglishUS, "abcdef", "abc", 3, false, true}, {kEnglishUS, "abcdef", "abc", 0, false, false},
      {kEnglishUS, "ABC", "abc", 0, true, true},     {kEnglishUS, "ABCd", "abc", 0, true, false},
      {kEnglishUS, "abXdef", "abY", 2, false, true}, {kEnglishUS, "ab", "abc", 3, false, false},
      {0, "ABCdef", "abc", 3, true, true},           {0, "\xC9T\xC9", "\xE9t\xE9", 0, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Left) + " / " + C.Right + " length " +
                 std::to_string(C.PartialLength));
    EXPECT_EQ(CompareNode(eoEQ, C.PartialLength, C.CaseInsensitive, *Text(C.Left), *Text(C.Right),
                          C.LocaleID),
              C.Equal ? 1 : 0);
    // Each row also runs through eoNE, which has to be the exact opposite of eoEQ.
    EXPECT_EQ(CompareNode(eoNE, C.PartialLength, C.CaseInsensitive, *Text(C.Left), *Text(C.Right),
                          C.LocaleID),
              C.Equal ? 0 : 1);
  }
}

TEST(CompareNodes, ApplyTheNullRulesOfEquality) {
  // Both NULL equal; exactly one NULL unequal, even when it reads as the same
  // empty text.
  EXPECT_EQ(CompareNode(eoEQ, 0, true, *Null(VORLEX_TYPE_ZSTRING), *Null(VORLEX_TYPE_ZSTRING)), 1);
  EXPECT_EQ(CompareNode(eoNE, 0, true, *Null(VORLEX_TYPE_ZSTRING), *Null(VORLEX_TYPE_ZSTRING)), 0);
  // The NULL flag decides before the text does, whatever the case flag or, in the next line, the
  // partial length.
  EXPECT_EQ(CompareNode(eoEQ, 0, true, *Text(""), *Null(VORLEX_TYPE_ZSTRING)), 0);
  EXPECT_EQ(CompareNode(eoNE, 3, true, *Text(""), *Null(VORLEX_TYPE_ZSTRING)), 1);
  // Type 0 is a NULL without a type. It follows the same rules against a typed operand, whether
  // that one has a value or is NULL itself.
  EXPECT_EQ(CompareNode(eoEQ, 0, false, *Text("a"), *Null(0)), 0);
  EXPECT_EQ(CompareNode(eoEQ, 0, false, *Null(VORLEX_TYPE_ZSTRING), *Null(0)), 1);
  // An untyped operand that is not flagged NULL equals only a NULL value.
  TNode Untyped = Node(0, 0);
  EXPECT_EQ(CompareNode(eoEQ, 0, false, *Text(""), *Untyped), 0);
  EXPECT_EQ(CompareNode(eoNE, 0, false, *Text(""), *Untyped), 1);
}

TEST(CompareNodes, WriteNothingButANormalisedWordForOtherOperators) {
  TNode Out = Result(VORLEX_TYPE_BOOL, 2);
  // EvaluateCompare acts on equality operators. For eoGT it turns whatever word the result already
  // holds into 0 or 1.
  EvaluateCompare(eoGT, 0, false, *Text("b"), *Text("a"), *Out, kEnglishUS);
  EXPECT_EQ(Read<std::uint16_t>(*Out), 1);  // 0xAAAA normalised
  // With the word cleared first the answer is 0 although "b" is greater than "a", which shows that
  // no comparison took place.
  Out->ValueData[0] = Out->ValueData[1] = 0;
  EvaluateCompare(eoGT, 0, false, *Text("b"), *Text("a"), *Out, kEnglishUS);
  EXPECT_EQ(Read<std::uint16_t>(*Out), 0);
}

std::string Concatenate(const TExpToken& Left, const TExpToken& Right) {
  // Both sizes include a terminating zero and the result needs one, hence the minus 1. "ab" and
  // "cd" give 3 + 3 - 1 = 5 bytes for "abcd".
  TNode Out = Result(VORLEX_TYPE_ZSTRING, Left.DataSize + Right.DataSize - 1);
  EvaluateBinary(eoADD, Left, Right, *Out, 0);
  EXPECT_FALSE(Out->ValueIsNull);
  return Out->ValueData;
}

TEST(StringConcatenation, JoinsTheTextsAsTheyStand) {
  EXPECT_EQ(Concatenate(*Text("ab"), *Text("cd")), "abcd");
  // The NULL text has size 1, the terminator alone, so it adds nothing. Unlike in many SQL
  // dialects, the result is not NULL.
  EXPECT_EQ(Concatenate(*Text("b"), *Null(VORLEX_TYPE_ZSTRING, 1)), "b");
  EXPECT_EQ(Concatenate(*Null(VORLEX_TYPE_ZSTRING, 1), *Null(VORLEX_TYPE_ZSTRING, 1)), "");
  EXPECT_EQ(Concatenate(*Text("memo ", VORLEX_TYPE_BLOB), *Text("text")), "memo text");
  // Together the texts outgrow one value buffer; the result has grown for them.
  const std::string Long(900, 'x');
  TNode Left = Text(Long), Right = Text(Long);
  TNode Out = Node(VORLEX_TYPE_ZSTRING, 1);
  // 900 + 900 characters and the terminator. The size has to be set before the call, because
  // SetDataSize makes the room the evaluator writes into.
  Out->SetDataSize(1801);
  EvaluateBinary(eoADD, *Left, *Right, *Out, 0);
  EXPECT_EQ(std::string(Out->ValueData), Long + Long);
}

TEST(StringConcatenation, NeverWritesPastTheResultBuffer) {
  const std::string Long(1000, 'y');
  TNode Out = Node(VORLEX_TYPE_ZSTRING, 10);  // a result sized too small
  EvaluateBinary(eoADD, *Text(Long), *Text(Long), *Out, 0);
  // Node() sets the data size but does not grow the buffer, so 2000 characters meet the buffer a
  // new node starts with. The text is cut so that its terminator takes the last byte.
  EXPECT_EQ(std::string(Out->ValueData).size(), static_cast<std::size_t>(Out->ValueBufferSize) - 1);
}

}  // namespace
}  // namespace vorlex
