// Joins of many small tables linked by WHERE equalities, this engine beside
// SQLite 3, in the side-by-side harness. Tables j1 ... j64 hold ten rows
// each: k runs over 1 ... 10 and n is a permutation of it, so that every
// equality n = k matches exactly one row and each join answers ten rows.
//   join_chain  j_a.n = j_b.k from each table to the next;
//   join_star   the first table's n against the k of every other one.
// The tables stand in a shuffled FROM order and the terms in a shuffled
// order, the same on both sides. The "rows" column is the number of tables
// joined (8, 16, 32 and 64 unless --rows= says otherwise); rates are
// statements per second, each result read whole. The CSV goes to the
// system's temporary directory unless --csv= names a file.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/cursor/sidebyside/side_by_side.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"

namespace vorlex::joinbench {

constexpr int MaxTables = 64;
constexpr int TableRows = 10;

enum class TShape { Chain, Star };

// The n column of table T: a permutation of 1 ... TableRows, one per table.
std::vector<int> NextKeys(int T) {
  std::vector<int> Keys(TableRows);
  for (int I = 0; I < TableRows; ++I) Keys[static_cast<std::size_t>(I)] = I + 1;
  std::mt19937 Random(static_cast<unsigned>(T));
  std::shuffle(Keys.begin(), Keys.end(), Random);
  return Keys;
}

std::string Name(int T) {
  return "j" + std::to_string(T);
}

// The statement joining j1 ... jCount in that shape.
std::string JoinText(TShape Shape, int Count) {
  std::mt19937 Random(static_cast<unsigned>(Count) * 2 + (Shape == TShape::Star ? 1 : 0));
  std::vector<std::string> Terms;
  for (int T = 2; T <= Count; ++T) {
    const int Owner = Shape == TShape::Chain ? T - 1 : 1;
    Terms.push_back(Name(Owner) + ".n = " + Name(T) + ".k");
  }
  std::shuffle(Terms.begin(), Terms.end(), Random);
  std::vector<int> Order(static_cast<std::size_t>(Count));
  for (int T = 1; T <= Count; ++T) Order[static_cast<std::size_t>(T - 1)] = T;
  std::shuffle(Order.begin(), Order.end(), Random);
  std::string From;
  for (int T : Order) From += (From.empty() ? "" : ", ") + Name(T);
  std::string Where;
  for (const std::string& Term : Terms) Where += (Where.empty() ? "" : " AND ") + Term;
  return "SELECT j1.k, " + Name(Count) + ".k FROM " + From + " WHERE " + Where;
}

std::string CreateText(int T) {
  return "CREATE TABLE " + Name(T) + " (k INTEGER, n INTEGER)";
}

std::string InsertText(int T) {
  const std::vector<int> Next = NextKeys(T);
  std::string Values;
  for (int I = 0; I < TableRows; ++I) {
    Values += (Values.empty() ? "" : ", ") + std::string("(") + std::to_string(I + 1) + ", " +
              std::to_string(Next[static_cast<std::size_t>(I)]) + ")";
  }
  return "INSERT INTO " + Name(T) + " VALUES " + Values;
}

class TEngineSide {
 public:
  TEngineSide() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Bench", FEngine.Path());
    for (int T = 1; T <= MaxTables; ++T) {
      Run(CreateText(T));
      // The engine's INSERT takes one row at a time.
      const std::vector<int> Next = NextKeys(T);
      for (int I = 0; I < TableRows; ++I) {
        Run("INSERT INTO " + Name(T) + " VALUES (" + std::to_string(I + 1) + ", " +
            std::to_string(Next[static_cast<std::size_t>(I)]) + ")");
      }
    }
  }
  ~TEngineSide() {
    FStatements.clear();
    FDatabase.reset();
    FSession.reset();
  }
  TEngineSide(const TEngineSide&) = delete;
  TEngineSide& operator=(const TEngineSide&) = delete;

  TQueryStatement& Statement(const std::string& Sql) {
    auto& Slot = FStatements[Sql];
    if (!Slot) {
      Slot = std::make_unique<TQueryStatement>(FDatabase.get());
      Slot->PrepareStatement(Sql, 1, 1);
    }
    return *Slot;
  }

 private:
  void Run(const std::string& Sql) {
    TQueryStatement Statement(FDatabase.get());
    Statement.PrepareStatement(Sql, 1, 1);
    std::string Plan;
    Statement.ExecuteStatement({}, {}, Plan);
  }

  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::map<std::string, std::unique_ptr<TQueryStatement>> FStatements;
};

