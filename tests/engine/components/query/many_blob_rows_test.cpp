// SQL changes of memo and BLOB columns over many more rows than a cursor
// may hold BLOBs open at once (128): INSERT ... SELECT from canned and live
// results and with a constant, UPDATE (plain, with an IN sub-query, from a
// joined table), DELETE, cached updates and a script of single inserts,
// each over every one of a thousand rows, and statements that fail on a
// duplicate key well into their rows. Each case runs on a local database
// and on a database server in a second process on the loopback; SQLite
// makes the same changes to the same rows, and both tables must read back
// alike (a failed statement changing nothing in either).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/table/vorlex_table.h"
#include "tests/engine/components/query/place_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int RowCount = 1000;

// The source rows' values: notes of up to several BLOB blocks, bytes of
// every value but 0 (SQLite's text of a BLOB ends at a 0 byte).
std::string NameOf(int Id) {
  return "n" + std::to_string((Id * 7919) % RowCount);
}
std::string NoteOf(int Id) {
  return "note " + std::to_string(Id) + std::string(static_cast<std::size_t>(Id % 5) * 300, '.');
}
std::string DataOf(int Id) {
  std::string Bytes;
  for (int I = 0; I < 40 + (Id % 9) * 150; ++I) Bytes += static_cast<char>(1 + (Id + I) % 255);
  return Bytes;
}

// The same tables in SQLite, the other engine every case is checked against.
class TPeer {
 public:
  TPeer() { sqlite3_open(":memory:", &FDatabase); }
  ~TPeer() { sqlite3_close(FDatabase); }
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;

