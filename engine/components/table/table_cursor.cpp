/*
 * Carries out the table component's requests on a TDataCursor, passing simple calls straight on
 * and handing whole-table work to short-lived helper objects built around the same cursor. The
 * wrapper holds a bare pointer and owns nothing, so it can be made for a single call and dropped;
 * the cursor lives from Make until Free. Names are cut to 255 characters on the way in, and a
 * table layout is turned into a request plus arrays of pointers. Except for the static functions
 * and Free's null case, a valid cursor is assumed throughout.
 */
#include "engine/components/table/table_cursor.h"

#include <memory>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/storage/database/data_directory.h"

namespace vorlex {

namespace {

// The pointers the cursor takes of a layout's definitions.
struct TLayoutPointers {
  // The pointers lead into Layout itself, so it must stay alive, and its Fields vector must not
  // grow, while they are in use. Every index slot gets a pointer, including slots without an
  // index; how many secondary ones count is passed separately as SecondaryCount.
  explicit TLayoutPointers(TTableLayout& Layout) {
    for (TFieldDefinition& Field : Layout.Fields) Fields.push_back(&Field);
    for (std::size_t Slot = 0; Slot < Indexes.size(); ++Slot) Indexes[Slot] = &Layout.Indexes[Slot];
  }
  std::vector<TFieldDefinition*> Fields;
  std::array<TIndexDefinition*, IndexSlotCount> Indexes{};
};

// A template because creating and altering use different request types that share these members.
// StopWords stays optional on the way through, so "not given" remains distinct from "given but
// empty".
template <typename TRequest>
void FillTextParams(const TTableLayout& Layout, TRequest& Request) {
  Request.Table = Layout.Table;
  Request.StopWords = Layout.StopWords;
  Request.SpaceChars = StringToCharSet(Layout.SpaceChars);
  Request.IncludeChars = StringToCharSet(Layout.IncludeChars);
}

}  // namespace

TDataCursor* TTableCursor::Make(TDataDirectory* Database, const std::string& TableName,
                                bool Exclusive, bool ReadOnly) {
  // Held by a unique pointer during the set-up, so an exception in one of the next lines frees the
  // cursor; release then passes ownership to the caller.
  auto Cursor = std::make_unique<TDataCursor>(Database, false);
  Cursor->SetTableName(ShortText(TableName));
  Cursor->Flags().Exclusive = Exclusive;
  Cursor->Flags().ReadOnly = ReadOnly;
  return Cursor.release();
}

void TTableCursor::Free(TDataCursor* Cursor) {
  if (Cursor == nullptr) return;
  // Takes ownership before closing, so the memory is released even if CloseCursor throws; the
  // exception still reaches the caller.
  std::unique_ptr<TDataCursor> Owned(Cursor);
  if (Owned->GetIsOpen()) Owned->CloseCursor(true);
}

void TTableCursor::Open() const {
  FCursor->OpenCursor();
}

bool TTableCursor::IsOpen() const {
  return FCursor->GetIsOpen();
}

bool TTableCursor::ReadOnly() const {
  // Either flag is enough: the first is the one Make sets from the caller's wish, the second can
  // hold even when that wish was false. TVORLEXTable::GetHandle copies the combined answer into
  // its own property.
  return FCursor->Flags().ReadOnly || FCursor->Flags().FilesReadOnly;
}

const std::string& TTableCursor::TableName() const {
  return FCursor->GetTableName();
}

std::uint8_t TTableCursor::SecondaryIndexCount() const {
  return FCursor->GetIndexCount();
}

const TIndexDefinition* TTableCursor::IndexDefinition(std::uint8_t Slot) const {
  return FCursor->Records().GetIndexDefinition(Slot);
}

bool TTableCursor::FindKey(const std::uint8_t* Key, std::int32_t FieldCount, bool Nearest) const {
  return FCursor->Find(TSearchData::Key, Key, FieldCount,
                       Nearest ? TFindMode::Nearest : TFindMode::Exact, 0, nullptr);
}

void TTableCursor::SetToCursor(TDataCursor* Other) const {
  // Other is dereferenced here and must not be null.
  FCursor->SetToDataCursor(*Other);
}

bool TTableCursor::InMemory(TDataDirectory* Database) {
  return Database != nullptr && Database->GetInMemory();
}

bool TTableCursor::TableExists(TDataDirectory* Database, const std::string& Name) {
  // Uses Database without a check, unlike InMemory, so the caller rules out null first, as
  // TVORLEXTable::GetExists does.
  return Database->DataTableExists(ShortText(Name), false, false);
}

std::string TTableCursor::DirectoryPath() const {
  TDataDirectory* Database = FCursor->GetDirectory();
  return Database == nullptr ? std::string() : Database->GetDataDirectoryPath();
}

bool TTableCursor::LocalFiles() const {
  TDataDirectory* Database = FCursor->GetDirectory();
  // A cursor without a database counts as not local, as do in-memory and remote databases.
  return Database != nullptr && !Database->GetInMemory() && !Database->GetIsRemote();
}

std::string TTableCursor::ResolvedDataFile() const {
  // Besides ruling out tables without local files, this check guarantees that the directory
  // pointer used below is not null.
  if (!LocalFiles()) return {};
  TDataDirectory* Database = FCursor->GetDirectory();
  const std::string& Extension = DataEngine().FileSettings().TableDataExtension;
  std::string Native;
  if (!ResolveExistingFileName(Database->GetDataDirectoryPath() +
                                   EnsureFileExt(FCursor->GetTableName(), Extension, Extension),
                               Native))
    return {};
  return Native;
}

void TTableCursor::LockTable() const {
  FCursor->LockTable();
}

void TTableCursor::UnlockTable() const {
  FCursor->UnlockTable();
}

bool TTableCursor::RecordIsLocked() const {
  return FCursor->RecordIsLocked();
}

bool TTableCursor::TableIsLocked() const {
  return FCursor->TableIsLocked();
}

bool TTableCursor::LockSemaphore(std::int32_t Number) const {
  return FCursor->LockSemaphore(Number);
}

bool TTableCursor::UnlockSemaphore(std::int32_t Number) const {
  return FCursor->UnlockSemaphore(Number);
}

TTableSettings TTableCursor::Settings() const {
  return FCursor->Records().GetTableProperties();
}

std::int32_t TTableCursor::TotalRecordCount() const {
  return FCursor->GetTotalRecordCount();
}

std::int64_t TTableCursor::TableSize() const {
  return FCursor->GetTableSize();
}

std::vector<std::string> TTableCursor::TextStopWords() const {
  // Called before the words are fetched, since the getter takes no request of its own to load
  // them; the two character functions below keep the same order.
  FCursor->GetTextIndexParams();
  const TLocaleStringList& Words = FCursor->GetTextStopWords();
  // Returned as a copy, so the list stays valid after the cursor is closed or freed.
  std::vector<std::string> Copy;
  for (int I = 0; I < Words.Count(); ++I) Copy.push_back(Words.Strings(I));
  return Copy;
}

std::string TTableCursor::TextSpaceChars() const {
  FCursor->GetTextIndexParams();
  TCharSet Set;
  FCursor->GetTextSpaceChars(Set);
  return CharSetToString(Set);
}

std::string TTableCursor::TextIncludeChars() const {
  FCursor->GetTextIndexParams();
  TCharSet Set;
  FCursor->GetTextIncludeChars(Set);
  return CharSetToString(Set);
}

void TTableCursor::CreateTable(TTableLayout& Layout) const {
  TCreateTableRequest Request;
  FillTextParams(Layout, Request);
  // Lives in this function's frame, so the pointer arrays are valid for the duration of the call
  // and no longer. The field count is narrowed to 16 bits, which holds at most 65535 fields.
  TLayoutPointers Pointers(Layout);
  TTableMaintenance(*FCursor).CreateTable(
      Request, static_cast<std::uint16_t>(Pointers.Fields.size()), Pointers.Fields.data(),
      Layout.SecondaryCount, Pointers.Indexes);
}

void TTableCursor::AlterTable(TTableLayout& Layout, bool NoBackup, bool WantsDataLost) const {
  TAlterTableRequest Request;
  FillTextParams(Layout, Request);
  // Decides what becomes of the files that the restructured table replaces: NoBackup true deletes
  // them, false keeps them as a backup. OptimizeTable maps its own flag in the same way.
  Request.OldFiles = NoBackup ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup;
  Request.WantsDataLost = WantsDataLost;
  TLayoutPointers Pointers(Layout);
  TTableAlter(*FCursor).AlterTable(Request, static_cast<std::uint16_t>(Pointers.Fields.size()),
                                   Pointers.Fields.data(), Layout.SecondaryCount, Pointers.Indexes);
}

void TTableCursor::AddIndex(TIndexDefinition& Definition, bool Primary, bool WantsProgress,
                            bool WantsDataLost) const {
  // Duplicate removal is switched off for primary and secondary indexes alike; the caller chooses
  // only the progress and data-loss reports.
  const TAddIndexOptions Options{
      .RemoveDuplicates = false, .WantDataLost = WantsDataLost, .WantProgress = WantsProgress};
  if (Primary)
    TIndexManagement(*FCursor).AddPrimaryIndex(Definition, Options);
  else
    TIndexManagement(*FCursor).AddSecondaryIndex(Definition, Options);
}

void TTableCursor::DeleteIndex(const std::string& Name) const {
  TIndexManagement(*FCursor).DeleteIndex(ShortText(Name));
}

void TTableCursor::DeleteAllIndexes() const {
  TIndexManagement(*FCursor).DeleteAllIndexes();
}

void TTableCursor::EmptyTable() const {
  TTableMaintenance(*FCursor).EmptyTable();
}

void TTableCursor::DeleteTable() const {
  TTableMaintenance(*FCursor).DeleteTable();
}

void TTableCursor::RenameTable(const std::string& NewName) const {
  // The files are renamed first: if that throws, the cursor keeps the old name, which still
  // matches the table. Both calls cut the name alike, so a name of 300 characters becomes the same
  // 255 in both places.
  TTableMaintenance(*FCursor).RenameTable(ShortText(NewName));
  // The cursor goes on under the new name, as its callers read it back.
  FCursor->SetTableName(ShortText(NewName));
}

void TTableCursor::CopyTable(const std::string& DatabaseName, const std::string& TableName) const {
  // Indexes are part of every copy made through this wrapper; the caller has no switch for them.
  TTableCopy(*FCursor).CopyTable({.DestDatabase = ShortText(DatabaseName),
                                  .DestTableName = ShortText(TableName),
                                  .CopyIndexes = true});
}

void TTableCursor::OptimizeTable(const std::string& IndexName, bool NoBackup) const {
  TTableCopy(*FCursor).OptimizeTable(
      {.IndexName = ShortText(IndexName),
       .OldFiles = NoBackup ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup});
}

bool TTableCursor::RepairTable(const TTableRepairRequest& Request) const {
  TRepairOptions Options;
  // One engine call serves both purposes, and VerifyOnly picks the mode. The other options,
  // ForceIndexRebuild among them, are passed on unchanged in either mode, and the engine's answer
  // is returned as it comes.
  Options.Mode = Request.VerifyOnly ? TRepairMode::Verify : TRepairMode::Repair;
  Options.WantsProgress = Request.WantsProgress;
  Options.WantsLog = Request.WantsLog;
  Options.ForceIndexRebuild = Request.ForceIndexRebuild;
  return TTableRepair(*FCursor).RepairTable(Options);
}

void TTableCursor::UpgradeTable(bool WantsProgress, bool WantsLog) const {
  // Unlike RepairTable this passes no result back, so a caller learns of a failure only through an
  // exception or the cursor's callbacks.
  TTableUpgrade(*FCursor).UpgradeTable({.WantsProgress = WantsProgress, .WantsLog = WantsLog});
}

}  // namespace vorlex
