// The settings a rewritten table is made with, taken from the open table.
#include <vector>

#include "engine/cursor/copy/table_copy.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/create_table_request.h"

namespace vorlex {

// Gathers from an open cursor what CreateTable needs to make a table with the same settings, so
// that optimise and copy need to add only fields and indexes. Header values come from the cursor's
// records object, full-text parameters from the cursor itself. The stop words are copied into a
// list the request owns.
TCreateTableRequest TableSettingsOf(TDataCursor& Cursor) {
  TCursorRecords& Records = Cursor.Records();
  TCreateTableRequest Request;
  // The password is read only for an encrypted table; otherwise the request carries an empty one.
  Request.Table = {.LocaleID = Records.GetLocaleID(),
                   .UserMajorVersion = Records.GetUserMajorVersion(),
                   .UserMinorVersion = Records.GetUserMinorVersion(),
                   .Encrypted = Records.GetEncrypted(),
                   .Password = Records.GetEncrypted() ? Records.GetPassword() : std::string(),
                   .Description = Records.GetDescription(),
                   .IndexPageSize = Records.GetIndexPageSize(),
                   .BlobBlockSize = Records.GetBlobBlockSize(),
                   .LastAutoIncID = Records.GetLastAutoIncID()};
  Cursor.GetTextIndexParams();
  const TLocaleStringList& StopWords = Cursor.GetTextStopWords();
  std::vector<std::string> Words;
  for (int i = 0; i < StopWords.Count(); ++i) Words.push_back(StopWords.Strings(i));
  Request.StopWords = std::move(Words);
  Cursor.GetTextSpaceChars(Request.SpaceChars);
  Cursor.GetTextIncludeChars(Request.IncludeChars);
  Request.Existing = TExistingTable::Replace;
  return Request;
}

}  // namespace vorlex
