// The automatic primary index: one key per live record, its record ID.
// It is filled from the records when a table's index file was lost.
#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TCursorIndexes::AddAutoPrimaryIndex() {
  Tree.InternalSetIndexPos(PrimaryIndexSlot);
  Table()->SetRecordCount(0);
  ForEachLiveRecordKey([&](std::int32_t Number, const char* Key) {
    Table()->IncRecordCount();
    Tree.AddIndexKey(Key, Number);
  });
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
    Held.SetIndexMissing(false);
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
