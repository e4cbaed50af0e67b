// A new record of TVORLEXDataSet: with CopyOnAppend it starts as a copy of
// the record the dataset stood on (its BLOB values as private copies), and
// the old-record buffer holds the same image.
#include <cstring>

#include "engine/components/dataset/cursor_services.h"
#include "engine/components/dataset/vorlex_dataset.h"

namespace vorlex {

void TVORLEXDataSet::DoOnNewRecord() {
  TRecordBuffer Record = nullptr;
  bool Copied = false;
  if (FCopyOnAppend && FHandle && GetActiveRecBuf(Record)) {
    UpdateCursorPos();
    // Appending past the last record has no record to copy; the new record
    // then starts from the defaults.
    Copied = TCursorServices(FHandle.Cursor()).CloneCurrentRecord(Record) == 0;
    if (Copied) std::memcpy(FOldRecordBuffer.data(), Record, FRecordSize);
  }
  if (!Copied && FHandle && !FOldRecordBuffer.empty()) FHandle.ClearRecord(FOldRecordBuffer.data());
  TDataSet::DoOnNewRecord();
}

}  // namespace vorlex
