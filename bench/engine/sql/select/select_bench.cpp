// SQL SELECTs of this engine beside SQLite 3 over the same rows, in the
// side-by-side harness (rates of both and their ratio in one run). Tables
// t(id key, a indexed, b, c, s) and u(id, a): a is a permutation of
// 0 ... rows - 1, b holds 10 values, c rows / 2 values; u.a matches t.a for
// every other row; w holds the same rows as t. Every result is read whole.
//   point_live / point_canned  a prepared SELECT by key, executed again with
//                              a new key (a live and a canned result);
//   range_1pct / _live         an indexed range of 1 % of the rows (canned,
//                              live);
//   group_10 / group_half      GROUP BY with COUNT and SUM, 10 and rows / 2
//                              groups;
//   join_indexed               t joined to u on the indexed column;
//   update_10pct               UPDATE of c (negated) over a range of 10 % of
//                              the ids, the statement in its own transaction
//                              (autocommit on both sides);
//   update_key_10pct           UPDATE of the key id itself (negated) over a
//                              range of 10 % of the ids: each changed row
//                              leaves the range its WHERE reads, so the
//                              engine finds all rows before it changes any;
//                              the ids go back untimed;
//   delete_10pct               DELETE of a range of 10 % of the ids, in its
//                              own transaction; the rows go back untimed
//                              (INSERT ... SELECT from w).
// Rates are statements per second; rows_per_statement shows that both sides
// answered (or changed) alike. The change rows come last, so that the rows
// before them read the seeded values. Sizes: --rows= or VORLEX_SIDEBYSIDE_ROWS
// (CI runs it small).
//
// Every row runs twice in the same run, at two cache sizes:
//   <row>            each side at its defaults: the engine's 32 KiB of
//                    records and 64 KiB of index pages per table, SQLite's
//                    about 2 MiB per connection;
//   <row>@eqmem      equal memory: SQLite's page cache set to EqualCacheKiB
//                    (PRAGMA cache_size=-2000) and each engine table's data
//                    and index caches given half of it each, so that one
//                    table's caches sum to SQLite's. The engine's cache
//                    settings are process-wide and read when a table opens
//                    or trims its caches, so each engine row sets them
//                    before it runs, and these rows use tables of their own
//                    ("t<rows>e", "u<rows>e").
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/cursor/sidebyside/side_by_side.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"

namespace vorlex::sqlbench {

using sidebyside::TRow;

struct TValues {
  std::int32_t ID, A, B, C;
  std::string S;
};

TValues RowValues(std::int64_t I, std::int64_t Rows) {
  const auto ID = static_cast<std::int32_t>(I + 1);
  return {ID, static_cast<std::int32_t>((I * 7919) % Rows), static_cast<std::int32_t>(I % 10),
          static_cast<std::int32_t>(I % (Rows / 2 > 0 ? Rows / 2 : 1)),
          "s" + std::to_string(I % 977)};
}

// The cache sizes a row runs at.
enum class TCache { Default, Equal };

// KiB of SQLite's page cache in the equal-memory rows; each engine table's
// data and index caches get half of it each.
constexpr std::int32_t EqualCacheKiB = 2000;

// The engine's name of a table of Rows rows: "t10000" at the default caches,
// "t10000e" at equal memory.
std::string TableName(const std::string& Table, std::int64_t Rows, TCache Cache) {
  return Table + std::to_string(Rows) + (Cache == TCache::Equal ? "e" : "");
}

// The text with the tables " t ", " u " and " w " named for their size (and,
// in the engine's equal-memory rows, cache) and kept as aliases ("t100 t"),
// except in the statements that change rows (SQLite takes no alias there
// without AS).
bool ChangesRows(const std::string& Text) {
  return Text.rfind("SELECT", 0) != 0;
}

std::string TableText(std::string Text, std::int64_t Rows, TCache Cache = TCache::Default) {
  const bool Alias = !ChangesRows(Text);
  for (const std::string Table : {"t", "u", "w"}) {
    const std::string From = " " + Table + " ";
    const std::string To = " " + TableName(Table, Rows, Cache) + (Alias ? From : " ");
    for (std::size_t At = Text.find(From); At != std::string::npos;
         At = Text.find(From, At + To.size())) {
      Text.replace(At, From.size(), To);
    }
  }
  return Text;
}

// Deterministic arguments.
class TDraws {
 public:
  std::uint32_t Next() {
    FState = FState * 1103515245u + 12345u;
    return FState >> 4;
  }

