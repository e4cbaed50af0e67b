// Adding a primary or secondary index and filling it from the records.
//
// The index file is copied aside before anything changes. A build that runs
// to its end keeps the new index and drops the copy. A build that stops puts
// the whole table back: the copy over the index file, and every change the
// caches hold for the data and BLOB files (the removed records) dropped. The
// table is exclusive, so its caches grow rather than write a change to make
// room, and what a flush would still have written is undone from the table's
// rollback journal when the caches are dropped; the data and BLOB files on
// disk therefore never see a removal of a build that stops.
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/remote/remote_cursor.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/page_format.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

TIndexManagement::TIndexManagement(TDataCursor& ACursor)
    : Cursor(ACursor),
      Identity(ACursor.Identity()),
      Tree(ACursor.Tree()),
      Records(ACursor.Records()),
      Navigation(ACursor.Navigation()),
      Indexes(ACursor.Indexes()),
      Callbacks(ACursor.Callbacks()) {}

namespace {

// Progress of a build in whole percent, reported in the session's steps.
class TBuildProgress {
 public:
  TBuildProgress(const TCursorCallbacks& ACallbacks, int AStep)
      : Callbacks(ACallbacks), Step(AStep < 1 ? 1 : AStep) {}
  void Done(std::int64_t Done, std::int64_t Total) {
    const int Percent = static_cast<int>(Done * 100 / Total);
    if (Percent < Last + Step) return;
    Last = Percent;
    Callbacks.DoProgress(static_cast<std::uint16_t>(Percent));
  }
  void Finish() {
    if (Last != 100) Callbacks.DoProgress(100);
  }

 private:
  const TCursorCallbacks& Callbacks;
  int Step;
  int Last = 0;
};

}  // namespace

void TIndexManagement::CheckChangeAllowed() {
  Cursor.CheckTransaction();
  Cursor.CheckExclusive();
  Cursor.CheckNotReadOnly();
}

void TIndexManagement::AddPrimaryIndex(TIndexDefinition& Definition,
                                       const TAddIndexOptions& Options) {
  AddIndex(TIndexKind::Primary, Definition, Options);
}

void TIndexManagement::AddSecondaryIndex(TIndexDefinition& Definition,
                                         const TAddIndexOptions& Options) {
  AddIndex(TIndexKind::Secondary, Definition, Options);
}

void TIndexManagement::AddIndex(TIndexKind Kind, TIndexDefinition& Definition,
                                const TAddIndexOptions& Options) {
  CheckChangeAllowed();
  SizeKey(Kind, Definition);
  TDataTable& Held = *Table();
  if (Identity.GetIsRemote()) {
    // The server builds the index; this side takes the same definition.
    RemoteCursorRequests(Cursor).AddIndex(Cursor, Definition,
                                          {.Primary = Kind == TIndexKind::Primary,
                                           .WantProgress = Options.WantProgress,
                                           .WantDataLost = Options.WantDataLost},
                                          [&] {
                                            Tree.Range().Active = false;
                                            if (Kind == TIndexKind::Primary)
                                              Held.AddPrimaryIndex(Definition);
                                            else
                                              Held.AddSecondaryIndex(Definition);
                                            // The server went back to the index it was on; a new
                                            // primary index changes that index's key when it is 0.
                                            SwitchIndex(Tree.GetIndexPos());
                                          });
    return;
  }

  TDataDirectory* Database = Identity.GetDirectory();
  const std::uint8_t Former = Tree.GetIndexPos();
  Held.WriteLockTable();
  try {
    Held.InternalBackupIndex(Database);
  } catch (...) {
    std::exception_ptr Failure = std::current_exception();
    KeepFirstFailure(Failure, [&] { Held.WriteUnlockTable(); });
    std::rethrow_exception(Failure);
  }
  std::uint8_t Position = PrimaryIndexSlot;
  try {
    if (Kind == TIndexKind::Primary) {
      // The automatic primary index's pages go back to the free chain before
      // its definition is replaced (which forgets its root).
      SwitchIndex(PrimaryIndexSlot);
      if (Held.GetAutoPrimaryIndex() && Tree.GetRootPageNumber() > 0) {
        DeleteNextIndexPage(Tree.GetRootPageNumber());
        Tree.SetRootPageNumber(0);
      }
      Held.AddPrimaryIndex(Definition);
    } else {
      Held.AddSecondaryIndex(Definition);
      Position = Held.GetIndexCount();
    }
    SwitchIndex(Position);
    BuildIndex(Position, Options);
    Publish();
  } catch (...) {
    // The table goes back to what the files held before the call: every
    // cached change dropped, the saved index file copied back.
    std::exception_ptr Failure = std::current_exception();
    KeepFirstFailure(Failure, [&] {
      Held.FreeBuffers();
      Held.InternalRestoreIndex(Database, false, true);
      Held.FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
    });
    KeepFirstFailure(Failure, [&] { Held.WriteUnlockTable(); });
    KeepFirstFailure(Failure, [&] { SettleAt(Former); });
    std::rethrow_exception(Failure);
  }
  std::exception_ptr Failure;
  KeepFirstFailure(Failure, [&] { Held.InternalRestoreIndex(Database, true, true); });
  KeepFirstFailure(Failure, [&] { Held.WriteUnlockTable(); });
  KeepFirstFailure(Failure, [&] { SettleAt(Former); });
  if (Failure) std::rethrow_exception(Failure);
}

