/*
 * Checks how expression text becomes a tree of tokens and which errors wrong text raises. A test
 * loads text with SetExpression, reads the first token with NextToken and then calls a parse
 * level; Dump() turns the tree into a short string to compare. GrammarTest works without SQL
 * services, CustomFunctionTest adds functions to the global data engine, and SqlGrammarTest
 * connects a fake query service for sub-selects and parameters. Trees belong to the fixtures,
 * which free them. Further groups cover nesting and tree depth limits, type names and source
 * positions.
 */
#include "engine/expressions/parser/expression_grammar.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/tree_depth.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {
namespace {

// Parse options are bit masks, one per optional feature. A test passes just the features it needs,
// and 0 leaves the plain grammar, in which predicates, aggregates and the like are errors.
constexpr TParseOptions kAggregates = ParseOption(pmAllowAggregates);
constexpr TParseOptions kAllFields = ParseOption(pmAllowAllFields);
constexpr TParseOptions kPredicates = ParseOption(pmAllowExtPredicates);
constexpr TParseOptions kParameters = ParseOption(pmAllowParameters);
constexpr TParseOptions kSubSelects = ParseOption(pmAllowSubSelects);
constexpr TParseOptions kQualifier = ParseOption(pmAllowTableQualifier);
constexpr TParseOptions kEverything =
    kAggregates | kAllFields | kPredicates | kParameters | kSubSelects | kQualifier;

// The tree as a compact prefix form: operators by name without "eo", columns
// by name, constants as type letter and value.
std::string Dump(const TExpToken* Node) {
  // Missing operands are left out further down, so "~" stands for an empty tree or a null entry in
  // the argument list.
  if (Node == nullptr) return "~";
  switch (Node->TokenType) {
    case etFIELD:
      return (Node->TableName.empty() ? "" : Node->TableName + ".") + Node->FieldName;
    case etCONST: {
      // A NULL string constant is told apart from a NULL without that type, because the parser
      // gives '' the string type.
      if (Node->ValueIsNull) return Node->DataType == 1 ? "s:NULL" : "NULL";
      // The cases are the numeric data types. Values are copied out with memcpy because the buffer
      // is plain bytes, with no typed object to point at.
      switch (Node->DataType) {
        case 1:
          return "s:'" + std::string(Node->ValueData) + "'";
        case 4: {
          std::uint16_t Value;
          std::memcpy(&Value, Node->ValueData, 2);
          return "b:" + std::to_string(Value);
        }
        case 6: {
          std::int32_t Value;
          std::memcpy(&Value, Node->ValueData, 4);
          return "i:" + std::to_string(Value);
        }
        case 18: {
          std::int64_t Value;
          std::memcpy(&Value, Node->ValueData, 8);
          return "L:" + std::to_string(Value);
        }
        case 7: {
          double Value;
          std::memcpy(&Value, Node->ValueData, 8);
          return "f:" + std::to_string(Value);
        }
        default:
          return "?";
      }
    }
    default:
      break;
  }
  // Takes the "eo" off the operator's name. Operands follow in a fixed order, left, right, then
  // arguments, so binary operators and calls with argument lists look the same: LIKE(n,s:'a%').
  std::string Text = ExpOperatorName(Node->TokenOperator).substr(2) + "(";
  std::vector<const TExpToken*> Parts;
  if (Node->LeftToken != nullptr) Parts.push_back(Node->LeftToken);
  if (Node->RightToken != nullptr) Parts.push_back(Node->RightToken);
  for (const TExpToken* Argument : Node->Arguments) Parts.push_back(Argument);
  // Recursive, so it is meant for small trees. The tests with very deep trees measure them with
  // TreeDepth() instead.
  for (std::size_t i = 0; i < Parts.size(); ++i) Text += (i > 0 ? "," : "") + Dump(Parts[i]);
  return Text + ")";
}

// What a failed parse reported. The zero defaults are returned when no error was raised, so the
// caller's checks fail as well.
struct TRaised {
  std::uint16_t Code = 0;
  std::string Message;
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};

// Holds one parser and the tree of the latest successful parse. The error code and context name
// set here come back in every error the tests compare.
class GrammarTest : public ::testing::Test {
 protected:
  // The statement handle is null, and so are the services unless a derived fixture passes some.
  explicit GrammarTest(TQueryServices* Services = nullptr) : Parser(nullptr, Services) {
    Parser.ErrorCode = VORLEX_INVALIDFILTER;
    Parser.ContextName = "filter expression";
  }
  ~GrammarTest() override { FreeExpressionTokens(Tree); }

  // Parses the whole text at level 1.
  TExpToken* Parse(const std::string& Text, TParseOptions Options) {
    // The previous tree is freed first, so pointers into it must not be used after another call to
    // Parse().
    FreeExpressionTokens(Tree);
    Parser.SetExpression(Text, 1, 1);
    // The grammar starts from a current token, so the first one has to be read before any parse
    // level is called.
    Parser.NextToken();
    Tree = Parser.ParseExpression1(Options);
    // The parser stops quietly where the grammar ends. Without this check, text left over behind a
    // valid start would go unnoticed.
    EXPECT_EQ(Parser.TokenClass(), tcEndOfText) << Text << " not used up";
    return Tree;
  }

  // Expects the text to be refused and returns the error's details. The fixture's Tree is not
  // touched.
  TRaised Fail(const std::string& Text, TParseOptions Options) {
    Parser.SetExpression(Text, 1, 1);
    try {
      // Reading the first token is inside the try block too, so an error raised there is reported
      // like one from the grammar.
      Parser.NextToken();
      TExpToken* Unexpected = Parser.ParseExpression1(Options);
      // The text was accepted against expectation. The tree is not stored in the fixture, so it
      // has to be freed here.
      FreeExpressionTokens(Unexpected);
    } catch (const EVORLEXEngineError& Error) {
      return {Error.ErrorCode, Error.ErrorMessage, Error.ErrorLine, Error.ErrorColumn};
    }
    ADD_FAILURE() << "no error for " << Text;
    return {};
  }

