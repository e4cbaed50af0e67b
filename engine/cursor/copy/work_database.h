// A database object a maintenance operation opens for itself beside the
// cursor's own (for its temporary table or for a copy's target), closed
// again when the operation ends, also on failure.
#pragma once

#include <memory>
#include <string>

namespace vorlex {

class TDataCursor;
class TDataDirectory;
class TDataSession;

class TWorkDatabase {
 public:
  // Opens (or shares) Name on Path in Session, without a server request.
  TWorkDatabase(TDataSession& ASession, const std::string& Name, const std::string& Path);
  ~TWorkDatabase();
  TWorkDatabase(const TWorkDatabase&) = delete;
  TWorkDatabase& operator=(const TWorkDatabase&) = delete;

  TDataDirectory& Get() const { return *Database; }

 private:
  TDataSession& Session;
  TDataDirectory* Database;
};

// The database in which a rebuild of Cursor's table makes its temporary
// table: the in-memory database for an in-memory table; else the table's own
// directory when the engine's CreateTempTablesInDatabase is on, otherwise
// the session's private directory. A rebuilt table is renamed into the
// table's directory, which fails with 11025 when the private directory lies
// on another device.
std::unique_ptr<TWorkDatabase> OpenTempTableDatabase(TDataCursor& Cursor);

}  // namespace vorlex
