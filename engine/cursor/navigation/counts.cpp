// The counts and numbers a cursor reports, read from its state (a record
// number may first need the position's place in the index). A remote cursor
// reports the server cursor's, as its last reply carried them.
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

std::int32_t TCursorNavigation::GetRecordCount() {
  if (Identity.GetIsRemote()) return Identity.RemoteState().RecordCount;
  const TRecordFilter& Filter = Tree.Filters();
  if (Filter.Active) return Filter.RecordCount;
  // The range positions span the whole index while no range is active.
  const TKeyRange& Range = Tree.Range();
  if (Range.Start <= 0 || Range.End < Range.Start) return 0;
  return Range.End - Range.Start + 1;
}

std::int32_t TCursorNavigation::GetRecordNumber() {
  if (Identity.GetIsRemote()) return Identity.RemoteState().RecordNumber;
  if (GetRecordCount() == 0) return 0;
  // A position taken through the filter keys finds its place in the index
  // only when asked: under the table's read lock, as a read does.
  if (Tree.GetPositionDeferred()) {
    RunRead(
        [&] {
          Table()->ReadLockDetectsChange(Identity.GetOwner());
          Tree.EstablishPosition();
        },
        true);
  }
  const std::int32_t Position = Tree.GetLogicalPosition();
  if (Position <= 0) return 0;
  const TKeyRange& Range = Tree.Range();
  return Position - (Range.Active ? Range.Start : 1) + 1;
}

std::int32_t TCursorNavigation::GetPhysicalRecordNumber() {
  if (Identity.GetIsRemote()) return Identity.RemoteState().PhysicalNumber;
  if (GetRecordCount() == 0) return 0;
  if (Tree.GetIsPhysicalNavigation()) return Tree.GetPhysicalPosition();
  // Every record read asks this, some twice: the record of a position
  // standing on a key of its leaf copy is read from the copy here, in line.
  // A deferred position (no copy) and a position on no key ask the tree.
  if (TPage* Page = const_cast<TPage*>(Tree.GetPositionPage())) {
    const std::int32_t Slot = Tree.GetPositionSlot();
    if (Slot >= 1 && Slot <= Page->GetNumberOfKeys()) return Page->GetRecordNumber(Slot);
  }
  return Tree.GetCurrentRecordNumber();
}

std::int32_t TCursorNavigation::GetTotalRecordCount() {
  return Table()->GetRecordCount();
}

void TCursorNavigation::SetTotalRecordCount(std::int32_t Value) {
  Table()->SetRecordCount(Value);
}

void TCursorNavigation::IncTotalRecordCount() {
  Table()->IncRecordCount();
}

void TCursorNavigation::DecTotalRecordCount() {
  Table()->DecRecordCount();
}

const std::uint8_t* TCursorNavigation::GetCurrentRecordBuffer() const {
  return Records.GetCurrentRecord()->Bytes();
}

}  // namespace vorlex
