// The main port's table requests: create, alter, repair, upgrade, empty,
// delete, rename, optimise, copy, import and export a table, add and drop
// indexes. Every table name a client sends is checked by the database before
// a path is built from it; import and export files stay in the database's
// directory (the cursor's text import and export confine them).
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/alter/alter_request.h"
#include "engine/cursor/copy/table_copy.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/repair/repair_options.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/cursor/upgrade/table_upgrade.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

namespace {

// For counts above what a table may hold. Counts or sizes that don't match the payload raise
// VORLEX_UNCOMPRESS instead.
[[noreturn]] void RefuseSize() {
  RaiseEngineError(VORLEX_REMOTEINVREQUEST);
}

// The first client version that sends the data-loss byte with an index.
constexpr std::int64_t IndexDataLossVersion = 42500;

}  // namespace

// --- Reading the definitions a client sends -----------------------------------------

TFieldDefinition TServerThread::UnpackFieldDefinition() {
  // Image points at the item's bytes in the request, so its size must be exact before
  // ReadFieldDefinition reads a full definition from it.
  const std::uint8_t* Image = nullptr;
  if (UnpackView(Image) != FieldDefinitionSize) RaiseEngineError(VORLEX_UNCOMPRESS);
  return ReadFieldDefinition(Image);
}

// Like a field definition, an index definition is one item of fixed size; a shorter or longer one
// is refused before it is read.
TIndexDefinition TServerThread::UnpackIndexDefinition() {
  const std::uint8_t* Image = nullptr;
  if (UnpackView(Image) != IndexDefinitionSize) RaiseEngineError(VORLEX_UNCOMPRESS);
  return ReadIndexDefinition(Image);
}

// Checks the count twice before it reserves memory: against the table limit, then against the
// bytes left. Each definition takes its fixed size plus 4 bytes for the item's length.
std::vector<TFieldDefinition> TServerThread::UnpackFieldDefinitions() {
  const auto Count = UnpackValue<std::uint16_t>();
  if (Count > MaxTableFields) RefuseSize();
  if (std::uint64_t{Count} * (4 + FieldDefinitionSize) > Remaining())
    RaiseEngineError(VORLEX_UNCOMPRESS);
  std::vector<TFieldDefinition> Fields;
  Fields.reserve(Count);
  for (std::uint16_t I = 0; I < Count; ++I) Fields.push_back(UnpackFieldDefinition());
  return Fields;
}

// IndexCount counts only the secondary indexes, so IndexCount + 2 definitions follow. With 3, the
// loop reads images 0 to 3 (the primary and three secondaries) and one more is read for the
// full-text index, giving five. Slots 0 to 3 point at the first four, the last slot at the fifth,
// and the slots between stay null.
void TServerThread::UnpackTableStructure(TTableStructure& Structure) {
  Structure.Fields = UnpackFieldDefinitions();
  Structure.IndexCount = UnpackValue<std::uint8_t>();
  // The primary, the secondaries and the full-text slot.
  if (Structure.IndexCount >= IndexSlotCount - 1) RefuseSize();
  for (int I = 0; I <= Structure.IndexCount; ++I)
    Structure.Indexes.push_back(UnpackIndexDefinition());
  Structure.Indexes.push_back(UnpackIndexDefinition());
  // Pointers are taken only once both vectors are complete, since a later push_back could move the
  // elements. For the same reason the structure must not be copied afterwards: the copy's pointers
  // would still lead into the original.
  for (TFieldDefinition& Field : Structure.Fields) Structure.FieldPointers.push_back(&Field);
  Structure.Slots.fill(nullptr);
  for (int I = 0; I <= Structure.IndexCount; ++I)
    Structure.Slots[static_cast<std::size_t>(I)] = &Structure.Indexes[static_cast<std::size_t>(I)];
  Structure.Slots[IndexSlotCount - 1] = &Structure.Indexes.back();
}

TCharSet TServerThread::UnpackCharSet() {
  // A set may hold all 256 characters: longer than a short string.
  const std::uint8_t* Bytes = nullptr;
  // The item's length is passed on explicitly, so a set that contains character 0 is not cut short
  // there.
  const std::uint32_t Length = UnpackView(Bytes);
  return StringToCharSet(std::string(reinterpret_cast<const char*>(Bytes), Length));
}

