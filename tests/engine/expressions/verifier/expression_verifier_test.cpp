/*
 * Checks what the expression verifier does to a parsed tree: the type, subtype, size and scale it
 * settles on each root, the nodes it adds or rewrites, and the errors it raises. Each test hands a
 * text to the fixture, which parses and verifies it, then compares the returned nodes, a printed
 * form of the tree or the caught error with the expected one. The fixture owns one tree at a time,
 * so a node pointer is good only until the next text is verified. The last tests swap the column
 * callback, plug in query services or register a custom function to reach the paths that depend on
 * them.
 */
#include "engine/expressions/verifier/expression_verifier.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/function_definition.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/engine/expressions/verifier/verifier_fixture.h"

namespace vorlex {
namespace {

// One expected annotation of a root node. Text is the expression in the tables, but ExpectTyped
// uses it just as a failure label, so callers that have already verified a tree can pass a
// function name instead.
struct TTyped {
  const char* Text;
  std::uint8_t DataType;
  std::uint8_t SubType;
  std::int32_t DataSize;
  std::uint8_t Scale;
};

// The ASSERT leaves this helper alone, not the calling test, so a missing node ends one case
// without being dereferenced and a table loop goes on with the next text.
void ExpectTyped(const TExpToken* Node, const TTyped& Case) {
  ASSERT_NE(Node, nullptr) << Case.Text;
  EXPECT_EQ(Node->DataType, Case.DataType) << Case.Text;
  EXPECT_EQ(Node->SubType, Case.SubType) << Case.Text;
  EXPECT_EQ(Node->DataSize, Case.DataSize) << Case.Text;
  EXPECT_EQ(Node->Scale, Case.Scale) << Case.Text;
}

// String sizes here count one byte beyond the text, and joining keeps one such byte: Name (21) +
// Code (21) gives 20 + 20 + 1 = 41, and Name || Fixed gives 20 + 10 + 1 = 31. Joined with a memo
// the result is a memo of 20 + 8 = 28. Subtype 21 of Price survives on either side of a product,
// and Dec + Dec4 takes the larger scale, 4.
TEST_F(VerifierTest, OperatorsSettleTypeSubtypeSizeAndScale) {
  const TTyped Cases[] = {
      {"Qty + 1", 6, 0, 4, 0},
      {"Small + Word", 6, 0, 4, 0},
      {"Small + Big", 18, 0, 8, 0},
      {"Big * Qty", 18, 0, 8, 0},
      {"Qty / 2", 7, 0, 8, 0},
      {"Qty / Dec", 8, 0, 34, 2},
      {"Dec + Dec4", 8, 0, 34, 4},
      {"Dec * Amount", 7, 0, 8, 0},
      {"Price * Qty", 7, 21, 8, 0},
      {"Qty * Price", 7, 21, 8, 0},
      {"Qty MOD Small", 6, 0, 4, 0},
      {"Big MOD 3", 18, 0, 8, 0},
      {"Name + Code", 1, 0, 41, 0},
      {"Name || Fixed", 1, 0, 31, 0},
      {"Name + Notes", 3, 22, 28, 0},
      {"OrderDate + 1", 2, 0, 4, 0},
      {"1 + OrderDate", 2, 0, 4, 0},
      {"OrderDate - 1", 2, 0, 4, 0},
      {"OrderDate - ShipDate", 6, 0, 4, 0},
      {"At - At", 6, 0, 4, 0},
      {"At + 1000", 10, 0, 4, 0},
      {"StampA - StampB", 7, 0, 8, 0},
      {"StampA - OrderDate", 7, 0, 8, 0},
      {"StampA - 1", 11, 0, 8, 0},
      {"Qty > 1", 4, 0, 2, 0},
      {"Raw = VarRaw", 4, 0, 2, 0},
      {"Active = 1", 4, 0, 2, 0},
      {"Active AND NOT Active", 4, 0, 2, 0},
      {"-Price", 7, 21, 8, 0},
      {"-Dec", 8, 0, 34, 2},
      {"Name LIKE 'a%' ESCAPE '!'", 4, 0, 2, 0},
      {"Notes NOT LIKE 'a%'", 4, 0, 2, 0},
      {"Qty IN (1, Small, Big)", 4, 0, 2, 0},
      {"Name NOT BETWEEN 'a' AND Code", 4, 0, 2, 0},
      {"Qty + NULL", 0, 0, 0, 0},  // nothing in the result table
  };
  // The node is compared before the next Verify call, which frees the tree it belongs to.
  for (const TTyped& Case : Cases) ExpectTyped(Verify(Case.Text), Case);
}

// Result sizes follow from constant arguments where there are any: REPEAT(Name FOR 3) gives 20 * 3
// + 1 = 61, and a count of 0 leaves the single extra byte. With a column as the count, the text's
// own size stands: 'ab' gives 2 + 1 = 3. CAST to CHAR(10) likewise gives 11, while BYTES(16) stays
// at 16 because bytes carry no extra one. Functions that choose between values settle on a type
// that holds them all, so Qty and Big give 18.
TEST_F(VerifierTest, FunctionsSettleTypeSubtypeSizeAndScale) {
  const TTyped Cases[] = {
      {"COUNT(*)", 6, 0, 4, 0},
      {"SUM(Small)", 6, 0, 4, 0},
      {"SUM(Qty)", 18, 0, 8, 0},
      {"RUNSUM(Dec)", 8, 0, 34, 2},
      {"AVG(Price)", 7, 21, 8, 0},
      {"AVG(OrderDate)", 2, 0, 4, 0},
      {"SUM(NULL)", 7, 0, 8, 0},
      {"MIN(Auto)", 6, 0, 4, 0},
      {"MAX(Name)", 1, 0, 21, 0},
      {"MAX(NULL)", 7, 0, 8, 0},
      {"STDDEV(Qty)", 7, 0, 8, 0},
      {"UPPER(Fixed)", 1, 31, 11, 0},
      {"LOWER(Notes)", 3, 22, 8, 0},
      {"SUBSTRING(Name FROM 2 FOR 3)", 1, 0, 21, 0},
      {"REPLACE('a' WITH 'bb' IN Fixed)", 1, 31, 11, 0},
      {"POS('a' IN Name)", 6, 0, 4, 0},
      {"OCCURS('a' IN Notes)", 6, 0, 4, 0},
      {"TRIM(BOTH 'x' FROM Fixed)", 1, 31, 11, 0},
      {"RTRIM(Name)", 1, 0, 21, 0},
      {"LENGTH(Name)", 6, 0, 4, 0},
      {"LEFT(Name FOR 3)", 1, 0, 21, 0},
      {"RIGHT(Notes, 3)", 3, 22, 8, 0},
      {"REPEAT(Name FOR 3)", 1, 0, 61, 0},
      {"REPEAT('ab' FOR Qty)", 1, 0, 3, 0},
      {"REPEAT(Name FOR 0)", 1, 0, 1, 0},
      {"REPEAT(Name FOR -2)", 1, 0, 21, 0},  // no constant: the text's size
      {"CONCAT(Name WITH Code)", 1, 0, 41, 0},
      {"CONCAT(Name WITH Notes)", 3, 22, 28, 0},
      {"CAST(Qty AS CHAR(10))", 1, 31, 11, 0},
      {"CAST(Qty AS VARCHAR(512))", 1, 0, 513, 0},
      {"CAST(Name AS WIDECHAR(256))", 1, 32, 257, 0},
      {"CAST(Name AS GUID)", 1, 50, 39, 0},
      {"CAST(Qty AS DECIMAL(10,2))", 8, 0, 34, 2},
      {"CAST(Qty AS DECIMAL)", 8, 0, 34, 0},
      {"CAST(Name AS DATE)", 2, 0, 4, 0},
      {"CAST(OrderDate AS TIMESTAMP)", 11, 0, 8, 0},
      {"CAST(Name AS BYTES(16))", 9, 0, 16, 0},
      {"CAST(Notes AS BLOB)", 3, 0, 8, 0},
      {"CAST(Qty AS LARGEINT)", 18, 0, 8, 0},
      {"CAST(NULL AS SMALLINT)", 5, 0, 2, 0},
      {"EXTRACT(YEAR FROM OrderDate)", 6, 0, 4, 0},
      {"EXTRACT(HOUR FROM At)", 6, 0, 4, 0},
      {"YEARSFROMMSECS(Big)", 6, 0, 4, 0},
      {"ABS(Price)", 7, 21, 8, 0},
      {"ROUND(Dec, 1)", 8, 0, 34, 2},
      {"TRUNCATE(Amount)", 7, 0, 8, 0},
      {"MOD(Small, Word)", 6, 0, 4, 0},
      {"MOD(Big, 2)", 18, 0, 8, 0},
      {"SQRT(Qty)", 7, 0, 8, 0},
      {"ATAN2(Qty, Amount)", 7, 0, 8, 0},
      {"POWER(Qty TO 2)", 7, 0, 8, 0},
      {"CEILING(Amount)", 18, 0, 8, 0},
      {"PI", 7, 0, 8, 0},
      {"RAND(10)", 7, 0, 8, 0},
      {"SIGN(Amount)", 6, 0, 4, 0},
      {"IF(Active THEN Qty ELSE Big)", 18, 0, 8, 0},
      {"IF(Qty > 1, NULL, Dec)", 8, 0, 34, 2},
      {"IFNULL(Name THEN Code ELSE 'x')", 1, 0, 21, 0},
      {"COALESCE(NULL, Price, Dec)", 8, 0, 34, 2},
      {"CASE WHEN Qty > 1 THEN 'a' ELSE Name END", 1, 0, 21, 0},
      {"CASE Qty WHEN 1 THEN Small WHEN 2 THEN Big END", 18, 0, 8, 0},
      {"TEXTSEARCH('abc' IN Name)", 4, 0, 2, 0},
      {"TEXTOCCURS('abc' IN Notes)", 6, 0, 4, 0},
      {"LASTAUTOINC('Orders')", 6, 0, 4, 0},
      {"CURRENT_DATE", 2, 0, 4, 0},
      {"CURRENT_GUID", 1, 0, 39, 0},
  };
  for (const TTyped& Case : Cases) ExpectTyped(Verify(Case.Text), Case);
}

// The text has two arguments and the verifier appends a third, a Boolean node of two bytes. Since
// it changes the tree, a second pass over the same tree has to find that node and not append a
// fourth.
TEST_F(VerifierTest, NullIfGainsTheEvaluatorsBooleanNode) {
  const TExpToken* Root = Verify("NULLIF(Qty, 0)");
  ExpectTyped(Root, {"NULLIF", 6, 0, 4, 0});
  // Must be fatal: the next lines index the third argument.
  ASSERT_EQ(Root->Arguments.size(), 3u);
  EXPECT_EQ(Root->Arguments[2]->DataType, 4);
  EXPECT_EQ(Root->Arguments[2]->DataSize, 2);
  // Verifying again replaces the node instead of adding another.
  Verifier.VerifyExpression(Tree, false, true);
  EXPECT_EQ(Tree->Arguments.size(), 3u);
}

// A string literal beside a date, time or timestamp is converted in place, on either side of an
// operator and inside argument lists. Times are milliseconds since midnight: '10:30' is 10 *
// 3600000 + 30 * 60000 = 37800000.
TEST_F(VerifierTest, StringLiteralsMeetingDatesAndTimesBecomeConstantsOfTheirType) {
  // Day numbers count from 0001-01-01 = 1, as Python's date.toordinal does.
  const struct {
    const char* Text;
    const char* Tree;
  } Cases[] = {
      {"OrderDate > '2007-11-30'", "GT(OrderDate,d:733010)"},
      {"'2007-11-30' = OrderDate", "EQ(d:733010,OrderDate)"},
      {"OrderDate IN ('2000-01-01', ShipDate)", "IN(OrderDate,d:730120,ShipDate)"},
      {"OrderDate BETWEEN '1-01-01' AND '9999-12-31'", "BETWEEN(OrderDate,d:1,d:3652059)"},
      {"At < '10:30'", "LT(At,t:37800000)"},
      {"COALESCE(OrderDate, '2007-11-30')", "COALESCE(OrderDate,d:733010)"},
      {"EXTRACT(YEAR FROM '2007-11-30')", "EXTRACTYEAR(d:733010)"},
      {"EXTRACT(MINUTE FROM '10:30')", "EXTRACTMINUTE(t:37800000)"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Dump(Verify(Case.Text)), Case.Tree) << Case.Text;
  // The printed tree shows no sizes, so they are checked on the nodes. The literal must take the
  // four bytes of a date, not the length of its text.
  const TExpToken* Root = Verify("OrderDate > '2007-11-30'");
  EXPECT_EQ(Root->RightToken->DataSize, 4);
  // Dump has no form for type 11 and would print "?11", so timestamps are checked by type and
  // size.
  Root = Verify("StampA = '2007-11-30 10:00'");
  EXPECT_EQ(Root->RightToken->DataType, 11);
  EXPECT_EQ(Root->RightToken->DataSize, 8);
  // No other operand gives the type here; the literal's own form decides, and a date with a time
  // part becomes a timestamp.
  Root = Verify("EXTRACT(DAY FROM '2007-11-30 10:00')");
  EXPECT_EQ(Root->Arguments[0]->DataType, 11);
}

// With Transform set, a bare operand standing as a condition becomes a comparison with TRUE. That
// covers the root and the operands of NOT, AND and OR, but not the condition of IF, where Active
// stays as it is. A NOT inside that condition still has its own operand rewritten. Comparisons,
// arithmetic such as Qty + 1 and the float column Amount are left alone.
TEST_F(VerifierTest, BooleanRewriteAppliesBelowNotAndOrOnly) {
  const struct {
    const char* Text;
    const char* Tree;
  } Cases[] = {
      {"Qty", "EQ(Qty,b:1)"},
      {"NOT Qty", "NOT(EQ(Qty,b:1))"},
      {"Active AND Qty", "AND(EQ(Active,b:1),EQ(Qty,b:1))"},
      {"Active OR Qty > 1", "OR(EQ(Active,b:1),GT(Qty,i:1))"},
      {"TRUE", "EQ(b:1,b:1)"},
      {"CAST(Name AS INTEGER)", "EQ(CAST(Name),b:1)"},
      {"TEXTSEARCH('a' IN Name)", "EQ(TEXTSEARCH(s:'a',Name),b:1)"},
      {"IF(Active THEN Qty ELSE 0)", "EQ(IF(Active,Qty,i:0),b:1)"},
      {"IF(NOT Qty THEN 'a' ELSE 'b') = 'a'", "EQ(IF(NOT(EQ(Qty,b:1)),s:'a',s:'b'),s:'a')"},
      {"Name = 'a'", "EQ(Name,s:'a')"},
      {"Amount", "Amount"},
      {"Qty + 1", "ADD(Qty,i:1)"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Dump(Verify(Case.Text, true)), Case.Tree) << Case.Text;
  }
  // The rewritten node links its new operands back to itself.
  const TExpToken* Root = Verify("NOT Qty", true);
  // NOT keeps its single operand on the left, so the new comparison is found there.
  const TExpToken* Equal = Root->LeftToken;
  EXPECT_EQ(Equal->ParentToken, Root);
  EXPECT_EQ(Equal->TokenText, "=");
  EXPECT_EQ(Equal->DataType, 4);
  EXPECT_EQ(Equal->DataSize, 2);
  EXPECT_EQ(Equal->LeftToken->ParentToken, Equal);
  EXPECT_EQ(Equal->LeftToken->FieldNumber, 1);
  EXPECT_EQ(Equal->RightToken->ParentToken, Equal);
  EXPECT_EQ(Equal->RightToken->TokenText, "TRUE");
  // The root is now the comparison and the cast its left operand. The cast's argument must name
  // the moved cast as parent, not the node above it.
  const TExpToken* Cast = Verify("CAST(Name AS INTEGER)", true)->LeftToken;
  EXPECT_EQ(Cast->Arguments[0]->ParentToken, Cast);
  // Without the rewrite a bare integer is no condition.
  EXPECT_EQ(Fail("Active AND Qty").Message,
            "Expected NULL, Boolean expression but instead found Qty in filter expression");
}

TEST_F(VerifierTest, ErrorsCarryMessageCodeAndPosition) {
  // Shared message openings; each case adds the operand as written and the context name the
  // fixture sets.
  const std::string Num =
      "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
      "expression but instead found ";
  const std::string Dtt = "Expected NULL, Date, Time, or Timestamp expression but instead found ";
  const std::string Length =
      "Length argument must be greater than 0 and less than or equal to 512 in filter expression";
  const struct {
    const char* Text;
    std::string Message;
    std::int32_t Line;
    std::int32_t Column;
    // Cases that leave this out run without the rewrite. "-Active" turns it on to show that the
    // operand of a minus sign is not made into a comparison but still refused.
    bool Transform = false;
  } Cases[] = {
      {"Qty > 'abc'", Num + "'abc' in filter expression", 1, 7},
      {"OrderDate > '2007-13-45'", Dtt + "'2007-13-45' in filter expression", 1, 13},
      {"Name + 1",
       "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 1 "
       "in filter expression",
       1, 8},
      {"-Active", Num + "Active in filter expression", 1, 2, true},
      {"Qty * Name", Num + "Name in filter expression", 1, 7},
      {"Name = Wide",
       "Expected NULL, FixedChar, GUID, or String expression but instead found Wide in filter "
       "expression",
       1, 8},
      {"OrderDate = At",
       "Expected NULL, Date, or Timestamp expression but instead found At in filter expression", 1,
       13},
      {"Raw > Name",
       "Expected NULL, Bytes, or VarBytes expression but instead found Name in filter expression",
       1, 7},
      {"Pic = Pic", "Expected NULL expression but instead found Pic in filter expression", 1, 7},
      {"COALESCE(NULL, NULL)",
       "At least one of the COALESCE expression arguments must be a non-NULL value in filter "
       "expression",
       1, 10},
      {"IF(Active THEN NULL ELSE NULL)",
       "At least one of the IF expression arguments must be a non-NULL value in filter "
       "expression",
       1, 16},
      {"CAST(Qty AS CHAR(0))", Length, 1, 18},
      {"CAST(Qty AS VARCHAR(513))", Length, 1, 21},
      {"CAST(Qty AS WIDECHAR(257))", Length, 1, 22},
      {"CAST(Qty AS BYTES(513))", Length, 1, 19},
      {"CAST(Qty AS VARBYTES(0))", Length, 1, 22},
      {"CAST(Qty AS DECIMAL(10,5))",
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to "
       "0 in filter expression",
       1, 24},
      {"CAST(OrderDate AS INTEGER)",
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, "
       "Integer, LargeInt, Currency, Float, or BCD expression but instead found OrderDate in "
       "filter expression",
       1, 6},
      {"EXTRACT(YEAR FROM 'abc')", Dtt + "'abc' in filter expression", 1, 19},
      {"EXTRACT(YEAR FROM Qty)", Dtt + "Qty in filter expression", 1, 19},
      {"TEXTSEARCH('abc' IN 'x')",
       "Expected column name but instead found 'x' in filter expression", 1, 21},
      {"LASTAUTOINC(Name)", "Expected constant value but instead found Name in filter expression",
       1, 13},
      {"Nope = 1", "Expected column name but instead found Nope in filter expression", 1, 1},
      {"UPPER(Qty)", "Expected NULL, Memo expression but instead found Qty in filter expression", 1,
       7},
      {"Qty = 1 AND\n  Name > 5",
       "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 5 in "
       "filter expression",
       2, 10},
  };
  for (const auto& Case : Cases) {
    // Fail also checks the database and table names on the error. If nothing is raised it returns
    // an empty record, so the message comparison fails as well.
    const TRaised Raised = Fail(Case.Text, Case.Transform);
    EXPECT_EQ(Raised.Code, VORLEX_INVALIDFILTER) << Case.Text;
    EXPECT_EQ(Raised.Message, Case.Message) << Case.Text;
    EXPECT_EQ(Raised.Line, Case.Line) << Case.Text;
    EXPECT_EQ(Raised.Column, Case.Column) << Case.Text;
  }
}

// Wide has the same data type as Name, 1, and differs in its subtype, 32, so these checks must
// look beyond the data type. The list of expected types varies with the operator, which is why
// just the tail of the message is matched.
TEST_F(VerifierTest, WideStringsFailEveryOperatorCheck) {
  for (const char* Text :
       {"Wide = 'a'", "Wide > Name", "Wide + Name", "Wide LIKE 'a%'", "UPPER(Wide)", "MAX(Wide)"}) {
    const TRaised Raised = Fail(Text);
    EXPECT_NE(Raised.Message.find("but instead found Wide"), std::string::npos) << Text;
  }
}

TEST_F(VerifierTest, ColumnsResolveThroughTheCallback) {
  const TExpToken* Root = Verify("Name = Code AND COUNT(*) > 0");
  // Resolved counts successful lookups since the fixture was built, and this is the first text it
  // verifies: Name and Code make two.
  EXPECT_EQ(Resolved, 2);  // "*" is never looked up
  // Field numbers are positions in the fixture's field list, counted from 1: Name is tenth and
  // Code eleventh.
  EXPECT_EQ(Root->LeftToken->LeftToken->FieldNumber, 10);
  EXPECT_EQ(Root->LeftToken->RightToken->FieldNumber, 11);
  EXPECT_EQ(Root->LeftToken->LeftToken->ParentToken, Root->LeftToken);
  EXPECT_EQ(Root->LeftToken->ParentToken, Root);

  // Untyped operands pass only when NULLs are allowed.
  Verifier.SetFieldCallback(nullptr, nullptr);
  EXPECT_EQ(Verify("Anything > 1")->DataType, 4);
  EXPECT_EQ(Fail("Anything > 1", false, false).Column, 1);
  EXPECT_EQ(Fail("NULL = 1", false, false).Column, 1);
}

// Stands in for the SQL engine's source tables of LASTAUTOINC and IDENT_CURRENT.
class StandInQueries : public TVerifierQueryServices {
 public:
  // A query is recognised by address alone: the user value given to SetFieldCallback must point at
  // the Query member.
  bool IsQuery(void* UserValue) override { return UserValue == &Query; }
  void* CreateFunctionSourceTable(void* ForQuery, const std::string& TableName) override {
    EXPECT_EQ(ForQuery, &Query);
    Names.push_back(TableName);
    return &Table;
  }
  // The values of Query and Table are not read; the two members exist to have distinct addresses.
  int Query = 0;
  int Table = 0;
  std::vector<std::string> Names;
};

TEST_F(VerifierTest, IdentityFunctionsGetASourceTableOnlyInQueries) {
  StandInQueries Queries;
  // The verifier holds a pointer to this local, so Queries has to outlive each verification below.
  Verifier.QueryServices = &Queries;
  Verify("LASTAUTOINC('Orders')");
  EXPECT_EQ(Tree->SourceTable, nullptr);  // a filter's user value is no query
  EXPECT_TRUE(Queries.Names.empty());

  // The user value now passes IsQuery. The null callback does no harm, as the next text names no
  // column.
  Verifier.SetFieldCallback(&Queries.Query, nullptr);
  Verify("IDENT_CURRENT('Data\\Orders.dat') + LASTAUTOINC('Lines')");
  EXPECT_EQ(Tree->LeftToken->SourceTable, &Queries.Table);
  EXPECT_EQ(Tree->RightToken->SourceTable, &Queries.Table);
  // The table name arrives as written in the literal, with its one backslash kept, and the left
  // operand is served before the right.
  EXPECT_EQ(Queries.Names, (std::vector<std::string>{"Data\\Orders.dat", "Lines"}));
  // A node that has its table keeps it.
  Verifier.VerifyExpression(Tree, false, true);
  EXPECT_EQ(Queries.Names.size(), 2u);
}

// Announces one function and puts it in slot 1, leaving slot 0 untouched. It takes an integer and
// a string and returns an integer.
bool SupplyFunctions(std::intptr_t, std::uint16_t& Count, TFunctionDefinition** Table, int) {
  auto* Definition = static_cast<TFunctionDefinition*>(AllocMem(sizeof(TFunctionDefinition)));
  SetFunctionName(*Definition, "Twice");
  Definition->ResultType = 6;
  Definition->ParamCount = 2;
  Definition->ParamTypes[0] = {6, 0};
  Definition->ParamTypes[1] = {1, 0};
  Count = 1;
  Table[1] = Definition;
  return true;
}

class CustomFunctionTest : public VerifierTest {
 protected:
  CustomFunctionTest() {
    // The callback has to be in place before GetFunctions, which loads the definitions the tests
    // rely on.
    DataEngine().SetGetCustomFunctionsCallback(0, SupplyFunctions);
    DataEngine().GetFunctions();
  }
  ~CustomFunctionTest() override {
    // The engine outlives the test, so both the loaded functions and the callback are removed;
    // otherwise later tests would still find Twice.
    DataEngine().FreeFunctions();
    DataEngine().SetGetCustomFunctionsCallback(0, nullptr);
  }
};

TEST_F(CustomFunctionTest, ArgumentsMeetTheDeclaredTypes) {
  ExpectTyped(Verify("Twice(Small, Fixed)"), {"Twice", 6, 0, 4, 0});
  // The declared integer result makes a bare call subject to the Boolean rewrite. The tree prints
  // the operator's name, the same for any custom function, and not Twice.
  EXPECT_EQ(Dump(Verify("Twice(Qty, Name)", true)), "EQ(CUSTOMFUNC(Qty,Name),b:1)");
  // An integer parameter also accepts a Boolean, so this list is longer than the one for
  // arithmetic. Columns show which argument failed: 7 is the first, 10 the second in "Twice(1,
  // Qty)".
  const TRaised Raised = Fail("Twice(Name, Name)");
  EXPECT_EQ(Raised.Message,
            "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, "
            "or BCD expression but instead found Name in filter expression");
  EXPECT_EQ(Raised.Column, 7);
  EXPECT_EQ(Fail("Twice(1, Qty)").Column, 10);
}

}  // namespace
}  // namespace vorlex
