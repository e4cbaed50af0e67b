// The walk over operator trees: short-circuit logic, the extended predicates
// and their NULL rules, the conditional forms, CAST and the column callback.
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/expressions/evaluator/tree_fixture.h"

namespace vorlex {
namespace {

using namespace test;

TEST(LogicNodes, ShortCircuitAndReadNullAsFalse) {
  TTree T;
  T.Set("x", 5);
  // FALSE AND x = 5 never reads x.
  TExpToken* FalseAnd = T.Logic(eoAND, T.Bool(false),
                                T.Compare(eoEQ, T.Column("x", VORLEX_TYPE_INT32, 4), T.Int32(5)));
  T.Evaluate(FalseAnd);
  EXPECT_EQ(Word(FalseAnd), 0);
  // Reads counts the callback's calls per column name, which makes it the proof that a branch was
  // skipped and not merely ignored.
  EXPECT_EQ(T.Reads("x"), 0);
  // TRUE AND x = 5 reads it.
  TExpToken* TrueAnd = T.Logic(eoAND, T.Bool(true),
                               T.Compare(eoEQ, T.Column("x", VORLEX_TYPE_INT32, 4), T.Int32(5)));
  T.Evaluate(TrueAnd);
  EXPECT_EQ(Word(TrueAnd), 1);
  EXPECT_EQ(T.Reads("x"), 1);
  // NULL AND TRUE is false; TRUE OR NULL is true without reading the right side.
  TExpToken* NullAnd = T.Logic(eoAND, T.Null(VORLEX_TYPE_BOOL, 2), T.Bool(true));
  T.Evaluate(NullAnd);
  EXPECT_EQ(Word(NullAnd), 0);
  // x is stored as a 4-byte integer but typed here as a 2-byte boolean. That does no harm only
  // because the right side is never read.
  TExpToken* TrueOr = T.Logic(eoOR, T.Bool(true), T.Column("x", VORLEX_TYPE_BOOL, 2));
  T.Evaluate(TrueOr);
  EXPECT_EQ(Word(TrueOr), 1);
  // The count runs on for the whole tree: this 1 is still the read made by TrueAnd.
  EXPECT_EQ(T.Reads("x"), 1);
  // A node evaluated twice gives the same value (no stale state).
  T.Evaluate(TrueAnd);
  EXPECT_EQ(Word(TrueAnd), 1);
}

// A true left operand is handed on as it stands, 7 and not 1. Code that reads the result of a
// logic node must therefore test for non-zero, not for equality with 1.
TEST(LogicNodes, OrPassesTheLeftWordUnnormalised) {
  TTree T;
  TExpToken* Left = T.Value(VORLEX_TYPE_BOOL, std::uint16_t{7});
  TExpToken* Or = T.Logic(eoOR, Left, T.Bool(false));
  T.Evaluate(Or);
  EXPECT_EQ(Word(Or), 7);
}

// The first argument is the value sought and the rest form the list. The list is evaluated in
// order, so with a = 1 the search for 1 ends at a and b is never read.
TEST(InPredicate, StopsAtTheFirstMatchAndFollowsNullEquality) {
  TTree T;
  T.Set("a", 1);
  T.Set("b", 2);
  TExpToken* In = T.Predicate(
      eoIN, {T.Int32(1), T.Column("a", VORLEX_TYPE_INT32, 4), T.Column("b", VORLEX_TYPE_INT32, 4)});
  T.Evaluate(In);
  EXPECT_EQ(Word(In), 1);
  EXPECT_EQ(T.Reads("a"), 1);
  EXPECT_EQ(T.Reads("b"), 0);

  TExpToken* Miss = T.Predicate(eoIN, {T.Int32(9), T.Int32(1), T.Int32(2)});
  T.Evaluate(Miss);
  EXPECT_EQ(Word(Miss), 0);
  // NULL counts as equal to NULL here, so NULL IN (NULL) is 1. In the three-valued logic of
  // standard SQL it would be unknown.
  TExpToken* NullInNull =
      T.Predicate(eoIN, {T.Null(VORLEX_TYPE_INT32, 4), T.Null(VORLEX_TYPE_INT32, 4)});
  T.Evaluate(NullInNull);
  EXPECT_EQ(Word(NullInNull), 1);
  // By the same equality NULL differs from 1, so NOT IN gives a plain 1 and not NULL.
  TExpToken* NullNotIn = T.Predicate(eoNOTIN, {T.Null(VORLEX_TYPE_INT32, 4), T.Int32(1)});
  T.Evaluate(NullNotIn);
  EXPECT_EQ(Word(NullNotIn), 1);
}

TEST(BetweenAndLike, NullOperandsMakeThePositiveFormFalse) {
  // One row of the table below. When NullValue is set, the node gets a NULL operand and Value
  // serves only the failure message.
  struct TCase {
    TExpOperator Op;
    bool NullValue;
    std::int32_t Value;
    int Expected;
  };
  // The bounds are 1 and 2, both inclusive: 1 and 2 lie inside, 0 and 3 outside. A NULL value
  // makes BETWEEN 0, and NOT BETWEEN is its plain opposite, 1.
  const TCase Cases[] = {
      {eoBETWEEN, false, 1, 1},   {eoBETWEEN, false, 2, 1},    {eoBETWEEN, false, 3, 0},
      {eoBETWEEN, false, 0, 0},   {eoNOTBETWEEN, false, 3, 1}, {eoBETWEEN, true, 0, 0},
      {eoNOTBETWEEN, true, 0, 1},
  };
  for (const TCase& C : Cases) {
    TTree T;
    TExpToken* Value = C.NullValue ? T.Null(VORLEX_TYPE_INT32, 4) : T.Int32(C.Value);
    TExpToken* Node = T.Predicate(C.Op, {Value, T.Int32(1), T.Int32(2)});
    T.Evaluate(Node);
    EXPECT_EQ(Word(Node), C.Expected) << ExpOperatorName(C.Op) << " " << C.Value;
  }
  TTree T;
  TExpToken* NullLike = T.Predicate(eoLIKE, {T.Null(VORLEX_TYPE_ZSTRING, 5), T.Text("a%")});
  TExpToken* NullNotLike = T.Predicate(eoNOTLIKE, {T.Null(VORLEX_TYPE_ZSTRING, 5), T.Text("a%")});
  TExpToken* Like = T.Predicate(eoLIKE, {T.Text("abc"), T.Text("a%")});
  // The optional third argument is the escape character. In "a!%c" the percent sign stands for
  // itself, so "a%c" matches and "abc" does not, although "abc" matches the unescaped "a%".
  TExpToken* Escaped = T.Predicate(eoLIKE, {T.Text("a%c"), T.Text("a!%c"), T.Text("!")});
  TExpToken* EscapedMiss = T.Predicate(eoLIKE, {T.Text("abc"), T.Text("a!%c"), T.Text("!")});
  for (TExpToken* Node : {NullLike, NullNotLike, Like, Escaped, EscapedMiss}) T.Evaluate(Node);
  EXPECT_EQ(Word(NullLike), 0);
  EXPECT_EQ(Word(NullNotLike), 1);
  EXPECT_EQ(Word(Like), 1);
  EXPECT_EQ(Word(Escaped), 1);
  EXPECT_EQ(Word(EscapedMiss), 0);
}

TEST(ConditionalForms, EvaluateOnlyTheChosenBranch) {
  TTree T;
  // Stored as an integer, although the COALESCE below types its f column as text; this works only
  // because that column is never read.
  T.Set("f", 42);
  // COALESCE(NULL, 'x', f) never reads f.
  TExpToken* Coalesce = T.Func(
      eoCOALESCE, VORLEX_TYPE_ZSTRING, 11,
      {T.Null(VORLEX_TYPE_ZSTRING, 11), T.Text("x"), T.Column("f", VORLEX_TYPE_ZSTRING, 11)});
  T.Evaluate(Coalesce);
  EXPECT_FALSE(Coalesce->ValueIsNull);
  EXPECT_EQ(TextValue(Coalesce), "x");
  EXPECT_EQ(T.Reads("f"), 0);

  TExpToken* AllNull = T.Func(eoCOALESCE, VORLEX_TYPE_INT32, 4,
                              {T.Null(VORLEX_TYPE_INT32, 4), T.Null(VORLEX_TYPE_INT32, 4)});
  std::memset(AllNull->ValueData, 0x5A, 4);  // stale data from an earlier record
  T.Evaluate(AllNull);
  EXPECT_TRUE(AllNull->ValueIsNull);
  // A NULL result must also clear the data. The 0x5A bytes written above would show here if only
  // the flag were set.
  EXPECT_EQ(Read<std::int32_t>(AllNull), 0);

  // IF(NULL THEN f ELSE 7): a NULL condition takes ELSE, f is not read.
  TExpToken* If =
      T.Func(eoIF, VORLEX_TYPE_INT32, 4,
             {T.Null(VORLEX_TYPE_BOOL, 2), T.Column("f", VORLEX_TYPE_INT32, 4), T.Int32(7)});
  T.Evaluate(If);
  EXPECT_EQ(Read<std::int32_t>(If), 7);
  EXPECT_EQ(T.Reads("f"), 0);
  // IFNULL(f THEN 0 ELSE f): f is not NULL, the ELSE branch is converted to the node's type.
  TExpToken* IfNull = T.Func(
      eoIFNULL, VORLEX_TYPE_FLOAT, 8,
      {T.Column("f", VORLEX_TYPE_INT32, 4), T.Int32(0), T.Column("f", VORLEX_TYPE_INT32, 4)});
  T.Evaluate(IfNull);
  // The branch holds the 4-byte integer 42 and the node is an 8-byte float, so copying the bytes
  // without conversion would not give 42.0.
  EXPECT_EQ(Read<double>(IfNull), 42.0);

  // NULLIF(a, b) with its boolean work node.
  TExpToken* Equal =
      T.Func(eoNULLIF, VORLEX_TYPE_INT32, 4,
             {T.Int32(3), T.Int32(3), T.Make(etCONST, eoCONST, VORLEX_TYPE_BOOL, 2)});
  TExpToken* Differ =
      T.Func(eoNULLIF, VORLEX_TYPE_INT32, 4,
             {T.Int32(3), T.Int32(4), T.Make(etCONST, eoCONST, VORLEX_TYPE_BOOL, 2)});
  TExpToken* NullFirst = T.Func(
      eoNULLIF, VORLEX_TYPE_INT32, 4,
      {T.Null(VORLEX_TYPE_INT32, 4), T.Int32(1), T.Make(etCONST, eoCONST, VORLEX_TYPE_BOOL, 2)});
  for (TExpToken* Node : {Equal, Differ, NullFirst}) T.Evaluate(Node);
  // 3 = 3 gives NULL, 3 against 4 gives the first argument, and a NULL first argument stays NULL.
  EXPECT_TRUE(Equal->ValueIsNull);
  EXPECT_FALSE(Differ->ValueIsNull);
  EXPECT_EQ(Read<std::int32_t>(Differ), 3);
  EXPECT_TRUE(NullFirst->ValueIsNull);
}

// A CASE node has two arguments: a list of conditions and a list of results. Result i belongs to
// condition i, and one extra result at the end is the ELSE value.
TEST(ConditionalForms, CaseTakesTheFirstTrueConditionOrElse) {
  TTree T;
  T.Set("x", 2);
  T.Set("never", 0);
  // Each call builds fresh nodes in the same tree. The columns are looked up during evaluation, so
  // changing x and never between calls changes which branch is taken.
  auto MakeCase = [&](TExpToken* Else) {
    TExpToken* X = T.Column("x", VORLEX_TYPE_INT32, 4);
    // The two list nodes only hold arguments, so they carry type 0 and size 0; the CASE node alone
    // has the result type.
    TExpToken* Options =
        T.Func(eoCASEOPTION, 0, 0,
               {T.Compare(eoEQ, X, T.Int32(1)),
                T.Compare(eoEQ, T.Column("x", VORLEX_TYPE_INT32, 4), T.Int32(2)),
                T.Compare(eoEQ, T.Column("never", VORLEX_TYPE_INT32, 4), T.Int32(0))});
    TExpToken* Results =
        T.Func(eoCASERESULT, 0, 0, {T.Text("one"), T.Text("two"), T.Text("zero"), Else});
    // Size 6 leaves room for 5 characters and the terminator.
    return T.Func(eoCASE, VORLEX_TYPE_ZSTRING, 6, {Options, Results});
  };
  TExpToken* Case = MakeCase(T.Text("other"));
  T.Evaluate(Case);
  EXPECT_EQ(TextValue(Case), "two");
  // The third condition, never = 0, would also hold. The missing read shows that the search ended
  // at x = 2.
  EXPECT_EQ(T.Reads("never"), 0);

  T.Set("x", 9);
  // With x = 9 the first two conditions fail, and never = 1 makes the third fail too, so both
  // trees below reach their ELSE value.
  T.Set("never", 1);
  TExpToken* NoElse = MakeCase(T.Null(VORLEX_TYPE_ZSTRING, 6));
  T.Evaluate(NoElse);
  EXPECT_TRUE(NoElse->ValueIsNull);
  TExpToken* WithElse = MakeCase(T.Text("other-long"));
  T.Evaluate(WithElse);
  EXPECT_EQ(TextValue(WithElse), "other");  // cut to the node's 5 characters
}

// A value that cannot be converted gives NULL with zeroed data and raises nothing, while a text
// too long for its target is cut to fit.
TEST(CastAndAssignment, ConvertCutOrGiveNull) {
  TTree T;
  TExpToken* Bad = T.Func(eoCAST, VORLEX_TYPE_INT32, 4, {T.Text("abc")});
  TExpToken* Good = T.Func(eoCAST, VORLEX_TYPE_INT32, 4, {T.Text("123")});
  // Size 11 counts the terminator, so ten characters remain: "abcdefghij".
  TExpToken* Cut = T.Func(eoCAST, VORLEX_TYPE_ZSTRING, 11, {T.Text("abcdefghijklmnopqrst")});
  TExpToken* ToText = T.Func(eoCAST, VORLEX_TYPE_ZSTRING, 20, {T.Int32(-45)});
  // CAST normalises 5 to 1, unlike OR, which passes a non-zero word on unchanged.
  TExpToken* ToBool = T.Func(eoCAST, VORLEX_TYPE_BOOL, 2, {T.Int32(5)});
  TExpToken* FromNull = T.Func(eoCAST, VORLEX_TYPE_FLOAT, 8, {T.Null(VORLEX_TYPE_INT32, 4)});
  for (TExpToken* Node : {Bad, Good, Cut, ToText, ToBool, FromNull}) T.Evaluate(Node);
  EXPECT_TRUE(Bad->ValueIsNull);
  EXPECT_EQ(Read<std::int32_t>(Bad), 0);
  EXPECT_FALSE(Good->ValueIsNull);
  EXPECT_EQ(Read<std::int32_t>(Good), 123);
  EXPECT_EQ(TextValue(Cut), "abcdefghij");
  EXPECT_EQ(TextValue(ToText), "-45");
  EXPECT_EQ(Word(ToBool), 1);
  EXPECT_TRUE(FromNull->ValueIsNull);

  // A text longer than the fixed work room converts whole into a long target.
  const std::string Long(700, 'q');
  // 700 characters and the terminator make 701, so nothing may be cut.
  TExpToken* LongCast = T.Func(eoCAST, VORLEX_TYPE_ZSTRING, 701, {T.Text(Long)});
  T.Evaluate(LongCast);
  EXPECT_EQ(TextValue(LongCast), Long);
}

// Calls EvaluateExpression directly, destination first and source second, with no operator node in
// between.
TEST(CastAndAssignment, BlobValuesCopyWithoutConversion) {
  TTree T;
  TExpToken* Memo = T.Text("hello world");
  // Text made a node of 12 bytes, 11 characters and the terminator; only its type is changed here.
  Memo->DataType = VORLEX_TYPE_BLOB;
  // Six bytes hold five characters and the terminator, so "hello world" is cut to "hello".
  TExpToken* Short = T.Make(etCONST, eoCONST, VORLEX_TYPE_ZSTRING, 6);
  EvaluateExpression(*Short, *Memo);
  EXPECT_EQ(TextValue(Short), "hello");
  TExpToken* Bytes = T.Make(etCONST, eoCONST, VORLEX_TYPE_BYTES, 3);
  EvaluateExpression(*Bytes, *Memo);
  // For a BYTES target the declared size 3 is no limit: the node takes on the source's 12 bytes.
  // Read DataSize again after the evaluation and do not rely on the value given to Make.
  EXPECT_EQ(Bytes->DataSize, 12);
  EXPECT_EQ(std::string(Bytes->ValueData, 11), "hello world");
  // NULL into a BLOB: size 1, zeroed; into a boolean: NULL and 0.
  TExpToken* Blob = T.Make(etCONST, eoCONST, VORLEX_TYPE_BLOB, 12);
  std::memcpy(Blob->ValueData, "stale bytes", 12);
  EvaluateExpression(*Blob, *T.Null(VORLEX_TYPE_ZSTRING, 4));
  EXPECT_TRUE(Blob->ValueIsNull);
  // The size falls from 12 to 1, so a NULL BLOB is not of size 0.
  EXPECT_EQ(Blob->DataSize, 1);
  EXPECT_EQ(Blob->ValueData[0], 0);
}

TEST(OperatorNodes, ArithmeticConcatenationAndStringCompare) {
  TTree T;
  T.Set("n", 6);
  // (n * 7) - 2 as a 32-bit integer.
  TExpToken* Product = T.Binary(etBINARY, eoMUL, T.Column("n", VORLEX_TYPE_INT32, 4), T.Int32(7),
                                VORLEX_TYPE_INT32, 4);
  TExpToken* Diff = T.Binary(etBINARY, eoSUB, Product, T.Int32(2), VORLEX_TYPE_INT32, 4);
  // Only the root is passed in; the walk evaluates the product first: 6 * 7 = 42, then 42 - 2 =
  // 40.
  T.Evaluate(Diff);
  EXPECT_EQ(Read<std::int32_t>(Diff), 40);
  // -(n) through the unary node.
  TExpToken* Minus = T.Make(etUNARY, eoMINUS, VORLEX_TYPE_INT32, 4);
  // A unary node takes its operand on the left; the right side stays unset.
  Minus->LeftToken = T.Column("n", VORLEX_TYPE_INT32, 4);
  T.Evaluate(Minus);
  EXPECT_EQ(Read<std::int32_t>(Minus), -6);
  // Concatenation grows the node to both sizes.
  TExpToken* Joined =
      T.Binary(etBINARY, eoADD, T.Text("abc"), T.Text("defgh"), VORLEX_TYPE_ZSTRING, 2);
  T.Evaluate(Joined);
  // The operands take 4 and 6 bytes with their terminators. The result needs only one terminator,
  // so its size is 4 + 6 - 1 = 9, whatever size the node was declared with.
  EXPECT_EQ(Joined->DataSize, 9);
  EXPECT_EQ(TextValue(Joined), "abcdefgh");
  // A case-insensitive string comparison node.
  TExpToken* Same = T.Compare(eoEQ, T.Text("ABC"), T.Text("abc"));
  Same->CaseInsensitive = true;
  TExpToken* Partial = T.Compare(eoEQ, T.Text("abcX"), T.Text("abcY"));
  // Only the first three characters are compared, so "abcX" equals "abcY" despite the difference
  // in the fourth.
  Partial->PartialLength = 3;
  T.Evaluate(Same);
  T.Evaluate(Partial);
  EXPECT_EQ(Word(Same), 1);
  EXPECT_EQ(Word(Partial), 1);
}

TEST(ColumnNodes, WithoutCallbackRaiseWithTheColumnName) {
  TTree T;
  TExpToken* Column = T.Column("Amount", VORLEX_TYPE_INT32, 4);
  try {
    // Called directly because T.Evaluate would supply the reading callback. The third-last and
    // last zeros are plain integer arguments; the null callback is what provokes the error.
    EvaluateExpressionToken(*Column, nullptr, 0, nullptr, 0);
    // Reached only when nothing was thrown; FAIL then records the failure and leaves the test.
    FAIL() << "no error";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_SQLPARSE);
    EXPECT_EQ(E.ErrorMessage, "Internal error: Column \"Amount\" specified illegally");
  }
}

// Evaluating an aggregate node does not add anything up: it takes the value of its argument for
// the current row.
TEST(Aggregates, CarryTheCurrentRowsArgument) {
  TTree T;
  T.Set("v", 11);
  TExpToken* Sum = T.Func(eoSUM, VORLEX_TYPE_INT32, 4, {T.Column("v", VORLEX_TYPE_INT32, 4)});
  T.Evaluate(Sum);
  EXPECT_EQ(Read<std::int32_t>(Sum), 11);
  T.SetNull("v");
  // The same node is evaluated again, so it must take on the new NULL and not keep the 11 of the
  // row before.
  T.Evaluate(Sum);
  EXPECT_TRUE(Sum->ValueIsNull);
}

}  // namespace
}  // namespace vorlex
