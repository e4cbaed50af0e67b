// The functions bound to a table and sub-select IN through stand-in table
// services, and their answers when no table is at hand.
#include <string>

#include <gtest/gtest.h>

#include "engine/expressions/evaluator/evaluator_table_services.h"
#include "tests/engine/expressions/evaluator/tree_fixture.h"

namespace vorlex {
namespace {

using namespace test;

int GTable = 0;     // the stand-in table object
int GSubQuery = 0;  // the stand-in sub-query
// Written by TextSearch alone, while the length below is written by TextOccurs too. Neither is
// reset between tests, so check them only after an evaluation in the same test.
std::string GSeenColumn;
std::int32_t GSeenColumnLength = 0;

// For a foreign table it returns false and leaves Found and the recorded globals untouched.
bool TextSearch(void* Table, std::uint16_t FieldNumber, const std::string& FieldName,
                const char* Search, std::int32_t SearchLength, const char* Column,
                std::int32_t ColumnLength, bool& Found) {
  if (Table != &GTable) return false;
  GSeenColumn = FieldName + "#" + std::to_string(FieldNumber);
  GSeenColumnLength = ColumnLength;
  // The search reads the whole stated length of the column, as a text index
  // over a fixed-size field does.
  const std::string Text(Column, static_cast<std::size_t>(ColumnLength));
  Found =
      Text.find(std::string(Search, static_cast<std::size_t>(SearchLength))) != std::string::npos;
  return true;
}

bool TextOccurs(void* Table, std::uint16_t, const std::string&, const char* Search,
                std::int32_t SearchLength, const char* Column, std::int32_t ColumnLength,
                std::int32_t& Count) {
  if (Table != &GTable) return false;
  GSeenColumnLength = ColumnLength;
  const std::string Text(Column, static_cast<std::size_t>(ColumnLength));
  const std::string Word(Search, static_cast<std::size_t>(SearchLength));
  Count = 0;
  // Stepping on by one character, not by the word's length, also counts overlapping matches: "aa"
  // occurs twice in "aaa". In "red fox and red hen" the word "red" is found at 0 and at 12, so
  // Count ends at 2.
  for (std::size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + 1))
    ++Count;
  return true;
}

bool LastAutoInc(void* Table, std::int32_t& ID) {
  if (Table != &GTable) return false;
  // Differs from the 0 expected of a node without a table, so the two answers cannot be confused.
  ID = 4711;
  return true;
}

// Answers plain membership and ignores the node's operator; the negation for eoNOTSUBIN has to
// happen in the evaluator.
bool SubSelectHasRows(void* SubQuery, TExpToken& Node, void*, std::intptr_t, pEvaluateFieldCallback,
                      std::int32_t) {
  // The stand-in sub-query holds the values 1 and 2; the outer value is argument 1.
  if (SubQuery != &GSubQuery) return false;
  std::int32_t Outer = 0;
  // Needs argument 0 to hold its value already, as a 4-byte integer.
  std::memcpy(&Outer, Node.Arguments[0]->ValueData, 4);
  return Outer == 1 || Outer == 2;
}

class TableFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    Services.TextSearch = TextSearch;
    Services.TextOccurs = TextOccurs;
    Services.GetLastAutoIncID = LastAutoInc;
    Services.SubSelectHasRows = SubSelectHasRows;
    Previous = SetEvaluatorTableServices(&Services);
  }
  void TearDown() override { SetEvaluatorTableServices(Previous); }

  TEvaluatorTableServices Services;
  const TEvaluatorTableServices* Previous = nullptr;
};

