// The index rebuild of an alter: the index file saved into the work
// database, the changed indexes emptied and given their new definitions,
// and their keys added again from every live record. A record a new unique
// index cannot keep is asked about and, when the loss is accepted, removed.
//
// A rebuild that stops puts the whole table back: every change the caches
// hold is dropped (the table is exclusive, so its caches grow rather than
// write, and what a flush would have written is undone from the table's
// rollback journal), then the saved index file is copied back.
#include <exception>
#include <vector>

#include "engine/cursor/alter/table_alter.h"
#include "engine/cursor/copy/copy_progress.h"
#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// No index at fault.
constexpr std::uint8_t NoIndex = 0xFF;

class TKeyRebuild {
 public:
  TKeyRebuild(TDataCursor& ACursor, std::vector<std::uint8_t> AMarked, bool ATextMarked,
              TDataLossQuestions& AQuestions)
      : Cursor(ACursor),
        Marked(std::move(AMarked)),
        TextMarked(ATextMarked),
        Questions(AQuestions),
        Key(MaxKeyBufferSize) {}

  // Raises a refused loss.
  void Run() {
    if (Marked.empty() && !TextMarked) return;
    const std::int32_t Used = Cursor.GetPhysicalRecordsUsed();
    TCopyProgress Progress(Cursor);
    for (std::int32_t N = 1; N <= Used && !Questions.Stopped(); ++N) {
      TRecord* Record = nullptr;
      // The table is exclusive: a read that reports a change is repeated.
      while (!Cursor.Records().GetRecord(
          N, true, static_cast<std::uint8_t>(TReadDirection::Forward), Record, false)) {
      }
      std::exception_ptr Failure;
      try {
        if (Record->GetStatus() != RecordStatusDeleted) AddKeys(*Record, N);
      } catch (...) {
        Failure = std::current_exception();
      }
      Cursor.Records().PutRecord(Record);
      if (Failure) std::rethrow_exception(Failure);
      Progress.Update(N, Used);
    }
    if (!Questions.Stopped()) Progress.Finish();
  }

 private:
  void AddKeys(TRecord& Record, std::int32_t N) {
    const std::uint8_t* Image = Record.Bytes();
    std::uint8_t AtFault = NoIndex;
    try {
      for (const std::uint8_t Slot : Marked) {
        if (!Cursor.IsUniqueIndex(Slot)) continue;
        Cursor.InternalSetIndexPos(Slot);
        Cursor.GetKeyValues(Image, Key.data());
        if (Cursor.CheckForKeyViolation(Key.data())) {
          AtFault = Slot;
          Cursor.RaiseKeyViolationError();
        }
      }
      for (const std::uint8_t Slot : Marked) {
        Cursor.InternalSetIndexPos(Slot);
        Cursor.GetKeyValues(Image, Key.data());
        Cursor.AddIndexKey(Key.data(), N);
      }
      if (TextMarked) Cursor.AddTextIndexes(Image);
    } catch (...) {
      const std::exception_ptr Failure = std::current_exception();
      std::uint8_t Cause = DataLossUnknown;
      std::string Context;
      ClassifyLoss(Failure, Cause, Context);
      const TLossAnswer Answer = Questions.Ask(Cause, Context);
      if (Answer == TLossAnswer::Refuse) std::rethrow_exception(Failure);
      // A record an index cannot hold leaves the table: every search
      // through that index would miss it.
      if (Answer == TLossAnswer::Accept)
        TIndexManagement(Cursor).RemoveDuplicateRecord(&Record, AtFault);
    }
  }

  TDataCursor& Cursor;
  std::vector<std::uint8_t> Marked;
  bool TextMarked;
  TDataLossQuestions& Questions;
  std::vector<char> Key;
};

}  // namespace