 private:
  std::uint32_t FState = 20261213u;
};

class TEngineSide {
 public:
  TEngineSide() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
  }
  ~TEngineSide() {
    FStatements.clear();
    FDatabase.reset();
    FSession.reset();
  }
  TEngineSide(const TEngineSide&) = delete;
  TEngineSide& operator=(const TEngineSide&) = delete;

  // A statement prepared on the tables of Rows rows at that cache size ("t"
  // and "u" in the text stand for them), made once per text. The engine's
  // table cache settings are those of Cache from here on, for every table
  // opened or made.
  TQueryStatement& Statement(std::int64_t Rows, const std::string& Text, bool Live, TCache Cache) {
    UseCache(Cache);
    Tables(Rows, Cache);
    const std::string Sql = TableText(Text, Rows, Cache);
    const std::string Key = Sql + (Live ? "/live" : "/canned");
    auto& Slot = FStatements[Key];
    if (!Slot) {
      Slot = std::make_unique<TQueryStatement>(FDatabase.get());
      Slot->SetRequestLive(Live);
      Slot->PrepareStatement(Sql, 1, 1);
    }
    return *Slot;
  }

 private:
  // Byte limits with count limits as large, so that the bytes decide.
  void UseCache(TCache Cache) {
    TDataEngine& Engine = FEngine.Engine();
    if (Cache == TCache::Equal) {
      const std::int32_t Half = EqualCacheKiB / 2 * 1024;
      Engine.MutableTableSettings().MaxTableDataBufferSize =
          Engine.MutableTableSettings().MaxTableDataBufferCount = Half;
      Engine.MutableTableSettings().MaxTableIndexBufferSize =
          Engine.MutableTableSettings().MaxTableIndexBufferCount = Half;
    } else {
      Engine.MutableTableSettings().MaxTableDataBufferSize = FDefaults.MaxTableDataBufferSize;
      Engine.MutableTableSettings().MaxTableDataBufferCount = FDefaults.MaxTableDataBufferCount;
      Engine.MutableTableSettings().MaxTableIndexBufferSize = FDefaults.MaxTableIndexBufferSize;
      Engine.MutableTableSettings().MaxTableIndexBufferCount = FDefaults.MaxTableIndexBufferCount;
    }
  }

  void Tables(std::int64_t Rows, TCache Cache) {
    if (FMade[{Rows, Cache}]) return;
    FMade[{Rows, Cache}] = true;
    Make(TableName("t", Rows, Cache), Rows, true);
    Make(TableName("u", Rows, Cache), Rows, false);
    Make(TableName("w", Rows, Cache), Rows, true);
  }

