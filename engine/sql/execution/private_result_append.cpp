/*
 * Decides from a cursor's flags, state and columns whether its rows may bypass the ordinary
 * posting steps, and forwards such rows to the cursor's posting part.
 */
#include "engine/sql/execution/private_result_append.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

bool AppendsPrivately(TDataCursor& Result) {
  const TCursorFlags& Flags = Result.Flags();
  if (!Flags.IsTemporary || !Flags.Exclusive || !Flags.NoTriggers || Flags.IsCacheTable ||
      Flags.KeepRecordIDs || Flags.ReadOnly) {
    return false;
  }
  if (Result.GetIsRemote() || Result.GetInTransaction()) return false;
  TCursorRecords& Records = Result.Records();
  const TIndexDefinition* Text = Records.GetIndexDefinition(FullTextIndexSlot);
  // A full-text definition whose first field number is 0 covers no column, so it does not bar the
  // table.
  return Records.GetBlobFieldCount() == 0 && !Records.GetHasAutoIncFields() &&
         (Text == nullptr || Text->FieldNumbers[0] == 0);
}

void AppendPrivateResultRow(TDataCursor& Result, std::uint8_t* Row) {
  Result.Posting().AppendUnshared(Row);
}

}  // namespace vorlex
