// Where a server session's text files may be: beside a database's tables.
// The tables of the session's private directory (a canned query's result,
// say) are the session's own, and the directory is removed with the
// session: a file written there would be gone when the client looks for it.
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

void TTextImportExport::CheckFilePlace(std::uint16_t Code) const {
  const TDataDirectory* Directory = Cursor.GetDirectory();
  const TDataSession* Session = Directory->GetDataSession();
  if (Session == nullptr || !Session->GetIsServer()) return;
  const std::string Private = RemoveAllTrailingBS(Session->GetPrivateDirectory());
  if (Private.empty() || RemoveAllTrailingBS(Directory->GetDataDirectoryPath()) != Private) return;
  RaiseEngineError(Code,
                   {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                    .TableName = Cursor.GetProperTableName(),
                    .Message = "A canned query result on a server has no folder for files; use a "
                               "live result or the table"});
}

}  // namespace vorlex
