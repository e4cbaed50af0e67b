// Deleting indexes: their pages go to the index file's free chain, their
// definitions leave the slots, and a deleted primary index gives way to the
// automatic one filled from the records.
#include <cstdint>
#include <exception>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/indexfile/page_format.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

// Deletes one index by name, or all of them. Both entry points put the work in a closure:
// RunChange runs it under the write lock for a local table, and the remote request receives it for
// a remote one. DeleteIndexByPos handles one slot: it frees the tree's pages from the leaves up,
// changes the definition, then refills slot 0 if a real primary index went. The page walk reads
// through the tree's current index, so the tree is moved to the doomed index first.
void TIndexManagement::DeleteIndex(const std::string& Name) {
  Cursor.CheckExclusive();
  Cursor.CheckNotReadOnly();
  TDataTable& Held = *Table();
  const std::string Wanted = TrimBlanks(Name);
  int Position = -1;
  // The count is also the last slot, since slot 0 is the primary index: with 3 secondary indexes,
  // slots 0 to 3 are tried.
  for (int Slot = PrimaryIndexSlot; Slot <= Held.GetIndexCount() && Position < 0; ++Slot) {
    const TIndexDefinition* Definition = Held.GetIndexDefinition(Slot);
    if (Definition != nullptr && SameTextIgnoringCase(TrimBlanks(Definition->Name), Wanted))
      Position = Slot;
  }
  if (Position < 0)
    RaiseEngineError(VORLEX_INVALIDINDEXNAME,
                     {.DatabaseName = Identity.GetProperDataDirectoryName(),
                      .TableName = Identity.GetProperTableName(),
                      .IndexName = Name});
  const auto Delete = [&] {
    Tree.Range().Active = false;
    DeleteIndexByPos(static_cast<std::uint8_t>(Position),
                     {.RebuildPrimary = true, .RemoveDefinition = true});
  };
  if (Identity.GetIsRemote()) {
    // For a remote table the closure changes only the definitions held here, as DeleteIndexByPos
    // then neither frees pages nor refills slot 0.
    RemoteCursorRequests(Cursor).DeleteIndex(Cursor, Name, [&] {
      Delete();
      SwitchIndex(PrimaryIndexSlot);
    });
    return;
  }
  RunChange(Delete);
}

void TIndexManagement::DeleteAllIndexes() {
  Cursor.CheckExclusive();
  Cursor.CheckNotReadOnly();
  const auto Delete = [&] {
    Tree.Range().Active = false;
    // Runs downwards because removing a definition moves the later ones up. With slots 1 to 3,
    // deleting 1 first would bring the old 2 into slot 1, and the step to slot 2 would hit the old
    // 3.
    for (int Slot = Table()->GetIndexCount(); Slot >= PrimaryIndexSlot; --Slot)
      DeleteIndexByPos(static_cast<std::uint8_t>(Slot),
                       {.RebuildPrimary = true, .RemoveDefinition = true});
  };
  if (Identity.GetIsRemote()) {
    RemoteCursorRequests(Cursor).DeleteAllIndexes(Cursor, [&] {
      Delete();
      SwitchIndex(PrimaryIndexSlot);
    });
    return;
  }
  RunChange(Delete);
}

void TIndexManagement::RunChange(const std::function<void()>& Body) {
  TDataTable& Held = *Table();
  // Taken outside the try, so the handler does not unlock a lock that was never obtained.
  Held.WriteLockTable();
  try {
    // Refused, naming the table, before a byte is written when the change
    // could not be journaled.
    Held.PrepareJournal();
    Body();
    Publish();
  } catch (...) {
    // The changes are dropped while the lock is still held, and the cursor settles only after it
    // is released, as on the successful path.
    std::exception_ptr Failure = std::current_exception();
    KeepFirstFailure(Failure, [&] { DropChanges(); });
    KeepFirstFailure(Failure, [&] { Held.WriteUnlockTable(); });
    KeepFirstFailure(Failure, [&] { SettleAt(PrimaryIndexSlot); });
    std::rethrow_exception(Failure);
  }
  Held.WriteUnlockTable();
  // The change is already published here, so a failure while settling is raised without undoing
  // it.
  SettleAt(PrimaryIndexSlot);
}

