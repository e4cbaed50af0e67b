// AlterTable: the guards, the structure check, the choice of the least
// work the change needs, and the update in place.
#include <exception>
#include <memory>

#include "engine/cursor/alter/table_alter.h"
#include "engine/cursor/copy/table_swap.h"
#include "engine/cursor/copy/work_database.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/remote/remote_tables.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/strings/string_lists.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/keep_first_failure.h"

namespace vorlex {

namespace {

// 4096 is returned as it is; 4097 leaves a remainder of 1, so 7 is added to give 4104.
std::int32_t RoundUpTo8(std::int32_t Value) {
  return Value % 8 == 0 ? Value : Value + (8 - Value % 8);
}

bool IsEmpty(const TCharSet& Set) {
  return Set == TCharSet{};
}

// Whether updating the open table in place would write anything: a header
// setting, a field or an index definition differs from the table's.
bool ChangesAnything(TDataCursor& Cursor, const TAlterTableRequest& Request,
                     std::uint16_t FieldCount, TFieldDefinition* const* Fields,
                     std::uint8_t IndexCount, TIndexSlots Indexes) {
  TCursorRecords& Records = Cursor.Records();
  const TCreateTableOptions& Table = Request.Table;
  // The password is the table's here: a new one rebuilds the table.
  if (Table.LocaleID != Records.GetLocaleID() ||
      Table.UserMajorVersion != Records.GetUserMajorVersion() ||
      Table.UserMinorVersion != Records.GetUserMinorVersion() ||
      Table.Description.substr(0, DataDescriptionLength) != Records.GetDescription() ||
      Table.LastAutoIncID != Records.GetLastAutoIncID())
    return true;
  // Definitions compare in their stored forms, which are what an update
  // would write.
  TFieldDefinitionImage Old{}, New{};
  // Positions count from 1 while the array counts from 0. Every position exists on both sides,
  // because a differing field count has already led to a rebuild.
  for (std::uint16_t Pos = 1; Pos <= FieldCount; ++Pos) {
    WriteFieldDefinition(*Cursor.GetPhysicalFieldDefinitionByPos(Pos), Old.data());
    WriteFieldDefinition(*Fields[Pos - 1], New.data());
    if (Old != New) return true;
  }
  // The field numbers are reset on a copy, so the caller's definition stays as given.
  // UpdateInPlace does the same before it writes, which keeps this comparison true to what would
  // be stored.
  const auto IndexChanges = [&](std::uint8_t Slot) {
    TIndexDefinition Definition = *Indexes[Slot];
    Cursor.ResetIndexFieldNumbers(Definition);
    TIndexDefinitionImage OldIndex{}, NewIndex{};
    WriteIndexDefinition(*Records.GetIndexDefinition(Slot), OldIndex.data());
    WriteIndexDefinition(Definition, NewIndex.data());
    return OldIndex != NewIndex;
  };
  // The counter is an int because an 8-bit one would wrap at an IndexCount of 255 and never end
  // the loop.
  for (int Slot = PrimaryIndexSlot; Slot <= IndexCount; ++Slot)
    if (IndexChanges(static_cast<std::uint8_t>(Slot))) return true;
  return IndexChanges(FullTextIndexSlot);
}

}  // namespace

// The request is taken by value because its sizes and autoincrement value are adjusted here. The
// table must be closed on entry; a local alter opens it itself, picks one of three kinds of work
// or none, and closes it again.
void TTableAlter::AlterTable(TAlterTableRequest Request, std::uint16_t FieldCount,
                             TFieldDefinition* const* Fields, std::uint8_t IndexCount,
                             TIndexSlots Indexes) {
  Cursor.CheckTransaction();
  Cursor.CheckNotOpen();
  Cursor.CheckExclusive();
  Cursor.CheckTableWritable();
  TCreateTableOptions& Table = Request.Table;
  // Rounding comes before the checks and comparisons. A request for 4090 is therefore compared as
  // 4096 and does not force a rebuild of a table that already has 4096.
  Table.IndexPageSize = RoundUpTo8(Table.IndexPageSize);
  Table.BlobBlockSize = RoundUpTo8(Table.BlobBlockSize);
  // The structure is verified before the branch, so a bad definition is refused before a server is
  // asked or the table is opened.
  Cursor.VerifyStructureInformation(
      Table.LocaleID, Table.Encrypted, Table.Password, Table.IndexPageSize, Table.BlobBlockSize,
      Table.LastAutoIncID, FieldCount, Fields, IndexCount, Indexes, TCalculatedFields::Refuse);
  if (Cursor.GetIsRemote()) {
    // The server alters its table, asking back through this cursor's
    // callbacks for what the caller can answer.
    const TCursorCallbacks& Callbacks = Cursor.Callbacks();
    // A LastAutoIncID of -1 goes out unresolved, since the local replacement below needs the
    // opened table.
    RemoteTableRequests(Cursor).AlterTable(
        Cursor,
        {.Table = Table,
         .StopWords = Request.StopWords,
         .SpaceChars = Request.SpaceChars,
         .IncludeChars = Request.IncludeChars},
        {.NoBackup = Request.OldFiles == TReplacedFiles::Delete,
         .WantsProgress = Callbacks.Progress().Function != nullptr,
         .WantsDataLost = Callbacks.DataLost().Function != nullptr},
        {.FieldCount = FieldCount, .Fields = Fields, .IndexCount = IndexCount, .Indexes = Indexes});
    return;
  }

  // From here on the cursor is open, so a failure is held back until it has been closed.
  Cursor.OpenCursor();
  std::exception_ptr Failure;
  try {
    Cursor.SetIndexPos(PhysicalOrderPosition);
    // The marker -1 must be replaced before ChangesAnything compares it. With a stored value of
    // 41, -1 would count as a change although the caller asked to keep 41.
    if (Table.LastAutoIncID == KeepLastAutoIncID)
      Table.LastAutoIncID = Cursor.Records().GetLastAutoIncID();
    // The work refers to this database, so it is declared first and outlives it. It is released on
    // leaving the try block, before the cursor is closed.
    std::unique_ptr<TWorkDatabase> WorkDatabase = OpenTempTableDatabase(Cursor);
    TDataSession* Session = Cursor.GetDataSession();
    // A callback must be set in any case. On a server session the client must also have asked for
    // the questions; having no session counts as local.
    const bool Asking = Cursor.Callbacks().DataLost().Function != nullptr &&
                        (Session == nullptr || !Session->GetIsServer() || Request.WantsDataLost);
    TDataLossQuestions Questions(Cursor, Asking);
    TAlterWork Work{Request, FieldCount, Fields, IndexCount, Indexes, WorkDatabase->Get(),
                    {},      {},         {},     Questions};

    // The full-text parameters of the result.
    Cursor.GetTextIndexParams();
    // Locale, duplicate rule and sorting are set before the first word is added, so that they
    // govern every insertion.
    Work.StopWords.SetLocaleID(Table.LocaleID);
    Work.StopWords.SetDuplicates(TEngineDuplicates::dupIgnore);
    Work.StopWords.SetSorted(true);
    if (Request.StopWords) {
      for (const std::string& Word : *Request.StopWords) Work.StopWords.Add(Word);
    } else {
      const TLocaleStringList& Current = Cursor.GetTextStopWords();
      for (int i = 0; i < Current.Count(); ++i) Work.StopWords.Add(Current.Strings(i));
    }
    Cursor.GetTextSpaceChars(Work.SpaceChars);
    Cursor.GetTextIncludeChars(Work.IncludeChars);
    // The current characters are read first and replaced only by a set that is not empty, so a
    // request cannot ask for no characters at all.
    if (!IsEmpty(Request.SpaceChars)) Work.SpaceChars = Request.SpaceChars;
    if (!IsEmpty(Request.IncludeChars)) Work.IncludeChars = Request.IncludeChars;

    // The order matters: each later test relies on the earlier ones having found nothing. The
    // index test uses the equal field count, and ChangesAnything also uses the equal index count.
    // When all three say no, nothing is written.
    if (TableMustBeRebuilt(Work)) {
      RebuildTable(Work);
    } else if (IndexesMustBeRebuilt(Work)) {
      RebuildIndexes(Work);
    } else if (ChangesAnything(Cursor, Request, FieldCount, Fields, IndexCount, Indexes)) {
      UpdateInPlace(Work);
    }
  } catch (...) {
    Failure = std::current_exception();
  }
  // The close runs after success and failure alike, and an exception leaves the method only once
  // it has been tried.
  KeepFirstFailure(Failure, [&] { Cursor.CloseCursor(false); });
  if (Failure) std::rethrow_exception(Failure);
}

bool TTableAlter::TableMustBeRebuilt(const TAlterWork& Work) {
  TCursorRecords& Records = Cursor.Records();
  const TCreateTableOptions& Table = Work.Request.Table;
  if (Table.Encrypted != Records.GetEncrypted()) return true;
  // Both sides agree on encryption by now. A password given for an unencrypted table is ignored.
  if (Table.Encrypted && Table.Password != Records.GetPassword()) return true;
  if (Table.IndexPageSize != Records.GetIndexPageSize() ||
      Table.BlobBlockSize != Records.GetBlobBlockSize() || Table.LocaleID != Records.GetLocaleID())
    return true;
  // The count is checked before the loop, which looks up each position in the old table too. With
  // 5 old and 6 new fields, position 6 would have no old definition.
  if (Records.GetPhysicalFieldCount() != Work.FieldCount) return true;
  for (std::uint16_t Pos = 1; Pos <= Work.FieldCount; ++Pos) {
    if (TDataCursor::FieldDefinitionHasChanged(*Cursor.GetPhysicalFieldDefinitionByPos(Pos),
                                               *Work.Fields[Pos - 1]))
      return true;
  }
  return false;
}

// The comparison is with the resolved parameters in Work, not with the request. Parameters the
// request left out were copied from the table and so compare equal.
bool TTableAlter::TextParamsChanged(const TAlterWork& Work) {
  const TLocaleStringList& Current = Cursor.GetTextStopWords();
  if (!CompareTStrings(Work.Request.Table.LocaleID, &Current, &Work.StopWords)) return true;
  return Cursor.TextIndex().GetTextSpaceChars() != Work.SpaceChars ||
         Cursor.TextIndex().GetTextIncludeChars() != Work.IncludeChars;
}

bool TTableAlter::IndexesMustBeRebuilt(const TAlterWork& Work) {
  // Equal counts let the loop below read the same slots on both sides.
  if (Cursor.GetIndexCount() != Work.IndexCount) return true;
  if (TextParamsChanged(Work)) return true;
  for (int Slot = PrimaryIndexSlot; Slot <= Work.IndexCount; ++Slot) {
    if (Cursor.IndexDefinitionHasChanged(
            *Cursor.Records().GetIndexDefinition(static_cast<std::uint8_t>(Slot)),
            *Work.Indexes[Slot], Work.FieldCount, Work.Fields))
      return true;
  }
  // The full-text index has a slot of its own outside the counted range, so it is compared
  // separately.
  return Cursor.IndexDefinitionHasChanged(*Cursor.Records().GetIndexDefinition(FullTextIndexSlot),
                                          *Work.Indexes[FullTextIndexSlot], Work.FieldCount,
                                          Work.Fields);
}

// Every definition is rewritten, even when only one differs or just a header setting does. Old and
// new are matched by position and slot, which is valid only because AlterTable has ruled out
// differing field and index counts.
void TTableAlter::UpdateInPlace(const TAlterWork& Work) {
  for (std::uint16_t Pos = 1; Pos <= Work.FieldCount; ++Pos)
    Cursor.Records().UpdatePhysicalFieldDefinitionByPos(Pos, *Work.Fields[Pos - 1]);
  const auto Update = [&](std::uint8_t Slot) {
    TIndexDefinition Definition = *Work.Indexes[Slot];
    Cursor.ResetIndexFieldNumbers(Definition);
    Cursor.Records().UpdateIndexDefinition(Slot, Definition);
  };
  for (int Slot = PrimaryIndexSlot; Slot <= Work.IndexCount; ++Slot)
    Update(static_cast<std::uint8_t>(Slot));
  Update(FullTextIndexSlot);
  TTableMaintenance(Cursor).UpdateDataHeader(Work.Request.Table);
  // One forced flush follows the last write. Both change flags are set because field and index
  // definitions were both rewritten, and it must come before AlterTable closes the cursor.
  Cursor.FlushBuffers({.Force = true, .DataChanged = true, .IndexChanged = true});
}

}  // namespace vorlex