void TIndexManagement::BuildIndex(std::uint8_t Position, const TAddIndexOptions& Options) {
  const std::int32_t Used = Table()->GetPhysicalRecordsUsed();
  if (Used <= 0) return;
  TBuildProgress Progress(Callbacks, Identity.GetProgressPercent());
  const bool Unique = Tree.GetUniqueIndex();
  std::vector<char> Key(MaxKeyBufferSize);
  bool StopAsking = false;
  for (std::int32_t N = 1; N <= Used; ++N) {
    TRecord* Record = nullptr;
    // The table is exclusive: no other process changes it, so a read that
    // reports a change is simply repeated.
    while (!Records.GetRecord(N, true, static_cast<std::uint8_t>(TReadDirection::Forward), Record,
                              false)) {
    }
    try {
      if (Record->GetStatus() != RecordStatusDeleted) {
        Tree.InternalSetIndexPos(Position);
        bool Remove = false;
        try {
          Navigation.GetKeyValues(Record->Bytes(), Key.data());
          if (Unique && Tree.CheckForKeyViolation(Key.data())) {
            if (!Options.RemoveDuplicates) Tree.RaiseKeyViolationError();
            Remove = true;
          } else {
            Tree.AddIndexKey(Key.data(), N);
          }
        } catch (...) {
          if (!AcceptLoss(std::current_exception(), Options, StopAsking)) throw;
          Remove = true;
        }
        if (Remove) RemoveDuplicateRecord(Record, Position);
      }
    } catch (...) {
      Records.PutRecord(Record);
      throw;
    }
    Records.PutRecord(Record);
    Progress.Done(N, Used);
  }
  Progress.Finish();
}

bool TIndexManagement::AcceptLoss(const std::exception_ptr& Error, const TAddIndexOptions& Options,
                                  bool& StopAsking) {
  std::uint8_t Cause = DataLossUnknown;
  std::string Context;
  try {
    std::rethrow_exception(Error);
  } catch (const EVORLEXEngineError& E) {
    if (E.ErrorCode == VORLEX_KEYVIOL) {
      Cause = DataLossKeyViolation;
      Context = E.ErrorIndexName;
    }
  } catch (...) {
  }
  if (Cause == DataLossKeyViolation && Options.RemoveDuplicates) return true;
  // Losses accepted once are accepted for the rest of the build, whatever
  // their cause: a record the index does not hold would be missed by every
  // search through it, so it leaves the table as a duplicate does.
  if (StopAsking) return true;
  // Without anyone to ask, nothing is lost: the build stops.
  if (Callbacks.DataLost().Function == nullptr) return false;
  bool Continue = true;
  Callbacks.DoDataLost(Cause, Context, Continue, StopAsking);
  if (!Continue) StopAsking = false;
  return Continue;
}

void TIndexManagement::SwitchIndex(std::uint8_t Position) {
  if (Tree.GetIndexPos() == Position) {
    // The definition behind the position may have changed: step off and
    // back so that the key information and page copy are taken anew.
    Tree.InternalSetIndexPos(Position == PhysicalOrderPosition ? PrimaryIndexSlot
                                                               : PhysicalOrderPosition);
  }
  Tree.InternalSetIndexPos(Position);
}

void TIndexManagement::SettleAt(std::uint8_t Position) {
  Tree.Range().Active = false;
  const int Last = Table()->GetIndexCount();
  if (Position != PhysicalOrderPosition && Position != FullTextIndexSlot && Position > Last)
    Position = PrimaryIndexSlot;
  SwitchIndex(Position);
  Cursor.SynchLastUpdateStamps();
  Navigation.RefreshRangeAndFilters();
  Navigation.SetToBegin();
}

void TIndexManagement::Publish() {
  TDataTable& Held = *Table();
  Held.UpdateHeaderStamps(true, true, Held.GetBlobFieldCount() > 0);
  Held.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
}

void TIndexManagement::DropChanges() {
  Table()->FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
}

}  // namespace vorlex
