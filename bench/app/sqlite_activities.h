// The application's activity table as SQLite holds it in the benchmarks that
// set the application beside SQLite: the same columns and projectID index,
// in WAL mode with synchronous=NORMAL, and one activity's insert.
#pragma once

#include <sqlite3.h>

#include <string>

namespace vorlex {

inline void ExecSQLite(sqlite3* Db, const char* SQL) {
  sqlite3_exec(Db, SQL, nullptr, nullptr, nullptr);
}

// Opens (creating) File with the activity table and its index.
inline sqlite3* OpenSQLiteActivities(const std::string& File) {
  sqlite3* Db = nullptr;
  sqlite3_open(File.c_str(), &Db);
  ExecSQLite(Db, "PRAGMA journal_mode=WAL");
  ExecSQLite(Db, "PRAGMA synchronous=NORMAL");
  ExecSQLite(Db,
             "CREATE TABLE activity (activityID INTEGER PRIMARY KEY AUTOINCREMENT, projectID "
             "INTEGER, activefrom TEXT, activeto TEXT, notes TEXT, perhour INTEGER, "
             "totalhoursasdec REAL, username TEXT)");
  ExecSQLite(Db, "CREATE INDEX projectID ON activity (projectID)");
  return Db;
}

// The insert statement of one activity, prepared.
inline sqlite3_stmt* PrepareActivityInsert(sqlite3* Db) {
  sqlite3_stmt* Insert = nullptr;
  sqlite3_prepare_v2(Db,
                     "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour, "
                     "totalhoursasdec, username) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     -1, &Insert, nullptr);
  return Insert;
}

// Inserts one hour of ProjectID at 45.00 by user "bench" through Insert.
inline void InsertActivity(sqlite3_stmt* Insert, int ProjectID, const std::string& From,
                           const std::string& To, const char* Notes) {
  sqlite3_bind_int(Insert, 1, ProjectID);
  sqlite3_bind_text(Insert, 2, From.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(Insert, 3, To.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(Insert, 4, Notes, -1, SQLITE_STATIC);
  sqlite3_bind_int64(Insert, 5, 450000);
  sqlite3_bind_double(Insert, 6, 1.0);
  sqlite3_bind_text(Insert, 7, "bench", -1, SQLITE_STATIC);
  sqlite3_step(Insert);
  sqlite3_reset(Insert);
}

}  // namespace vorlex