// A count of -1 means that no stop word list was sent and leaves StopWords without a value; 0
// gives an empty list, which is a different thing. The two character sets follow in either case.
void TServerThread::UnpackTextIndexParams(std::optional<std::vector<std::string>>& StopWords,
                                          TCharSet& SpaceChars, TCharSet& IncludeChars) {
  const auto Count = UnpackValue<std::int32_t>();
  if (Count == -1) {
    StopWords.reset();
  } else {
    // Each word takes at least the 4 bytes of its length, so 5 words need 20 bytes left. Without
    // this test a tiny request could make reserve ask for room for two billion strings.
    if (Count < 0 || std::uint64_t(Count) * 4 > Remaining()) RaiseEngineError(VORLEX_UNCOMPRESS);
    StopWords.emplace();
    StopWords->reserve(static_cast<std::size_t>(Count));
    for (std::int32_t I = 0; I < Count; ++I) StopWords->push_back(UnpackText());
  }
  SpaceChars = UnpackCharSet();
  IncludeChars = UnpackCharSet();
}

// The order of these reads is the wire format shared by create and alter; moving one line would
// misread the values after it.
TCreateTableOptions TServerThread::UnpackTableSettings() {
  TCreateTableOptions Table;
  Table.LocaleID = UnpackValue<std::int32_t>();
  Table.UserMajorVersion = UnpackValue<std::uint16_t>();
  Table.UserMinorVersion = UnpackValue<std::uint16_t>();
  Table.Encrypted = UnpackValue<std::uint8_t>() != 0;
  Table.Password = UnpackText();
  Table.Description = UnpackText();
  Table.IndexPageSize = UnpackValue<std::int32_t>();
  Table.BlobBlockSize = UnpackValue<std::int32_t>();
  Table.LastAutoIncID = UnpackValue<std::int32_t>();
  return Table;
}

// Checks the name as soon as it is read, so a handler never holds an unchecked one. CheckTableName
// raises for a name that could leave the cursor's database.
std::string TServerThread::UnpackTableName(const TDataCursor& Cursor) {
  std::string Name = UnpackText();
  Cursor.GetDirectory()->CheckTableName(Name);
  return Name;
}

// --- Callbacks a request registers on its cursor ----------------------------------------

bool TServerThread::CursorProgress(std::intptr_t Owner, std::uint16_t Percent) {
  // Owner is the thread's address, registered by SetCursorCallbacks for cursors and by
  // SetStatementCallbacks and DoSaveResult for statements. The result is always true, so the work
  // can't be stopped from here.
  reinterpret_cast<TServerThread*>(Owner)->ProgressCallback(Percent);
  return true;
}

bool TServerThread::CursorSteppedProgress(std::intptr_t Owner, const std::string& Status,
                                          std::uint16_t Percent) {
  reinterpret_cast<TServerThread*>(Owner)->SteppedProgressCallback(Status, Percent);
  return true;
}

bool TServerThread::CursorLog(std::intptr_t Owner, const std::string& Line) {
  reinterpret_cast<TServerThread*>(Owner)->LogCallback(Line);
  return true;
}

// Continue and StopAsking are passed on by reference and carry the decision back to the engine;
// the returned true says nothing about it.
bool TServerThread::CursorDataLost(std::intptr_t Owner, std::uint8_t Cause,
                                   const std::string& Context, bool& Continue, bool& StopAsking) {
  reinterpret_cast<TServerThread*>(Owner)->DataLostCallback(Cause, Context, Continue, StopAsking);
  return true;
}