  // SQLite's message for Sql; empty when it ran.
  std::string Run(const std::string& Sql) {
    char* Error = nullptr;
    if (sqlite3_exec(FDatabase, Sql.c_str(), nullptr, nullptr, &Error) == SQLITE_OK) return {};
    std::string Message = Error != nullptr ? Error : "failed";
    sqlite3_free(Error);
    return Message;
  }
  void Seed() {
    Run("CREATE TABLE src (id INTEGER PRIMARY KEY, name TEXT, note TEXT, data BLOB)");
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(FDatabase, "INSERT INTO src VALUES (?, ?, ?, ?)", -1, &Insert, nullptr);
    Run("BEGIN");
    for (int Id = 1; Id <= RowCount; ++Id) {
      const std::string Name = NameOf(Id), Note = NoteOf(Id), Data = DataOf(Id);
      sqlite3_bind_int(Insert, 1, Id);
      sqlite3_bind_text(Insert, 2, Name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(Insert, 3, Note.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(Insert, 4, Data.data(), static_cast<int>(Data.size()), SQLITE_TRANSIENT);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    Run("COMMIT");
    sqlite3_finalize(Insert);
  }
  // The rows of Sql as the query tests write them: "a|b|..." with NULL as
  // "<null>".
  std::vector<std::string> Rows(const std::string& Sql) {
    std::vector<std::string> Result;
    sqlite3_stmt* Statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDatabase, Sql.c_str(), -1, &Statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(FDatabase);
    while (Statement != nullptr && sqlite3_step(Statement) == SQLITE_ROW) {
      std::string Row;
      for (int I = 0; I < sqlite3_column_count(Statement); ++I) {
        if (I > 0) Row += "|";
        const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Statement, I));
        Row += Text != nullptr
                   ? std::string(Text, static_cast<std::size_t>(sqlite3_column_bytes(Statement, I)))
                   : "<null>";
      }
      Result.push_back(Row);
    }
    sqlite3_finalize(Statement);
    return Result;
  }

 private:
  sqlite3* FDatabase = nullptr;
};

// How a case changes the rows.
enum class TChangeKind {
  Statement,  // one statement
  Script,     // a script of one INSERT ... VALUES per row
  Cached,     // each row's note edited in cached updates, then applied
};

struct TChange {
  const char* Name;
  const char* Target;  // the table read back: mc (id, name, note) or mb (id, data)
  const char* Setup;   // run on both first (null: none)
  TChangeKind Kind = TChangeKind::Statement;
  const char* Sql = nullptr;      // the engine's statement
  const char* PeerSql = nullptr;  // SQLite's (null: Sql)
  // The plan names the sub-select's result "canned" or "live" (null: no
  // check).
  const char* Result = nullptr;
  bool Fails = false;  // on a duplicate key, changing nothing
};

const TChange Changes[] = {
    {"memo from a canned result", "mc", nullptr, TChangeKind::Statement,
     "INSERT INTO mc SELECT id, name, note FROM src ORDER BY name", nullptr, "canned"},
    {"memo from a live result", "mc", nullptr, TChangeKind::Statement,
     "INSERT INTO mc SELECT id, name, note FROM src", nullptr, "live"},
    {"BLOB from a canned result", "mb", nullptr, TChangeKind::Statement,
     "INSERT INTO mb SELECT id, data FROM src ORDER BY id DESC", nullptr, "canned"},
    {"BLOB from a live result", "mb", nullptr, TChangeKind::Statement,
     "INSERT INTO mb SELECT id, data FROM src", nullptr, "live"},
    {"a constant memo", "mc", nullptr, TChangeKind::Statement,
     "INSERT INTO mc SELECT id, name, 'one note for all' FROM src"},
    {"UPDATE of a memo", "mc", "INSERT INTO mc SELECT id, name, note FROM src",
     TChangeKind::Statement, "UPDATE mc SET note = 'changed'"},
    {"UPDATE with an IN sub-query", "mc", "INSERT INTO mc SELECT id, name, note FROM src",
     TChangeKind::Statement, "UPDATE mc SET note = 'picked' WHERE id IN (SELECT id FROM src)"},
    {"UPDATE from a joined table's memo", "mc", "INSERT INTO mc SELECT id, name, 'old' FROM src",
     TChangeKind::Statement,
     "UPDATE mc SET note = src.note FROM mc INNER JOIN src ON mc.id = src.id",
     "UPDATE mc SET note = src.note FROM src WHERE mc.id = src.id"},
    {"UPDATE of a BLOB to NULL", "mb", "INSERT INTO mb SELECT id, data FROM src",
     TChangeKind::Statement, "UPDATE mb SET data = NULL"},
    {"DELETE", "mc", "INSERT INTO mc SELECT id, name, note FROM src", TChangeKind::Statement,
     "DELETE FROM mc"},
    {"cached updates", "mc", "INSERT INTO mc SELECT id, name, note FROM src", TChangeKind::Cached,
     nullptr, "UPDATE mc SET note = 'cached ' || id"},
    {"a script of inserts", "mc", nullptr, TChangeKind::Script},
    // The row of id 700 stands in the way of the insert's 700th row.
    {"INSERT ... SELECT failing on a duplicate key", "mc",
     "INSERT INTO mc VALUES (700, 'taken', 'taken')", TChangeKind::Statement,
     "INSERT INTO mc SELECT id, name, note FROM src", nullptr, nullptr, true},
    // Row 700 moves onto the row of id 2700.
    {"UPDATE failing on a duplicate key", "mc",
     "INSERT INTO mc SELECT id, name, note FROM src; INSERT INTO mc VALUES (2700, 'x', 'x')",
     TChangeKind::Statement, "UPDATE mc SET id = id + 2000, note = 'moved'", nullptr, nullptr,
     true},
};

// The script of one insert per row, in both engines' syntax.
std::string InsertScript() {
  std::string Script;
  for (int Id = 1; Id <= RowCount; ++Id) {
    const std::string N = std::to_string(Id);
    Script += "INSERT INTO mc VALUES (" + N + ", 'n" + N + "', 'script note " + N + "');\n";
  }
  return Script;
}

class ManyBlobRowsTest : public PlaceTest {
 public:
  void SetUp() override {
    PlaceTest::SetUp();
    SeedSource();
    Peer.Seed();
    // The tables stay open from one statement to the next, as they would
    // for an application running many statements; each statement still
    // works through cursors of its own.
    Serve({"src"}, {.KeepTablesOpen = true});
  }

