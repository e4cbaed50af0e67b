// The keys of a table's live records in record order: what every filling of
// an index from the records starts from.
#include <vector>

#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TCursorIndexes::ForEachLiveRecordKey(
    const std::function<void(std::int32_t Number, const char* Key)>& Each) {
  std::vector<char> Key(MaxKeyBufferSize);
  const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
  for (std::int32_t N = 1; N <= Used; ++N) {
    TRecord* Record = nullptr;
    // Under the write lock no other process changes the table; a read that
    // still reports a change is simply repeated.
    while (!Records.GetRecord(N, true, static_cast<std::uint8_t>(TReadDirection::Forward), Record,
                              false)) {
    }
    const bool Live = Record->GetStatus() != RecordStatusDeleted;
    if (Live) Navigation.GetKeyValues(Record->Bytes(), Key.data());
    Records.PutRecord(Record);
    if (Live) Each(N, Key.data());
  }
}

}  // namespace vorlex
