// A prepared INSERT executed again and again with its values bound in one
// shape: every row stores that execution's own values (never those of a row
// before), converted, cut and nulled as its columns require, whatever the
// order of the columns and whether a value is a marker by itself; and a
// block that no longer holds its values is refused as on the first row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

class ValuesInBlockTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    Run("CREATE TABLE v (a INTEGER, b VARCHAR(6), c VARCHAR(12), d INTEGER)");
  }
};

// Texts of one to nine characters.
std::string TextOf(int N) {
  return std::string(1, static_cast<char>('a' + N % 26)) + std::string(N % 9, 'x');
}

TEST_F(ValuesInBlockTest, EachRowStoresItsOwnValuesInARepeatedShape) {
  // Every value typed as its column, as a statement is verified once for:
  // b in a slot wider than its column (texts past six characters are cut),
  // c in one narrower than its column.
  Prepare("INSERT INTO v VALUES (?, ?, ?, ?)");
  TTuples Expected;
  // Phases of one shape each: d null on every row, then d given.
  for (const bool NullD : {true, false}) {
    for (int N = 0; N < 30; ++N) {
      const int Row = NullD ? N : 100 + N;
      TParameterBlock Block;
      Block.AddInteger(Row);
      Block.AddString(TextOf(Row), 9);
      Block.AddString(TextOf(Row + 1).substr(0, 3), 3);
      if (NullD) {
        Block.AddNull(VORLEX_TYPE_INT32, 4);
      } else {
        Block.AddInteger(-Row);
      }
      ASSERT_EQ(Execute(Block.Parameters()), 1) << Row;
      Expected.push_back({std::to_string(Row), TextOf(Row).substr(0, 6),
                          TextOf(Row + 1).substr(0, 3),
                          NullD ? std::string("NULL") : std::to_string(-Row)});
    }
  }
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Rows("v"), Expected);
}

TEST_F(ValuesInBlockTest, ColumnOrderAndValuesThatAreNotLoneMarkers) {
  const struct {
    const char* Text;
    int AddedToA;
  } Cases[] = {
      {"INSERT INTO v (b, a) VALUES (?, ?)", 0},
      {"INSERT INTO v (b, a) VALUES (?, ? + 1)", 1},
      {"INSERT INTO v (b, a) VALUES (UPPER(?), ?)", 0},
  };
  int Base = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Run("DELETE FROM v");
    Prepare(Case.Text);
    const bool Upper = std::string(Case.Text).find("UPPER") != std::string::npos;
    TTuples Expected;
    for (int N = Base; N < Base + 12; ++N) {
      TParameterBlock Block;
      Block.AddString(TextOf(N), 9);
      Block.AddInteger(N);
      ASSERT_EQ(Execute(Block.Parameters()), 1);
      std::string B = TextOf(N).substr(0, 6);
      if (Upper) std::transform(B.begin(), B.end(), B.begin(), ::toupper);
      Expected.push_back({std::to_string(N + Case.AddedToA), B, "NULL", "NULL"});
    }
    Base += 12;
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Rows("v"), Expected);
  }
}

TEST_F(ValuesInBlockTest, ABlockShorterThanItsDefinitionsIsRefusedAfterRowsWentIn) {
  Prepare("INSERT INTO v (a, b) VALUES (?, ?)");
  for (int N = 0; N < 3; ++N) {
    TParameterBlock Block;
    Block.AddInteger(N);
    Block.AddString(TextOf(N), 9);
    ASSERT_EQ(Execute(Block.Parameters()), 1);
  }
  TParameterBlock Block;
  Block.AddInteger(7);
  Block.AddString("short", 9);
  TStatementParameters Cut = Block.Parameters();
  Cut.BufferSize -= 1;  // the text's last byte lies outside
  const TReportedError Error = ErrorOf([&] { Execute(Cut); });
  EXPECT_EQ(Error.Code, VORLEX_SQLEXEC);
  EXPECT_NE(Error.What.find("Parameter 2 lies outside the parameter buffer"), std::string::npos)
      << Error.What;
  // The whole block goes in afterwards, in the same shape.
  EXPECT_EQ(Execute(Block.Parameters()), 1);
  EXPECT_EQ(Count("v"), 4);
}

TEST_F(ValuesInBlockTest, ABlockChangedInPlaceIsReadInItsNewShape) {
  // One block, at one address, whose bytes and definitions the caller
  // changes between executions: each row goes in as a statement prepared
  // for that row alone puts it in (the same block replayed into w).
  Run("CREATE TABLE w (a INTEGER, b VARCHAR(6), c VARCHAR(12), d INTEGER)");
  TParameterBlock Block;
  Block.AddInteger(1);
  Block.AddString("abcdefgh", 9);
  Block.AddInteger(0);  // d: the step, naming the row
  const auto SetA = [&](std::int32_t Value) {
    std::memcpy(&Block.Buffer()[Block.Definition(0).Offset + 1u], &Value, 4);
  };
  const struct {
    const char* Name;
    std::function<void()> Change;
  } Steps[] = {
      {"as built", [] {}},
      {"a null", [&] { Block.Buffer()[Block.Definition(0).Offset] = 0; }},
      {"a given again",
       [&] {
         Block.Buffer()[Block.Definition(0).Offset] = 1;
         SetA(5);
       }},
      {"b's slot narrowed", [&] { Block.Definition(1).PhysicalSize = 4; }},
      {"a as a small integer",
       [&] {
         Block.Definition(0).DataType = VORLEX_TYPE_INT16;
         Block.Definition(0).PhysicalSize = 2;
         const std::int16_t Value = 42;
         std::memcpy(&Block.Buffer()[Block.Definition(0).Offset + 1u], &Value, 2);
       }},
      {"a as an integer again",
       [&] {
         Block.Definition(0).DataType = VORLEX_TYPE_INT32;
         Block.Definition(0).PhysicalSize = 4;
         SetA(7);
       }},
      {"b's slot widened again", [&] { Block.Definition(1).PhysicalSize = 10; }},
  };
  Prepare("INSERT INTO v (a, b, d) VALUES (?, ?, ?)");
  std::vector<TParameterBlock> Replays;
  std::int32_t Step = 0;
  for (const auto& Each : Steps) {
    SCOPED_TRACE(Each.Name);
    Each.Change();
    std::memcpy(&Block.Buffer()[Block.Definition(2).Offset + 1u], &Step, 4);
    ++Step;
    ASSERT_EQ(Execute(Block.Parameters()), 1);
    Replays.push_back(Block);
  }
  for (const TParameterBlock& Replay : Replays) {
    Prepare("INSERT INTO w (a, b, d) VALUES (?, ?, ?)");
    ASSERT_EQ(Execute(Replay.Parameters()), 1);
  }
  EXPECT_EQ(Rows("v"), Rows("w"));
  EXPECT_EQ(Count("v"), static_cast<std::int32_t>(std::size(Steps)));
}

}  // namespace
}  // namespace vorlex::testing
