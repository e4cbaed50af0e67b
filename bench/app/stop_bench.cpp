// STOP beside SQLite 3: with 100,000 activities of one project stored, one
// STOP saves an activity through a live query (open, insert, seven fields,
// post, close) and reloads the main window's data: today's list of the
// project ordered by start, newest first, and the summary's read of every
// activity of the project. SQLite runs the same statements (prepared each
// time, as the window does) on the same columns and index, in WAL mode with
// synchronous=NORMAL, over a file in a private directory. Rates are STOPs
// per second; vs_sqlite above 1 means this engine is faster.
// VORLEX_BENCH_SMALL=1 stores 10,000 activities instead.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Only the exact text "1" selects the small run; an unset variable or any other text gives
// 100,000.
int StoredActivities() {
  const char* Small = std::getenv("VORLEX_BENCH_SMALL");
  return Small != nullptr && std::string(Small) == "1" ? 10000 : 100000;
}

// Activity N: one hour starting at 09:00 on day N / 100 after 2024-01-01
// (about a hundred a day); the newest day is "today".
std::string DayOf(int N) {
  // The division is whole: N = 0 to 99 fall on 2024-01-01 and N = 100 on 2024-01-02. The last of
  // 100,000 activities, N = 99,999, is day 999, 2026-09-26. Going through sys_days leaves month
  // lengths and the leap year to the calendar types.
  const auto Day =
      std::chrono::sys_days(std::chrono::year(2024) / 1 / 1) + std::chrono::days(N / 100);
  const std::chrono::year_month_day Date(Day);
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04d-%02u-%02u", static_cast<int>(Date.year()),
                static_cast<unsigned>(Date.month()), static_cast<unsigned>(Date.day()));
  return Text;
}
std::string FromOf(int N) {
  return DayOf(N) + " 09:00:00";
}
std::string ToOf(int N) {
  return DayOf(N) + " 10:00:00";
}

constexpr const char* Notes = "Weeded the beds: roses and 'tulips'";

// Opens and closes a query of its own for each activity, so a call costs what one save costs.
// EngineStops uses it both for the untimed fill and for the timed stops.
void SaveThroughQuery(int N) {
  auto Query = ShortQuery(true, {"SELECT * FROM activity"});
  Query->Open();
  Query->Insert();
  Query->FieldByName("projectID")->SetAsInteger(1);
  Query->FieldByName("activefrom")->SetAsString(FromOf(N));
  Query->FieldByName("activeto")->SetAsString(ToOf(N));
  Query->FieldByName("notes")->SetAsString(Notes);
  Query->FieldByName("perhour")->SetAsCurrency(450000);
  Query->FieldByName("totalhoursasdec")->SetAsFloat(1.0);
  Query->FieldByName("username")->SetAsString("bench");
  Query->Post();
  Query->Close();
}

// Fetches the fields the window needs and folds them into one number. The sum has no meaning of
// its own; it only gives the reads a result that is used.
double ReloadThroughQueries(const std::string& Today) {
  double Sum = 0;
  auto List = ShortQuery(
      true, {"SELECT * FROM activity WHERE projectID = 1",
             "AND CAST(activefrom AS DATE) = '" + Today + "'", "ORDER BY activefrom DESC"});
  List->Open();
  for (List->First(); !List->Eof(); List->Next()) {
    Sum += List->FieldByName("activityID")->AsInteger();
    Sum += List->FieldByName("activefrom")->AsDateTime();
    Sum += List->FieldByName("activeto")->AsDateTime();
    Sum += static_cast<double>(List->FieldByName("notes")->AsString().size());
  }
  // Destroys the list query before the summary opens, so the two are not held open together.
  List.reset();
  // Every stored activity belongs to project 1, so this pass reads the whole table and its cost
  // grows with Stored.
  auto Summary = ShortQuery(false, {"SELECT * FROM activity WHERE projectID = 1"});
  Summary->Open();
  for (Summary->First(); !Summary->Eof(); Summary->Next()) {
    Sum += Summary->FieldByName("activeto")->AsDateTime() -
           Summary->FieldByName("activefrom")->AsDateTime();
    Sum += Summary->FieldByName("totalhoursasdec")->AsFloat();
    Sum += static_cast<double>(Summary->FieldByName("perhour")->AsCurrency());
  }
  return Sum;
}

