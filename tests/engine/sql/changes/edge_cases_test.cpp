// What preparation refuses (with the item's position), what a value that
// does not fit its column does, the reading order of UPDATE over a changed
// key, and BLOB columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/changes/change_fixture.h"

namespace vorlex::testing {
namespace {

class EdgeTest : public ChangeTest {
 protected:
  void SetUp() override {
    ChangeTest::SetUp();
    MakeTable(*Shared, "t", {{"a"}, {"b", true, 10}, {"c"}}, {{"1", "x", "2"}});
    MakeTable(*Shared, "u", {{"a"}, {"d", true, 10}}, {{"1", "y"}});
  }
};

struct TRefusal {
  const char* Text;
  const char* Message;  // a part of the reported message
  int Line;
  int Column;
};

TEST_F(EdgeTest, PreparationRefusesAtTheOffendingItem) {
  const char* const Count = "The number of columns must match match the number of values";
  const TRefusal Cases[] = {
      // More values: at the last column; fewer: at the first without one.
      {"INSERT INTO t (a, b) VALUES (1, 'x', 3)", Count, 1, 19},
      {"INSERT INTO t (a, b, c) VALUES (1, 'x')", Count, 1, 22},
      // All columns stand at the place of the missing column list.
      {"INSERT INTO t VALUES (1, 'x')", Count, 1, 15},
      {"INSERT INTO t (a, b) SELECT a FROM u", Count, 1, 19},
      {"UPDATE t SET u.a = 1 FROM t, u",
       "Only columns from the table being updated can be assigned a value", 1, 14},
      {"UPDATE t SET zz = 1", "zz", 1, 14},
      {"UPDATE t SET *\n= 1", "*", 1, 14},
      {"INSERT INTO t (a) VALUES ('1')", "'1'", 1, 27},
      // The joined table would drive the table being changed.
      {"UPDATE t SET c = 1 FROM t RIGHT OUTER JOIN u ON t.a = u.a",
       "u table cannot be the target of a RIGHT OUTER JOIN", 1, 44},
      {"DELETE FROM t RIGHT OUTER JOIN u ON t.a = u.a",
       "u table cannot be the target of a RIGHT OUTER JOIN", 1, 32},
  };
  for (const TRefusal& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TReportedError Error = PrepareError(Case.Text);
    EXPECT_EQ(Error.Code, VORLEX_SQLPARSE);
    EXPECT_NE(Error.Message.find(Case.Message), std::string::npos) << Error.Message;
    EXPECT_EQ(Error.Line, Case.Line);
    EXPECT_EQ(Error.Column, Case.Column);
  }
}

TEST_F(EdgeTest, NumbersOutsideAnIntegerColumnAreRefusedNotWrapped) {
  Run("CREATE TABLE n (s SMALLINT, w WORD, i INTEGER, g LARGEINT)");
  const struct {
    const char* Text;
    bool Refused;
  } Cases[] = {
      {"INSERT INTO n (s) VALUES (70000)", true},
      {"INSERT INTO n (s) VALUES (-32769)", true},
      {"INSERT INTO n (w) VALUES (-1)", true},
      {"INSERT INTO n (w) VALUES (65536)", true},
      {"INSERT INTO n (i) VALUES (2147483648)", true},
      {"INSERT INTO n (i) VALUES (-2147483649)", true},
      {"INSERT INTO n (g) VALUES (1.0E19)", true},
      {"INSERT INTO n (s, w, i, g) VALUES (-32768, 65535, 2147483647, 9000000000000000000)", false},
      {"INSERT INTO n (s, w, i) VALUES (32767, 0, -2147483648)", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TReportedError Error = RunError(Case.Text);
    if (!Case.Refused) {
      EXPECT_EQ(Error.Code, 0) << Error.Message;
      continue;
    }
    EXPECT_EQ(Error.Code, VORLEX_SQLEXEC);
    EXPECT_NE(Error.Message.find("Internal error: type mismatch between column "),
              std::string::npos)
        << Error.Message;
    EXPECT_NE(Error.Message.find(" in INSERT statement"), std::string::npos) << Error.Message;
  }
  EXPECT_EQ(Count("n"), 2);

  // An UPDATE that overflows at its second row fails and the first row's
  // change is rolled back with the statement's own transaction.
  const TReportedError Error = RunError("UPDATE n SET s = s + 1");
  EXPECT_EQ(Error.Message,
            "Internal error: type mismatch between column s and constant value s + 1 in UPDATE "
            "statement");
  EXPECT_FALSE(Shared->InTransaction);
  EXPECT_EQ(Run("DELETE FROM n WHERE s = -32768"), 1);
}

TEST_F(EdgeTest, UpdateOfAnIndexedKeyChangesEachRowOnce) {
  Run("CREATE TABLE pk (k INTEGER, v INTEGER, PRIMARY KEY (k))");
  for (int I = 1; I <= 50; ++I) {
    Run("INSERT INTO pk VALUES (" + std::to_string(I) + ", 0)");
  }
  EXPECT_EQ(Run("UPDATE pk SET k = k + 1000, v = v + 1"), 50);
  EXPECT_EQ(Run("UPDATE pk SET k = k + 1000, v = v + 1 WHERE k > 1010"), 40);
  TTuples Expected;
  for (int I = 1; I <= 50; ++I) {
    Expected.push_back({std::to_string(I > 10 ? I + 2000 : I + 1000), I > 10 ? "2" : "1"});
  }
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Rows("pk"), Expected);
}

TEST_F(EdgeTest, WideRecordsAndValuesKeepEveryColumn) {
  // Records wider than a few thousand bytes and strings as wide as a column
  // takes are built in working memory of their own size; each value still
  // lands whole in its own column, in rows given as text and as parameters.
  std::string Columns;
  for (int I = 0; I < 12; ++I) Columns += "s" + std::to_string(I) + " VARCHAR(500), ";
  Run("CREATE TABLE wide (" + Columns + "n INTEGER)");
  std::string Names;
  std::string Values;
  std::vector<std::string> Expected;
  for (int I = 0; I < 12; ++I) {
    const std::string Text(500 - I, static_cast<char>('a' + I));
    Names += "s" + std::to_string(I) + ", ";
    Values += "'" + Text + "', ";
    Expected.push_back(Text);
  }
  Expected.push_back("7");
  EXPECT_EQ(Run("INSERT INTO wide (" + Names + "n) VALUES (" + Values + "7)"), 1);
  TParameterBlock Block;
  for (int I = 0; I < 12; ++I) Block.AddString(Expected[static_cast<std::size_t>(I)], 500);
  Block.AddInteger(7);
  std::string Marks;
  for (int I = 0; I < 12; ++I) Marks += "?, ";
  EXPECT_EQ(Run("INSERT INTO wide (" + Names + "n) VALUES (" + Marks + "?)", Block.Parameters()),
            1);
  EXPECT_EQ(Rows("wide"), (TTuples{Expected, Expected}));
}

TEST_F(EdgeTest, BlobColumnsTakeTheWholeValueAndANullUpdateEmptiesThem) {
  Run("CREATE TABLE m (id INTEGER, body MEMO, PRIMARY KEY (id))");
  EXPECT_EQ(Run("INSERT INTO m VALUES (1, 'first text')"), 1);
  EXPECT_EQ(Run("INSERT INTO m VALUES (2, NULL)"), 1);
  EXPECT_EQ(BlobTexts(*Shared, "m", 2), (std::vector<std::string>{"first text", "NULL"}));
  EXPECT_EQ(Run("UPDATE m SET body = 'second' WHERE id = 1"), 1);
  EXPECT_EQ(BlobTexts(*Shared, "m", 2), (std::vector<std::string>{"second", "NULL"}));
  // NULL into a BLOB column through UPDATE empties the BLOB, which the
  // table then keeps as a NULL field.
  EXPECT_EQ(Run("UPDATE m SET body = NULL"), 2);
  EXPECT_EQ(BlobTexts(*Shared, "m", 2), (std::vector<std::string>{"NULL", "NULL"}));
  // A copy reads the source BLOB whole.
  Run("CREATE TABLE m2 (id INTEGER, body MEMO)");
  Run("UPDATE m SET body = 'copied' WHERE id = 2");
  EXPECT_EQ(Run("INSERT INTO m2 SELECT id, body FROM m WHERE id = 2"), 1);
  EXPECT_EQ(BlobTexts(*Shared, "m2", 2), (std::vector<std::string>{"copied"}));
}

TEST_F(EdgeTest, AStringLongerThanItsColumnIsCut) {
  EXPECT_EQ(Run("INSERT INTO t (a, b) VALUES (9, 'abcdefghijklmnop')"), 1);
  EXPECT_EQ(Rows("t").back(), (std::vector<std::string>{"9", "abcdefghij", "NULL"}));
}

}  // namespace
}  // namespace vorlex::testing
