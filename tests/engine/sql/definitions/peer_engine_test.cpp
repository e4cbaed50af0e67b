// The same CREATE TABLE and CREATE INDEX text run here and in SQLite over
// the types both know: the columns, keys and indexes each engine reports
// agree, the same rows go into both, both refuse the same duplicate of a
// UNIQUE index, and an index orders the rows as SQLite's does.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

// Both engines receive this text unchanged and in this order, since the indexes need the table.
// Columns, keys and indexes are turned into common views and compared first; then the same rows go
// into both, and the order of ids is compared index by index. The statements therefore keep to
// types and clauses that both engines accept.
const std::vector<std::string> kStatements = {
    "CREATE TABLE people (id INTEGER NOT NULL, name VARCHAR(20) DEFAULT 'nobody', "
    "score FLOAT, age SMALLINT DEFAULT -5, PRIMARY KEY (id))",
    "CREATE UNIQUE INDEX byname ON people (name)",
    "CREATE INDEX byscore ON people (score DESC, age, id)",
};

// Inserted out of key order, so that insertion order cannot pass for index order. Three rows share
// the score 7.5, and two of those also share the age 29, so each column of byscore has to decide
// somewhere.
const std::vector<TRow> kRows = {
    {std::int32_t{3}, std::string("carol"), 7.5, std::int32_t{41}},
    {std::int32_t{1}, std::string("alice"), 9.25, std::int32_t{30}},
    {std::int32_t{2}, std::string("bob"), 7.5, std::int32_t{29}},
    {std::int32_t{5}, std::string("erin"), -1.0, std::int32_t{52}},
    {std::int32_t{4}, std::string("dave"), 7.5, std::int32_t{29}},
};
// The same name as alice under another key.
const TRow kDuplicate = {std::int32_t{6}, std::string("alice"), 1.0, std::int32_t{1}};

// A column or an index as an engine reports it.
struct TColumnView {
  std::string Name;
  bool NotNull = false;
  std::string Default;
  // Lets whole views, and vectors of them, be compared with EXPECT_EQ.
  bool operator==(const TColumnView&) const = default;
};
struct TIndexView {
  bool Unique = false;
  std::vector<std::string> Columns;  // "name" or "name DESC"
  bool operator==(const TIndexView&) const = default;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const TColumnView& V, std::ostream* Out) {
  *Out << V.Name << (V.NotNull ? " not null" : "") << " default " << V.Default;
}
void PrintTo(const TIndexView& V, std::ostream* Out) {
  *Out << (V.Unique ? "unique" : "") << " (" << ::testing::PrintToString(V.Columns) << ")";
}

// Owns one in-memory SQLite database, which vanishes when the connection closes.
class Peer {
 public:
  Peer() { EXPECT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK); }
  // sqlite3_close refuses while a prepared statement is open, so Select and Insert finalize theirs
  // before they return.
  ~Peer() { sqlite3_close(Db); }
  // A copy would close the same connection twice.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int Exec(const std::string& Text) {
    return sqlite3_exec(Db, Text.c_str(), nullptr, nullptr, nullptr);
  }
  // Each row of Query as texts ("" for NULL).
  std::vector<std::vector<std::string>> Select(const std::string& Query) {
    std::vector<std::vector<std::string>> Result;
    sqlite3_stmt* Statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(Db, Query.c_str(), -1, &Statement, nullptr), SQLITE_OK) << Query;
    while (sqlite3_step(Statement) == SQLITE_ROW) {
      std::vector<std::string> Row;
      for (int At = 0; At < sqlite3_column_count(Statement); ++At) {
        // SQLite owns this text and may release it at the next step or at finalize, so it is
        // copied into Row at once. A null pointer stands for NULL.
        const unsigned char* Text = sqlite3_column_text(Statement, At);
        Row.emplace_back(Text != nullptr ? reinterpret_cast<const char*>(Text) : "");
      }
      Result.push_back(Row);
    }
    sqlite3_finalize(Statement);
    return Result;
  }
  // Returns the code of the step, not a failure: SQLITE_DONE for a stored row, SQLITE_CONSTRAINT
  // for a refused one, so the caller can expect either.
  int Insert(const TRow& Row) {
    sqlite3_stmt* Statement = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO people VALUES (?, ?, ?, ?)", -1, &Statement, nullptr);
    // SQLite numbers parameters from 1, while the row is indexed from 0.
    sqlite3_bind_int(Statement, 1, std::get<std::int32_t>(Row[0]));
    sqlite3_bind_text(Statement, 2, std::get<std::string>(Row[1]).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(Statement, 3, std::get<double>(Row[2]));
    sqlite3_bind_int(Statement, 4, std::get<std::int32_t>(Row[3]));
    const int Result = sqlite3_step(Statement);
    sqlite3_finalize(Statement);
    return Result;
  }

  std::vector<TColumnView> Columns() {
    std::vector<TColumnView> Views;
    for (const auto& Row :
         Select("SELECT name, \"notnull\", dflt_value FROM pragma_table_info('people')")) {
      // SQLite reports a default as the SQL text that was written. 'nobody' loses its quotes to
      // match the engine's form, -5 stays as it is, and a column without a default gives an empty
      // text.
      std::string Default = Row[2];
      if (Default.size() >= 2 && Default.front() == '\'')
        Default = Default.substr(1, Default.size() - 2);
      Views.push_back({Row[0], Row[1] == "1", Default});
    }
    return Views;
  }
  TIndexView Index(const std::string& Name) {
    TIndexView View;
    // If no index has this name the result is empty, and at(0) throws instead of reading past the
    // end.
    View.Unique =
        Select("SELECT \"unique\" FROM pragma_index_list('people') WHERE name = '" + Name + "'")
            .at(0)
            .at(0) == "1";
    // The key = 1 condition drops the rowid column that SQLite adds to the end of an index.
    for (const auto& Row :
         Select("SELECT name, desc FROM pragma_index_xinfo('" + Name + "') WHERE key = 1")) {
      View.Columns.push_back(Row[0] + (Row[1] == "1" ? " DESC" : ""));
    }
    return View;
  }
  // In table_info, pk is the column's position in the key counted from 1, and 0 outside it.
  // Uniqueness is not reported there, so it is set by hand.
  TIndexView PrimaryKey() {
    TIndexView View{true, {}};
    for (const auto& Row :
         Select("SELECT name FROM pragma_table_info('people') WHERE pk > 0 ORDER BY pk")) {
      View.Columns.push_back(Row[0]);
    }
    return View;
  }

 private:
  sqlite3* Db = nullptr;
};