  void Make(const std::string& Name, std::int64_t Rows, bool Wide) {
    const char* Names[] = {"id", "a", "b", "c", "s"};
    std::vector<TFieldDefinition> Fields;
    for (int I = 0; I < (Wide ? 5 : 2); ++I) {
      TFieldDefinition Field;
      Field.FieldNo = static_cast<std::uint16_t>(I + 1);
      Field.Name = Names[I];
      Field.DataType = I == 4 ? VORLEX_TYPE_ZSTRING : VORLEX_TYPE_INT32;
      Field.Size = I == 4 ? 20 : 0;
      Fields.push_back(Field);
    }
    std::vector<TFieldDefinition*> Pointers;
    for (auto& Field : Fields) Pointers.push_back(&Field);
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    Indexes[PrimaryIndexSlot].Unique = 1;
    Indexes[PrimaryIndexSlot].FieldNumbers[0] = 1;
    Indexes[1].Name = "ByA";
    Indexes[1].FieldNumbers[0] = 2;
    for (std::size_t I = 0; I < Indexes.size(); ++I) Slots[I] = &Indexes[I];
    {
      TDataCursor Creator(FDatabase.get(), false);
      Creator.SetTableName(Name);
      Creator.Flags().Exclusive = true;
      TTableMaintenance(Creator).CreateTable({}, static_cast<std::uint16_t>(Pointers.size()),
                                             Pointers.data(), Wide ? 1 : 0, Slots);
    }
    TDataCursor Writer(FDatabase.get(), false);
    Writer.SetTableName(Name);
    Writer.OpenCursor();
    std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
    for (std::int64_t I = 0; I < Rows; ++I) {
      const TValues V = RowValues(I, Rows);
      Writer.InitRecord(Buffer.data());
      Writer.PutField(1, Buffer.data(), &V.ID, false, false);
      if (Wide) {
        Writer.PutField(2, Buffer.data(), &V.A, false, false);
        Writer.PutField(3, Buffer.data(), &V.B, false, false);
        Writer.PutField(4, Buffer.data(), &V.C, false, false);
        Writer.PutField(5, Buffer.data(), V.S.c_str(), false, false);
      } else {
        const std::int32_t A = static_cast<std::int32_t>(I * 2 % Rows);
        Writer.PutField(2, Buffer.data(), &A, false, false);
      }
      Writer.AppendRecord(Buffer.data(), {.Reposition = false});
    }
    Writer.CloseCursor(false);
  }

  // The engine's default table cache settings, as it started.
  struct TCacheSettings {
    std::int32_t MaxTableDataBufferSize, MaxTableDataBufferCount;
    std::int32_t MaxTableIndexBufferSize, MaxTableIndexBufferCount;
  };

  testing::TFreshEngine FEngine;
  const TCacheSettings FDefaults{FEngine.Engine().TableSettings().MaxTableDataBufferSize,
                                 FEngine.Engine().TableSettings().MaxTableDataBufferCount,
                                 FEngine.Engine().TableSettings().MaxTableIndexBufferSize,
                                 FEngine.Engine().TableSettings().MaxTableIndexBufferCount};
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::map<std::pair<std::int64_t, TCache>, bool> FMade;
  std::map<std::string, std::unique_ptr<TQueryStatement>> FStatements;
};