  TExpressionGrammar Parser;
  TExpToken* Tree = nullptr;
};

// From loosest to tightest the rows show OR, AND, NOT, comparison, additive, multiplicative and
// sign: "-a * b" is MUL(MINUS(a),b), while "NOT a = 1" negates the whole comparison. The first AND
// behind BETWEEN belongs to it, so "n BETWEEN 1 AND 5 AND m" is an AND of two parts. Whole numbers
// take the smallest type that fits: 2147483647 has 32 bits, 2147483648 has 64, and twenty nines
// become a float.
TEST_F(GrammarTest, BuildsTreesWithPrecedenceAndLeftAssociativity) {
  const struct {
    const char* Text;
    const char* Tree;
  } Cases[] = {
      {"a = 1 OR b = 2 AND c = 3", "OR(EQ(a,i:1),AND(EQ(b,i:2),EQ(c,i:3)))"},
      {"a OR b OR c", "OR(OR(a,b),c)"},
      {"a AND b AND NOT c", "AND(AND(a,b),NOT(c))"},
      {"NOT a = 1", "NOT(EQ(a,i:1))"},
      {"not a or b", "OR(NOT(a),b)"},
      {"-a * b", "MUL(MINUS(a),b)"},
      {"a - b - c", "SUB(SUB(a,b),c)"},
      {"a + b * c", "ADD(a,MUL(b,c))"},
      {"(a + b) * c", "MUL(ADD(a,b),c)"},
      {"a / b * c mod d", "MOD(MUL(DIV(a,b),c),d)"},
      {"a || 'x' | | b", "ADD(ADD(a,s:'x'),b)"},
      {"a + 1 = b * 2", "EQ(ADD(a,i:1),MUL(b,i:2))"},
      {"+a < -1", "LT(PLUS(a),MINUS(i:1))"},
      {"x < > 5", "NE(x,i:5)"},
      {"x >< 5", "NE(x,i:5)"},
      {"x<=5", "LE(x,i:5)"},
      {"x > /* c */ = 5", "GE(x,i:5)"},
      {"x > 5", "GT(x,i:5)"},
      {"x IS NULL", "EQ(x,NULL)"},
      {"x is not null", "NE(x,NULL)"},
      {"n LIKE 'a%' ESCAPE '!'", "LIKE(n,s:'a%',s:'!')"},
      {"n NOT LIKE 'a%'", "NOTLIKE(n,s:'a%')"},
      {"n BETWEEN 1 AND 5 AND m", "AND(BETWEEN(n,i:1,i:5),m)"},
      {"n NOT BETWEEN a + 1 AND 5", "NOTBETWEEN(n,ADD(a,i:1),i:5)"},
      {"n IN (1, 2, 'x')", "IN(n,i:1,i:2,s:'x')"},
      {"n NOT IN (1)", "NOTIN(n,i:1)"},
      {"TRUE AND FALSE OR NULL", "OR(AND(b:1,b:0),NULL)"},
      {"'' = Name", "EQ(s:NULL,Name)"},
      {"#65 + #0", "ADD(s:'A',s:'')"},
      {"2147483647 + 2147483648", "ADD(i:2147483647,L:2147483648)"},
      {"12345678901", "L:12345678901"},
      {"99999999999999999999", "f:100000000000000000000.000000"},
      {"1.5e3 + .5", "ADD(f:1500.000000,f:0.500000)"},
      {"[my col] = \"Upper\"", "EQ(my col,Upper)"},
      {"[  padded  ]", "padded"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Dump(Parse(Case.Text, kPredicates)), Case.Tree) << Case.Text;
  }
}

// Several spellings lead to one operator: LCASE gives LOWER, LTRIM gives TRIMLEADING with a blank
// supplied by the parser, and keywords such as FOR or FROM can be replaced by commas. CASE with an
// operand is rewritten into comparisons, so the operand appears once per WHEN: "CASE s + 1 WHEN 1
// ... WHEN 2 ..." holds ADD(s,i:1) twice. A missing ELSE adds a NULL result.
TEST_F(GrammarTest, BuildsFunctionCalls) {
  const struct {
    const char* Text;
    const char* Tree;
  } Cases[] = {
      {"Upper(Name) = [Upper]", "EQ(UPPER(Name),Upper)"},
      {"lcase(a) || ucase(b)", "ADD(LOWER(a),UPPER(b))"},
      {"LEFT(a FOR 2) + RIGHT(a, 2) + REPEAT(a FOR 3)",
       "ADD(ADD(LEFT(a,i:2),RIGHT(a,i:2)),REPEAT(a,i:3))"},
      {"CONCAT(a WITH b)", "CONCAT(a,b)"},
      {"LENGTH(a)", "LENGTH(a)"},
      {"SUBSTRING(a FROM 2 FOR 3)", "SUBSTRING(a,i:2,i:3)"},
      {"SUBSTRING(a, 2)", "SUBSTRING(a,i:2)"},
      {"REPLACE('x' WITH 'y' IN a)", "REPLACE(s:'x',s:'y',a)"},
      {"POS('x' IN a) + POSITION('x', a) + OCCURS('x' IN a)",
       "ADD(ADD(POS(s:'x',a),POS(s:'x',a)),OCCURS(s:'x',a))"},
      {"TRIM(LEADING '0' FROM code)", "TRIMLEADING(s:'0',code)"},
      {"TRIM(TRAILING 'x', code)", "TRIMTRAILING(s:'x',code)"},
      {"TRIM(BOTH ' ' FROM code)", "TRIMBOTH(s:' ',code)"},
      {"LTRIM(code)", "TRIMLEADING(s:' ',code)"},
      {"RTRIM(code)", "TRIMTRAILING(s:' ',code)"},
      {"ALLTRIM(code)", "TRIMBOTH(s:' ',code)"},
      {"EXTRACT(MONTH FROM d)", "EXTRACTMONTH(d)"},
      {"EXTRACT(msecond, d)", "EXTRACTMSECOND(d)"},
      {"YEARSFROMMSECS(m) + MSECSFROMMSECS(m)", "ADD(MSECSYEARS(m),MSECSMSECS(m))"},
      {"ABS(x) + ROUND(x TO 2) + ROUND(x) + TRUNC(x, 1)",
       "ADD(ADD(ADD(ABS(x),ROUND(x,i:2)),ROUND(x)),TRUNCATE(x,i:1))"},
      {"MOD(a, 3) + a MOD 3", "ADD(MOD(a,i:3),MOD(a,i:3))"},
      {"SQRT(x) * ATAN2(y, x)", "MUL(SQRT(x),ATAN2(y,x))"},
      {"CEIL(x) + FLOOR(x) + SIGN(x)", "ADD(ADD(CEILING(x),FLOOR(x)),SIGN(x))"},
      {"PI + PI() + RAND + RAND() + RAND(RANGE 10) + RAND(5)",
       "ADD(ADD(ADD(ADD(ADD(PI(),PI()),RAND()),RAND()),RAND(i:10)),RAND(i:5))"},
      {"POWER(x TO 2)", "POWER(x,i:2)"},
      {"IF(a > 1 THEN 'x' ELSE 'y')", "IF(GT(a,i:1),s:'x',s:'y')"},
      {"IFNULL(a, 0, 1)", "IFNULL(a,i:0,i:1)"},
      {"NULLIF(a, 0)", "NULLIF(a,i:0)"},
      {"COALESCE(a, b, 1)", "COALESCE(a,b,i:1)"},
      {"TEXTSEARCH('x' IN Notes)", "TEXTSEARCH(s:'x',Notes)"},
      {"TEXTOCCURS('x', Notes)", "TEXTOCCURS(s:'x',Notes)"},
      {"LASTAUTOINC(STATEMENT) + IDENT_CURRENT('t')",
       "ADD(LASTAUTOINC(STATEMENT),IDENTCURRENT(s:'t'))"},
      {"CURRENT_DATE + CURRENT_TIME() + CURRENT_TIMESTAMP + CURRENT_GUID",
       "ADD(ADD(ADD(CURDATE(),CURTIME()),CURTIMESTAMP()),CURGUID())"},
      {"CAST(x AS INTEGER)", "CAST(x)"},
      {"CASE s WHEN 1 THEN 'a' ELSE 'b' END",
       "CASE(CASEOPTION(EQ(s,i:1)),CASERESULT(s:'a',s:'b'))"},
      {"CASE WHEN a > 1 THEN 1 WHEN b THEN 2 END",
       "CASE(CASEOPTION(GT(a,i:1),b),CASERESULT(i:1,i:2,NULL))"},
      {"CASE s + 1 WHEN 1 THEN 'a' WHEN 2 THEN 'b' END",
       "CASE(CASEOPTION(EQ(ADD(s,i:1),i:1),EQ(ADD(s,i:1),i:2)),CASERESULT(s:'a',s:'b',NULL))"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Dump(Parse(Case.Text, kPredicates)), Case.Tree) << Case.Text;
  }
}

TEST_F(GrammarTest, NodesCarryTextTypesAndPositions) {
  // The second line has two blanks, so the minus stands in column 3 and ">=" in column 8. Lines
  // and columns count from 1, as passed to SetExpression.
  TExpToken* Root = Parse("x < > 5 AND\n  -Qty >= 2", kPredicates);
  ASSERT_EQ(Dump(Root), "AND(NE(x,i:5),GE(MINUS(Qty),i:2))");
  EXPECT_EQ(Root->TokenText, "AND");
  EXPECT_EQ(Root->DataType, 4);
  EXPECT_EQ(Root->LeftToken->TokenText, "< >");
  // A binary node has the position of its operator, not of its left operand, which starts in
  // column 1.
  EXPECT_EQ(Root->LeftToken->SourceColumn, 3);
  const TExpToken* GreaterEqual = Root->RightToken;
  EXPECT_EQ(GreaterEqual->TokenText, ">=");
  EXPECT_EQ(GreaterEqual->SourceLine, 2);
  EXPECT_EQ(GreaterEqual->SourceColumn, 8);
  // The text of a sign covers its operand, whereas a binary operator keeps its own characters
  // alone.
  EXPECT_EQ(GreaterEqual->LeftToken->TokenText, "-Qty");
  EXPECT_EQ(GreaterEqual->LeftToken->SourceColumn, 3);
  EXPECT_EQ(GreaterEqual->RightToken->DataSize, 4);

  Root = Parse("x IS  NOT NULL", kPredicates);
  // IS NOT NULL gets a uniform text although the source has two blanks. NOT LIKE below keeps the
  // spacing as written.
  EXPECT_EQ(Root->TokenText, "IS NOT NULL");
  EXPECT_EQ(Root->TokenType, etBINARY);
  EXPECT_TRUE(Root->RightToken->ValueIsNull);
  // The NULL operand is made by the parser and has no source text of its own.
  EXPECT_EQ(Root->RightToken->TokenText, "");

  Root = Parse("n not  LIKE 'a'", kPredicates);
  EXPECT_EQ(Root->TokenType, etEXTBINARY);
  EXPECT_EQ(Root->TokenText, "not  LIKE");

  // "||" keeps the first bar as its text; numeric operators take the left type.
  Root = Parse("'a' || b", 0);
  EXPECT_EQ(Root->TokenText, "|");
  EXPECT_EQ(Root->DataType, 1);

  Root = Parse("'it''s'", 0);
  EXPECT_EQ(Root->TokenText, "'it''s'");
  // The node's text keeps the quotes as written, while the data holds the four characters it's and
  // a terminating zero.
  EXPECT_EQ(Root->DataSize, 5);
  EXPECT_STREQ(Root->ValueData, "it's");
  Root = Parse("#66", 0);
  EXPECT_EQ(Root->DataSize, 2);
  Root = Parse("1.5e3", 0);
  EXPECT_EQ(Root->DataType, 7);
  EXPECT_EQ(Root->DataSize, 8);

  Root = Parse("LTRIM(code)", 0);
  EXPECT_EQ(Root->TokenType, etFUNC);
  EXPECT_EQ(Root->DataType, 1);
  // The blank that LTRIM supplies is stored without quotes, unlike a literal from the source. Its
  // size of 2 includes the terminator.
  EXPECT_EQ(Root->Arguments[0]->TokenText, " ");
  EXPECT_EQ(Root->Arguments[0]->DataSize, 2);

  const struct {
    const char* Text;
    int DataType;
    // A size of 0 in this table means that the size is not checked.
    int DataSize;
  } Typed[] = {{"LENGTH(a)", 6, 4},           {"SIN(a)", 7, 8},
               {"FLOOR(a)", 18, 8},           {"CURRENT_DATE", 2, 4},
               {"CURRENT_TIME", 10, 4},       {"CURRENT_TIMESTAMP", 11, 8},
               {"CURRENT_GUID", 1, 39},       {"TEXTSEARCH(a IN b)", 4, 0},
               {"TEXTOCCURS(a IN b)", 12, 0}, {"ABS(a)", 0, 0},
               {"EXTRACT(DAY FROM d)", 6, 4}};
  for (const auto& Case : Typed) {
    Root = Parse(Case.Text, 0);
    EXPECT_EQ(Root->DataType, Case.DataType) << Case.Text;
    if (Case.DataSize != 0) {
      EXPECT_EQ(Root->DataSize, Case.DataSize) << Case.Text;
    }
  }
}

TEST_F(GrammarTest, ParsesQualifiedColumnsAndAllFields) {
  TExpToken* Root = Parse("People.[Last Name] = \"/data/Sales/Orders.dat\".Name", kQualifier);
  // A quoted file path used as a qualifier is reduced to its name without directory and extension,
  // here Orders. The node's text still has the path as written.
  ASSERT_EQ(Dump(Root), "EQ(People.Last Name,Orders.Name)");
  EXPECT_EQ(Root->LeftToken->TokenText, "People.[Last Name]");
  EXPECT_EQ(Root->RightToken->TokenText, "\"/data/Sales/Orders.dat\".Name");

  Root = Parse("t . *", kQualifier | kAllFields);
  EXPECT_EQ(Dump(Root), "t.*");
  EXPECT_EQ(Root->TokenText, "t . *");
  EXPECT_EQ(Dump(Parse("*", kAllFields)), "*");
  // COUNT accepts the star with aggregates alone allowed. The option for all fields is not needed
  // inside it.
  EXPECT_EQ(Dump(Parse("COUNT(*) + COUNT(a)", kAggregates)), "ADD(COUNT(*),COUNT(a))");
  EXPECT_EQ(Dump(Parse("SUM(a) / MAX(b)", kAggregates)), "DIV(SUM(a),MAX(b))");
}

TEST_F(GrammarTest, StopsWhereTheGrammarEnds) {
  // At most one comparison: the caller sees the second "=".
  Parser.SetExpression("a = b = c", 1, 1);
  Parser.NextToken();
  Tree = Parser.ParseExpression1(0);
  // The level parses one comparison and leaves the second "=" as the current token without an
  // error. It is up to the caller to accept or refuse it.
  EXPECT_EQ(Dump(Tree), "EQ(a,b)");
  EXPECT_TRUE(Parser.CheckToken('='));
  // These parses bypass Parse(), so the test has to free a tree itself before Tree is assigned
  // again.
  FreeExpressionTokens(Tree);

  // Lower levels parse only their part.
  Parser.SetExpression("a + b * c AND d", 1, 1);
  Parser.NextToken();
  // Level 6 reads one primary and level 5 a product. Both continue in the same text, from the
  // token where the last call stopped.
  Tree = Parser.ParseExpression6(0);
  EXPECT_EQ(Dump(Tree), "a");
  EXPECT_TRUE(Parser.CheckToken('+'));
  FreeExpressionTokens(Tree);
  // Steps over the "+", which level 6 left unread, so that level 5 starts at b.
  Parser.NextToken();
  Tree = Parser.ParseExpression5(0);
  EXPECT_EQ(Dump(Tree), "MUL(b,c)");
  EXPECT_TRUE(Parser.CheckTokenSymbol("AND"));
}

TEST_F(GrammarTest, IfBranchesAllowPredicatesWhateverTheCallerAllows) {
  // No option is passed, yet LIKE is accepted in the condition of IF. IFNULL keeps the caller's
  // options and refuses it.
  EXPECT_EQ(Dump(Parse("IF(n LIKE 'a%', 1, 2)", 0)), "IF(LIKE(n,s:'a%'),i:1,i:2)");
  EXPECT_EQ(Fail("IFNULL(n LIKE 'a%', 1, 2)", 0).Message,
            "Invalid expression LIKE found  in filter expression");
}

TEST_F(GrammarTest, ReportsErrorsWithTextAndPosition) {
  const struct {
    const char* Text;
    TParseOptions Options;
    const char* Message;
    int Line;
    int Column;
  } Cases[] = {
      // Modifiers.
      {"x IS NULL", 0, "Invalid expression IS NULL found ", 1, 3},
      {"n LIKE 'a'", 0, "Invalid expression LIKE found ", 1, 3},
      {"n BETWEEN 1 AND 2", 0, "Invalid expression BETWEEN found ", 1, 3},
      {"n IN (1)", 0, "Invalid expression IN found ", 1, 3},
      {"n NOT  IN (1)", 0, "Invalid expression NOT  IN found ", 1, 3},
      {"x IS NOT NULL", 0, "Invalid expression IS NOT NULL found ", 1, 3},
      {"COUNT(*)", kPredicates, "Invalid expression COUNT found ", 1, 1},
      {"SUM(*)", kAggregates | kAllFields, "Invalid expression * found ", 1, 5},
      {"*", 0, "Invalid expression * found ", 1, 1},
      {"* + 1", kAllFields, "Invalid expression * found ", 1, 1},
      {"a = *", kAllFields, "Invalid expression * found ", 1, 5},
      {"COUNT(* + 1)", kAggregates, "Invalid expression * found ", 1, 7},
      {"? = 1", 0, "Invalid expression ? found ", 1, 1},
      {"t.c", 0, "Invalid expression c found ", 1, 3},
      {"t.*", kQualifier, "Invalid expression * found ", 1, 3},
      {"t.'x'", kQualifier, "Expected identifier but instead found 'x'", 1, 3},
      {"n IN (SELECT x FROM t)", kPredicates, "Invalid expression SELECT found ", 1, 7},
      // Primaries.
      {"Upper", 0, "Missing ( in filter expression", 1, 6},
      {"Upper Name", 0, "Expected ( but instead found Name", 1, 7},
      {"#256", 0, "Expected character constant but instead found #256", 1, 1},
      {"#", 0, "Expected character constant but instead found #", 1, 1},
      {"1.2.3", 0, "Expected numeric expression but instead found 1.2.3", 1, 1},
      {"1E", 0, "Expected numeric expression but instead found 1E", 1, 1},
      {"a = ", 0, "Missing expression in filter expression", 1, 5},
      {"a = )", 0, "Expected expression but instead found )", 1, 5},
      {"(a + b", 0, "Missing ) in filter expression", 1, 7},
      {"a | b", 0, "Expected | but instead found b", 1, 5},
      // Predicates.
      {"n BETWEEN 1 OR 2", kPredicates, "Expected AND but instead found OR", 1, 13},
      {"x IS 5", kPredicates, "Expected NULL or NOT but instead found 5", 1, 6},
      {"x IS NOT 5", kPredicates, "Expected NULL but instead found 5", 1, 10},
      {"a NOT = 1", kPredicates, "Expected expression but instead found =", 1, 7},
      {"n IN 1", kPredicates, "Expected ( but instead found 1", 1, 6},
      {"n IN (1 2)", kPredicates, "Expected ) but instead found 2", 1, 9},
      // Function forms.
      {"LEFT(a 2)", 0, "Expected FOR or , but instead found 2", 1, 8},
      {"CONCAT(a 2)", 0, "Expected WITH or , but instead found 2", 1, 10},
      {"SUBSTRING(a 2)", 0, "Expected FROM or , but instead found 2", 1, 13},
      {"REPLACE(a, b 3)", 0, "Expected IN or , but instead found 3", 1, 14},
      {"POS(a b)", 0, "Expected IN or , but instead found b", 1, 7},
      {"CAST(a 2)", 0, "Expected AS or , but instead found 2", 1, 8},
      {"POWER(a b)", 0, "Expected TO or , but instead found b", 1, 9},
      {"IF(a b)", 0, "Expected THEN or , but instead found b", 1, 6},
      {"IF(a, b c)", 0, "Expected ELSE or , but instead found c", 1, 9},
      {"MOD(a b)", 0, "Expected , but instead found b", 1, 7},
      {"CASE 1 THEN 2 END", 0, "Expected WHEN but instead found THEN", 1, 8},
      {"CASE WHEN a 1 END", 0, "Expected THEN but instead found 1", 1, 13},
      {"CASE WHEN a THEN 1", 0, "Missing END in filter expression", 1, 19},
      {"TRIM(a FROM b)", 0, "Expected LEADING, TRAILING, or BOTH but instead found a", 1, 6},
      {"EXTRACT(CENTURY FROM d)", 0,
       "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND "
       "but instead found CENTURY",
       1, 9},
      {"CAST(a AS TEXT)", 0, "Expected SQL data type but instead found TEXT", 1, 11},
      {"CAST(a AS [INTEGER])", 0, "Expected SQL data type but instead found [INTEGER]", 1, 11},
      {"CAST(a AS CHAR)", 0, "Expected ( but instead found )", 1, 15},
      {"CAST(a AS DECIMAL(5))", 0, "Expected , but instead found )", 1, 20},
      // Positions on later lines.
      {"a = 1\n  AND b LIKE 'x'", 0, "Invalid expression LIKE found ", 2, 9},
      {"a = 1 AND\r\n  (1 +)", 0, "Expected expression but instead found )", 2, 7},
  };
  for (const auto& Case : Cases) {
    const TRaised Raised = Fail(Case.Text, Case.Options);
    const std::string Message = Case.Message;
    // The table omits the closing words that most messages share, and they are added here unless
    // the row already has them. Messages of the form "... found " end in a blank of their own, so
    // the full text has two blanks in a row.
    const std::string Expected = Message.find(" in filter expression") == std::string::npos
                                     ? Message + " in filter expression"
                                     : Message;
    EXPECT_EQ(Raised.Code, VORLEX_INVALIDFILTER) << Case.Text;
    EXPECT_EQ(Raised.Message, Expected) << Case.Text;
    EXPECT_EQ(Raised.Line, Case.Line) << Case.Text;
    EXPECT_EQ(Raised.Column, Case.Column) << Case.Text;
  }
}

TEST_F(GrammarTest, RefusesNestingThatWouldExhaustTheStack) {
  // Open has to contain exactly one opening bracket, because one closing bracket is added per
  // level.
  const auto Nested = [](int Depth, const std::string& Open) {
    std::string Text;
    for (int Level = 0; Level < Depth; ++Level) Text += Open;
    return Text + "1" + std::string(static_cast<std::size_t>(Depth), ')');
  };
  // Nesting any hand-written expression uses stays well inside the limit.
  TExpToken* Root = Parse(Nested(200, "("), 0);
  EXPECT_EQ(Dump(Root), "i:1");
  // Every level adds two nodes, a sign and a call, so 100 levels make a tree about 200 deep.
  Root = Parse(Nested(100, "-ABS("), 0);
  EXPECT_EQ(Root->TokenOperator, eoMINUS);

  // Deeper text is an error at the bracket or name that goes too deep.
  TRaised Raised = Fail(Nested(100000, "("), 0);
  EXPECT_EQ(Raised.Message, "Invalid expression ( found  in filter expression");
  // 256 open brackets are accepted and the 257th, in column 257, is refused. The parser recurses
  // for each bracket, so without this limit 100,000 of them would run it out of stack.
  EXPECT_EQ(Raised.Column, 257);
  Raised = Fail(Nested(100000, "UPPER("), 0);
  EXPECT_EQ(Raised.Message, "Invalid expression UPPER found  in filter expression");
  // "UPPER(" is six characters long, so the 257th name starts behind 6 * 256 = 1536 characters, in
  // column 1537.
  EXPECT_EQ(Raised.Column, 6 * 256 + 1);
  // The parser is fit for the next text afterwards.
  EXPECT_EQ(Dump(Parse(Nested(200, "("), 0)), "i:1");
}

// A chain of Terms terms joined by Joiner ("a OR a OR ...").
std::string Chain(int Terms, const std::string& Term, const std::string& Joiner) {
  // One term stands without a joiner, so Chain(3, "a", " OR ") gives "a OR a OR a" with two
  // operators.
  std::string Text = Term;
  for (int Index = 1; Index < Terms; ++Index) Text += Joiner + Term;
  return Text;
}

// Depth of a tree counted in nodes, walked without recursion.
int TreeDepth(const TExpToken* Root) {
  int Deepest = 0;
  // The nodes still to visit are kept in a vector with their depth, the root counting as 1.
  // Thousands of levels then cost heap memory and not call stack.
  std::vector<std::pair<const TExpToken*, int>> Pending{{Root, 1}};
  while (!Pending.empty()) {
    const auto [Node, Depth] = Pending.back();
    Pending.pop_back();
    // Absent children are pushed like the others and dropped here, so an empty tree has depth 0.
    if (Node == nullptr) continue;
    Deepest = std::max(Deepest, Depth);
    Pending.emplace_back(Node->LeftToken, Depth + 1);
    Pending.emplace_back(Node->RightToken, Depth + 1);
    for (const TExpToken* Argument : Node->Arguments) Pending.emplace_back(Argument, Depth + 1);
  }
  return Deepest;
}

// A chain needs no nested brackets, yet left associativity makes its tree as deep as the chain is
// long. Parsing, copying, comparing and freeing all have to cope with 5000 levels.
TEST_F(GrammarTest, LongGeneratedChainsParseCopyAndFree) {
  const struct {
    const char* Term;
    const char* Joiner;
    TExpOperator Operator;
  } kCases[] = {
      {"a = 1", " OR ", eoOR}, {"a", " AND ", eoAND}, {"x", " + ", eoADD}, {"x", " * ", eoMUL}};
  for (const auto& Case : kCases) {
    const TExpToken* Root = Parse(Chain(5000, Case.Term, Case.Joiner), 0);
    ASSERT_NE(Root, nullptr) << Case.Joiner;
    EXPECT_EQ(Root->TokenOperator, Case.Operator) << Case.Joiner;
    // n plain terms give n - 1 operators on the left spine and a leaf below, so n levels. In the
    // OR case each term is itself a comparison, whose operands add one more.
    EXPECT_EQ(TreeDepth(Root), 5000 + (Case.Operator == eoOR ? 1 : 0)) << Case.Joiner;
    TExpToken* Copy = CopyExpressionTokens(Root);
    EXPECT_TRUE(CompareExpressionTokens(Root, Copy)) << Case.Joiner;
    // The copy belongs to the test, while Root stays with the fixture and is freed there.
    FreeExpressionTokens(Copy);
  }
}

TEST_F(GrammarTest, RefusesTreesDeeperThanTheEngineBound) {
  // The expected sizes and columns below are computed from this constant, so the test follows a
  // changed bound by itself.
  constexpr int kMax = MaxExpressionTreeDepth;
  // Trees exactly at the bound still parse, whatever builds their levels.
  const std::string kAtBound[] = {
      Chain(kMax, "a", " OR "),  // n terms are n nodes deep
      "NOT (" + Chain(kMax - 1, "a", " OR ") + ")",
      Chain(kMax - 1, "x", "+") + " = 1",
      "UPPER(" + Chain(kMax - 1, "x", "||") + ")",
      "x IN (1, " + Chain(kMax - 1, "x", "-") + ")",
      "-(" + Chain(kMax - 1, "x", "*") + ")",
      // CASE, its WHEN list and the compare with the operand stand above the value.
      "CASE x WHEN " + Chain(kMax - 3, "x", "+") + " THEN 1 END",
  };
  for (const std::string& Text : kAtBound) {
    // The depth is measured as well as accepted, so a row that missed the bound would be noticed.
    // The message shows just the start of these very long texts.
    EXPECT_EQ(TreeDepth(Parse(Text, kPredicates)), kMax) << Text.substr(0, 20);
  }

  // One term more is an error at the operator that makes the tree too deep.
  const struct {
    // Each row is one level deeper than the bound allows. Found names the operator whose node
    // would exceed it, which is not necessarily the last one read: for UPPER or NOT it is the one
    // standing above the chain.
    std::string Text;
    std::string Found;
    std::int32_t Line;
    std::int32_t Column;
  } kCases[] = {
      // The last OR of the chain.
      {Chain(kMax + 1, "a", " OR "), "OR", 1, 5 * (kMax - 1) + 3},
      // Only the whole is too deep: a bracketed right operand at the bound.
      {"a OR (" + Chain(kMax, "a", " OR ") + ")", "OR", 1, 3},
      // Sums inside a comparison, which stands a level above them.
      {Chain(kMax, "x", "+") + " = 1", "=", 1, 2 * kMax + 1},
      // A function stands one level above its arguments.
      {"UPPER(" + Chain(kMax, "x", "||") + ")", "UPPER", 1, 1},
      // Predicates and signs count too.
      {"x IN (1, " + Chain(kMax, "x", "-") + ")", "IN", 1, 3},
      {"-(" + Chain(kMax, "x", "*") + ")", "-", 1, 1},
      {"NOT (" + Chain(kMax, "a", " OR ") + ")", "NOT", 1, 1},
      {"CASE x WHEN " + Chain(kMax - 2, "x", "+") + " THEN 1 END", "CASE", 1, 1},
      // A chain past the bound on the second line.
      {"a = 1 OR\n" + Chain(kMax + 1, "b", " AND "), "AND", 2, 6 * (kMax - 1) + 3},
  };
  for (const auto& Case : kCases) {
    // Predicates are allowed so that IN is refused for its depth and not for a missing option.
    const TRaised Raised = Fail(Case.Text, kPredicates);
    EXPECT_EQ(Raised.Code, VORLEX_INVALIDFILTER) << Case.Found;
    EXPECT_EQ(Raised.Message, "Invalid expression " + Case.Found + " found  in filter expression");
    EXPECT_EQ(Raised.Line, Case.Line) << Case.Found;
    EXPECT_EQ(Raised.Column, Case.Column) << Case.Found;
  }
  // The parser is fit for the next text afterwards.
  EXPECT_EQ(Dump(Parse("(1)", 0)), "i:1");
}

// --- Type names ---------------------------------------------------------------

TEST_F(GrammarTest, CastReadsTypeNames) {
  // Type names are matched without regard to case, and several names share a type: INT IDENTITY
  // and AUTOINC both give type 6 with subtype 29. Sizes lists the numbers in brackets as Dump()
  // prints them.
  const struct {
    const char* Type;
    int DataType;
    int SubType;
    const char* Sizes;
  } Cases[] = {
      {"SMALLINT", 5, 0, ""},
      {"word", 12, 0, ""},
      {"INTEGER", 6, 0, ""},
      {"INT IDENTITY", 6, 29, ""},
      {"LARGEINT", 18, 0, ""},
      {"AUTOINC", 6, 29, ""},
      {"DECIMAL", 8, 0, ""},
      {"NUMERIC(10, 2)", 8, 0, "i:10,i:2"},
      {"FLOAT(8,3)", 7, 0, "i:8,i:3"},
      {"MONEY", 7, 21, ""},
      {"CHARACTER(5)", 1, 31, "i:5"},
      {"CHAR(10)", 1, 31, "i:10"},
      {"VARCHAR(20)", 1, 0, "i:20"},
      {"WIDECHAR(4)", 1, 32, "i:4"},
      {"GUID", 1, 50, ""},
      {"BYTES(3)", 9, 0, "i:3"},
      {"BINARY(3)", 9, 0, "i:3"},
      {"VARBYTES(3)", 15, 0, "i:3"},
      {"VARBINARY(3)", 15, 0, "i:3"},
      {"DATE", 2, 0, ""},
      {"TIME", 10, 0, ""},
      {"TIMESTAMP", 11, 0, ""},
      {"BOOLEAN", 4, 0, ""},
      {"BOOL", 4, 0, ""},
      {"BIT", 4, 0, ""},
      {"BLOB", 3, 0, ""},
      {"LONGVARBINARY", 3, 0, ""},
      {"LONGVARCHAR", 3, 22, ""},
      {"MEMO", 3, 22, ""},
      {"GRAPHIC", 3, 26, ""},
  };
  for (const auto& Case : Cases) {
    // The keyword AS and a comma have to give the same node.
    for (const char* Form : {"CAST(x AS ", "CAST(x, "}) {
      const std::string Text = std::string(Form) + Case.Type + ")";
      TExpToken* Root = Parse(Text, 0);
      EXPECT_EQ(Root->TokenOperator, eoCAST) << Text;
      EXPECT_EQ(Root->DataType, Case.DataType) << Text;
      EXPECT_EQ(Root->SubType, Case.SubType) << Text;
      std::string Sizes;
      // Argument 0 is the value being cast, and the sizes of the type follow it.
      for (std::size_t i = 1; i < Root->Arguments.size(); ++i) {
        Sizes += (i > 1 ? "," : "") + Dump(Root->Arguments[i]);
      }
      EXPECT_EQ(Dump(Root->Arguments[0]), "x") << Text;
      EXPECT_EQ(Sizes, Case.Sizes) << Text;
    }
  }
}

TEST_F(GrammarTest, OptionalTypeNameLeavesAnUnknownNameUnread) {
  TExpToken Node;
  Parser.SetExpression("TEXT", 1, 1);
  Parser.NextToken();
  // With the last argument true, an unknown name is not an error: the call returns false and the
  // name stays the current token. CAST does raise an error for the same TEXT.
  EXPECT_FALSE(Parser.ParseDataTypeExpression(&Node, 0, true));
  EXPECT_TRUE(Parser.CheckTokenSymbol("TEXT"));
  Parser.SetExpression("varchar(30) NOT NULL", 1, 1);
  Parser.NextToken();
  EXPECT_TRUE(Parser.ParseDataTypeExpression(&Node, 0, true));
  EXPECT_EQ(Node.DataType, 1);
  EXPECT_EQ(Dump(Node.GetArgumentExpToken(1)), "i:30");
  // The parser stops behind the type, so what follows a column's type can be read by the caller.
  EXPECT_TRUE(Parser.CheckTokenSymbol("NOT"));
  TExpToken* Size = Node.GetArgumentExpToken(1);
  FreeExpressionTokens(Size);
  // Node is a local variable and its argument came from the parser. The argument is freed by hand,
  // and the list is emptied so that it holds no pointer to freed memory.
  Node.Arguments.clear();
}

// --- Custom functions -----------------------------------------------------------

bool SupplyFunctions(std::intptr_t, std::uint16_t& Count, TFunctionDefinition** Table, int) {
  // The functions the fake callback offers. They cover one, two and no parameters, and Upper has
  // the name of a built-in function on purpose.
  const struct {
    const char* Name;
    std::uint8_t ResultType;
    std::uint8_t ResultSubType;
    std::uint8_t ParamCount;
  } Declared[] = {{"Twice", 6, 0, 1}, {"Join2", 1, 0, 2}, {"Stamp", 11, 0, 0}, {"Upper", 6, 0, 1}};
  Count = 0;
  for (const auto& Item : Declared) {
    // The definitions come from the engine's allocator and are handed over through the table. They
    // are not freed here; the fixture calls FreeFunctions when a test ends.
    auto* Definition = static_cast<TFunctionDefinition*>(AllocMem(sizeof(TFunctionDefinition)));
    SetFunctionName(*Definition, Item.Name);
    Definition->ResultType = Item.ResultType;
    Definition->ResultSubType = Item.ResultSubType;
    Definition->ParamCount = Item.ParamCount;
    // Count is raised before it is used, so entries go into slots 1 to 4, slot 0 is left alone and
    // Count ends as the number of functions.
    Table[++Count] = Definition;
  }
  return true;
}

// Registers the custom functions with the global data engine for the length of one test.
class CustomFunctionTest : public GrammarTest {
 protected:
  CustomFunctionTest() {
    // The callback has to be set first, because GetFunctions loads the table through it.
    DataEngine().SetGetCustomFunctionsCallback(0, SupplyFunctions);
    DataEngine().GetFunctions();
  }
  // The engine outlives the test, so the functions and the callback are removed again. Otherwise
  // later tests would see these names as functions.
  ~CustomFunctionTest() override {
    DataEngine().FreeFunctions();
    DataEngine().SetGetCustomFunctionsCallback(0, nullptr);
  }
};

TEST_F(CustomFunctionTest, CallsTakeExactlyTheDeclaredArguments) {
  // Names match without regard to case, and an argument may be a full expression, even an OR.
  TExpToken* Root = Parse("twice(a + 1) = Join2('x', b OR c)", kPredicates);
  EXPECT_EQ(Dump(Root), "EQ(CUSTOMFUNC(ADD(a,i:1)),CUSTOMFUNC(s:'x',OR(b,c)))");
  // The node keeps the name as typed in the source, not as declared. Type and size come from the
  // declared result type.
  EXPECT_EQ(Root->LeftToken->TokenText, "twice");
  EXPECT_EQ(Root->LeftToken->DataType, 6);
  EXPECT_EQ(Root->LeftToken->DataSize, 4);
  EXPECT_EQ(Root->RightToken->DataSize, GetDefaultDataSize(1, 0));

  Root = Parse("Stamp()", 0);
  EXPECT_EQ(Dump(Root), "CUSTOMFUNC()");
  EXPECT_EQ(Root->DataType, 11);
  // Built-ins hide custom functions of the same name.
  EXPECT_EQ(Dump(Parse("UPPER(a)", 0)), "UPPER(a)");

  // The declared count is enforced from both sides. Join2(a) misses a comma where its second
  // argument should follow, and Twice(a, b) meets a comma where the bracket should close. Stamp
  // needs brackets even without parameters, unlike the built-in CURRENT_DATE.
  const struct {
    const char* Text;
    const char* Message;
    int Column;
  } Errors[] = {
      {"Join2(a)", "Expected , but instead found ) in filter expression", 8},
      {"Twice(a, b)", "Expected ) but instead found , in filter expression", 8},
      {"Stamp", "Missing ( in filter expression", 6},
  };
  for (const auto& Case : Errors) {
    const TRaised Raised = Fail(Case.Text, 0);
    EXPECT_EQ(Raised.Message, Case.Message) << Case.Text;
    EXPECT_EQ(Raised.Column, Case.Column) << Case.Text;
  }
}

// --- SQL engine services --------------------------------------------------------

// Stands in for the SQL engine: a sub-query reads its tokens up to the
// bracket that closes the IN list.
class TFakeQueries : public TQueryServices {
 public:
  // Set by the fixture, because the parser needs this object when it is constructed and so comes
  // second.
  TExpressionGrammar* Parser = nullptr;
  std::vector<std::string> Log;
  // Pointers to markers inside the parsed tree. The tree owns them, so they are valid as long as
  // it is.
  std::vector<TExpToken*> Parameters;
  int Queries = 0;
  bool FailParse = false;
  // The parser's OwnerQuery as it was while the sub-query was being parsed.
  void* SeenOwnerQuery = nullptr;

