// The string functions against results computed independently (python3 string
// slicing, replace, find, count and strip), their NULL rules and sizes.
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/expressions/evaluator/tree_fixture.h"

namespace vorlex {
namespace {

using namespace test;

using TBuild = std::function<TExpToken*(TTree&)>;

// Builds string function nodes directly from an operator and its operands, without parsing any
// text, evaluates them and checks text, NULL flag and size. Str declares each text result with a
// size of only 2, so the evaluator itself has to set the real size and provide the buffer, which
// the size test reads back after evaluation. Integer results are declared as 32 bits and stay
// non-NULL even for NULL operands. The last test swaps in its own column reader to record the
// order in which operands are evaluated.
struct TTextCase {
  const char* Name;
  TBuild Build;
  std::optional<std::string> Expected;  // nullopt: NULL
};

TExpToken* Str(TTree& T, TExpOperator Op, std::initializer_list<TExpToken*> Args) {
  return T.Func(Op, VORLEX_TYPE_ZSTRING, 2, Args);
}

// An empty result becomes NULL in the rows for SUBSTRING, REPLACE, TRIM, LEFT, RIGHT and REPEAT,
// while UPPER and CONCAT keep an empty text as it is.
TEST(StringFunctions, TextResultsMatchIndependentValues) {
  const TTextCase Cases[] = {
      {"SUBSTRING from 0 for 2",
       [](TTree& T) {
         // A start of 0 acts as 1 and the count stays whole, so the result is "ab" and not just
         // "a".
         return Str(T, eoSUBSTRING, {T.Text("abcdef"), T.Int32(0), T.Int32(2)});
       },
       "ab"},
      {"SUBSTRING past the end",
       [](TTree& T) {
         // Position 4 is the first one after the three characters, so nothing is left to return.
         return Str(T, eoSUBSTRING, {T.Text("abc"), T.Int32(4)});
       },
       std::nullopt},
      {"SUBSTRING negative length",
       [](TTree& T) {
         return Str(T, eoSUBSTRING, {T.Text("abc"), T.Int32(2), T.Int32(-1)});
       },
       std::nullopt},
      {"SUBSTRING to the end",
       [](TTree& T) {
         return Str(T, eoSUBSTRING, {T.Text("abcdef"), T.Int32(3)});
       },
       "cdef"},
      {"SUBSTRING inside",
       [](TTree& T) {
         // Start and count may be integers of other widths, here 16 and 64 bits.
         return Str(T, eoSUBSTRING, {T.Text("abcdef"), T.Int16(2), T.Int64(3)});
       },
       "bcd"},
      {"SUBSTRING float start reads 0",
       [](TTree& T) {
         // A float is not converted: the start of 3 reads as 0, which acts as 1, so the result is
         // "ab" instead of "cd".
         return Str(T, eoSUBSTRING, {T.Text("abcdef"), T.Float(3), T.Int32(2)});
       },
       "ab"},
      {"SUBSTRING of NULL",
       [](TTree& T) {
         return Str(T, eoSUBSTRING, {T.Null(VORLEX_TYPE_ZSTRING, 4), T.Int32(1)});
       },
       std::nullopt},
      {"REPLACE every occurrence",
       [](TTree& T) {
         // The operands are the searched-for text, its replacement and the text to search, in that
         // order.
         return Str(T, eoREPLACE, {T.Text("a"), T.Text("xy"), T.Text("banana")});
       },
       "bxynxynxy"},
      {"REPLACE without overlap",
       [](TTree& T) {
         // The search goes on behind each match: "aaaa" holds two matches of "aa", not the three
         // that overlap.
         return Str(T, eoREPLACE, {T.Text("aa"), T.Text("b"), T.Text("aaaa")});
       },
       "bb"},
      {"REPLACE absent",
       [](TTree& T) {
         return Str(T, eoREPLACE, {T.Text("x"), T.Text("y"), T.Text("abc")});
       },
       "abc"},
      {"REPLACE to empty",
       [](TTree& T) {
         return Str(T, eoREPLACE, {T.Text("ab"), T.Text(""), T.Text("abab")});
       },
       std::nullopt},
      {"TRIM BOTH",
       [](TTree& T) {
         // Only the ends are trimmed; the star between a and b remains.
         return Str(T, eoTRIMBOTH, {T.Text("*"), T.Text("**a*b**")});
       },
       "a*b"},
      {"TRIM LEADING",
       [](TTree& T) {
         return Str(T, eoTRIMLEADING, {T.Text("*"), T.Text("**a*b**")});
       },
       "a*b**"},
      {"TRIM TRAILING",
       [](TTree& T) {
         // The trim operand is not matched as a whole: "*x" does not occur at the end, yet the
         // trailing stars go.
         return Str(T, eoTRIMTRAILING, {T.Text("*x"), T.Text("**a*b**")});
       },
       "**a*b"},
      {"TRIM to nothing",
       [](TTree& T) {
         return Str(T, eoTRIMLEADING, {T.Text("*"), T.Text("***")});
       },
       std::nullopt},
      {"LEFT beyond the text",
       [](TTree& T) {
         return Str(T, eoLEFT, {T.Text("abc"), T.Int32(5)});
       },
       "abc"},
      {"LEFT negative",
       [](TTree& T) {
         // A negative count acts like 0 and raises no error.
         return Str(T, eoLEFT, {T.Text("abc"), T.Int32(-2)});
       },
       std::nullopt},
      {"RIGHT 2",
       [](TTree& T) {
         return Str(T, eoRIGHT, {T.Text("abc"), T.Int32(2)});
       },
       "bc"},
      {"RIGHT 0",
       [](TTree& T) {
         return Str(T, eoRIGHT, {T.Text("abc"), T.Int32(0)});
       },
       std::nullopt},
      {"RIGHT beyond the text",
       [](TTree& T) {
         // A count beyond the length gives the whole text, without padding.
         return Str(T, eoRIGHT, {T.Text("abc"), T.Int32(10)});
       },
       "abc"},
      {"REPEAT 3",
       [](TTree& T) {
         return Str(T, eoREPEAT, {T.Text("ab"), T.Int32(3)});
       },
       "ababab"},
      {"REPEAT 0",
       [](TTree& T) {
         return Str(T, eoREPEAT, {T.Text("ab"), T.Int32(0)});
       },
       std::nullopt},
      {"REPEAT 1",
       [](TTree& T) {
         return Str(T, eoREPEAT, {T.Text("ab"), T.Int32(1)});
       },
       "ab"},
      {"UPPER", [](TTree& T) { return Str(T, eoUPPER, {T.Text("MiXed 9")}); }, "MIXED 9"},
      {"LOWER", [](TTree& T) { return Str(T, eoLOWER, {T.Text("MiXed 9")}); }, "mixed 9"},
      {"UPPER keeps empty", [](TTree& T) { return Str(T, eoUPPER, {T.Text("")}); }, ""},
      {"UPPER of NULL", [](TTree& T) { return Str(T, eoUPPER, {T.Null(VORLEX_TYPE_ZSTRING, 4)}); },
       std::nullopt},
      {"CONCAT",
       [](TTree& T) {
         return Str(T, eoCONCAT, {T.Text("ab"), T.Text("cde")});
       },
       "abcde"},
      {"CONCAT with NULL",
       [](TTree& T) {
         // NULL counts as an empty text here, so the other operand comes through; UPPER of NULL,
         // by contrast, is NULL.
         return Str(T, eoCONCAT, {T.Null(VORLEX_TYPE_ZSTRING, 3), T.Text("cde")});
       },
       "cde"},
      {"CONCAT of empties",
       [](TTree& T) {
         return Str(T, eoCONCAT, {T.Text(""), T.Text("")});
       },
       ""},
  };
  // Each case gets a tree of its own, so no node or buffer carries over from the case before.
  for (const TTextCase& C : Cases) {
    TTree T;
    TExpToken* Node = C.Build(T);
    T.Evaluate(Node);
    ASSERT_EQ(Node->ValueIsNull, !C.Expected.has_value()) << C.Name;
    if (C.Expected) {
      EXPECT_EQ(TextValue(Node), *C.Expected) << C.Name;
    } else {
      // A NULL result must also read back as an empty text, not as leftover characters.
      EXPECT_EQ(TextValue(Node), "") << C.Name;
    }
  }
}

// DataSize counts the terminator: "ababab" needs 7 and "bxynxynxy" 10. Sizes are read only after
// evaluation, since the nodes start out with the 2 given by Str.
TEST(StringFunctions, ResultSizesFollowTheCounts) {
  TTree T;
  TExpToken* Left = Str(T, eoLEFT, {T.Text("abc"), T.Int32(5)});
  TExpToken* Sub = Str(T, eoSUBSTRING, {T.Text("abcdef"), T.Int32(2), T.Int32(3)});
  TExpToken* Rep = Str(T, eoREPEAT, {T.Text("ab"), T.Int32(3)});
  TExpToken* Replace = Str(T, eoREPLACE, {T.Text("a"), T.Text("xy"), T.Text("banana")});
  TExpToken* Concat = Str(T, eoCONCAT, {T.Text("ab"), T.Text("cde")});
  for (TExpToken* Node : {Left, Sub, Rep, Replace, Concat}) T.Evaluate(Node);
  EXPECT_EQ(Left->DataSize, 4);  // never more room than the text fills
  EXPECT_EQ(Sub->DataSize, 4);
  EXPECT_EQ(Rep->DataSize, 7);
  EXPECT_EQ(Replace->DataSize, 10);
  EXPECT_EQ(Concat->DataSize, 6);
  // A result longer than the default buffer grows it.
  TExpToken* Big = Str(T, eoREPEAT, {T.Text("0123456789"), T.Int32(300)});
  T.Evaluate(Big);
  // 300 times 10 characters and the terminator.
  EXPECT_EQ(Big->DataSize, 3001);
  EXPECT_EQ(TextValue(Big).size(), 3000u);
  // A huge count allocates only what the text fills.
  TExpToken* Huge = Str(T, eoLEFT, {T.Text("abc"), T.Int32(2000000000)});
  T.Evaluate(Huge);
  EXPECT_EQ(TextValue(Huge), "abc");
  EXPECT_EQ(Huge->DataSize, 4);
  // A node whose size was set without growing its buffer is grown before writing.
  TExpToken* Preset = Str(T, eoCONCAT, {T.Text(std::string(1500, 'x')), T.Text("y")});
  // 1,500 and 1 characters and the terminator make 1,502. The size is thus already right before
  // evaluation, and the evaluator must not conclude from it that the buffer is large enough.
  Preset->DataSize = 1502;  // as the verifier sets it, without growing the buffer
  T.Evaluate(Preset);
  EXPECT_EQ(TextValue(Preset), std::string(1500, 'x') + "y");
}

TEST(StringFunctions, CountsAndPositions) {
  struct TCountCase {
    TExpOperator Op;
    // Where a flag is set the operand is NULL and the text beside it is not used as a value.
    bool NullFirst, NullSecond;
    const char* First;
    // A null pointer means that the function takes one operand, as LENGTH does.
    const char* Second;
    std::int32_t Expected;
  };
  const TCountCase Cases[] = {
      {eoPOS, false, false, "c", "abcabc", 3},
      {eoPOS, false, false, "x", "abc", 0},
      {eoPOS, false, true, "x", "", 0},
      {eoPOS, true, false, "", "abc", 0},
      {eoOCCURS, false, false, "bc", "abcabc", 2},
      {eoOCCURS, false, false, "aa", "aaaa", 2},
      {eoOCCURS, false, true, "a", "", 0},
      {eoLENGTH, false, false, "hello", nullptr, 5},
      {eoLENGTH, true, false, "", nullptr, 0},
  };
  for (const TCountCase& C : Cases) {
    TTree T;
    TExpToken* First = C.NullFirst ? T.Null(VORLEX_TYPE_ZSTRING, 4) : T.Text(C.First);
    TExpToken* Node =
        C.Second == nullptr
            ? T.Func(C.Op, VORLEX_TYPE_INT32, 4, {First})
            : T.Func(C.Op, VORLEX_TYPE_INT32, 4,
                     {First, C.NullSecond ? T.Null(VORLEX_TYPE_ZSTRING, 4) : T.Text(C.Second)});
    T.Evaluate(Node);
    // A NULL operand gives a count or position of 0, never a NULL result.
    EXPECT_FALSE(Node->ValueIsNull);
    EXPECT_EQ(Read<std::int32_t>(Node), C.Expected) << ExpOperatorName(C.Op) << " " << C.First;
  }
}

// The order matters to a reader with side effects. The operands are listed as s, r, t, but the
// text to search is read first, then the replacement, then the searched-for text.
TEST(StringFunctions, ReplaceEvaluatesTheSearchedTextFirst) {
  TTree T;
  T.Set("s", "a");
  T.Set("r", "b");
  T.Set("t", "cat");
  std::vector<std::string> Order;
  TExpToken* Node =
      Str(T, eoREPLACE,
          {T.Column("s", VORLEX_TYPE_ZSTRING, 2), T.Column("r", VORLEX_TYPE_ZSTRING, 2),
           T.Column("t", VORLEX_TYPE_ZSTRING, 4)});
  // Called directly so that the test can pass its own reader; the address of Order travels through
  // as the Buffer argument, since the lambda captures nothing.
  EvaluateExpressionToken(
      *Node, &Order, 0,
      [](std::intptr_t, void* Buffer, TExpToken& Column) {
        static_cast<std::vector<std::string>*>(Buffer)->push_back(Column.FieldName);
        const std::string Value = Column.FieldName == "s"   ? "a"
                                  : Column.FieldName == "r" ? "b"
                                                            : "cat";
        // Copies the terminator too; the column sizes of 2, 2 and 4 leave room for exactly "a",
        // "b" and "cat" with it.
        std::memcpy(Column.ValueData, Value.c_str(), Value.size() + 1);
        return true;
      },
      0);
  EXPECT_EQ(Order, (std::vector<std::string>{"t", "r", "s"}));
  // Confirms that the changed reading order does not mix up the roles: the a of "cat" becomes b.
  EXPECT_EQ(TextValue(Node), "cbt");
}

}  // namespace
}  // namespace vorlex