TEST_F(TableFunctions, TextSearchReachesTheColumnsTable) {
  TTree T;
  T.Set("Notes", "red fox and red hen");
  TExpToken* Column = T.Column("Notes", VORLEX_TYPE_ZSTRING, 41);
  Column->SourceTable = &GTable;
  Column->FieldNumber = 3;
  TExpToken* Search = T.Predicate(eoTEXTSEARCH, {T.Text("fox"), Column});
  // Predicate builds an etEXTBINARY node; this turns it into a function node with the same boolean
  // type and size that NoTable gets from Func below.
  Search->TokenType = etFUNC;
  T.Evaluate(Search);
  EXPECT_EQ(Word(Search), 1);
  EXPECT_EQ(GSeenColumn, "Notes#3");
  EXPECT_EQ(GSeenColumnLength, 40);  // the column's size less the terminator

  TExpToken* Occurs = T.Func(eoTEXTOCCURS, VORLEX_TYPE_INT32, 4, {T.Text("red"), Column});
  T.Evaluate(Occurs);
  EXPECT_EQ(Read<std::int32_t>(Occurs), 2);
  EXPECT_EQ(GSeenColumnLength, 19);  // the text's own length

  // A column without a table: false and 0.
  TExpToken* Loose = T.Column("Notes", VORLEX_TYPE_ZSTRING, 41);
  TExpToken* NoTable = T.Func(eoTEXTSEARCH, VORLEX_TYPE_BOOL, 2, {T.Text("fox"), Loose});
  TExpToken* NoCount = T.Func(eoTEXTOCCURS, VORLEX_TYPE_INT32, 4, {T.Text("fox"), Loose});
  T.Evaluate(NoTable);
  T.Evaluate(NoCount);
  EXPECT_EQ(Word(NoTable), 0);
  EXPECT_EQ(Read<std::int32_t>(NoCount), 0);
}

TEST_F(TableFunctions, LastAutoIncrementValueOfTheNodesTable) {
  TTree T;
  TExpToken* Bound = T.Func(eoLASTAUTOINC, VORLEX_TYPE_INT32, 4, {});
  // Here the function node itself carries the table, whereas the text functions above find it on
  // their column argument.
  Bound->SourceTable = &GTable;
  TExpToken* Unbound = T.Func(eoIDENTCURRENT, VORLEX_TYPE_INT32, 4, {});
  T.Evaluate(Bound);
  T.Evaluate(Unbound);
  EXPECT_EQ(Read<std::int32_t>(Bound), 4711);
  EXPECT_EQ(Read<std::int32_t>(Unbound), 0);
}

TEST_F(TableFunctions, SubSelectInAsksTheSubQuery) {
  // Each pair is the outer value and the expected IN result. 3 is not among the sub-query's
  // values, so IN gives 0 and NOT IN gives 1 - 0 = 1.
  for (const auto& [Outer, In] : {std::pair{1, 1}, {2, 1}, {3, 0}}) {
    TTree T;
    TExpToken* SubQuery = T.Make(etCONST, eoCONST, 0, 0);
    // The sub-query travels on the second argument; both predicates share this one node, which the
    // tree owns.
    SubQuery->OwnerQuery = &GSubQuery;
    TExpToken* Positive = T.Predicate(eoSUBIN, {T.Int32(Outer), SubQuery});
    TExpToken* Negative = T.Predicate(eoNOTSUBIN, {T.Int32(Outer), SubQuery});
    T.Evaluate(Positive);
    T.Evaluate(Negative);
    EXPECT_EQ(Word(Positive), In) << Outer;
    EXPECT_EQ(Word(Negative), 1 - In) << Outer;
  }
}

// A plain TEST, so the fixture's SetUp does not run, and the null pointer takes out whatever
// services were installed.
TEST(TableFunctionsWithoutServices, AnswerNothingFound) {
  const TEvaluatorTableServices* Previous = SetEvaluatorTableServices(nullptr);
  TTree T;
  TExpToken* Column = T.Text("abc");
  // The column has a table and "abc" does contain "a", so the 0 expected below can come only from
  // the absent services.
  Column->SourceTable = &GTable;
  TExpToken* Search = T.Func(eoTEXTSEARCH, VORLEX_TYPE_BOOL, 2, {T.Text("a"), Column});
  TExpToken* SubIn = T.Predicate(eoSUBIN, {T.Int32(1), T.Make(etCONST, eoCONST, 0, 0)});
  T.Evaluate(Search);
  T.Evaluate(SubIn);
  EXPECT_EQ(Word(Search), 0);
  EXPECT_EQ(Word(SubIn), 0);
  // The EXPECT checks above do not leave the function when they fail, so the services are restored
  // even then.
  SetEvaluatorTableServices(Previous);
}

}  // namespace
}  // namespace vorlex
