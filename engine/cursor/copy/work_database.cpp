/*
 * Opens a database object for the length of one operation and closes it in the destructor;
 * OpenTempTableDatabase chooses its name and path from the cursor's database and the engine's
 * settings.
 */
#include "engine/cursor/copy/work_database.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TWorkDatabase::TWorkDatabase(TDataSession& ASession, const std::string& Name,
                             const std::string& Path)
    : Session(ASession), Database(ASession.OpenDataDirectory(Name, Path, false, true, false)) {}

// An exception that left a destructor would end the program, so a close that fails is swallowed.
TWorkDatabase::~TWorkDatabase() {
  try {
    Session.CloseDataDirectory(Database, true);
  } catch (...) {
    // The operation's own outcome is what the caller hears of.
  }
}

std::unique_ptr<TWorkDatabase> OpenTempTableDatabase(TDataCursor& Cursor) {
  TDataSession& Session = *Cursor.GetDataSession();
  TDataDirectory& Database = *Cursor.GetDirectory();
  // Tested first, so CreateTempTablesInDatabase has no effect on an in-memory table.
  if (Database.GetInMemory()) return std::make_unique<TWorkDatabase>(Session, "Memory", "Temp");
  if (DataEngine().TableSettings().CreateTempTablesInDatabase)
    return std::make_unique<TWorkDatabase>(Session, "", Database.GetDataDirectoryPath());
  return std::make_unique<TWorkDatabase>(Session, "", Session.GetPrivateDirectory());
}

}  // namespace vorlex
