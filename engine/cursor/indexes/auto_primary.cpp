// The automatic primary index: one key per live record, its record ID.
// It is filled from the records when a table's index file was lost.
#include <vector>

#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TCursorIndexes::AddAutoPrimaryIndex() {
  Tree.InternalSetIndexPos(PrimaryIndexSlot);
  Table()->SetRecordCount(0);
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
    if (!Live) continue;
    Table()->IncRecordCount();
    Tree.AddIndexKey(Key.data(), N);
  }
}

void TCursorIndexes::RebuildMissingIndex() {
  TDataTable& Held = *Table();
  Held.WriteLockTable();
  try {
    Held.SetIndexDefinition(PrimaryIndexSlot, MakeAutoPrimaryIndex());
    // The tree takes the new definition's key information.
    Tree.InternalSetIndexPos(PhysicalOrderPosition);
    AddAutoPrimaryIndex();
    Held.SetIndexDefinition(FullTextIndexSlot, MakeFullTextIndex());
    Held.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    Held.IndexMissing = false;
  } catch (...) {
    try {
      Held.WriteUnlockTable();
    } catch (...) {
      // The rebuild's own failure is the one to report.
    }
    throw;
  }
  Held.WriteUnlockTable();
}

}  // namespace vorlex
