// Choosing the current index and the table's index counts.
#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// Moves the cursor to another index, by slot or by name, and passes the index counts through to
// the table. The two setters call each other, and whether the table is remote decides the
// direction. For a remote table a position is turned into a name and SetIndexName sends the
// request; for a local one a name is turned into a slot and SetIndexPos does the move.
void TCursorIndexes::SetIndexPos(std::uint8_t Position) {
  if (Position == Tree.GetIndexPos()) return;
  if (Identity.GetIsRemote()) {
    // The server chooses its index by name.
    const TIndexDefinition* Definition =
        Position < IndexSlotCount ? Table()->GetIndexDefinition(Position) : nullptr;
    // Without a definition, as for physical order, there is no name to send.
    if (Definition == nullptr)
      RaiseEngineError(VORLEX_REMOTECONNECT, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                              .TableName = Identity.GetProperTableName()});
    SetIndexName(Definition->Name);
    return;
  }
  Navigation.RunRead([&] {
    Tree.Range().Active = false;
    Tree.InternalSetIndexPos(Position);
    // Needs the new index to be current already, as does finding the record again after it.
    Navigation.RefreshRangeAndFilters();
    Navigation.RepositionCurrentRecord();
  });
}

void TCursorIndexes::SetIndexName(const std::string& Name) {
  // In physical order the cursor has no current index name to compare, so the search always runs.
  if (!Tree.GetIsPhysicalNavigation() && Tree.GetIndexPos() < IndexSlotCount &&
      SameTextIgnoringCase(Name, Tree.GetIndexName()))
    return;
  const int Last = Table()->GetIndexCount();
  for (int Slot = PrimaryIndexSlot; Slot <= Last; ++Slot) {
    const TIndexDefinition* Definition = Table()->GetIndexDefinition(Slot);
    // Names are compared as they stand, without the trimming that DeleteIndex applies.
    if (Definition != nullptr && SameTextIgnoringCase(Name, Definition->Name)) {
      if (Identity.GetIsRemote()) {
        // The server moves its cursor; the reply's cursor info is the new
        // position.
        RemoteCursorRequests(Identity).SetIndexName(*Identity.GetOwner(), Name);
        // Reached only once the request has returned, so a request that raises leaves the local
        // tree on its former index.
        Tree.Range().Active = false;
        Tree.InternalSetIndexPos(static_cast<std::uint8_t>(Slot));
        return;
      }
      SetIndexPos(static_cast<std::uint8_t>(Slot));
      return;
    }
  }
  RaiseEngineError(VORLEX_INVALIDINDEXNAME, {.DatabaseName = Identity.GetProperDataDirectoryName(),
                                             .TableName = Identity.GetProperTableName(),
                                             .IndexName = Name});
}

bool TCursorIndexes::GetAutoPrimaryIndex() const {
  return Table()->GetAutoPrimaryIndex();
}

std::uint8_t TCursorIndexes::GetIndexCount() const {
  return Table()->GetIndexCount();
}

void TCursorIndexes::SetIndexCount(std::uint8_t Value) {
  Table()->SetIndexCount(Value);
}

}  // namespace vorlex
