// ALTER TABLE carried out: every kept column keeps its values through added,
// redefined (renamed, widened, moved) and dropped columns; a statement that
// changes nothing leaves the table's files as they were; a primary key
// changes once the table's own is dropped; and a data-lost answer that stops
// the alter leaves the table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/cursor/alter/data_loss.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

// A record's values by column name.
using TNamedRow = std::map<std::string, TValue>;

// A string value's text; "" for NULL.
std::string Text(const TValue& Value) {
  return std::holds_alternative<std::string>(Value) ? std::get<std::string>(Value) : "";
}

// One question the statement's callback received.
struct TQuestion {
  std::uint8_t Cause = 0;
  std::string Context;
  bool operator==(const TQuestion&) const = default;
};

class AlterExecutionTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    // The rebuilt table is made beside the old one, where a leftover shows.
    Session->SetPrivateDirectory(Directory.Path() + "/");
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), c FLOAT, d SMALLINT, PRIMARY KEY (a))");
    Run("CREATE INDEX byb ON t (b)");
    AppendRows("t", {{std::int32_t{4}, std::string("delta"), 4.25, std::int32_t{-4}},
                     {std::int32_t{1}, std::string("alpha"), 1.5, std::int32_t{10}},
                     {std::int32_t{3}, TValue{}, TValue{}, std::int32_t{10}},
                     {std::int32_t{2}, std::string("charlie"), 2.5, TValue{}}});
  }

  // Every record of Table in the order of Index, by column name.
  std::vector<TNamedRow> Named(const std::string& Table, const std::string& Index = "") {
    auto Cursor = OpenTable(Table);
    Cursor->SetIndexName(Index);
    std::vector<TNamedRow> Result;
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(nullptr) == 0) {
      TNamedRow Row;
      for (std::uint16_t FieldNo = 1; FieldNo <= Cursor->GetFieldCount(); ++FieldNo)
        Row[Cursor->GetFieldDefinition(FieldNo)->Name] = FieldValue(*Cursor, FieldNo);
      Result.push_back(Row);
    }
    Cursor->CloseCursor(false);
    return Result;
  }

  std::vector<std::string> ColumnNames(const std::string& Table) {
    auto Cursor = OpenTable(Table);
    std::vector<std::string> Names;
    for (std::uint16_t FieldNo = 1; FieldNo <= Cursor->GetFieldCount(); ++FieldNo)
      Names.push_back(Cursor->GetFieldDefinition(FieldNo)->Name);
    Cursor->CloseCursor(false);
    return Names;
  }

  // Answers every data-lost question with Continue (and records it).
  void AnswerDataLost(bool Continue) {
    Answer = Continue;
    Statement->SetDataLostCallback(
        reinterpret_cast<std::intptr_t>(this),
        [](std::intptr_t Self, std::uint8_t Cause, const std::string& Context, bool& Go, bool&) {
          auto& Fixture = *reinterpret_cast<AlterExecutionTest*>(Self);
          Fixture.Questions.push_back({Cause, Context});
          Go = Fixture.Answer;
          return true;
        });
  }

  // The bytes of t's files and the names in the directory: what a statement
  // that changes nothing leaves as it was.
  struct TSnapshot {
    std::vector<std::string> Files;
    std::vector<std::string> Entries;
    bool operator==(const TSnapshot&) const = default;
  };
  TSnapshot Snapshot() const { return {TableFiles("t"), DirectoryEntries()}; }

  bool Answer = false;
  std::vector<TQuestion> Questions;
};

TEST_F(AlterExecutionTest, KeptColumnsKeepTheirValuesThroughEveryKindOfChange) {
  struct TStep {
    std::string Text;
    std::vector<std::string> Columns;            // in order afterwards
    std::map<std::string, std::string> Renamed;  // new name -> old name
    std::vector<std::string> Dropped;            // old names
    std::map<std::string, TValue> Added;         // every record's value
  };
  const std::vector<TStep> Steps = {
      {"ALTER TABLE t ADD x INTEGER AT 1 DEFAULT 7",
       {"x", "a", "b", "c", "d"},
       {},
       {},
       {{"x", std::int32_t{7}}}},
      {"ALTER TABLE t REDEFINE b bb VARCHAR(40) AT 1",
       {"bb", "x", "a", "c", "d"},
       {{"bb", "b"}},
       {},
       {}},
      {"ALTER TABLE t DROP c", {"bb", "x", "a", "d"}, {}, {"c"}, {}},
      {"ALTER TABLE t REDEFINE a AT 99, ADD y INTEGER AT 2, DROP x, REDEFINE d d2",
       {"bb", "y", "d2", "a"},
       {{"d2", "d"}},
       {"x"},
       {{"y", TValue{}}}},
  };
  std::vector<TNamedRow> Expected = Named("t");
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Text);
    EXPECT_EQ(Run(Step.Text), 0);
    for (TNamedRow& Row : Expected) {
      for (const std::string& Name : Step.Dropped) Row.erase(Name);
      for (const auto& [New, Old] : Step.Renamed) {
        Row[New] = Row[Old];
        Row.erase(Old);
      }
      for (const auto& [Name, Value] : Step.Added) Row[Name] = Value;
    }
    EXPECT_EQ(ColumnNames("t"), Step.Columns);
    EXPECT_EQ(Named("t"), Expected) << "in primary-key order";
    // The index over b follows the column wherever it moved.
    std::vector<std::string> ByB;
    for (const TNamedRow& Row : Named("t", "byb"))
      ByB.push_back(Text(Row.at(Row.contains("bb") ? "bb" : "b")));
    EXPECT_EQ(ByB, (std::vector<std::string>{"", "alpha", "charlie", "delta"}));
  }
}