  // Returns the numbers 101, 102 and so on as handles. They are never dereferenced here, just
  // logged and compared.
  void* CreateSubQuery(void* Statement, void* Parent) override {
    Log.push_back("create under " + std::to_string(reinterpret_cast<std::intptr_t>(Parent)) +
                  " of " + std::to_string(reinterpret_cast<std::intptr_t>(Statement)));
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(100 + ++Queries));
  }
  void ParseSubQuery(void* SubQuery, void* Outer) override {
    SeenOwnerQuery = Parser->OwnerQuery;
    Log.push_back("parse " + std::to_string(reinterpret_cast<std::intptr_t>(SubQuery)) + " outer " +
                  std::to_string(reinterpret_cast<std::intptr_t>(Outer)));
    // Marks where the sub-query's text begins, so that StatementAsString can return it after the
    // tokens have been read.
    Parser->MarkStatement();
    int Depth = 0;
    // The depth counts brackets opened within the sub-query. In "... IN (SELECT y FROM u))" the
    // inner pair brings it to 1 and back to 0, and the next closing bracket ends the loop unread,
    // because the grammar itself has to consume it.
    while (Parser->TokenClass() != tcEndOfText && !(Depth == 0 && Parser->CheckToken(')'))) {
      if (Parser->CheckToken('(')) ++Depth;
      if (Parser->CheckToken(')')) --Depth;
      Parser->NextToken();
    }
    // Raised after the tokens have been read, in the middle of the parser's call into the
    // services.
    if (FailParse) Parser->ExpectedExpressionError("FROM", false);
    Text = Parser->StatementAsString();
  }
  // Ignores the handle and returns the text of the last sub-query read.
  std::string GetStatementText(void*) override { return Text; }
  void AddParameter(void*, TExpToken* Marker) override { Parameters.push_back(Marker); }