// Returns the seconds taken by all Stops together. The fill runs in one transaction that is
// committed before the clock starts, so the timed saves run outside it.
double EngineStops(int Stops, int Stored) {
  testing::TempDir Directory;
  StartEngineComponents();
  double Seconds = 0;
  {
    TVORLEXDatabase Database(nullptr);
    Database.SetDatabaseName(TallybookName);
    Database.SetDirectory(Directory.Path());
    PrepareHourloomTables(Database);
    Database.StartTransaction();
    for (int N = 0; N < Stored; ++N) SaveThroughQuery(N);
    Database.Commit();
    // The highest N has the newest date, which 100 of the stored activities share.
    const std::string Today = DayOf(Stored - 1);
    double Sum = 0;
    Seconds = testing::SecondsOf([&] {
      for (int Stop = 0; Stop < Stops; ++Stop) {
        // Each stop adds one more activity to that day, so the first reload lists 101 rows and the
        // twentieth 120.
        SaveThroughQuery(Stored - 1);
        Sum += ReloadThroughQueries(Today);
      }
    });
    benchmark::DoNotOptimize(Sum);
    Database.Close();
  }
  StopEngineComponents();
  return Seconds;
}

// Prepares and finalizes the statement on every call, unlike a loop that reuses one. Within the
// fill it joins the open transaction; in the timed stops each insert commits by itself.
void SaveThroughSQLite(sqlite3* Db, int N) {
  sqlite3_stmt* Insert = PrepareActivityInsert(Db);
  InsertActivity(Insert, 1, FromOf(N), ToOf(N), Notes);
  sqlite3_finalize(Insert);
}

// Adds byte lengths of the date texts where the engine side adds date values, so the two sums are
// not comparable. Column numbers follow the CREATE TABLE order: 0 activityID, 2 activefrom, 3
// activeto, 4 notes, 5 perhour, 6 totalhoursasdec.
double ReloadThroughSQLite(sqlite3* Db, const std::string& Today) {
  double Sum = 0;
  sqlite3_stmt* List = nullptr;
  // date() cuts "2026-09-26 09:00:00" down to "2026-09-26", which can then be compared with Today
  // as text.
  const std::string ListSQL =
      "SELECT * FROM activity WHERE projectID = 1 AND date(activefrom) = '" + Today +
      "' ORDER BY activefrom DESC";
  sqlite3_prepare_v2(Db, ListSQL.c_str(), -1, &List, nullptr);
  while (sqlite3_step(List) == SQLITE_ROW) {
    Sum += sqlite3_column_int(List, 0);
    Sum += static_cast<double>(sqlite3_column_bytes(List, 2) + sqlite3_column_bytes(List, 3) +
                               sqlite3_column_bytes(List, 4));
  }
  sqlite3_finalize(List);
  sqlite3_stmt* Summary = nullptr;
  sqlite3_prepare_v2(Db, "SELECT * FROM activity WHERE projectID = 1", -1, &Summary, nullptr);
  while (sqlite3_step(Summary) == SQLITE_ROW) {
    Sum += static_cast<double>(sqlite3_column_bytes(Summary, 2) + sqlite3_column_bytes(Summary, 3));
    Sum += sqlite3_column_double(Summary, 6);
    Sum += static_cast<double>(sqlite3_column_int64(Summary, 5));
  }
  sqlite3_finalize(Summary);
  return Sum;
}

// Follows the same steps as EngineStops: fill in one transaction, then time only the stops. The
// connection closes before the directory object is destroyed at return.
double SQLiteStops(int Stops, int Stored) {
  testing::TempDir Directory;
  sqlite3* Db = OpenSQLiteActivities(Directory.Path() + "/hourloom.db");
  ExecSQLite(Db, "BEGIN");
  for (int N = 0; N < Stored; ++N) SaveThroughSQLite(Db, N);
  ExecSQLite(Db, "COMMIT");
  const std::string Today = DayOf(Stored - 1);
  double Sum = 0;
  const double Seconds = testing::SecondsOf([&] {
    for (int Stop = 0; Stop < Stops; ++Stop) {
      SaveThroughSQLite(Db, Stored - 1);
      Sum += ReloadThroughSQLite(Db, Today);
    }
  });
  benchmark::DoNotOptimize(Sum);
  sqlite3_close(Db);
  return Seconds;
}

// Each iteration fills both databases afresh. Only the engine's seconds become the benchmark's
// reported time; SQLite's appear in the counters alone.
void StopBesideSQLite(benchmark::State& State) {
  const int Stops = static_cast<int>(State.range(0));
  const int Stored = StoredActivities();
  double Engine = 0, SQLite = 0;
  for (auto _ : State) {
    const double Ours = EngineStops(Stops, Stored);
    State.SetIterationTime(Ours);
    Engine += Ours;
    SQLite += SQLiteStops(Stops, Stored);
  }
  // Rates divide all stops by all seconds: 20 stops in 4 s give 5 per second. If SQLite took 8 s
  // for them, vs_sqlite is 8 / 4 = 2.
  const double Done = static_cast<double>(Stops) * static_cast<double>(State.iterations());
  State.counters["stored_activities"] = Stored;
  State.counters["vorlex_stops_per_s"] = Done / Engine;
  State.counters["sqlite_stops_per_s"] = Done / SQLite;
  State.counters["vs_sqlite"] = SQLite / Engine;
}

BENCHMARK(StopBesideSQLite)
    ->Name("StopSaveAndReload")
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
