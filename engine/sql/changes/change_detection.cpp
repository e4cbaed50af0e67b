/*
 * Gathers the cursors of source tables that show the change target's table and sets a flag on
 * each; Restore clears the flags and refreshes the cursors after the first. The destructor calls
 * Restore only if it has not been entered yet, and without a target the list stays empty.
 */
#include "engine/sql/changes/change_detection.h"

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/select/select_preparation.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"

namespace vorlex {

TChangeDetectionOff::TChangeDetectionOff(TDataQuery& Query) {
  const TSourceTable* Master = PreparedQuery(Query).GetChangeTarget();
  if (Master == nullptr) return;
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    if (Table->GetCursor() == nullptr || !SameSourceTable(*Table, *Master)) continue;
    FCursors.push_back(Table->GetCursor());
    Table->GetCursor()->Flags().ChangeDetectionOff = true;
  }
}

TChangeDetectionOff::~TChangeDetectionOff() {
  if (FRestored) return;
  try {
    Restore();
  } catch (...) {
    // An exception is already passing; the cursors detect changes again.
  }
}

void TChangeDetectionOff::SwitchOn() {
  for (TDataCursor* Cursor : FCursors) Cursor->Flags().ChangeDetectionOff = false;
}

void TChangeDetectionOff::Restore() {
  // Set first, so that when a refresh throws, the destructor does not run the refreshes a second
  // time.
  FRestored = true;
  SwitchOn();
  for (std::size_t I = 1; I < FCursors.size(); ++I) FCursors[I]->ForceRefresh();
}

}  // namespace vorlex
