// A canned SELECT serves its WHERE from the source cursor's indexes where
// they answer it and judges the rest row by row: whichever road a condition
// takes, the rows equal SQLite's, also when the statement runs again with
// new values over a table that lost and gained records meanwhile.
#include <algorithm>
#include <variant>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/sql/parameter_block.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {
namespace {

const std::vector<TColumnSpec> kItems = {{"id", false, 0}, {"k", false, 0}, {"s", true, 8}};

std::vector<TRow> ItemRows(int First, int Last) {
  std::vector<TRow> Rows;
  const char* Texts[] = {"abc", "Abd", "b", "ab%", "xyz"};
  for (int I = First; I <= Last; ++I) {
    TCell Text = I % 6 == 0 ? TCell() : TCell(Texts[I % 5]);
    Rows.push_back({std::to_string(I), std::to_string(I * 7 % 13), Text});
  }
  return Rows;
}

class CannedWhereTest : public SqlTest {
 protected:
  void SetUp() override {
    SqlTest::SetUp();
    // id and k indexed; s read from the records.
    MakeTable(*Database, "items", kItems, ItemRows(1, 60), {{1}, {2}});
    Peer.MakeTable("items", kItems, ItemRows(1, 60));
    Peer.Execute("PRAGMA case_sensitive_like = ON");
  }

  // The rows of Sql's result (canned unless Live), sorted.
  TTuples Rows(const std::string& Sql, bool Live, const TStatementParameters& Parameters = {}) {
    Statement->SetRequestLive(Live);
    Prepare(Sql);
    EXPECT_EQ(Statement->GetLiveResult(), Live) << Sql;
    return Read(Parameters);
  }

  // The rows of the prepared statement run with Parameters, sorted.
  TTuples Read(const TStatementParameters& Parameters = {}, std::string* Plan = nullptr) {
    std::string Text;
    TExecuteOptions Options;
    Options.GeneratePlan = Plan != nullptr;
    TDataCursor& Cursor = *Statement->ExecuteStatement(Parameters, Options, Text);
    // Long plan lines wrap after a space; the sentences are searched whole.
    if (Plan != nullptr) {
      Plan->clear();
      for (const char C : Text)
        if (C != '\n' && C != '\r') Plan->push_back(C);
    }
    TTuples Result;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      std::vector<std::string> Row;
      for (std::uint16_t Field = 1; Field <= Cursor.GetFieldCount(); ++Field) {
        Row.push_back(FieldText(Cursor, Field, Buffer.data(), true));
      }
      Result.push_back(Row);
    }
    std::sort(Result.begin(), Result.end());
    return Result;
  }

  // Runs a change on both sides through a statement of its own.
  void Change(const std::string& Sql) {
    TQueryStatement Other(Database.get());
    Other.PrepareStatement(Sql, 1, 1);
    std::string Plan;
    Other.ExecuteStatement({}, {}, Plan);
    Peer.Execute(Sql);
  }

  TSqlitePeer Peer;
};

TEST_F(CannedWhereTest, EveryShapeEqualsThePeerCannedAndLive) {
  const char* Conditions[] = {
      "id = 17",
      "k = 3",
      "id > 50",
      "k >= 4 AND k < 7",
      "k > 2 AND k <= 5 AND s = 'b'",
      "id >= 10 AND id < 10",
      "k >= 9 AND k < 3",
      "k <= 8 AND k > 8",
      "k >= 2 AND k <> 4 AND id < 40",
      "k <> 5 AND k <> 6",
      "k BETWEEN 2 AND 4 OR id < 4",
      "k IN (1, 12) AND id > 5",
      "NOT (k < 10) AND id <= 55",
      "s = 'abc' AND k < 6",
      "s IS NULL OR k = 0",
      "s LIKE 'ab%' AND k >= 3",
      "s LIKE '%'",
      "k >= 1 AND s LIKE '%%'",
      "3 > k",
  };
  for (const char* Condition : Conditions) {
    const std::string Sql = std::string("SELECT * FROM items WHERE ") + Condition;
    SCOPED_TRACE(Sql);
    const TTuples Expected = Peer.Query(Sql);
    EXPECT_EQ(Rows(Sql, false), Expected);
    EXPECT_EQ(Rows(Sql, true), Expected);
  }
}