// Keep leaves a callback as it is, Set registers this thread, and Clear removes it with owner 0
// and a null function. Since Keep is the default, a request names only the callbacks it deals
// with.
void TServerThread::SetCursorCallbacks(TDataCursor& Cursor, const TCursorCallbackChoice& Choice) {
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  if (Choice.Progress != TCallbackUse::Keep) {
    const bool On = Choice.Progress == TCallbackUse::Set;
    Cursor.SetProgressCallback(On ? Owner : 0, On ? CursorProgress : nullptr);
  }
  if (Choice.SteppedProgress != TCallbackUse::Keep) {
    const bool On = Choice.SteppedProgress == TCallbackUse::Set;
    Cursor.SetSteppedProgressCallback(On ? Owner : 0, On ? CursorSteppedProgress : nullptr);
  }
  if (Choice.Log != TCallbackUse::Keep) {
    const bool On = Choice.Log == TCallbackUse::Set;
    Cursor.SetLogCallback(On ? Owner : 0, On ? CursorLog : nullptr);
  }
  if (Choice.DataLost != TCallbackUse::Keep) {
    const bool On = Choice.DataLost == TCallbackUse::Set;
    Cursor.SetDataLostCallback(On ? Owner : 0, On ? CursorDataLost : nullptr);
  }
}

// An unwanted callback is left alone, so one registered on the cursor earlier stays in force.
TCallbackUse TServerThread::SetWhenWanted(bool Wanted) {
  return Wanted ? TCallbackUse::Set : TCallbackUse::Keep;
}

// An unwanted callback is removed, so one left by an earlier request on the same cursor no longer
// reports.
TCallbackUse TServerThread::SetOrClear(bool Wanted) {
  return Wanted ? TCallbackUse::Set : TCallbackUse::Clear;
}

// --- Table requests ---------------------------------------------------------------------

