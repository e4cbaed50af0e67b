// Backup and restore beside SQLite 3: with 100,000 activities stored in the
// application's tables, the database component backs every table up into
// one file (compression level 6, as the backup form writes it; level 0 for
// reference) and restores them all from it. SQLite copies the same rows with
// its online backup interface in one step each way: the database into a
// backup file, then the backup file back over the database. Both run over
// files in a private directory. Times are milliseconds of each direction;
// vs_sqlite above 1 means this engine is faster. VORLEX_BENCH_SMALL=1
// stores 10,000 activities instead.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data/schema.h"
#include "app/data/short_query.h"
#include "bench/app/sqlite_activities.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "platform/data/field.h"
#include "tests/support/elapsed.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

int StoredActivities() {
  const char* Small = std::getenv("VORLEX_BENCH_SMALL");
  return Small != nullptr && std::string(Small) == "1" ? 10000 : 100000;
}

constexpr const char* Notes = "Weeded the beds: roses and 'tulips', then the hedge";

// Activity N starts at 09:00 on one of 28 days and lasts an hour.
std::string DayOf(int N) {
  const int Day = 1 + N % 28;
  return std::string("2026-02-") + (Day < 10 ? "0" : "") + std::to_string(Day);
}

struct TTimes {
  double Backup = 0;
  double Restore = 0;
};

TTimes EngineBackupAndRestore(int Stored, std::uint8_t Level) {
  testing::TempDir Directory;
  StartEngineComponents();
  TTimes Times;
  {
    TVORLEXDatabase Database(nullptr);
    Database.SetDatabaseName(TallybookName);
    Database.SetDirectory(Directory.Path() + "/data");
    std::filesystem::create_directories(Directory.Path() + "/data");
    PrepareHourloomTables(Database);
    Database.StartTransaction();
    {
      auto Query = ShortQuery(true, {"SELECT * FROM activity"});
      Query->Open();
      for (int N = 0; N < Stored; ++N) {
        Query->Insert();
        Query->FieldByName("projectID")->SetAsInteger(1 + N % 7);
        Query->FieldByName("activefrom")->SetAsString(DayOf(N) + " 09:00:00");
        Query->FieldByName("activeto")->SetAsString(DayOf(N) + " 10:00:00");
        Query->FieldByName("notes")->SetAsString(Notes);
        Query->FieldByName("perhour")->SetAsCurrency(450000);
        Query->FieldByName("totalhoursasdec")->SetAsFloat(1.0);
        Query->FieldByName("username")->SetAsString("bench");
        Query->Post();
      }
      Query->Close();
    }
    Database.Commit();
    const std::string File = Directory.Path() + "/activities.bkp";
    const std::vector<std::string>& Tables = HourloomTableNames();
    bool Done = false;
    Times.Backup =
        testing::SecondsOf([&] { Done = Database.Backup(File, "bench", Level, Tables); });
    if (!Done) std::abort();
    Times.Restore = testing::SecondsOf([&] { Done = Database.Restore(File, Tables); });
    if (!Done) std::abort();
    Database.Close();
  }
  StopEngineComponents();
  return Times;
}

// Copies From into To with SQLite's backup interface in one step.
void CopyDatabase(sqlite3* From, sqlite3* To) {
  sqlite3_backup* Copy = sqlite3_backup_init(To, "main", From, "main");
  if (Copy == nullptr || sqlite3_backup_step(Copy, -1) != SQLITE_DONE) std::abort();
  sqlite3_backup_finish(Copy);
}

TTimes SQLiteBackupAndRestore(int Stored) {
  testing::TempDir Directory;
  sqlite3* Db = OpenSQLiteActivities(Directory.Path() + "/hourloom.db");
  ExecSQLite(Db, "BEGIN");
  sqlite3_stmt* Insert = PrepareActivityInsert(Db);
  for (int N = 0; N < Stored; ++N)
    InsertActivity(Insert, 1 + N % 7, DayOf(N) + " 09:00:00", DayOf(N) + " 10:00:00", Notes);
  sqlite3_finalize(Insert);
  ExecSQLite(Db, "COMMIT");
  TTimes Times;
  sqlite3* Backup = nullptr;
  sqlite3_open((Directory.Path() + "/activities.backup").c_str(), &Backup);
  Times.Backup = testing::SecondsOf([&] { CopyDatabase(Db, Backup); });
  Times.Restore = testing::SecondsOf([&] { CopyDatabase(Backup, Db); });
  sqlite3_close(Backup);
  sqlite3_close(Db);
  return Times;
}

void BackupBesideSQLite(benchmark::State& State) {
  const auto Level = static_cast<std::uint8_t>(State.range(0));
  const int Stored = StoredActivities();
  TTimes Engine, SQLite;
  for (auto _ : State) {
    const TTimes Ours = EngineBackupAndRestore(Stored, Level);
    const TTimes Theirs = SQLiteBackupAndRestore(Stored);
    State.SetIterationTime(Ours.Backup + Ours.Restore);
    Engine.Backup += Ours.Backup;
    Engine.Restore += Ours.Restore;
    SQLite.Backup += Theirs.Backup;
    SQLite.Restore += Theirs.Restore;
  }
  const double Runs = static_cast<double>(State.iterations());
  State.counters["stored_activities"] = Stored;
  State.counters["vorlex_backup_ms"] = 1000 * Engine.Backup / Runs;
  State.counters["vorlex_restore_ms"] = 1000 * Engine.Restore / Runs;
  State.counters["sqlite_backup_ms"] = 1000 * SQLite.Backup / Runs;
  State.counters["sqlite_restore_ms"] = 1000 * SQLite.Restore / Runs;
  State.counters["vs_sqlite"] = (SQLite.Backup + SQLite.Restore) / (Engine.Backup + Engine.Restore);
}

BENCHMARK(BackupBesideSQLite)
    ->Name("BackupAndRestore")
    ->ArgName("level")
    ->Arg(6)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