TEST_F(AlterExecutionTest, AStatementThatChangesNothingLeavesTheFilesAsTheyWere) {
  const TSnapshot Before = Snapshot();
  for (const char* Text : {"ALTER TABLE t REDEFINE b VARCHAR(10)", "ALTER TABLE t REDEFINE c AT 3",
                           "ALTER TABLE t USER MAJOR VERSION 1", "ALTER TABLE t DESCRIPTION ''",
                           "ALTER TABLE t REDEFINE a AT 2, REDEFINE a AT 1"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Run(Text), 0);
    EXPECT_EQ(Snapshot(), Before);
  }
}

TEST_F(AlterExecutionTest, APrimaryKeyIsAddedOnlyAfterTheTablesOwnIsDropped) {
  const TSnapshot Before = Snapshot();
  EXPECT_EQ(RunError("ALTER TABLE t ADD PRIMARY KEY (b)").Code, VORLEX_SQLPARSE);
  EXPECT_EQ(Snapshot(), Before);

  const std::vector<TNamedRow> Stored = Named("t");
  EXPECT_EQ(Run("ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (b, a)"), 0);
  const std::vector<TNamedRow> After = Named("t");
  std::vector<std::string> Order;
  for (const TNamedRow& Row : After) Order.push_back(Text(Row.at("b")));
  EXPECT_EQ(Order, (std::vector<std::string>{"", "alpha", "charlie", "delta"}));
  EXPECT_EQ(After.size(), Stored.size());
  for (const TNamedRow& Row : Stored)
    EXPECT_NE(std::find(After.begin(), After.end(), Row), After.end());
  // The table's own primary key again: ADD is refused once more.
  EXPECT_EQ(RunError("ALTER TABLE t ADD PRIMARY KEY (a)").Code, VORLEX_SQLPARSE);
}

TEST_F(AlterExecutionTest, AStoppedAlterLeavesTheTableAsItWas) {
  struct TCase {
    const char* Text;
    TQuestion Asked;
  };
  // A dropped column is asked about in a table rebuild; duplicates of a
  // new primary key in an index rebuild.
  const TCase Cases[] = {
      {"ALTER TABLE t DROP c", {DataLossFieldDeletion, "c"}},
      {"ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (d)", {DataLossKeyViolation, ""}},
  };
  const TSnapshot Before = Snapshot();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Questions.clear();
    AnswerDataLost(false);
    EXPECT_EQ(Run(Case.Text), 0);
    ASSERT_EQ(Questions.size(), 1u) << "asked once, then stopped";
    EXPECT_EQ(Questions[0].Cause, Case.Asked.Cause);
    if (!Case.Asked.Context.empty()) {
      EXPECT_EQ(Questions[0].Context, Case.Asked.Context);
    }
    EXPECT_EQ(Snapshot(), Before);
  }
}

TEST_F(AlterExecutionTest, WithoutACallbackADroppedColumnGoesButNoRecordIsLost) {
  const TSnapshot Before = Snapshot();
  // Two records share d = 10: a primary key over d would lose one.
  EXPECT_EQ(RunError("ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (d)").Code, VORLEX_KEYVIOL);
  EXPECT_EQ(Snapshot(), Before);

  EXPECT_EQ(Run("ALTER TABLE t DROP c NOBACKUP"), 0);
  EXPECT_EQ(ColumnNames("t"), (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(Named("t").size(), 4u);
  EXPECT_EQ(DirectoryEntries(), Before.Entries) << "no backup files under NOBACKUP";

  // An accepting callback gives up the duplicate.
  AnswerDataLost(true);
  EXPECT_EQ(Run("ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (d)"), 0);
  EXPECT_EQ(Named("t").size(), 3u);
}

}  // namespace
}  // namespace vorlex::testing