class TLiteSide {
 public:
  TLiteSide() {
    sqlite3_open(":memory:", &FDatabase);
    for (int T = 1; T <= MaxTables; ++T) {
      sqlite3_exec(FDatabase, CreateText(T).c_str(), nullptr, nullptr, nullptr);
      sqlite3_exec(FDatabase, InsertText(T).c_str(), nullptr, nullptr, nullptr);
    }
  }
  ~TLiteSide() {
    for (auto& [Key, Statement] : FStatements) sqlite3_finalize(Statement);
    sqlite3_close(FDatabase);
  }
  TLiteSide(const TLiteSide&) = delete;
  TLiteSide& operator=(const TLiteSide&) = delete;

  sqlite3_stmt* Statement(const std::string& Sql) {
    sqlite3_stmt*& Slot = FStatements[Sql];
    if (Slot == nullptr) sqlite3_prepare_v2(FDatabase, Sql.c_str(), -1, &Slot, nullptr);
    return Slot;
  }

 private:
  sqlite3* FDatabase = nullptr;
  std::map<std::string, sqlite3_stmt*> FStatements;
};

std::unique_ptr<TEngineSide> EngineSide;
std::unique_ptr<TLiteSide> LiteSide;

// Result rows per statement: ten on both sides when they answer alike.
void ReportRowsRead(benchmark::State& State, std::int64_t Read, std::int64_t Done) {
  State.counters["rows_per_statement"] =
      Done > 0 ? static_cast<double>(Read) / static_cast<double>(Done) : 0;
}

int Tables(const benchmark::State& State) {
  return static_cast<int>(std::clamp<std::int64_t>(State.range(0), 2, MaxTables));
}

template <TShape Shape>
void Engine(benchmark::State& State) {
  TQueryStatement& Statement = EngineSide->Statement(JoinText(Shape, Tables(State)));
  std::vector<std::uint8_t> Buffer;
  std::int64_t Done = 0;
  std::int64_t Read = 0;
  for (auto _ : State) {
    std::string Plan;
    TDataCursor& Result = *Statement.ExecuteStatement({}, {}, Plan);
    Buffer.resize(Result.GetRecordSize());
    Result.SetToBegin();
    while (Result.GetNextRecord(Buffer.data()) == 0) ++Read;
    ++Done;
  }
  State.SetItemsProcessed(Done);
  ReportRowsRead(State, Read, Done);
}

template <TShape Shape>
void Lite(benchmark::State& State) {
  sqlite3_stmt* Statement = LiteSide->Statement(JoinText(Shape, Tables(State)));
  std::int64_t Done = 0;
  std::int64_t Read = 0;
  for (auto _ : State) {
    while (sqlite3_step(Statement) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(Statement, 0));
      ++Read;
    }
    sqlite3_reset(Statement);
    ++Done;
  }
  State.SetItemsProcessed(Done);
  ReportRowsRead(State, Read, Done);
}

}  // namespace vorlex::joinbench

int main(int Argc, char** Argv) {
  using namespace vorlex::joinbench;
  // The harness's defaults are table sizes and a CSV in the working
  // directory; here the sizes are table counts and the CSV stays out of
  // the checkout.
  std::vector<char*> Arguments(Argv, Argv + Argc);
  std::string Rows = "--rows=8,16,32,64";
  std::string Csv = "--csv=" + (std::filesystem::temp_directory_path() / "join_order.csv").string();
  bool HasRows = std::getenv("VORLEX_SIDEBYSIDE_ROWS") != nullptr;
  bool HasCsv = std::getenv("VORLEX_SIDEBYSIDE_CSV") != nullptr;
  for (int I = 1; I < Argc; ++I) {
    HasRows = HasRows || std::string(Argv[I]).rfind("--rows=", 0) == 0;
    HasCsv = HasCsv || std::string(Argv[I]).rfind("--csv=", 0) == 0;
  }
  if (!HasRows) Arguments.push_back(Rows.data());
  if (!HasCsv) Arguments.push_back(Csv.data());
  int Count = static_cast<int>(Arguments.size());
  Arguments.push_back(nullptr);
  EngineSide = std::make_unique<TEngineSide>();
  LiteSide = std::make_unique<TLiteSide>();
  const int Code = vorlex::sidebyside::RunSideBySide(
      {
          {"join_chain", Engine<TShape::Chain>, Lite<TShape::Chain>},
          {"join_star", Engine<TShape::Star>, Lite<TShape::Star>},
      },
      Count, Arguments.data());
  EngineSide.reset();
  LiteSide.reset();
  return Code;
}
