// The cursor's names and the session questions it passes to its database.
#include "engine/cursor/lifecycle/cursor_identity.h"

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

std::string StrippedTableName(const std::string& Name) {
  // Stripping comes before the cut, so directory and extension use up none of the 60 characters: a
  // bare name of 70 keeps its first 60.
  std::string Stripped =
      StripFilePathAndExtension(Name, DataEngine().FileSettings().TableDataExtension);
  if (Stripped.size() > MaxCursorTableNameLength) Stripped.resize(MaxCursorTableNameLength);
  return Stripped;
}

}  // namespace

TCursorIdentity::TCursorIdentity(TDataCursor* Owner, TDataDirectory* Directory, TDataTable* Table)
    : OwnerCursor(Owner),
      DirectoryOf(Directory),
      HeldTable(Table),
      Remote(Directory != nullptr && Directory->GetIsRemote()) {}

void TCursorIdentity::SetTableName(const std::string& Name) {
  // This test stands before the comparison below, so an open cursor refuses even the name it
  // already has.
  if (IsOpen)
    RaiseEngineError(VORLEX_TABLEOPEN, {.DatabaseName = GetProperDataDirectoryName(),
                                        .TableName = GetProperTableName()});
  // Name is compared as given with the stripped name in store. The same table given with a
  // directory doesn't match, and is stripped again to the same result.
  if (Name == TableName) return;
  TableName = StrippedTableName(Name);
}

// Unlike SetTableName this has no open test, so the error name can change while the cursor is
// open. When the stripped name is empty, GetProperTableName falls back to TableName.
void TCursorIdentity::SetErrorTableName(const std::string& Name) {
  ErrorTableName = StrippedTableName(Name);
}

std::string TCursorIdentity::GetProperTableName() const {
  // Without a directory the cursor's own two names are ignored, and HeldTable must not be null.
  if (DirectoryOf == nullptr) return HeldTable->GetProperTableName();
  return ErrorTableName.empty() ? TableName : ErrorTableName;
}

std::string TCursorIdentity::GetProperDataDirectoryName() const {
  if (DirectoryOf != nullptr) return DirectoryOf->GetProperDataDirectoryName();
  return HeldTable->GetProperDataDirectoryName();
}

void TCursorIdentity::RaiseIndexCorrupt() const {
  RaiseEngineError(VORLEX_INDEXCORRUPT, {.DatabaseName = GetProperDataDirectoryName(),
                                         .TableName = GetProperTableName()});
}

// Needs a directory: neither this nor the other questions passed straight to DirectoryOf tests for
// null, so a bare cursor must not ask them.
TDataSession* TCursorIdentity::GetDataSession() const {
  return DirectoryOf->GetDataSession();
}

std::string TCursorIdentity::GetRemoteLocation() const {
  // Remote is true only when the constructor was given a directory, so it stands in for the null
  // test here.
  return Remote ? DirectoryOf->GetRemoteLocation() : std::string();
}

bool TCursorIdentity::GetIsEncrypted() const {
  return DirectoryOf->GetIsEncrypted();
}

bool TCursorIdentity::GetConnected() const {
  return DirectoryOf->GetConnected();
}

int TCursorIdentity::GetProgressPercent() const {
  return DirectoryOf->GetProgressPercent();
}

bool TCursorIdentity::GetInTransaction() const {
  // The table is null while the cursor is closed, and the answer is then false.
  return HeldTable != nullptr && HeldTable->InTransaction();
}

double TCursorIdentity::GetRemoteEngineVersion() const {
  return DirectoryOf->GetRemoteEngineVersion();
}

std::int32_t TCursorIdentity::GetRemoteEngineBuildNumber() const {
  return DirectoryOf->GetRemoteEngineBuildNumber();
}

}  // namespace vorlex