// Builds the same views as Peer, but from the engine's own definitions, opening the table anew for
// each call.
class PeerEngineTest : public DefinitionTest {
 protected:
  std::vector<TColumnView> Columns() {
    auto Cursor = OpenTable("people");
    std::vector<TColumnView> Views;
    for (std::uint16_t FieldNo = 1; FieldNo <= Cursor->GetFieldCount(); ++FieldNo) {
      const TFieldDefinition& Field = *Cursor->GetFieldDefinition(FieldNo);
      Views.push_back({Field.Name, Field.Required != 0, Field.DefaultValue});
    }
    return Views;
  }
  TIndexView Index(std::uint8_t Slot) {
    auto Cursor = OpenTable("people");
    const TIndexDefinition& Index = *Cursor->Records().GetIndexDefinition(Slot);
    TIndexView View{Index.Unique != 0, {}};
    for (int At = 0; At < Index.FieldCount; ++At) {
      // Works for keys over real columns only, since a pseudo-column's negative number names no
      // field.
      View.Columns.push_back(
          Cursor->GetFieldDefinition(static_cast<std::uint16_t>(Index.FieldNumbers[At]))->Name +
          (Index.DescendingFields[At] != 0 ? " DESC" : ""));
    }
    return View;
  }
  // Slot 0 holds the primary key, so the search covers 1 up to and including the index count. A
  // missing name records a failure and returns 0.
  std::uint8_t SlotOf(const std::string& Name) {
    auto Cursor = OpenTable("people");
    for (std::uint8_t Slot = 1; Slot <= Cursor->GetIndexCount(); ++Slot) {
      if (Cursor->Records().GetIndexDefinition(Slot)->Name == Name) return Slot;
    }
    ADD_FAILURE() << "no index " << Name;
    return 0;
  }
  // The ids of the rows in Index's order.
  std::vector<std::string> IdsInOrder(const std::string& Index) {
    std::vector<std::string> Ids;
    // Ids become text because Peer's Select returns text.
    for (const TRow& Row : Rows("people", Index))
      Ids.push_back(std::to_string(std::get<std::int32_t>(Row[0])));
    return Ids;
  }
};

TEST_F(PeerEngineTest, TheSameDefinitionsGiveTheSameTableIndexesAndOrder) {
  Peer Sqlite;
  for (const std::string& Text : kStatements) {
    SCOPED_TRACE(Text);
    // Stops at the first refusal, because the later statements and checks depend on the earlier
    // ones.
    ASSERT_EQ(Sqlite.Exec(Text), SQLITE_OK);
    Run(Text);
  }
  EXPECT_EQ(Columns(), Sqlite.Columns());
  EXPECT_EQ(Index(0), Sqlite.PrimaryKey());
  EXPECT_EQ(Index(SlotOf("byname")), Sqlite.Index("byname"));
  EXPECT_EQ(Index(SlotOf("byscore")), Sqlite.Index("byscore"));

  AppendRows("people", kRows);
  for (const TRow& Row : kRows) ASSERT_EQ(Sqlite.Insert(Row), SQLITE_DONE);
  // Both refuse the duplicate name and keep what they had.
  EXPECT_EQ(Sqlite.Insert(kDuplicate), SQLITE_CONSTRAINT);
  {
    // The block closes this cursor before the rows are read again below.
    auto Cursor = OpenTable("people");
    EXPECT_EQ(ErrorOf([&] { Append(*Cursor, kDuplicate); }).Code, VORLEX_KEYVIOL);
  }
  const auto Ids = [&](const std::string& Query) {
    std::vector<std::string> Result;
    for (const auto& Row : Sqlite.Select(Query)) Result.push_back(Row[0]);
    return Result;
  };
  EXPECT_EQ(IdsInOrder(""), Ids("SELECT id FROM people ORDER BY id"));
  // INDEXED BY makes SQLite fail rather than choose another plan, so its answer comes through the
  // index under test.
  EXPECT_EQ(IdsInOrder("byname"), Ids("SELECT id FROM people INDEXED BY byname ORDER BY name"));
  // Expected order is 1, 2, 4, 3, 5: 9.25 first, then the 7.5 rows by age with ids 2 and 4 tied at
  // 29, then -1.0.
  EXPECT_EQ(IdsInOrder("byscore"),
            Ids("SELECT id FROM people INDEXED BY byscore ORDER BY score DESC, age, id"));
}

}  // namespace
}  // namespace vorlex::testing