void TIndexManagement::DeleteIndexByPos(std::uint8_t Position, const TDeleteIndexOptions& Options) {
  TDataTable& Held = *Table();
  const bool Local = !Identity.GetIsRemote();
  // Must be read before Held.DeleteIndex, which puts the automatic definition in slot 0.
  const bool RealPrimary = Position == PrimaryIndexSlot && !Held.GetAutoPrimaryIndex();
  if (Local && (Position != PrimaryIndexSlot || RealPrimary)) {
    const std::uint8_t Former = Tree.GetIndexPos();
    Tree.InternalSetIndexPos(Position);
    const std::int32_t Root = Tree.GetRootPageNumber();
    if (Root > 0) DeleteNextIndexPage(Root);
    Tree.InternalSetIndexPos(Former);
  }
  // Comes after the pages are freed: once the definition is gone, the slot may describe another
  // index and the old root can no longer be found through it.
  Held.DeleteIndex(Position, Options.RemoveDefinition);
  if (Local && RealPrimary && Options.RebuildPrimary) {
    // The tree takes the automatic definition now in slot 0.
    SwitchIndex(PrimaryIndexSlot);
    // Also sets the table's record count to zero and counts the live records again while adding
    // their keys.
    Indexes.AddAutoPrimaryIndex();
  }
}

void TIndexManagement::DeleteNextIndexPage(std::int32_t Number) {
  std::unordered_set<std::int32_t> Seen;
  DeleteSubtree(Number, 1, Seen);
}

void TIndexManagement::DeleteSubtree(std::int32_t Number, int Level,
                                     std::unordered_set<std::int32_t>& Seen) {
  TPage* Page = nullptr;
  // Under the write lock no other process changes the table; a fetch that
  // still reports one is tried once more.
  if (!TakeTreePage(Number, Level == 1, Level, Seen, Page) &&
      !TakeTreePage(Number, Level == 1, Level, Seen, Page))
    Identity.RaiseIndexCorrupt();
  try {
    if (IsBranchPage(Page->GetPageType())) {
      for (std::int32_t Slot = 1; Slot <= Page->GetNumberOfKeys(); ++Slot)
        DeleteSubtree(Page->GetRecordNumber(Slot), Level + 1, Seen);
    }
    // The page joins the free chain only after its child numbers have been read and followed. A
    // root 5 with children 8 and 9 is freed in the order 8, 9, 5.
    Tree.SetNextFreePage(Page);
  } catch (...) {
    Tree.PutPage(Page);
    throw;
  }
  Tree.PutPage(Page);
}

bool TIndexManagement::TakeTreePage(std::int32_t Number, bool Root, int Level,
                                    std::unordered_set<std::int32_t>& Seen, TPage*& Page) {
  Page = nullptr;
  // A loop or a shared subtree in a damaged file would free a page twice
  // and tie the free chain into a ring.
  if (Level > MaxIndexLevels || Number < 1 || Number > Table()->GetPhysicalPagesUsed() ||
      Seen.count(Number) != 0)
    Identity.RaiseIndexCorrupt();
  Page = Tree.GetPage(Number);
  if (Page == nullptr) return false;
  const std::uint8_t Type = Page->GetPageType();
  // The root may have any type the two predicates accept; below it only the plain branch and leaf
  // types pass.
  const bool Fits =
      Root ? (IsBranchPage(Type) || IsLeafPage(Type)) : (Type == PageBranch || Type == PageLeaf);
  // Callers loop over slots 1 to the key count of a branch, so that count is checked here. A
  // leaf's count is not, since a compressed leaf can hold more than the maximum.
  const bool Keys = !IsBranchPage(Type) || (Page->GetNumberOfKeys() >= 1 &&
                                            Page->GetNumberOfKeys() <= Page->GetMaximumKeys());
  if (!Fits || !Keys) {
    Tree.PutPage(std::exchange(Page, nullptr));
    Identity.RaiseIndexCorrupt();
  }
  // Recorded only on success, so the second try in DeleteSubtree is not mistaken for a page
  // reached twice.
  Seen.insert(Number);
  return true;
}

}  // namespace vorlex