  // The source rows, written locally through a table component.
  static void SeedSource() {
    Exec("CREATE TABLE src (id INTEGER, name VARCHAR(20), note MEMO, data BLOB, PRIMARY KEY (id))");
    TVORLEXTable Source(nullptr);
    Source.SetDatabaseName("Main");
    Source.SetTableName("src");
    Source.Open();
    for (int Id = 1; Id <= RowCount; ++Id) {
      Source.Append();
      Source.FieldByName("id")->SetAsInteger(Id);
      Source.FieldByName("name")->SetAsString(NameOf(Id));
      Source.FieldByName("note")->SetAsString(NoteOf(Id));
      Source.FieldByName("data")->SetAsString(DataOf(Id));
      Source.Post();
    }
  }

  // Applies Change in the engine; the error's text, empty when none.
  std::string Apply(const TChange& Change) {
    try {
      switch (Change.Kind) {
        case TChangeKind::Statement: {
          auto Query = On(Change.Sql);
          Query->SetGeneratePlan(Change.Result != nullptr);
          Query->ExecSQL();
          EXPECT_EQ(Query->RowsAffected(), RowCount);
          if (Change.Result != nullptr) {
            const std::string Plan = Query->Plan().Text();
            EXPECT_NE(Plan.find("Result set will be " + std::string(Change.Result)),
                      std::string::npos)
                << Plan;
          }
          break;
        }
        case TChangeKind::Script: {
          auto Query = On(InsertScript());
          Query->ExecSQL();
          EXPECT_EQ(Query->RowsAffected(), RowCount);
          break;
        }
        case TChangeKind::Cached: {
          auto Notes = On("SELECT * FROM mc", true);
          Notes->Open();
          Notes->BeginCachedUpdates();
          for (Notes->First(); !Notes->Eof(); Notes->Next()) {
            Notes->Edit();
            Notes->FieldByName("note")->SetAsString("cached " +
                                                    Notes->FieldByName("id")->AsString());
            Notes->Post();
          }
          Notes->ApplyCachedUpdates();
          break;
        }
      }
    } catch (const std::exception& Failure) {
      return Failure.what();
    }
    return {};
  }

  TPeer Peer;
};

TEST_P(ManyBlobRowsTest, EveryRowIsWrittenAsSQLiteWritesIt) {
  const std::string Script = InsertScript();
  const std::vector<std::string> Rows0;
  for (const TChange& Change : Changes) {
    SCOPED_TRACE(Change.Name);
    for (const char* Table : {"mc", "mb"}) {
      Run("DROP TABLE IF EXISTS " + std::string(Table));
      Peer.Run("DROP TABLE IF EXISTS " + std::string(Table));
    }
    Run("CREATE TABLE mc (id INTEGER, name VARCHAR(20), note MEMO, PRIMARY KEY (id))");
    Run("CREATE TABLE mb (id INTEGER, data BLOB, PRIMARY KEY (id))");
    Peer.Run("CREATE TABLE mc (id INTEGER PRIMARY KEY, name TEXT, note TEXT)");
    Peer.Run("CREATE TABLE mb (id INTEGER PRIMARY KEY, data BLOB)");
    if (Change.Setup != nullptr) {
      Run(Change.Setup);
      ASSERT_EQ(Peer.Run(Change.Setup), "");
    }
    // What a failing statement must leave as it was.
    const std::vector<std::string> Before = Change.Fails ? Read(Change.Target) : Rows0;

    const std::string Failure = Apply(Change);
    const char* PeerSql = Change.PeerSql != nullptr ? Change.PeerSql : Change.Sql;
    const std::string PeerFailure = Peer.Run(PeerSql != nullptr ? PeerSql : Script);
    const std::vector<std::string> After = Read(Change.Target);
    if (Change.Fails) {
      EXPECT_NE(Failure.find("Duplicate key"), std::string::npos) << Failure;
      EXPECT_NE(PeerFailure, "");
      EXPECT_EQ(After, Before);
    } else {
      ASSERT_EQ(Failure, "");
      ASSERT_EQ(PeerFailure, "");
    }
    EXPECT_EQ(After, Peer.Rows("SELECT * FROM " + std::string(Change.Target) + " ORDER BY id"));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, ManyBlobRowsTest, ::testing::Values(false, true),
                         PlaceTest::PlaceName);

}  // namespace
}  // namespace vorlex::testing
