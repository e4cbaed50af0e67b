/*
 * Forwards each request of the trigger code to the wrapped cursor, or to TCursorRecords for a bare
 * record image; no state is kept here, so the cursor must outlive this object.
 */
#include "engine/components/session/trigger_cursor.h"

#include "engine/cursor/core/attached_record.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/records/cursor_records.h"

namespace vorlex {

const std::string& TTriggerCursor::TableName() const {
  return FCursor.GetTableName();
}

std::string TTriggerCursor::ProperTableName() const {
  return FCursor.GetProperTableName();
}

TAttachedRecord* TTriggerCursor::TriggerRecord() const {
  return FCursor.GetTriggerRecord();
}

// Const because only the referenced cursor changes; the move leaves the caller's pointer empty.
void TTriggerCursor::SetTriggerRecord(std::unique_ptr<TAttachedRecord> Record) const {
  FCursor.SetTriggerRecord(std::move(Record));
}

std::int32_t TTriggerCursor::RecordNumber(const std::uint8_t* Image) {
  return TCursorRecords::GetRecordNo(Image);
}

}  // namespace vorlex