TEST_F(CannedWhereTest, ReExecutionFollowsNewValuesAndChangedRecords) {
  const std::string Text = "SELECT id, k, s FROM items WHERE k >= ? AND k < ? AND id > ?";
  struct TRun {
    std::int32_t Low, High, After;
    // Applied to both sides before the run.
    const char* Change;
  };
  const TRun Runs[] = {
      {2, 5, 0, nullptr},
      {0, 13, 30, nullptr},
      {4, 4, 0, nullptr},
      {3, 9, 10, "DELETE FROM items WHERE k = 5 OR id < 8"},
      {1, 7, 0, "INSERT INTO items VALUES (61, 4, 'new')"},
      {5, 6, 0, "DELETE FROM items WHERE id > 58"},
      {0, 13, 0, nullptr},
  };
  Statement->SetRequestLive(false);
  Prepare(Text);
  for (const TRun& Run : Runs) {
    if (Run.Change != nullptr) Change(Run.Change);
    TParameterBlock Block;
    Block.AddInteger(Run.Low);
    Block.AddInteger(Run.High);
    Block.AddInteger(Run.After);
    const std::string Sql = "SELECT id, k, s FROM items WHERE k >= " + std::to_string(Run.Low) +
                            " AND k < " + std::to_string(Run.High) + " AND id > " +
                            std::to_string(Run.After);
    SCOPED_TRACE(Sql);
    EXPECT_EQ(Read(Block.Parameters()), Peer.Query(Sql));
  }
}

// A statement run again with one condition keeps the filter its WHERE
// became and binds the new values into it: every run equals the peer's
// rows, also after another session changed the table, and also when a new
// value changes the filter's shape (a LIKE pattern that takes every row, a
// NULL), which makes a new filter; so does every run of a WHERE with AND.
TEST_F(CannedWhereTest, ReExecutionRebindsTheKeptFilterToEveryNewValue) {
  using TValue = std::variant<std::int32_t, std::string, std::monostate>;
  struct TCase {
    const char* Text;
    std::vector<std::vector<TValue>> Runs;
    // Every run binds into the first run's filter.
    bool KeepsFilter;
  };
  const std::vector<TCase> Cases = {
      {"SELECT * FROM items WHERE id = ?", {{17}, {5}, {99}, {61}, {0}}, true},
      {"SELECT * FROM items WHERE k > ?", {{10}, {2}, {12}, {-1}}, true},
      {"SELECT id, s FROM items WHERE id BETWEEN ? AND ?", {{3, 9}, {50, 70}, {9, 3}}, false},
      {"SELECT * FROM items WHERE k IN (?, ?)", {{1, 12}, {4, 4}, {0, 99}}, true},
      // A text longer than the column holds matches nothing, before and
      // after texts that fit.
      {"SELECT * FROM items WHERE s = ?", {{"b"}, {"abcdefghijkl"}, {"abc"}, {"zz"}}, false},
      {"SELECT * FROM items WHERE s LIKE ?", {{"ab%"}, {"%"}, {"A%"}, {"ab%"}, {"a_c"}}, false},
      {"SELECT * FROM items WHERE k = ?", {{3}, {std::monostate{}}, {3}}, false},
      // Under an AND the operands' estimates pick the side the others are
      // judged within, so new values make a new filter: a range, values
      // that swap the cheaper side, a NULL and LIKE patterns.
      {"SELECT * FROM items WHERE id >= ? AND id < ?", {{3, 9}, {50, 70}, {9, 3}, {0, 99}}, false},
      {"SELECT * FROM items WHERE k = ? AND id > ?", {{3, 0}, {0, 58}, {12, 1}, {3, 55}}, false},
      {"SELECT * FROM items WHERE k > ? AND s LIKE ?",
       {{2, "ab%"}, {2, "%"}, {std::monostate{}, "a_c"}, {10, "A%"}, {0, "ab%"}},
       false},
  };
  // Another session of the same engine, writing between the runs.
  TDataSession OtherSession(&Engine->Engine());
  TDataDirectory OtherDatabase(&OtherSession, "Other", Directory.Path() + "/");
  int Inserted = 0;
  for (const bool Live : {false, true}) {
    for (const TCase& Case : Cases) {
      Statement->SetRequestLive(Live);
      Prepare(Case.Text);
      ASSERT_EQ(Statement->GetLiveResult(), Live) << Case.Text;
      const TFilter* FirstFilter = nullptr;
      for (std::size_t Run = 0; Run < Case.Runs.size(); ++Run) {
        if (Run == 2) {
          // A row the next runs can find, written by the other session.
          const std::string Insert = "INSERT INTO items VALUES (" + std::to_string(61 + Inserted) +
                                     ", 3, 'ab" + std::to_string(Inserted) + "')";
          ++Inserted;
          TQueryStatement Writer(&OtherDatabase);
          Writer.PrepareStatement(Insert, 1, 1);
          std::string Plan;
          Writer.ExecuteStatement({}, {}, Plan);
          Peer.Execute(Insert);
        }
        TParameterBlock Block;
        std::string Sql = Case.Text;
        for (const TValue& Value : Case.Runs[Run]) {
          std::string Literal = "NULL";
          if (const auto* Number = std::get_if<std::int32_t>(&Value)) {
            Block.AddInteger(*Number);
            Literal = std::to_string(*Number);
          } else if (const auto* Text = std::get_if<std::string>(&Value)) {
            Block.AddString(*Text,
                            static_cast<std::uint16_t>(std::max<std::size_t>(8, Text->size())));
            Literal = "'" + *Text + "'";
          } else {
            Block.AddInteger(0, true);
          }
          Sql.replace(Sql.find('?'), 1, Literal);
        }
        SCOPED_TRACE(Sql + (Live ? " (live)" : " (canned)"));
        EXPECT_EQ(Read(Block.Parameters()), Peer.Query(Sql));
        if (!Case.KeepsFilter) continue;
        TDataCursor& Source =
            *PreparedQuery(*Statement->GetQuery()).SourceTables().front()->GetCursor();
        ASSERT_EQ(Source.Filters().GetFilterCount(), 1);
        if (Run == 0) FirstFilter = Source.Filters().GetFilter(0);
        EXPECT_EQ(Source.Filters().GetFilter(0), FirstFilter);
      }
    }
  }
}