void TServerThread::DoCreateTable() {
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackTableName(Cursor);
  const bool Temporary = UnpackValue<std::uint8_t>() != 0;
  TCreateTableRequest Request;
  Request.Table = UnpackTableSettings();
  UnpackTextIndexParams(Request.StopWords, Request.SpaceChars, Request.IncludeChars);
  // Nonzero replaces a table that already has this name; 0 refuses the request in that case.
  Request.Existing =
      UnpackValue<std::uint8_t>() != 0 ? TExistingTable::Replace : TExistingTable::Refuse;
  TTableStructure Structure;
  UnpackTableStructure(Structure);
  // The request is read in full and the right checked before the cursor changes, so a refused
  // create leaves its table name and flags as they were. The other requests that name a table keep
  // this order too.
  CheckCreate(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  Cursor.Flags().IsTemporary = Temporary;
  Cursor.Flags().Exclusive = true;
  Cursor.Flags().ReadOnly = false;
  // The engine gets pointers into Structure, which therefore has to live until the call returns.
  // The cast loses nothing: there are at most 1024 fields.
  TTableMaintenance(Cursor).CreateTable(
      Request, static_cast<std::uint16_t>(Structure.Fields.size()), Structure.FieldPointers.data(),
      Structure.IndexCount, Structure.Slots);
  ReplyEmpty(0);
}

// The new structure comes as a complete set of fields and indexes, not as a list of changes. The
// cursor serves only to carry the database, the table name and the flags, so it need not be open.
void TServerThread::DoAlterTable() {
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackTableName(Cursor);
  TAlterTableRequest Request;
  Request.Table = UnpackTableSettings();
  UnpackTextIndexParams(Request.StopWords, Request.SpaceChars, Request.IncludeChars);
  // Nonzero deletes the replaced files after the change, 0 keeps them as a backup.
  Request.OldFiles =
      UnpackValue<std::uint8_t>() != 0 ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup;
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  const bool DataLost = UnpackValue<std::uint8_t>() != 0;
  // The wish is recorded in the request as well as in the callback registered below; the two must
  // agree, as both come from the same byte.
  Request.WantsDataLost = DataLost;
  TTableStructure Structure;
  UnpackTableStructure(Structure);
  CheckAlter(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  Cursor.Flags().Exclusive = true;
  Cursor.Flags().ReadOnly = false;
  SetCursorCallbacks(Cursor,
                     {.Progress = SetWhenWanted(Progress), .DataLost = SetWhenWanted(DataLost)});
  TTableAlter(Cursor).AlterTable(Request, static_cast<std::uint16_t>(Structure.Fields.size()),
                                 Structure.FieldPointers.data(), Structure.IndexCount,
                                 Structure.Slots);
  ReplyEmpty(0);
}

// Serves both repair and verification. Verification also needs the maintain right and exclusive
// use, because both run through the same setup.
void TServerThread::DoRepairTable() {
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackTableName(Cursor);
  TRepairOptions Options;
  // Nonzero asks for verification only, 0 for a repair.
  Options.Mode = UnpackValue<std::uint8_t>() != 0 ? TRepairMode::Verify : TRepairMode::Repair;
  Options.IgnoreBlobSignatures = UnpackValue<std::uint8_t>() != 0;
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  const bool Log = UnpackValue<std::uint8_t>() != 0;
  Options.ForceIndexRebuild = UnpackValue<std::uint8_t>() != 0;
  CheckMaintain(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  Cursor.Flags().Exclusive = true;
  Cursor.Flags().ReadOnly = false;
  SetCursorCallbacks(Cursor,
                     {.SteppedProgress = SetWhenWanted(Progress), .Log = SetWhenWanted(Log)});
  // The outcome is an answer, not an error: false is sent as byte 0 with result code 0, while a
  // real failure is raised before the reply begins.
  const bool Result = TTableRepair(Cursor).RepairTable(Options);
  SetResultCode(0);
  BeginPack();
  PackValue<std::uint8_t>(Result ? 1 : 0);
  EndPack();
}

// Same setup as a repair, with stepped progress and log lines, but no outcome byte: an empty reply
// means the upgrade ran without raising.
void TServerThread::DoUpgradeTable() {
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackTableName(Cursor);
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  const bool Log = UnpackValue<std::uint8_t>() != 0;
  CheckMaintain(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  Cursor.Flags().Exclusive = true;
  Cursor.Flags().ReadOnly = false;
  SetCursorCallbacks(Cursor,
                     {.SteppedProgress = SetWhenWanted(Progress), .Log = SetWhenWanted(Log)});
  TTableUpgrade(Cursor).UpgradeTable({});
  ReplyEmpty(0);
}

// Works on the client's open cursor and needs the delete right, not the drop right, as the table
// itself stays. The reply carries the cursor's state because its records are gone.
void TServerThread::DoEmptyTable() {
  TDataCursor& Cursor = UnpackOpenCursor();
  CheckDelete(UserName(), *Cursor.GetDirectory());
  TTableMaintenance(Cursor).EmptyTable();
  ReplyCursorInfo(Cursor);
}

// The table is named in the request, so the cursor need not be open. The drop right is checked
// before the name is put on the cursor.
void TServerThread::DoDeleteTable() {
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackTableName(Cursor);
  CheckDrop(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  TTableMaintenance(Cursor).DeleteTable();
  ReplyEmpty(0);
}

// Both the old and the new name are checked by the database before the right is tested and
// anything is renamed.
void TServerThread::DoRenameTable() {
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackTableName(Cursor);
  const std::string NewName = UnpackTableName(Cursor);
  CheckRename(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  TTableMaintenance(Cursor).RenameTable(NewName);
  ReplyEmpty(0);
}

// IndexName is read as plain text since it names an index and not a table. The byte for the old
// files has the same meaning as in an alter.
void TServerThread::DoOptimizeTable() {
  TDataCursor& Cursor = UnpackCursor();
  const std::string TableName = UnpackTableName(Cursor);
  TOptimizeOptions Options;
  Options.IndexName = UnpackText();
  Options.OldFiles =
      UnpackValue<std::uint8_t>() != 0 ? TReplacedFiles::Delete : TReplacedFiles::KeepAsBackup;
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  CheckMaintain(UserName(), *Cursor.GetDirectory());
  Cursor.SetTableName(TableName);
  Cursor.Flags().Exclusive = true;
  Cursor.Flags().ReadOnly = false;
  SetCursorCallbacks(Cursor, {.Progress = SetWhenWanted(Progress)});
  TTableCopy(Cursor).OptimizeTable(Options);
  ReplyEmpty(0);
}

// Copies from a table that is already open, so the reply returns the cursor's state and not an
// empty frame.
void TServerThread::DoCopyTable() {
  TDataCursor& Cursor = UnpackOpenCursor();
  TCopyTableOptions Options;
  Options.DestDatabase = UnpackText();
  Options.DestTableName = UnpackTableName(Cursor);
  Options.CopyIndexes = UnpackValue<std::uint8_t>() != 0;
  const bool Progress = UnpackValue<std::uint8_t>() != 0;
  CheckCreate(UserName(), *Cursor.GetDirectory());
  // The cursor stays open for further requests; with SetWhenWanted, a copy without progress would
  // still report through the callback of an earlier one.
  SetCursorCallbacks(Cursor, {.Progress = SetOrClear(Progress)});
  TTableCopy(Cursor).CopyTable(Options);
  ReplyCursorInfo(Cursor);
}

// Import and export share one request layout, so all options are read the same way, and Import
// only decides the right and the final call. The client's position is handed to the cursor first.
void TServerThread::DoImportExportTable(bool Import) {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  TTextFileOptions Options;
  const std::string FileName = UnpackText();
  Options.Delimiter = static_cast<char>(UnpackValue<std::uint8_t>());
  // The columns arrive as full field definitions, but only their names are used, in the order
  // sent.
  for (const TFieldDefinition& Field : UnpackFieldDefinitions())
    Options.FieldNames.push_back(Field.Name);
  Options.DateFormat = UnpackText();
  Options.TimeFormat = UnpackText();
  Options.DecimalSeparator = static_cast<char>(UnpackValue<std::uint8_t>());
  Options.Headers = UnpackValue<std::uint8_t>() != 0;
  Options.WantsProgress = UnpackValue<std::uint8_t>() != 0;
  // Export reads through a cursor the client could open only with drRead.
  if (Import) CheckInsert(UserName(), *Cursor.GetDirectory());
  SetCursorCallbacks(Cursor, {.Progress = SetWhenWanted(Options.WantsProgress)});
  if (Import) {
    TTextImportExport(Cursor).ImportTable(FileName, Options);
  } else {
    TTextImportExport(Cursor).ExportTable(FileName, Options);
  }
  ReplyCursorInfo(Cursor);
}

// Adding either kind of index needs the create right, not the alter right. The definition has the
// same fixed-size form as in a create, but here a single one is sent, without a count.
void TServerThread::DoAddIndex(bool Primary) {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  TIndexDefinition Definition = UnpackIndexDefinition();
  TAddIndexOptions Options;
  Options.WantProgress = UnpackValue<std::uint8_t>() != 0;
  // A client below 42500 doesn't send this byte, so WantDataLost keeps its default; from 42500 on
  // it must be read.
  if (ClientVersion() >= IndexDataLossVersion)
    Options.WantDataLost = UnpackValue<std::uint8_t>() != 0;
  CheckCreate(UserName(), *Cursor.GetDirectory());
  // Both callbacks are set or cleared, so the choices of an earlier index build on this open
  // cursor don't carry over.
  SetCursorCallbacks(Cursor, {.Progress = SetOrClear(Options.WantProgress),
                              .DataLost = SetOrClear(Options.WantDataLost)});
  if (Primary) {
    TIndexManagement(Cursor).AddPrimaryIndex(Definition, Options);
  } else {
    TIndexManagement(Cursor).AddSecondaryIndex(Definition, Options);
  }
  ReplyCursorInfo(Cursor);
}

// Removing an index needs the drop right, which is tested after the name is read and before any
// index is touched.
void TServerThread::DoDeleteIndex() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  const std::string IndexName = UnpackText();
  CheckDrop(UserName(), *Cursor.GetDirectory());
  TIndexManagement(Cursor).DeleteIndex(IndexName);
  ReplyCursorInfo(Cursor);
}

// No names are sent: after the position the request is complete, and one check of the drop right
// covers all the indexes.
void TServerThread::DoDeleteAllIndexes() {
  TDataCursor& Cursor = UnpackOpenCursor();
  UnpackPosition(Cursor);
  CheckDrop(UserName(), *Cursor.GetDirectory());
  TIndexManagement(Cursor).DeleteAllIndexes();
  ReplyCursorInfo(Cursor);
}

}  // namespace vorlex
