// The cursor's life on its database: construction and the database's cursor
// list, the table names its errors carry, opening and closing its table
// through the database's table registry, the private copies of the field
// definitions, the update stamps that keep it in step with other users of
// the table, and its four callback slots.
//
// Remote cursors (requests 140 to 170 and the cursor info of replies) join
// with the remote road; until then every cursor takes the local road.
#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/locale/locale_engine.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// Field type and subtype of an autoincrement field.
constexpr std::uint8_t AutoIncDataType = VORLEX_TYPE_INT32;
constexpr std::uint8_t AutoIncSubType = VORLEX_SUBTYPE_AUTOINC;
// Room of the origin texts of a field definition.
constexpr std::size_t OriginTextLength = 100;

std::string StrippedTableName(const std::string& Name) {
  std::string Stripped = StripFilePathAndExtension(Name, DataEngine().TableDataExtension);
  if (Stripped.size() > MaxCursorTableNameLength) Stripped.resize(MaxCursorTableNameLength);
  return Stripped;
}

}  // namespace

TDataCursor::TDataCursor(TDataDirectory* ADirectory, bool NoRemoteOpen)
    : Directory(ADirectory), Table(nullptr) {
  // A remote cursor asks the server for its handle here unless NoRemoteOpen;
  // the remote road is not built yet, so RemoteHandle stays 0.
  static_cast<void>(NoRemoteOpen);
  Directory->AddDataCursor(this);
}

// --- Names and session ---------------------------------------------------------

void TDataCursor::SetTableName(const std::string& Name) {
  if (IsOpen)
    RaiseEngineError(VORLEX_TABLEOPEN, {.DatabaseName = GetProperDataDirectoryName(),
                                        .TableName = GetProperTableName()});
  if (Name == TableName) return;
  TableName = StrippedTableName(Name);
}

void TDataCursor::SetErrorTableName(const std::string& Name) {
  ErrorTableName = StrippedTableName(Name);
}

TDataSession* TDataCursor::GetDataSession() const {
  return Directory->GetDataSession();
}

bool TDataCursor::GetIsRemote() const {
  return Directory->GetIsRemote();
}

bool TDataCursor::GetIsEncrypted() const {
  return Directory->GetIsEncrypted();
}

bool TDataCursor::GetConnected() const {
  return Directory->GetConnected();
}

int TDataCursor::GetProgressPercent() const {
  return Directory->GetProgressPercent();
}

bool TDataCursor::GetInTransaction() const {
  return Table != nullptr && Table->InTransaction();
}

double TDataCursor::GetRemoteEngineVersion() const {
  return Directory->GetRemoteEngineVersion();
}

std::int32_t TDataCursor::GetRemoteEngineBuildNumber() const {
  return Directory->GetRemoteEngineBuildNumber();
}

// --- Open and close ------------------------------------------------------------

void TDataCursor::OpenCursor(bool AlreadyReplied) {
  static_cast<void>(AlreadyReplied);  // only a remote result cursor reads a reply
  if (IsOpen) return;
  FieldDefinitions.clear();
  IndexPos = NoIndexPosition;
  Table = Directory->OpenDataTable(TableName, ErrorTableName, Exclusive, IsTemporary, IsResultSet,
                                   IsSourceTable, UncountedUse, !RepairOpen && !FieldNumberMapping);
  IsOpen = true;
  try {
    if (Table->ReadOnly) ReadOnly = true;
    FilesReadOnly = Table->FilesReadOnly;
    if (FilesReadOnly) ReadOnly = true;

    LocaleID = Table->GetLocaleID();
    GetLocaleCharMap(DataEngine(), static_cast<std::uint32_t>(LocaleID), LocaleCharMap);
    FieldCount = Table->GetFieldCount();
    RecordSize = Table->GetRecordSize();
    SynchLastUpdateStamps();
    CopyFieldDefinitions();

    CurrentRecord = Table->CreateRecord();
    EditRecord = Table->CreateRecord();
    WorkRecord = Table->CreateRecord();
    HashRecord = Table->CreateRecord();
    if (IndexPage == nullptr) IndexPage = CreatePage();

    IndexPageSlot = 1;
    LogicalPosition = 1;
    RangeStart = 1;
    RangeEnd = Table->GetRecordCount();
    std::fill(RangeStartKey.begin(), RangeStartKey.end(), 0);
    std::fill(RangeEndKey.begin(), RangeEndKey.end(), 0);
    RangeActive = false;
    FiltersActive = false;
    FilteredRecordCount = 0;
    AtBOF = false;
    AtEOF = false;
    // A recreated (empty) index file is rebuilt by the index maintenance
    // before the first positioning; that piece is not built yet.
    if (RepairOpen) return;
    SetIndexPos(IsSourceTable ? PhysicalOrderPosition : 0);
    RefreshRangeAndFilters();
    PositionBeforeFirst();
  } catch (...) {
    try {
      CloseCursor(true);
    } catch (...) {
      // The open's own failure is the one to report.
    }
    throw;
  }
}

