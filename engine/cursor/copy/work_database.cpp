#include "engine/cursor/copy/work_database.h"

#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

TWorkDatabase::TWorkDatabase(TDataSession& ASession, const std::string& Name,
                             const std::string& Path)
    : Session(ASession), Database(ASession.OpenDataDirectory(Name, Path, false, true, false)) {}

TWorkDatabase::~TWorkDatabase() {
  try {
    Session.CloseDataDirectory(Database, true);
  } catch (...) {
    // The operation's own outcome is what the caller hears of.
  }
}

}  // namespace vorlex