// A live result run again stands before its first row, as the first run
// left it, wherever the reader left the cursor: read on without a move to
// the beginning it gives its rows forward, and none backward.
TEST_F(CannedWhereTest, ReExecutedLiveResultStandsAtItsBeginning) {
  Statement->SetRequestLive(true);
  Prepare("SELECT * FROM items WHERE k > ?");
  ASSERT_TRUE(Statement->GetLiveResult());
  for (const std::int32_t Value : {10, 2, 12, 11}) {
    SCOPED_TRACE(Value);
    TParameterBlock Block;
    Block.AddInteger(Value);
    std::string Plan;
    TDataCursor& Cursor = *Statement->ExecuteStatement(Block.Parameters(), {}, Plan);
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    EXPECT_NE(Cursor.GetPriorRecord(Buffer.data()), 0);
    TTuples Forward;
    while (Cursor.GetNextRecord(Buffer.data()) == 0)
      Forward.push_back({FieldText(Cursor, 1, Buffer.data(), true)});
    const std::string Sql = "SELECT id FROM items WHERE k > " + std::to_string(Value);
    std::sort(Forward.begin(), Forward.end());
    EXPECT_EQ(Forward, Peer.Query(Sql));
    // Left partway through the set for the next run.
    Cursor.SetToBegin();
    Cursor.GetNextRecord(Buffer.data());
    Cursor.GetNextRecord(Buffer.data());
  }
}

TEST_F(CannedWhereTest, PlanTellsWhichConditionsTheIndexesServe) {
  Statement->SetRequestLive(false);
  std::string Plan;
  Prepare("SELECT * FROM items WHERE k = 3");
  Read({}, &Plan);
  EXPECT_NE(Plan.find("will be applied to the items table (items) before any joins"),
            std::string::npos)
      << Plan;
  EXPECT_EQ(Plan.find("each candidate row"), std::string::npos) << Plan;
  // s has no index: conditions on it, LIKE '%' too, are judged row by row.
  for (const char* Sql :
       {"SELECT * FROM items WHERE s = 'b'", "SELECT * FROM items WHERE s LIKE '%'"}) {
    Prepare(Sql);
    Read({}, &Plan);
    EXPECT_NE(Plan.find("each candidate row in the items table (items)"), std::string::npos)
        << Plan;
  }
}

}  // namespace
}  // namespace vorlex::testing