void TDataCursor::CloseCursor(bool Discard) {
  if (!IsOpen) return;
  // Open BLOBs, filters, filter keys, the cached-updates state, the
  // full-text parameters and the component records are given back here as
  // those pieces join the cursor.
  FiltersActive = false;
  FilteredRecordCount = 0;
  RangeActive = false;
  std::fill(RangeStartKey.begin(), RangeStartKey.end(), 0);
  std::fill(RangeEndKey.begin(), RangeEndKey.end(), 0);
  FreeRecordBuffers();
  LogicalPosition = 0;
  PhysicalPosition = 0;
  IndexPageSlot = 0;
  RangeStart = 0;
  RangeEnd = 0;
  AtBOF = false;
  AtEOF = false;
  TDataTable* Held = Table;
  Table = nullptr;
  // Whatever the database answers, the cursor ends closed.
  IsOpen = false;
  LocaleID = 0;
  FreeFieldDefinitions();
  FieldCount = 0;
  RecordSize = 0;
  NeedsValidityCheck = HasDefaults = HasCalculatedFields = HasAutoIncFields = Calculating = false;
  SteppedProgressCallback = {};
  LogCallback = {};
  ProgressCallback = {};
  DataLostCallback = {};
  if (Held != nullptr)
    Directory->CloseDataTable(Held, Discard, IsResultSet, IsSourceTable, UncountedUse);
}

void TDataCursor::FreeRecordBuffers() {
  for (TRecord** Record : {&CurrentRecord, &EditRecord, &WorkRecord, &HashRecord})
    if (*Record != nullptr) Table->FreeRecord(*Record);
  if (IndexPage != nullptr) Table->FreePage(IndexPage);
}

void TDataCursor::FreeFieldDefinitions() {
  FieldDefinitions.clear();
}

void TDataCursor::CopyFieldDefinitions() {
  FieldDefinitions.clear();
  const bool InServer = GetDataSession() != nullptr && GetDataSession()->GetIsServer();
  for (std::uint16_t Pos = 1; Pos <= FieldCount; ++Pos) {
    const TFieldDefinition* Source = Table->GetFieldDefinitionByPos(static_cast<std::int16_t>(Pos));
    auto Copy = std::make_unique<TFieldDefinition>(*Source);
    if (Copy->DataType == AutoIncDataType && Copy->SubType == AutoIncSubType)
      HasAutoIncFields = true;
    if (Copy->Required != 0 || !Copy->MinValue.empty() || !Copy->MaxValue.empty())
      NeedsValidityCheck = true;
    if (!Copy->DefaultValue.empty()) HasDefaults = true;
    if (!IsResultSet) {
      Copy->OriginName = (TableName + "." + Copy->Name).substr(0, OriginTextLength);
      Copy->SourceFieldNo = Copy->FieldNo;
      Copy->OriginDatabase =
          (InServer ? Directory->DataDirectoryName : Directory->DataDirectoryPath)
              .substr(0, OriginTextLength);
    } else if (!IsSourceTable) {
      Copy->SourceFieldNo = Copy->FieldNo;
    }
    FieldDefinitions.push_back(std::move(Copy));
  }
}