class TLiteSide {
 public:
  TLiteSide() {
    FPath = FDirectory.Path() + "/bench.db";
    sqlite3_open(FPath.c_str(), &FDatabase);
    sqlite3_exec(FDatabase, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* Query = nullptr;
    sqlite3_prepare_v2(FDatabase, "PRAGMA cache_size", -1, &Query, nullptr);
    if (sqlite3_step(Query) == SQLITE_ROW) {
      FDefaultCache = "PRAGMA cache_size=" + std::to_string(sqlite3_column_int(Query, 0));
    }
    sqlite3_finalize(Query);
  }
  ~TLiteSide() {
    for (auto& [Key, Statement] : FStatements) sqlite3_finalize(Statement);
    sqlite3_close(FDatabase);
  }
  TLiteSide(const TLiteSide&) = delete;
  TLiteSide& operator=(const TLiteSide&) = delete;

  // A statement on the tables of Rows rows, with the connection's page
  // cache left at its default or set to EqualCacheKiB.
  sqlite3_stmt* Statement(std::int64_t Rows, const std::string& Text, TCache Cache) {
    const std::string Pragma = Cache == TCache::Equal
                                   ? "PRAGMA cache_size=-" + std::to_string(EqualCacheKiB)
                                   : FDefaultCache;
    sqlite3_exec(FDatabase, Pragma.c_str(), nullptr, nullptr, nullptr);
    Tables(Rows);
    const std::string Sql = TableText(Text, Rows);
    sqlite3_stmt*& Slot = FStatements[Sql];
    if (Slot == nullptr) sqlite3_prepare_v2(FDatabase, Sql.c_str(), -1, &Slot, nullptr);
    return Slot;
  }
  sqlite3* Database() const { return FDatabase; }

 private:
  void Tables(std::int64_t Rows) {
    if (FMade[Rows]) return;
    FMade[Rows] = true;
    const std::string N = std::to_string(Rows);
    sqlite3_exec(FDatabase, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(FDatabase,
                 ("CREATE TABLE t" + N +
                  " (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, c INTEGER, s TEXT);"
                  "CREATE INDEX t" +
                  N + "a ON t" + N +
                  " (a);"
                  "CREATE TABLE u" +
                  N + " (id INTEGER, a INTEGER);" + "CREATE TABLE w" + N +
                  " (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, c INTEGER, s TEXT)")
                     .c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* InsertT = nullptr;
    sqlite3_stmt* InsertU = nullptr;
    sqlite3_prepare_v2(FDatabase, ("INSERT INTO t" + N + " VALUES (?, ?, ?, ?, ?)").c_str(), -1,
                       &InsertT, nullptr);
    sqlite3_prepare_v2(FDatabase, ("INSERT INTO u" + N + " VALUES (?, ?)").c_str(), -1, &InsertU,
                       nullptr);
    for (std::int64_t I = 0; I < Rows; ++I) {
      const TValues V = RowValues(I, Rows);
      sqlite3_bind_int(InsertT, 1, V.ID);
      sqlite3_bind_int(InsertT, 2, V.A);
      sqlite3_bind_int(InsertT, 3, V.B);
      sqlite3_bind_int(InsertT, 4, V.C);
      sqlite3_bind_text(InsertT, 5, V.S.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(InsertT);
      sqlite3_reset(InsertT);
      sqlite3_bind_int(InsertU, 1, V.ID);
      sqlite3_bind_int(InsertU, 2, static_cast<int>(I * 2 % Rows));
      sqlite3_step(InsertU);
      sqlite3_reset(InsertU);
    }
    sqlite3_finalize(InsertT);
    sqlite3_finalize(InsertU);
    sqlite3_exec(FDatabase, ("INSERT INTO w" + N + " SELECT * FROM t" + N).c_str(), nullptr,
                 nullptr, nullptr);
    sqlite3_exec(FDatabase, "COMMIT", nullptr, nullptr, nullptr);
  }

  testing::TempDir FDirectory;
  std::string FPath;
  // The statement that restores the connection's default page cache.
  std::string FDefaultCache = "PRAGMA cache_size=-2000";
  sqlite3* FDatabase = nullptr;
  std::map<std::int64_t, bool> FMade;
  std::map<std::string, sqlite3_stmt*> FStatements;
};

std::unique_ptr<TEngineSide> EngineSide;
std::unique_ptr<TLiteSide> LiteSide;

// One or two integer parameters.
struct TParameters {
  explicit TParameters(std::vector<std::int32_t> Values) {
    for (std::size_t I = 0; I < Values.size(); ++I) {
      TFieldDefinition& Definition = Definitions.emplace_back();
      Definition.DataType = VORLEX_TYPE_INT32;
      Definition.PhysicalSize = 4;
      Definition.Offset = static_cast<std::uint16_t>(I * 5);
      Buffer.push_back(1);
      Buffer.resize(Buffer.size() + 4);
      std::memcpy(&Buffer[I * 5 + 1], &Values[I], 4);
    }
  }
  TStatementParameters Block() const {
    return {static_cast<std::uint16_t>(Definitions.size()), Definitions.data(), Buffer.data(),
            Buffer.size()};
  }
  std::vector<TFieldDefinition> Definitions;
  std::vector<char> Buffer;
};

// Reads every record of a result; the number read.
std::int64_t ReadAll(TDataCursor& Cursor, std::vector<std::uint8_t>& Buffer) {
  Buffer.resize(Cursor.GetRecordSize());
  std::int64_t Read = 0;
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Buffer.data()) == 0) ++Read;
  return Read;
}

std::int64_t StepAll(sqlite3_stmt* Statement) {
  std::int64_t Read = 0;
  while (sqlite3_step(Statement) == SQLITE_ROW) {
    for (int I = 0; I < sqlite3_column_count(Statement); ++I) {
      benchmark::DoNotOptimize(sqlite3_column_int(Statement, I));
    }
    ++Read;
  }
  sqlite3_reset(Statement);
  return Read;
}

// Result rows per statement, so that both sides can be seen to answer alike
// (the draws are the same sequence on both sides).
void ReportRowsRead(benchmark::State& State, std::int64_t Read, std::int64_t Done) {
  State.counters["rows_per_statement"] =
      Done > 0 ? static_cast<double>(Read) / static_cast<double>(Done) : 0;
}

enum class TShape { Point, Range, Group10, GroupHalf, Join, Update, UpdateKey, Delete };

const char* EngineText(TShape Shape) {
  switch (Shape) {
    case TShape::Point:
      return "SELECT * FROM t WHERE id = ?";
    case TShape::Range:
      return "SELECT * FROM t WHERE a >= ? AND a < ?";
    case TShape::Group10:
      return "SELECT b, COUNT(*), SUM(a) FROM t GROUP BY b";
    case TShape::GroupHalf:
      return "SELECT c, COUNT(*), SUM(a) FROM t GROUP BY c";
    case TShape::Update:
      return "UPDATE t SET c = 0 - c WHERE id >= ? AND id < ?";
    case TShape::UpdateKey:
      return "UPDATE t SET id = 0 - id WHERE id >= ? AND id < ?";
    case TShape::Delete:
      return "DELETE FROM t WHERE id >= ? AND id < ?";
    default:
      return "SELECT t.id, u.id FROM u , t WHERE u.a = t.a";
  }
}

std::vector<std::int32_t> Arguments(TShape Shape, std::int64_t Rows, TDraws& Draws) {
  const auto Count = static_cast<std::int32_t>(Rows);
  if (Shape == TShape::Point) return {static_cast<std::int32_t>(Draws.Next() % Count) + 1};
  if (Shape == TShape::Range) {
    const std::int32_t Width = Count / 100 > 0 ? Count / 100 : 1;
    const auto Low = static_cast<std::int32_t>(Draws.Next() % (Count - Width + 1));
    return {Low, Low + Width};
  }
  if (Shape == TShape::Update || Shape == TShape::UpdateKey || Shape == TShape::Delete) {
    const std::int32_t Width = Count / 10 > 0 ? Count / 10 : 1;
    const auto Low = static_cast<std::int32_t>(Draws.Next() % (Count - Width + 1)) + 1;
    return {Low, Low + Width};
  }
  return {};
}

// The statement that puts back what a change with the arguments Values
// did, untimed, and its arguments; null for a statement that leaves the
// rows as the next one reads them.
const char* RestoreText(TShape Shape) {
  switch (Shape) {
    case TShape::Delete:
      return "INSERT INTO t SELECT * FROM w WHERE id >= ? AND id < ?";
    case TShape::UpdateKey:
      return "UPDATE t SET id = 0 - id WHERE id > ? AND id <= ?";
    default:
      return nullptr;
  }
}

std::vector<std::int32_t> RestoreArguments(TShape Shape, const std::vector<std::int32_t>& Values) {
  if (Shape == TShape::UpdateKey) return {-Values[1], -Values[0]};
  return Values;
}

bool ChangesRows(TShape Shape) {
  return Shape == TShape::Update || Shape == TShape::UpdateKey || Shape == TShape::Delete;
}

template <TShape Shape, bool Live, TCache Cache>
void Engine(benchmark::State& State) {
  const std::int64_t Rows = State.range(0);
  TQueryStatement& Statement = EngineSide->Statement(Rows, EngineText(Shape), Live, Cache);
  TDraws Draws;
  std::vector<std::uint8_t> Buffer;
  std::int64_t Done = 0;
  std::int64_t Read = 0;
  for (auto _ : State) {
    const std::vector<std::int32_t> Values = Arguments(Shape, Rows, Draws);
    const TParameters Parameters(Values);
    std::string Plan;
    TDataCursor* Result = Statement.ExecuteStatement(Parameters.Block(), {}, Plan);
    if (ChangesRows(Shape)) {
      Read += Statement.GetRowsAffected();
    } else {
      Read += ReadAll(*Result, Buffer);
    }
    if (const char* Restore = RestoreText(Shape)) {
      State.PauseTiming();
      const TParameters Back(RestoreArguments(Shape, Values));
      EngineSide->Statement(Rows, Restore, false, Cache).ExecuteStatement(Back.Block(), {}, Plan);
      State.ResumeTiming();
    }
    ++Done;
  }
  State.SetItemsProcessed(Done);
  ReportRowsRead(State, Read, Done);
}

template <TShape Shape, TCache Cache>
void Lite(benchmark::State& State) {
  const std::int64_t Rows = State.range(0);
  sqlite3_stmt* Statement = LiteSide->Statement(Rows, EngineText(Shape), Cache);
  TDraws Draws;
  std::int64_t Done = 0;
  std::int64_t Read = 0;
  for (auto _ : State) {
    const std::vector<std::int32_t> Values = Arguments(Shape, Rows, Draws);
    for (std::size_t I = 0; I < Values.size(); ++I) {
      sqlite3_bind_int(Statement, static_cast<int>(I + 1), Values[I]);
    }
    Read += StepAll(Statement);
    if (ChangesRows(Shape)) Read += sqlite3_changes(LiteSide->Database());
    if (const char* Text = RestoreText(Shape)) {
      State.PauseTiming();
      sqlite3_stmt* Restore = LiteSide->Statement(Rows, Text, Cache);
      const std::vector<std::int32_t> Back = RestoreArguments(Shape, Values);
      sqlite3_bind_int(Restore, 1, Back[0]);
      sqlite3_bind_int(Restore, 2, Back[1]);
      StepAll(Restore);
      State.ResumeTiming();
    }
    ++Done;
  }
  State.SetItemsProcessed(Done);
  ReportRowsRead(State, Read, Done);
}

}  // namespace vorlex::sqlbench

int main(int Argc, char** Argv) {
  using namespace vorlex::sqlbench;
  EngineSide = std::make_unique<TEngineSide>();
  LiteSide = std::make_unique<TLiteSide>();
  const int Code = vorlex::sidebyside::RunSideBySide(
      {
          {"point_live", Engine<TShape::Point, true, TCache::Default>,
           Lite<TShape::Point, TCache::Default>},
          {"point_live@eqmem", Engine<TShape::Point, true, TCache::Equal>,
           Lite<TShape::Point, TCache::Equal>},
          {"point_canned", Engine<TShape::Point, false, TCache::Default>,
           Lite<TShape::Point, TCache::Default>},
          {"point_canned@eqmem", Engine<TShape::Point, false, TCache::Equal>,
           Lite<TShape::Point, TCache::Equal>},
          {"range_1pct", Engine<TShape::Range, false, TCache::Default>,
           Lite<TShape::Range, TCache::Default>},
          {"range_1pct@eqmem", Engine<TShape::Range, false, TCache::Equal>,
           Lite<TShape::Range, TCache::Equal>},
          {"range_1pct_live", Engine<TShape::Range, true, TCache::Default>,
           Lite<TShape::Range, TCache::Default>},
          {"group_10", Engine<TShape::Group10, false, TCache::Default>,
           Lite<TShape::Group10, TCache::Default>},
          {"group_10@eqmem", Engine<TShape::Group10, false, TCache::Equal>,
           Lite<TShape::Group10, TCache::Equal>},
          {"group_half", Engine<TShape::GroupHalf, false, TCache::Default>,
           Lite<TShape::GroupHalf, TCache::Default>},
          {"group_half@eqmem", Engine<TShape::GroupHalf, false, TCache::Equal>,
           Lite<TShape::GroupHalf, TCache::Equal>},
          {"join_indexed", Engine<TShape::Join, false, TCache::Default>,
           Lite<TShape::Join, TCache::Default>},
          {"join_indexed@eqmem", Engine<TShape::Join, false, TCache::Equal>,
           Lite<TShape::Join, TCache::Equal>},
          {"update_10pct", Engine<TShape::Update, false, TCache::Default>,
           Lite<TShape::Update, TCache::Default>},
          {"update_key_10pct", Engine<TShape::UpdateKey, false, TCache::Default>,
           Lite<TShape::UpdateKey, TCache::Default>},
          {"delete_10pct", Engine<TShape::Delete, false, TCache::Default>,
           Lite<TShape::Delete, TCache::Default>},
      },
      Argc, Argv);
  EngineSide.reset();
  LiteSide.reset();
  return Code;
}
