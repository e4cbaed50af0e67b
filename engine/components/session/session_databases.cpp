// The session component's databases: the list of database components that
// work in it, and opening and closing databases by name.

#include <algorithm>
#include <memory>

#include "engine/components/session/database_names.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/storage/database/data_directory.h"
#include "platform/data/strings.h"

namespace vorlex {

// Keeps a list of the databases working in the session and opens databases by name. OpenDatabase
// looks the name up, creates a temporary component when none matches, and adds one to the open
// count. CloseDatabase takes one off and closes or deletes the database at zero unless its
// connection is to be kept, so the two calls must be paired. DropConnections later deletes the
// temporary databases that were kept although nobody has them open.
void TVORLEXSession::AddDatabase(TVORLEXDatabase* Database) {
  FDatabases.push_back(Database);
}

void TVORLEXSession::RemoveDatabase(TVORLEXDatabase* Database) {
  const auto It = std::find(FDatabases.begin(), FDatabases.end(), Database);
  if (It != FDatabases.end()) FDatabases.erase(It);
}

TVORLEXDatabase* TVORLEXSession::GetDatabase(int Index) const {
  return FDatabases.at(static_cast<std::size_t>(Index));
}

void TVORLEXSession::GetDatabaseNames(TStrings& List) const {
  TStringList Names;
  for (const TVORLEXDatabase* Database : FDatabases) {
    if (!Database->GetTemporary()) Names.Add(Database->GetDatabaseName());
  }
  Names.Sort();
  List.Assign(&Names);
}

TVORLEXDatabase* TVORLEXSession::FindDatabase(const std::string& Name) const {
  for (TVORLEXDatabase* Database : FDatabases) {
    // Regular databases without a name are passed over here; InternalFindDatabase tries them too.
    // In both, the first match in list order wins.
    if (Database->GetDatabaseName().empty() && !Database->GetTemporary()) continue;
    if (DatabaseNameMatches(Database->GetDatabaseName(), Name)) return Database;
  }
  return nullptr;
}

TVORLEXDatabase* TVORLEXSession::InternalFindDatabase(const std::string& Name) const {
  for (TVORLEXDatabase* Database : FDatabases) {
    if (DatabaseNameMatches(Database->GetDatabaseName(), Name)) return Database;
  }
  return FindDatabase(Name);
}

TVORLEXDatabase* TVORLEXSession::OpenDatabase(const std::string& Name) {
  SetActive(true);
  TVORLEXDatabase* Database = InternalFindDatabase(NormalizedDatabaseName(Name));
  std::unique_ptr<TVORLEXDatabase> Created;
  if (Database == nullptr) {
    Created = std::make_unique<TVORLEXDatabase>(this);
    Database = Created.get();
    Database->SetTemporary(true);
    Database->SetDatabaseName(Name);
    if (FSessionType == stRemote) {
      Database->SetRemoteDatabase(Name);
    } else if (HasDirectoryPart(Name) && !IsMemoryDatabase(Name)) {
      Database->SetDirectory(Name);
    }
    Database->SetKeepConnection(FKeepConnections);
  }
  Database->Open();
  Database->SetOpenCount(Database->GetOpenCount() + 1);
  // Created holds a new component until Open has succeeded; a throw before this line deletes it.
  Created.release();
  return Database;
}

void TVORLEXSession::CloseDatabase(TVORLEXDatabase* Database) {
  if (Database->GetOpenCount() > 0) Database->SetOpenCount(Database->GetOpenCount() - 1);
  // With a count of 2, the first call leaves 1 and the database open; the second reaches 0 and
  // goes on to close it, unless KeepConnection is set.
  if (Database->GetOpenCount() > 0 || Database->GetKeepConnection()) return;
  if (!Database->GetTemporary()) {
    Database->Close();
  } else if (!Database->IsDestroying()) {
    delete Database;
  }
}

void TVORLEXSession::DropConnections() {
  for (std::size_t N = FDatabases.size(); N > 0; --N) {
    // Deleting one database may remove others, so N is checked against the current size.
    if (N > FDatabases.size()) continue;
    TVORLEXDatabase* Database = FDatabases[N - 1];
    if (Database->GetTemporary() && Database->GetOpenCount() == 0) delete Database;
  }
}

void TVORLEXSession::GetTableNames(const std::string& DatabaseName, TStrings& List) {
  List.BeginUpdate();
  try {
    List.Clear();
    TVORLEXDatabase* Database = OpenDatabase(DatabaseName);
    try {
      std::vector<std::string> Names;
      Database->GetHandle()->ListTableNames(Names);
      for (const std::string& Table : Names) List.Add(Table);
    } catch (...) {
      // Balances the OpenDatabase above, so a failed listing does not leave the count raised.
      CloseDatabase(Database);
      throw;
    }
    CloseDatabase(Database);
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

}  // namespace vorlex