// --- Change detection ------------------------------------------------------------

void TDataCursor::SynchLastUpdateStamps() {
  LastDataUpdateStamp = Table->GetLastDataUpdateStamp();
  LastIndexUpdateStamp = Table->GetLastIndexUpdateStamp();
  LastBlobUpdateStamp = Table->GetLastBlobUpdateStamp();
}

bool TDataCursor::PerformChangeDetection() {
  if (Exclusive || FilesReadOnly) return false;
  return Table->GetLastDataUpdateStamp() != LastDataUpdateStamp ||
         Table->GetLastIndexUpdateStamp() != LastIndexUpdateStamp ||
         Table->GetLastBlobUpdateStamp() != LastBlobUpdateStamp;
}

void TDataCursor::CheckForCursorChanges() {
  if (ChangeDetectionOff || !PerformChangeDetection()) return;
  SynchLastUpdateStamps();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::CheckForChangeDetection() {
  if (Directory->GetStrictChangeDetection()) {
    // The table's read lock rereads changed headers; the cursor then takes
    // over what changed. The caller ends its read with ReadUnlockTable.
    Table->ReadLockTable();
  }
  CheckForCursorChanges();
}

void TDataCursor::ForceRefresh() {
  SynchLastUpdateStamps();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::Refresh() {
  Table->ReadLockTable();
  try {
    CheckForCursorChanges();
  } catch (...) {
    Table->ReadUnlockTable();
    throw;
  }
  Table->ReadUnlockTable();
}

// --- Callbacks ----------------------------------------------------------------------

void TDataCursor::SetSteppedProgressCallback(std::intptr_t UserData,
                                             pSteppedProgressCallback Function) {
  SteppedProgressCallback = {UserData, Function};
}

void TDataCursor::SetLogCallback(std::intptr_t UserData, pLogCallback Function) {
  LogCallback = {UserData, Function};
}

void TDataCursor::SetProgressCallback(std::intptr_t UserData, pCursorProgressCallback Function) {
  ProgressCallback = {UserData, Function};
}

void TDataCursor::SetDataLostCallback(std::intptr_t UserData, pDataLostCallback Function) {
  DataLostCallback = {UserData, Function};
}

void TDataCursor::DoSteppedProgress(const std::string& Text, std::uint16_t Percent) {
  if (SteppedProgressCallback.Function != nullptr)
    SteppedProgressCallback.Function(SteppedProgressCallback.UserData, Text, Percent);
}

void TDataCursor::DoLog(const std::string& Text) {
  if (LogCallback.Function != nullptr) LogCallback.Function(LogCallback.UserData, Text);
}

void TDataCursor::DoProgress(std::uint16_t Percent) {
  if (ProgressCallback.Function != nullptr)
    ProgressCallback.Function(ProgressCallback.UserData, Percent);
}

void TDataCursor::DoDataLost(std::uint8_t Cause, const std::string& Context, bool& Continue,
                             bool& StopAsking) {
  if (DataLostCallback.Function != nullptr)
    DataLostCallback.Function(DataLostCallback.UserData, Cause, Context, Continue, StopAsking);
}

void TDataCursor::CheckCallbacks(std::intptr_t UserData) {
  // Callback filters take the new user data too once filters exist.
  if (SteppedProgressCallback.Function != nullptr) SteppedProgressCallback.UserData = UserData;
  if (LogCallback.Function != nullptr) LogCallback.UserData = UserData;
  if (ProgressCallback.Function != nullptr) ProgressCallback.UserData = UserData;
  if (DataLostCallback.Function != nullptr) DataLostCallback.UserData = UserData;
}

}  // namespace vorlex