void TTableAlter::RebuildIndexes(TAlterWork& Work) {
  TDataTable& Held = *Cursor.GetTable();
  // A work database on the table's own directory is the table's database:
  // the saved index file is then already where a backup index file goes.
  TDataDirectory& Own = *Cursor.GetDirectory();
  TDataDirectory& WorkDatabase =
      Work.WorkDatabase.GetInMemory() == Own.GetInMemory() &&
              OSCompareFileNames(Work.WorkDatabase.GetDataDirectoryPath(),
                                 Own.GetDataDirectoryPath()) == 0
          ? Own
          : Work.WorkDatabase;
  const bool DropSaved =
      Cursor.GetDirectory()->GetInMemory() || Work.Request.OldFiles == TReplacedFiles::Delete;
  Held.WriteLockTable();
  std::exception_ptr Failure;
  try {
    Held.InternalBackupIndex(&WorkDatabase);
  } catch (...) {
    Failure = std::current_exception();
    KeepFirstFailure(Failure, [&] { Held.WriteUnlockTable(); });
    std::rethrow_exception(Failure);
  }
  bool Written = false;
  try {
    const std::uint8_t OldCount = Cursor.GetIndexCount();
    for (int Slot = OldCount; Slot > Work.IndexCount; --Slot)
      TIndexManagement(Cursor).DeleteIndexByPos(static_cast<std::uint8_t>(Slot),
                                                {.RemoveDefinition = true});

    // An index loses its pages when it changed, and takes its new
    // definition (key fields by position).
    const auto Replace = [&](std::uint8_t Slot, const TIndexDefinition& Definition) {
      Cursor.InternalSetIndexPos(Slot);
      const std::int32_t Root = Cursor.GetRootPageNumber();
      if (Root > 0) TIndexManagement(Cursor).DeleteNextIndexPage(Root);
      TIndexDefinition Stored = Definition;
      Stored.RebuildMark = 0;
      Cursor.ResetIndexFieldNumbers(Stored);
      Held.SetIndexDefinition(Slot, Stored);
    };
    std::vector<std::uint8_t> Marked;
    if (Work.IndexCount > OldCount) Held.SetIndexCount(Work.IndexCount);
    for (int Slot = PrimaryIndexSlot; Slot <= Work.IndexCount; ++Slot) {
      TIndexDefinition& New = *Work.Indexes[Slot];
      const auto At = static_cast<std::uint8_t>(Slot);
      New.RebuildMark = Slot > OldCount ||
                        Cursor.IndexDefinitionHasChanged(*Cursor.Records().GetIndexDefinition(At),
                                                         New, Work.FieldCount, Work.Fields);
      if (New.RebuildMark == 0) continue;
      Marked.push_back(At);
      Replace(At, New);
    }
    TIndexDefinition& Text = *Work.Indexes[FullTextIndexSlot];
    const bool TextMarked =
        TextParamsChanged(Work) ||
        Cursor.IndexDefinitionHasChanged(*Cursor.Records().GetIndexDefinition(FullTextIndexSlot),
                                         Text, Work.FieldCount, Work.Fields);
    if (TextMarked) {
      Replace(FullTextIndexSlot, Text);
      Cursor.SetTextIndexParams(&Work.StopWords, Work.SpaceChars, Work.IncludeChars);
    }
    Held.SetIndexCount(Work.IndexCount);
    Cursor.InternalSetIndexPos(PhysicalOrderPosition);
    TKeyRebuild(Cursor, Marked, TextMarked, Work.Questions).Run();
    Cursor.InternalSetIndexPos(PhysicalOrderPosition);
    if (!Work.Questions.Stopped()) {
      UpdateInPlace(Work);
      Written = true;
    }
  } catch (...) {
    Failure = std::current_exception();
  }
  if (Failure || Work.Questions.Stopped()) {
    // The table goes back to what its files held before the alter.
    KeepFirstFailure(Failure, [&] {
      Held.FreeBuffers();
      Held.InternalRestoreIndex(&WorkDatabase, false, true);
      Held.FreeBuffers({.RereadHeaders = true, .RereadIndexDefinitions = true});
    });
  }
  // The rebuilt table is written: the saved index file becomes the backup
  // index file, or goes.
  if (Written)
    KeepFirstFailure(Failure, [&] { Held.InternalRestoreIndex(&WorkDatabase, true, DropSaved); });
  KeepFirstFailure(Failure, [&] { Held.WriteUnlockTable(); });
  if (Failure) std::rethrow_exception(Failure);
}

}  // namespace vorlex
