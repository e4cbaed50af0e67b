/*
 * Checks single expression nodes and whole trees: how a node sizes and copies its value buffer,
 * how trees are copied, compared, freed, joined, rearranged, printed and searched, and how a
 * constant turns into a parameter. Trees come from the shared builders and usually go straight
 * into a TTreeHolder. Nodes are then reached by fixed paths such as Root->RightToken->LeftToken,
 * so the shape a test builds must match the paths it reads. Within a test, later steps often
 * depend on the state left by earlier ones.
 */
#include "engine/expressions/tree/exp_tree.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/types/field_types.h"
#include "tests/engine/expressions/tree/tree_builders.h"

namespace vorlex {
namespace {

using namespace testing_trees;

std::string Print(const TExpToken* Root) {
  // Starts non-empty so that a printer that appends to the text, or leaves it alone for a null
  // root, fails the comparison.
  std::string Text = "garbage";
  BuildExpressionLiteral(Root, Text);
  return Text;
}

TEST(ExpTokenValueBuffer, KeepsAtLeast1016AndShrinksBackFromLargeSizes) {
  TExpToken Token;
  EXPECT_EQ(Token.ValueBufferSize, 1016);
  ASSERT_NE(Token.ValueData, nullptr);
  // Each step: requested data size -> capacity afterwards.
  const struct {
    // The steps run on one token, so each starts from the capacity the last one left. A request
    // from 1 to 1016 gives 1016, which is how 6000 drops back; 1017 is above that floor and is
    // taken exactly. Size 0 drops the buffer altogether, and the next request for 1 byte has to
    // bring it back.
    std::int32_t Size, Capacity;
  } Steps[] = {{2, 1016},    {5000, 5000}, {6000, 6000}, {1016, 1016},
               {1017, 1017}, {10, 1016},   {0, 0},       {1, 1016}};
  for (const auto& Step : Steps) {
    Token.SetDataSize(Step.Size);
    EXPECT_EQ(Token.DataSize, Step.Size);
    EXPECT_EQ(Token.ValueBufferSize, Step.Capacity) << "size " << Step.Size;
  }
}

TEST(ExpTokenValueBuffer, LargerRequestBelowCapacityNeverShrinks) {
  TExpToken Token;
  Token.ResizeValueBuffer(8000);
  // Marks the last byte of the 8000, so that finding it again after the smaller request shows the
  // old contents survived as well as the capacity number.
  Token.ValueData[7999] = 'x';
  Token.ResizeValueBuffer(2000);  // over 1016: kept at 8000
  EXPECT_EQ(Token.ValueBufferSize, 8000);
  EXPECT_EQ(Token.ValueData[7999], 'x');
  Token.ResizeValueBuffer(9000);  // growth zero-fills
  // Byte 8500 lies in the part added by growing from 8000 to 9000, which holds indexes 8000 to
  // 8999.
  EXPECT_EQ(Token.ValueData[8500], 0);
}

TEST(ExpTokenCopy, CopiesFieldsAndSharesArgumentsButNotPositionOrLink) {
  TTreeHolder Source(Func(eoUPPER, "UPPER", {Field("Name")}));
  // Position and link get values other than their defaults; otherwise the zeros and the null
  // expected in the copy would prove nothing. The link may point at the node itself because it is
  // only compared.
  Source.Root->SourceLine = 3;
  Source.Root->SourceColumn = 7;
  Source.Root->LinkedToken = Source.Root;
  Source.Root->ResizeValueBuffer(3000);
  // The last byte of the 3000 shows that the copy takes over the whole capacity. 3000 is also
  // above 1016, so the copy has to grow its own buffer first.
  Source.Root->ValueData[2999] = 'z';
  Source.Root->TableName = "People";

  TExpToken Copy;
  Copy.Copy(Source.Root);
  EXPECT_EQ(Copy.TokenText, "UPPER");
  EXPECT_EQ(Copy.TableName, "People");
  EXPECT_EQ(Copy.ValueBufferSize, 3000);
  EXPECT_EQ(Copy.ValueData[2999], 'z');
  ASSERT_EQ(Copy.Arguments.size(), 1u);
  EXPECT_EQ(Copy.Arguments[0], Source.Root->Arguments[0]);  // shared, not duplicated
  EXPECT_EQ(Copy.SourceLine, 0);
  EXPECT_EQ(Copy.SourceColumn, 0);
  EXPECT_EQ(Copy.LinkedToken, nullptr);

  // A smaller source capacity shrinks the copy to exactly that.
  TExpToken Small;
  Copy.CopyValue(&Small);
  EXPECT_EQ(Copy.ValueBufferSize, 1016);
}

TEST(ExpTokenArguments, GetPastEndIsNullAndSetExtendsWithNulls) {
  TExpToken Token;
  EXPECT_EQ(Token.GetArgumentExpToken(0), nullptr);
  // A negative index is answered like one past the end, with null, so callers can probe for an
  // argument without checking the count.
  EXPECT_EQ(Token.GetArgumentExpToken(-1), nullptr);
  TExpToken Argument;
  // Writing index 2 of an empty list makes it three long and leaves 0 and 1 null. The argument is
  // a local variable, so the list must hold a plain pointer that the token does not free.
  Token.SetArgumentExpToken(2, &Argument);
  ASSERT_EQ(Token.Arguments.size(), 3u);
  EXPECT_EQ(Token.GetArgumentExpToken(0), nullptr);
  EXPECT_EQ(Token.GetArgumentExpToken(2), &Argument);
  EXPECT_EQ(Token.GetArgumentExpToken(3), nullptr);
}

// "Price > 5 AND Name = 'x'" with a function argument list.
TExpToken* SampleTree() {
  // Callers own the new tree and pass it to a TTreeHolder or to FreeExpressionTokens. The tests
  // depend on its shape: LeftToken->RightToken is the constant 5, and
  // RightToken->LeftToken->Arguments[0] is the field Name.
  return Binary(eoAND, "AND", Binary(eoGT, ">", Field("Price"), IntConst(5)),
                Binary(eoEQ, "=", Func(eoUPPER, "UPPER", {Field("Name")}), StrConst("x")));
}

TEST(ExpressionTrees, CopyComparesEqualAndDiffersWhereItShould) {
  TTreeHolder Source(SampleTree());
  TTreeHolder Copy(CopyExpressionTokens(Source.Root));
  ASSERT_NE(Copy.Root, nullptr);
  // Different addresses for operands and arguments show a deep copy, in contrast to
  // TExpToken::Copy, which shares the arguments. Two holders can therefore each free their own
  // tree.
  EXPECT_NE(Copy.Root->LeftToken, Source.Root->LeftToken);
  EXPECT_NE(Copy.Root->RightToken->LeftToken->Arguments[0],
            Source.Root->RightToken->LeftToken->Arguments[0]);
  EXPECT_TRUE(CompareExpressionTokens(Source.Root, Copy.Root));
  EXPECT_EQ(Print(Copy.Root), Print(Source.Root));

  // Parent links set on the source point inside the copy, never back into the source.
  Source.Root->LeftToken->ParentToken = Source.Root;
  TTreeHolder Linked(CopyExpressionTokens(Source.Root));
  EXPECT_EQ(Linked.Root->LeftToken->ParentToken, Linked.Root);

  // Column name case does not count.
  Copy.Root->LeftToken->LeftToken->FieldName = "PRICE";
  EXPECT_TRUE(CompareExpressionTokens(Source.Root, Copy.Root));
  // A constant's value bytes do.
  Copy.Root->LeftToken->RightToken->ValueData[0] = 6;
  EXPECT_FALSE(CompareExpressionTokens(Source.Root, Copy.Root));
  Copy.Root->LeftToken->RightToken->ValueData[0] = 5;
  // Bytes beyond DataSize do not.
  Copy.Root->LeftToken->RightToken->ValueData[100] = 9;
  EXPECT_TRUE(CompareExpressionTokens(Source.Root, Copy.Root));
  // One operand missing.
  TExpToken* Right = Copy.Root->RightToken;
  // The operand is only detached. It has to be put back before the holder frees the copy, or that
  // half of the tree would leak; the argument taken out below needs the same care.
  Copy.Root->RightToken = nullptr;
  EXPECT_FALSE(CompareExpressionTokens(Source.Root, Copy.Root));
  Copy.Root->RightToken = Right;
  // Null arguments: equal only to null arguments.
  TExpToken* Argument = Copy.Root->RightToken->LeftToken->Arguments[0];
  Copy.Root->RightToken->LeftToken->Arguments[0] = nullptr;
  EXPECT_FALSE(CompareExpressionTokens(Source.Root, Copy.Root));
  // Copying must keep the null slot in its place: dropping it would change the argument count and
  // make the two trees differ.
  TTreeHolder NullArgumentCopy(CopyExpressionTokens(Copy.Root));
  EXPECT_TRUE(CompareExpressionTokens(Copy.Root, NullArgumentCopy.Root));
  Copy.Root->RightToken->LeftToken->Arguments[0] = Argument;

  EXPECT_TRUE(CompareExpressionTokens(nullptr, nullptr));
  EXPECT_FALSE(CompareExpressionTokens(Source.Root, nullptr));
  EXPECT_EQ(CopyExpressionTokens(nullptr), nullptr);
}

TEST(ExpressionTrees, CompareLooksAtTableNameAndNullFlagOfConstants) {
  TTreeHolder A(Field("c"));
  TTreeHolder B(Field("c"));
  A.Root->TableName = "Orders";
  B.Root->TableName = "ORDERS";
  EXPECT_TRUE(CompareExpressionTokens(A.Root, B.Root));
  // Orders and ORDERS match because case is ignored, but Order is one letter short, so a
  // comparison of a common prefix would not be enough.
  B.Root->TableName = "Order";
  EXPECT_FALSE(CompareExpressionTokens(A.Root, B.Root));

  TTreeHolder C(IntConst(1));
  TTreeHolder D(IntConst(1));
  // Both constants still hold the bytes of 1, so the flag alone must make them differ.
  D.Root->ValueIsNull = true;
  EXPECT_FALSE(CompareExpressionTokens(C.Root, D.Root));
}

TEST(ExpressionTrees, FreeClearsTheLinkAndAcceptsNull) {
  TExpToken* Root = SampleTree();
  // A null slot in the argument list must be skipped while freeing.
  Root->RightToken->LeftToken->Arguments.push_back(nullptr);
  FreeExpressionTokens(Root);  // the sanitizer reports anything left behind
  EXPECT_EQ(Root, nullptr);
  // Root is null by now, so the second call has nothing to free and must return quietly.
  FreeExpressionTokens(Root);
}

TEST(ExpressionTrees, AddTokensJoinsWithAnd) {
  TExpToken* Root = nullptr;
  TExpToken* First = Binary(eoEQ, "=", Field("x"), IntConst(1));
  // With no tree yet, the added condition itself becomes the root and no AND node is made.
  AddTokens(Root, First);
  EXPECT_EQ(Root, First);
  // The second call puts a new AND node on top, with the old root on its left and the new
  // condition on its right. Root now points to a different node, which is why the holder is
  // created only after this call.
  AddTokens(Root, Binary(eoLT, "<", Field("y"), IntConst(2)));
  TTreeHolder Holder(Root);
  EXPECT_EQ(Root->TokenType, etBINARY);
  EXPECT_EQ(Root->TokenOperator, eoAND);
  EXPECT_EQ(Root->DataType, VORLEX_TYPE_BOOL);
  EXPECT_EQ(Root->LeftToken, First);
  EXPECT_EQ(Print(Root), "x = 1 AND y < 2");
}

TEST(ExpressionTrees, ReverseAndSwitch) {
  const struct {
    // Turning a comparison round mirrors its direction, as a < b says the same as b > a. Operators
    // without a direction, such as = and +, must come back unchanged.
    TExpOperator Before, After;
  } Operators[] = {{eoGT, eoLT}, {eoLT, eoGT}, {eoGE, eoLE},  {eoLE, eoGE},
                   {eoEQ, eoEQ}, {eoNE, eoNE}, {eoADD, eoADD}};
  for (const auto& Case : Operators) {
    TExpToken Token;
    Token.TokenOperator = Case.Before;
    ReverseBinaryOperator(&Token);
    EXPECT_EQ(Token.TokenOperator, Case.After) << ExpOperatorName(Case.Before);
  }

  TTreeHolder Less(Binary(eoLT, ">", IntConst(5), Field("x")));
  // Unlike ReverseBinaryOperator above, this call also swaps the operands, so the meaning is kept:
  // 5 < x becomes x > 5.
  ReverseBinaryTokenOperator(Less.Root);
  EXPECT_EQ(Less.Root->TokenOperator, eoGT);
  EXPECT_EQ(Less.Root->LeftToken->TokenText, "x");
  EXPECT_EQ(Less.Root->RightToken->TokenText, "5");

  // (a = 1) AND (b = 2): swap "a" with "2".
  TTreeHolder Tree(Binary(eoAND, "AND", Binary(eoEQ, "=", Field("a"), IntConst(1)),
                          Binary(eoEQ, "=", Field("b"), IntConst(2))));
  TExpToken* A = Tree.Root->LeftToken->LeftToken;
  TExpToken* Two = Tree.Root->RightToken->RightToken;
  // SwitchTokens receives just the two nodes and has to find the slots that hold them through
  // their parents, so both parent links must be set first. Afterwards each node's link names its
  // new parent, ready for another switch.
  A->ParentToken = Tree.Root->LeftToken;
  Two->ParentToken = Tree.Root->RightToken;
  SwitchTokens(A, Two);
  EXPECT_EQ(Print(Tree.Root), "2 = 1 AND b = a");
  EXPECT_EQ(A->ParentToken, Tree.Root->RightToken);
  EXPECT_EQ(Two->ParentToken, Tree.Root->LeftToken);
}

TEST(ExpressionTrees, PrintsEveryNodeShape) {
  const struct {
    // IN prints its first argument in front and the others in brackets, joined by " , ", while
    // function arguments are joined by a bare comma. LEADING, BOTH, YEAR and MSECOND come from the
    // operator, since no argument carries them. No brackets are added around nested operators: the
    // last sum prints as a + b * 2.
    TExpToken* Tree;
    const char* Text;
  } Cases[] = {
      {Unary(eoNOT, "NOT", Binary(eoEQ, "=", Field("x"), IntConst(1))), "NOT x = 1"},
      {Unary(eoMINUS, "-x", Field("x")), "-x"},
      {Ext(eoIN, "IN", {Field("a"), IntConst(1), IntConst(2)}), "a IN (1 , 2)"},
      {Ext(eoNOTIN, "NOT IN", {Field("a"), IntConst(1)}), "a NOT IN (1)"},
      {Ext(eoBETWEEN, "BETWEEN", {Field("a"), IntConst(1), IntConst(5)}), "a BETWEEN 1 AND 5"},
      {Ext(eoLIKE, "LIKE", {Field("n"), StrConst("a%"), StrConst("\\")}), "n LIKE 'a%' '\\'"},
      {Ext(eoSUBIN, "IN", {Field("a"), Field("SELECT id FROM t")}), "a IN SELECT id FROM t"},
      {Func(eoSUBSTRING, "SUBSTRING", {Field("s"), IntConst(1), IntConst(3)}), "SUBSTRING(s,1,3)"},
      {Func(eoTRIMLEADING, "TRIM", {StrConst(" "), Field("s")}), "TRIM(LEADING ' ',s)"},
      {Func(eoTRIMBOTH, "ALLTRIM", {StrConst(" "), Field("s")}), "ALLTRIM(BOTH ' ',s)"},
      {Func(eoEXTRACTYEAR, "EXTRACT", {Field("d")}), "EXTRACT(YEAR,d)"},
      {Func(eoEXTRACTMSECOND, "EXTRACT", {Field("d")}), "EXTRACT(MSECOND,d)"},
      {Func(eoCURDATE, "CURRENT_DATE", {}), "CURRENT_DATE()"},
      {Binary(eoADD, "+", Field("a"), Binary(eoMUL, "*", Field("b"), IntConst(2))), "a + b * 2"},
      {Field("*"), "*"},
  };
  for (const auto& Case : Cases) {
    // The table holds raw pointers, so each tree gets its owner here, before the check, and is
    // freed at the end of its turn.
    TTreeHolder Holder(Case.Tree);
    EXPECT_EQ(Print(Case.Tree), Case.Text);
  }
  EXPECT_EQ(Print(nullptr), "");

  TTreeHolder Cast(Func(eoCAST, "CAST", {Field("n")}));
  // The target type of a CAST is no argument: it is taken from the node's own data type and size
  // and printed after the operand, here as a string type of size 11.
  Cast.Root->DataType = VORLEX_TYPE_ZSTRING;
  Cast.Root->DataSize = 11;
  EXPECT_EQ(Print(Cast.Root),
            "CAST(n," + NativeDataTypeToSQLString(VORLEX_TYPE_ZSTRING, 0, 11, 0) + ")");
}

TEST(ExpressionTrees, PredicatesFollowTheirSearchRules) {
  auto Sum = [](TExpToken* Argument) { return Func(eoSUM, "SUM", {Argument}); };
  auto Compare = [](TExpToken* Left, TExpToken* Right) {
    TExpToken* Token = Binary(eoEQ, "=", Left, Right);
    // The node type is the one thing that sets this apart from Binary. AggregateInCompare and
    // AggregateInBinary are otherwise the same tree, SUM(x) = 1, so their different results below
    // come from the type alone.
    Token->TokenType = etCOMPARE;
    return Token;
  };
  TTreeHolder InAggregate(Binary(eoGT, ">", Sum(Field("x")), IntConst(1)));
  TTreeHolder OutsideAggregate(Binary(eoADD, "+", Sum(Field("x")), Field("y")));
  TTreeHolder NotUnderMinus(Unary(eoMINUS, "-", Unary(eoNOT, "NOT", Field("b"))));
  TTreeHolder NotInFunction(Func(eoIF, "IF", {Unary(eoNOT, "NOT", Field("b")), IntConst(1)}));
  TTreeHolder AggregateInCompare(Compare(Sum(Field("x")), IntConst(1)));
  TTreeHolder AggregateInBinary(Binary(eoEQ, "=", Sum(Field("x")), IntConst(1)));
  TTreeHolder TextSearch(
      Binary(eoAND, "AND", Field("a"), Func(eoTEXTSEARCH, "TEXTSEARCH", {StrConst("w")})));
  TTreeHolder TextOccurs(Func(eoTEXTOCCURS, "TEXTOCCURS", {StrConst("w"), Field("m")}));
  TTreeHolder ConstOnly(Binary(eoADD, "+", IntConst(1), IntConst(2)));

  EXPECT_TRUE(ContainsFields(InAggregate.Root));
  EXPECT_FALSE(ContainsFields(ConstOnly.Root));
  EXPECT_TRUE(ContainsConstants(ConstOnly.Root));
  EXPECT_FALSE(ContainsConstants(TextOccurs.Root->Arguments[1]));
  // In SUM(x) > 1 the only field sits inside the aggregate, so nothing is found outside. SUM(x) +
  // y has y outside it, which is enough for true.
  EXPECT_FALSE(ContainsFieldsOutsideAggregates(InAggregate.Root));
  EXPECT_TRUE(ContainsFieldsOutsideAggregates(OutsideAggregate.Root));
  EXPECT_FALSE(ContainsNots(NotUnderMinus.Root));  // a unary operand is not searched
  EXPECT_TRUE(ContainsNots(NotInFunction.Root));
  // The aggregate search does not go below an etCOMPARE node but does go below etBINARY.
  // GetAggregateToken follows the same rule and returns null for the first tree.
  EXPECT_FALSE(ContainsAggregates(AggregateInCompare.Root));
  EXPECT_TRUE(ContainsAggregates(AggregateInBinary.Root));
  EXPECT_TRUE(ContainsTextSearch(TextSearch.Root));
  EXPECT_FALSE(ContainsTextSearch(TextOccurs.Root));
  EXPECT_FALSE(ContainsFields(nullptr));

  EXPECT_EQ(GetAggregateToken(AggregateInBinary.Root), AggregateInBinary.Root->LeftToken);
  EXPECT_EQ(GetAggregateToken(AggregateInCompare.Root), nullptr);
  // The field search goes left before right and enters function arguments, so for SUM(x) + y it
  // returns the x inside the aggregate and not y.
  EXPECT_EQ(GetFieldToken(OutsideAggregate.Root), OutsideAggregate.Root->LeftToken->Arguments[0]);
  EXPECT_EQ(GetFieldToken(ConstOnly.Root), nullptr);
}

TEST(ExpressionTrees, LeftMostTokenIsTheOperandStandingLastInTheText) {
  // Sets the position and hands the token back, so that a node can be placed while the tree around
  // it is being built.
  auto At = [](TExpToken* Token, int Line, int Column) {
    Token->SourceLine = Line;
    Token->SourceColumn = Column;
    return Token;
  };
  TTreeHolder Sum(Binary(eoADD, "+", At(Field("a"), 1, 1), At(Field("b"), 1, 5)));
  EXPECT_EQ(GetLeftMostToken(Sum.Root), Sum.Root->RightToken);
  // A later line wins over a greater column.
  TTreeHolder Lines(Binary(eoADD, "+", At(Field("a"), 2, 1), At(Field("b"), 1, 40)));
  EXPECT_EQ(GetLeftMostToken(Lines.Root), Lines.Root->LeftToken);
  // A tie goes to the right operand.
  TTreeHolder Tie(Binary(eoADD, "+", At(Field("a"), 1, 3), At(Field("b"), 1, 3)));
  EXPECT_EQ(GetLeftMostToken(Tie.Root), Tie.Root->RightToken);
  TTreeHolder Negated(Unary(eoNOT, "NOT", At(Field("a"), 1, 5)));
  EXPECT_EQ(GetLeftMostToken(Negated.Root), Negated.Root->LeftToken);
  TTreeHolder Function(At(Func(eoUPPER, "UPPER", {At(Field("a"), 1, 7)}), 1, 1));
  // A function is returned as it stands: its argument at column 7 lies further on than the
  // function at column 1, yet it is not looked at.
  EXPECT_EQ(GetLeftMostToken(Function.Root), Function.Root);
}

TEST(ExpressionTrees, AggregateNamesAndFunctionTests) {
  const struct {
    // Mixed case shows that the lookup ignores it. A name that is no aggregate, such as UPPER or
    // the empty one, gives eoNOTDEFINED and no error.
    const char* Name;
    TExpOperator Operator;
  } Names[] = {{"SUM", eoSUM},       {"runsum", eoRUNSUM},    {"Count", eoCOUNT},
               {"MIN", eoMIN},       {"max", eoMAX},          {"AVG", eoAVG},
               {"StdDev", eoSTDDEV}, {"UPPER", eoNOTDEFINED}, {"", eoNOTDEFINED}};
  for (const auto& Case : Names) {
    EXPECT_EQ(GetOperatorForAggregate(Case.Name), Case.Operator) << Case.Name;
  }

  TTreeHolder UpperField(Func(eoUPPER, "UPPER", {Field("n")}));
  TTreeHolder LowerConst(Func(eoLOWER, "LOWER", {StrConst("n")}));
  TTreeHolder UpperTwo(Func(eoUPPER, "UPPER", {Field("n"), Field("m")}));
  EXPECT_TRUE(IsCaseInsensitiveField(UpperField.Root));
  // The field test wants UPPER or LOWER around exactly one argument that is a field, so a constant
  // or a second argument fails it. The token test also accepts the constant, but not a bare field
  // without the function.
  EXPECT_FALSE(IsCaseInsensitiveField(LowerConst.Root));
  EXPECT_TRUE(IsCaseInsensitiveToken(LowerConst.Root));
  EXPECT_FALSE(IsCaseInsensitiveField(UpperTwo.Root));
  EXPECT_FALSE(IsCaseInsensitiveToken(UpperField.Root->Arguments[0]));
}

TEST(ExpTokenParams, LongStringsAndBlobsPassAsMemoBlobs) {
  TTreeHolder Long(StrConst(std::string(600, 'q')));
  EXPECT_EQ(Long.Root->GetParamDataType(), VORLEX_TYPE_BLOB);
  EXPECT_EQ(Long.Root->GetParamSubType(), VORLEX_SUBTYPE_MEMO);
  EXPECT_EQ(Long.Root->GetParamDataSize(), ParamMemoSize);
  EXPECT_EQ(ParamMemoSize, 8);
  std::vector<unsigned char> Out(ParamMemoSize);
  const std::uint32_t Id = Long.Root->GetParamData(Out.data());
  // The slot's first four bytes are the length, lowest byte first: 600 is 0x0258, stored as 88, 2,
  // 0, 0, and 88 + 2 * 256 gives 600 again.
  EXPECT_EQ(Out[0] | Out[1] << 8 | Out[2] << 16 | Out[3] << 24, 600);
  // The slot names a registered copy by id, never the node's memory.
  std::uint32_t Named = 0;
  std::memcpy(&Named, Out.data() + 4, 4);
  EXPECT_EQ(Named, Id);
  std::string Copy;
  ASSERT_TRUE(LookupParameterValue(Id, Copy));
  EXPECT_EQ(Copy, std::string(600, 'q'));
  // The registered copy stays available until it is unregistered, so whoever asked for the
  // parameter data must release the id once the value has been used.
  UnregisterParameterValue(Id);
  EXPECT_FALSE(LookupParameterValue(Id, Copy));

  // 512 characters still pass in place.
  TTreeHolder Edge(StrConst(std::string(512, 'e')));
  EXPECT_EQ(Edge.Root->GetParamDataType(), VORLEX_TYPE_ZSTRING);
  // The size counts the terminating zero, so 512 characters need 513 bytes. Data written in place
  // registers nothing, which the returned id of 0 says.
  EXPECT_EQ(Edge.Root->GetParamDataSize(), 513);
  std::vector<char> Text(513);
  EXPECT_EQ(Edge.Root->GetParamData(Text.data()), 0u);
  EXPECT_EQ(std::string(Text.data()), std::string(512, 'e'));

  TTreeHolder Number(IntConst(-2));
  EXPECT_EQ(Number.Root->GetParamDataType(), VORLEX_TYPE_INT32);
  std::int32_t Value = 0;
  EXPECT_EQ(Number.Root->GetParamData(&Value), 0u);
  EXPECT_EQ(Value, -2);
}

TEST(ExpEnumerations, NamesAndStoredValues) {
  EXPECT_EQ(ExpTokenTypeName(etFUNC), "etFUNC");
  EXPECT_EQ(ExpTokenTypeName(static_cast<TExpTokenType>(9)), "");
  // Values that travel in packed trees.
  const struct {
    // The packed record stores the operator as one byte of this value. Renumbering would make a
    // peer that has the present numbers read a different operator, so new ones must not shift
    // those listed.
    TExpOperator Operator;
    int Value;
    const char* Name;
  } Operators[] = {{eoNOTDEFINED, 0, "eoNOTDEFINED"},
                   {eoNOT, 9, "eoNOT"},
                   {eoDIV, 20, "eoDIV"},
                   {eoLIKE, 28, "eoLIKE"},
                   {eoCAST, 50, "eoCAST"},
                   {eoEXTRACTMSECOND, 60, "eoEXTRACTMSECOND"},
                   {eoMSECSMSECS, 66, "eoMSECSMSECS"},
                   {eoMOD, 72, "eoMOD"},
                   {eoTRUNCATE, 93, "eoTRUNCATE"},
                   {eoCUSTOMFUNC, 98, "eoCUSTOMFUNC"},
                   {eoCURGUID, 102, "eoCURGUID"},
                   {eoCASERESULT, 108, "eoCASERESULT"}};
  for (const auto& Case : Operators) {
    EXPECT_EQ(static_cast<int>(Case.Operator), Case.Value);
    EXPECT_EQ(ExpOperatorName(Case.Operator), Case.Name);
  }
  // 109 is one past eoCASERESULT, the highest value listed above; a number without a name gives an
  // empty string.
  EXPECT_EQ(ExpOperatorName(static_cast<TExpOperator>(109)), "");
  EXPECT_EQ(ParseOption(pmAllowTableQualifier), 32);
  // The bit is 1 shifted left by the type's value: etCONST is 6, and 1 << 6 is 64.
  EXPECT_EQ(ExpTokenTypeBit(etCONST), 64);
}

}  // namespace
}  // namespace vorlex