 private:
  std::string Text;
};

// A parser with fake services. Queries is declared before Parser, so it exists when the parser is
// given its address and is destroyed after it.
class SqlGrammarTest : public ::testing::Test {
 protected:
  // The handles 7 for the statement and 50 for the outer query are made-up numbers, chosen so that
  // the log shows which one was passed where.
  SqlGrammarTest() : Parser(reinterpret_cast<void*>(7), &Queries) {
    Queries.Parser = &Parser;
    Parser.ErrorCode = VORLEX_SQLPARSE;
    Parser.ContextName = "SQL statement";
    Parser.OwnerQuery = reinterpret_cast<void*>(50);
  }
  ~SqlGrammarTest() override { FreeExpressionTokens(Tree); }

  TFakeQueries Queries;
  TExpressionGrammar Parser;
  TExpToken* Tree = nullptr;
};

TEST_F(SqlGrammarTest, SubSelectsParseThroughTheOwningQuery) {
  // The inner SELECT checks the bracket counting. The fake skips over its tokens, so the log shows
  // a single sub-query.
  Parser.SetExpression("a NOT IN (SELECT id FROM t WHERE x IN (SELECT y FROM u)) AND b", 1, 1);
  Parser.NextToken();
  Tree = Parser.ParseExpression1(kPredicates | kSubSelects);
  ASSERT_EQ(Parser.TokenClass(), tcEndOfText);
  const TExpToken* In = Tree->LeftToken;
  EXPECT_EQ(In->TokenOperator, eoNOTSUBIN);
  EXPECT_EQ(In->TokenText, "NOT IN");
  // The first argument is the value being looked up and the second stands for the sub-query.
  ASSERT_EQ(In->Arguments.size(), 2u);
  const TExpToken* Query = In->Arguments[1];
  EXPECT_EQ(Query->TokenType, etFIELD);
  EXPECT_EQ(Query->OwnerQuery, reinterpret_cast<void*>(101));
  EXPECT_EQ(Query->SourceColumn, 11);
  // While the sub-query is parsed, OwnerQuery is the new handle. Afterwards it is the outer one
  // again, and the AND node at the top carries that one too.
  EXPECT_EQ(Queries.SeenOwnerQuery, reinterpret_cast<void*>(101));
  EXPECT_EQ(Parser.OwnerQuery, reinterpret_cast<void*>(50));
  EXPECT_EQ(Tree->OwnerQuery, reinterpret_cast<void*>(50));
  EXPECT_EQ(Queries.Log, (std::vector<std::string>{"create under 50 of 7", "parse 101 outer 50"}));
  // The text lies between the outer brackets and includes neither of them.
  EXPECT_EQ(Query->TokenText, "SELECT id FROM t WHERE x IN (SELECT y FROM u)");
}

