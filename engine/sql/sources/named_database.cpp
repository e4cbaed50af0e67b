#include "engine/sql/sources/named_database.h"

#include <algorithm>
#include <cstdint>

#include "engine/foundation/strings/path_utils.h"
#include "engine/sql/model/data_query.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// The longest path a get-path callback may hand back.
constexpr int MaxDatabasePathLength = 255;

}  // namespace

std::string ResolveDatabaseName(const TDataQuery& Query, const std::string& DatabaseName) {
  TDataDirectory* Statement = Query.GetDataDirectory();
  TDataSession* Session = Query.GetDataSession();
  const bool Server = Session != nullptr && Session->GetIsServer();
  if (!DatabaseName.empty()) {
    if (Server) return RemoveAllBS(DatabaseName);
    const std::string Path = RemoveAllTrailingBS(DatabaseName);
    return MemoryDirectory(Path) ? std::string("Memory") : Path;
  }
  if (Server) return Statement->DataDirectoryName;
  if (Statement->GetInMemory()) return "Memory";
  return RemoveAllTrailingBS(Statement->GetDataDirectoryPath());
}

TDataDirectory* OpenResolvedDatabase(TDataQuery& Query, const std::string& ResolvedName) {
  TDataSession* Session = Query.GetDataSession();
  const bool KeepTablesOpen = Query.GetDataDirectory()->GetKeepTablesOpen();
  if (Session->GetIsServer()) {
    std::string Path;
    Session->DoGetPath(ResolvedName, Path, MaxDatabasePathLength);
    TDataDirectory* Database =
        Session->OpenDataDirectory(ResolvedName, Path, KeepTablesOpen, false, true);
    try {
      std::uint32_t Rights = 0;
      Session->DoGetRights(ResolvedName, Rights);
      Database->Rights = Rights;
    } catch (...) {
      Session->CloseDataDirectory(Database, false);
      throw;
    }
    return Database;
  }
  // A statement's database object that the session does not list (made by
  // its owner rather than opened through the session) serves its own
  // tables itself: a transaction started on it then covers the statement's
  // changes. A second object for the same directory would take its table
  // locks apart from the first one's, in the lock file the process shares,
  // and wait forever on that object's own transaction.
  TDataDirectory* Own = Query.GetDataDirectory();
  const auto& Listed = Session->DataDirectories;
  if (std::find(Listed.begin(), Listed.end(), Own) == Listed.end() &&
      ResolvedName == ResolveDatabaseName(Query, std::string())) {
    return Own;
  }
  if (MemoryDirectory(ResolvedName)) {
    std::string Path;
    Session->DoGetPath("Memory", Path, MaxDatabasePathLength);
    return Session->OpenDataDirectory("Memory", Path, KeepTablesOpen, false, false);
  }
  return Session->OpenDataDirectory("", ResolvedName, KeepTablesOpen, false, false);
}

}  // namespace vorlex