TEST_F(SqlGrammarTest, FailedSubSelectRestoresTheOuterQuery) {
  Queries.FailParse = true;
  Parser.SetExpression("a IN (SELECT x FROM", 1, 1);
  Parser.NextToken();
  EXPECT_THROW(Parser.ParseExpression1(kPredicates | kSubSelects), EVORLEXEngineError);
  // The outer query has to come back even though an exception left the sub-query. Otherwise later
  // nodes would be assigned to the wrong query.
  EXPECT_EQ(Parser.OwnerQuery, reinterpret_cast<void*>(50));
}

TEST_F(SqlGrammarTest, ParameterMarkersJoinTheStatementInOrder) {
  Parser.SetExpression("a = ? AND b BETWEEN ? AND ?", 1, 1);
  Parser.NextToken();
  Tree = Parser.ParseExpression1(kPredicates | kParameters);
  ASSERT_EQ(Queries.Parameters.size(), 3u);
  // The very same nodes are compared, not copies, so a value later stored in a listed marker
  // reaches the tree. Argument 0 of BETWEEN is the tested column, which puts the markers at 1 and
  // 2.
  EXPECT_EQ(Queries.Parameters[0], Tree->LeftToken->RightToken);
  EXPECT_EQ(Queries.Parameters[1], Tree->RightToken->Arguments[1]);
  EXPECT_EQ(Queries.Parameters[2], Tree->RightToken->Arguments[2]);
  for (const TExpToken* Marker : Queries.Parameters) {
    EXPECT_EQ(Marker->TokenType, etCONST);
    EXPECT_TRUE(Marker->ValueIsNull);
    // A marker starts as a NULL constant without a type.
    EXPECT_EQ(Marker->DataType, 0);
    EXPECT_EQ(Marker->TokenText, "?");
  }
}

TEST_F(SqlGrammarTest, FailedParseHandsNoMarkersToTheStatement) {
  // The tree of a failed parse is freed, so none of its markers may stay listed.
  Parser.SetExpression("a = ? AND b = ? AND c =", 1, 1);
  Parser.NextToken();
  EXPECT_THROW(Parser.ParseExpression1(kPredicates | kParameters), EVORLEXEngineError);
  // Both markers had been read before the text ended, so they may be handed over just when the
  // whole parse has succeeded.
  EXPECT_TRUE(Queries.Parameters.empty());
  // The next parse starts afresh.
  Parser.SetExpression("? + 1", 1, 1);
  Parser.NextToken();
  Tree = Parser.ParseExpression1(kParameters);
  // One entry, so the two markers of the failed parse were not kept for this one.
  ASSERT_EQ(Queries.Parameters.size(), 1u);
  EXPECT_EQ(Queries.Parameters[0], Tree->LeftToken);
}

TEST_F(SqlGrammarTest, EverythingAllowedStillKeepsStarAlone) {
  // With every option set, a qualified star is accepted in COUNT, and the addition applies to the
  // call's result and not to the star.
  Parser.SetExpression("COUNT(t.*) + 1", 1, 1);
  Parser.NextToken();
  Tree = Parser.ParseExpression1(kEverything);
  EXPECT_EQ(Dump(Tree), "ADD(COUNT(t.*),i:1)");
}

}  // namespace
}  // namespace vorlex
