// TVORLEXTable: the dataset component that shows one engine table through
// one cursor. It opens the cursor on TableName in the database named by
// DatabaseName, keeps the table's field and index definitions as component
// collections, selects the index that orders the records (by name or by its
// fields), searches by key, restricts the records to key ranges, follows a
// master dataset through a master data link, locks the table, records and
// semaphores, and reports the table's stored settings. It also creates,
// restructures and maintains its table from those definitions.
//
// Record buffers, navigation, editing and filters are TVORLEXDataSet's; key
// buffers and the range machinery too. Short operations on a closed table
// run on a temporary cursor that is freed afterwards; each activity holds
// the database through one of the dataset's flags (dbfTableInfo for table
// information and whole-table operations, dbfFieldDefs for reading field
// definitions, dbfIndexDefs for reading or changing indexes), released on
// every path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_field_defs.h"
#include "engine/components/query/vorlex_db_dataset.h"
#include "engine/components/table/guarded.h"
#include "engine/components/table/table_cursor.h"
#include "platform/data/datasource.h"
#include "platform/data/strings.h"

namespace vorlex {

class TParams;
struct TFieldDefinition;
struct TIndexDefinition;

inline constexpr const char* SNoTableName = "Missing table name";
inline constexpr const char* SIncompatibleTables = "Source and destination tables are incompatible";
inline constexpr const char* SOnePrimaryIndex = "Only one primary index allowed per table";
inline constexpr const char* SMemoryTableFields =
    "You must define at least one field before you can open an in-memory table at design-time";

// The table component's activity flags of its database.
inline constexpr int dbfTableInfo = 3;
inline constexpr int dbfFieldDefs = 4;
inline constexpr int dbfIndexDefs = 5;

// The table-wide settings CreateTable and AlterTable give the table beside
// its field and index definitions.
struct TVORLEXTableOptions {
  std::int32_t LocaleID = 0;
  std::uint16_t UserMajorVersion = 1;
  std::uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  // Cut to 255 characters; read only when Encrypted.
  std::string Password{};
  // Cut to 255 characters.
  std::string Description{};
  std::int32_t IndexPageSize = 4096;
  std::int32_t BlobBlockSize = 512;
  // The last autoincrement value handed out. A restructure keeps the
  // table's own with -1; a new table given a negative value starts its
  // numbering at 1.
  std::int32_t LastAutoIncValue = -1;
  // The full-text index: its fields (";" between names), its stop words
  // (none given: the engine's defaults), its space and word characters
  // (empty: the defaults).
  std::string TextIndexFields{};
  std::optional<std::vector<std::string>> TextIndexStopWords{};
  std::string TextIndexSpaceChars{};
  std::string TextIndexIncludeChars{};
};

// The parts of a decoded index definition.
struct TDecodedIndexDef {
  std::string Name;
  std::string Fields;
  TIndexOptions Options;
  std::string DescFields;
  TIndexCompression Compression = icNone;
};

class TVORLEXTable : public TVORLEXDBDataSet {
 public:
  explicit TVORLEXTable(TComponent* Owner);
  ~TVORLEXTable() override;

  // --- Properties ---------------------------------------------------------------
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  bool Exclusive() const { return FExclusive; }
  // A change requires the table to be closed.
  void SetExclusive(bool Value);
  // The table's own definitions (the library's are TDataSet::FieldDefs).
  TVORLEXFieldDefs& FieldDefs() { return *FFieldDefs; }
  void SetFieldDefs(const TVORLEXFieldDefs& Value) { FFieldDefs->Assign(&Value); }
  TVORLEXIndexDefs& IndexDefs() { return *FIndexDefs; }
  void SetIndexDefs(const TVORLEXIndexDefs& Value) { FIndexDefs->Assign(&Value); }
  // Whether a component stream would hold the definitions: StoreDefs and at
  // least one definition.
  bool FieldDefsStored() const { return FStoreDefs && FFieldDefs->Count() > 0; }
  bool IndexDefsStored() const { return FStoreDefs && FIndexDefs->Count() > 0; }
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }
  // IndexName and IndexFieldNames share one text: setting one clears the
  // other. The index is switched whenever the text or its kind changes.
  std::string IndexName() const { return FFieldsIndex ? std::string() : FIndexName; }
  void SetIndexName(const std::string& Value) { SetIndex(Value, false); }
  std::string IndexFieldNames() const { return FFieldsIndex ? FIndexName : std::string(); }
  void SetIndexFieldNames(const std::string& Value) { SetIndex(Value, !Value.empty()); }
  const std::string& MasterFields() const { return FMasterLink->FieldNames(); }
  void SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }
  TDataSource* MasterSource() const { return FMasterLink->DataSource(); }
  // "Circular data links are not allowed" for a source whose dataset, or a
  // master up its chain, is this table.
  void SetMasterSource(TDataSource* Value);
  // A change requires the table to be closed; after opening it holds the
  // cursor's read-only state (read-only files make it true).
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  const std::string& TableName() const { return FTableName; }
  // A changed name requires the table to be closed; "\" is taken as "/",
  // and a name with a directory sets DatabaseName to the directory.
  void SetTableName(const std::string& Value);

  // --- Cursors and definitions ------------------------------------------------------
  // A new cursor on the table with Exclusive and ReadOnly, opened; ReadOnly
  // then takes the cursor's state. The caller owns it.
  TDataCursor* GetHandle();
  // A cursor on the table with the component's ReadOnly, opened when asked;
  // free it with FreeTempCursor, which leaves the dataset's own alone.
  TDataCursor* GetTempCursor(bool Open, bool Exclusive);
  void FreeTempCursor(TDataCursor* Cursor);
  // True while open; false without TableName or engine database; else
  // whether the database holds the table.
  bool GetExists();
  void InitFieldDefs() override;
  void AddFieldDefinition(const TDecodedFieldDef& Definition) override;
  void UpdateIndexDefs() override;
  void GetIndexNames(TStrings& List);
  // The index name for an index text: empty for an empty text, the text
  // itself, or for a field list the name of the index on those fields.
  std::string GetIndexParams(const std::string& Text, bool IsFieldList);

  // --- Key search and ranges ------------------------------------------------------------
  void SetKey() { SetKeyBuffer(kiLookup, true); }
  void EditKey() { SetKeyBuffer(kiLookup, false); }
  // Whether a record with the lookup key exists; found, the dataset stands
  // on it. BeforeScroll fires in any case, AfterScroll only when found.
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<Variant>& KeyValues);
  void FindNearest(const std::vector<Variant>& KeyValues);
  void SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
  void SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
  void EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
  void EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues);
  bool GetRanged() const;
  // Stands on Table's current record. Both tables must be open and show
  // one table file ("Source and destination tables are incompatible").
  void GotoCurrent(TVORLEXTable* Table);

  // --- Master and detail ------------------------------------------------------------------
  TDataSource* GetDataSource() const override { return MasterSource(); }
  void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                           std::vector<TField*>& DetailFields) override;
  // The master record changed / the link went inactive.
  void MasterChanged(TObject* Sender);
  void MasterDisabled(TObject* Sender);

  // --- Locks ----------------------------------------------------------------------------
  void LockTable();
  void UnlockTable();
  bool RecordIsLocked();
  bool TableIsLocked();
  bool LockSemaphore(std::int32_t Number);
  bool UnlockSemaphore(std::int32_t Number);

  // --- Table information ----------------------------------------------------------------
  std::int32_t GetIndexPageSize();
  std::int32_t GetBlobBlockSize();
  std::int32_t GetLastAutoIncValue();
  std::string GetVersionNum();
  std::uint16_t GetUserMajorVersion();
  std::uint16_t GetUserMinorVersion();
  std::int32_t GetLocaleID();
  bool GetEncrypted();
  std::string GetPassword();
  std::string GetDescription();
  double GetLastUpdated();
  std::string GetTextIndexFields();
  TStrings& GetTextIndexStopWords();
  std::string GetTextIndexSpaceChars();
  std::string GetTextIndexIncludeChars();
  // These need the table open.
  std::int32_t GetPhysicalRecordCount();
  std::int64_t GetTableSize();
  // The remote database name of a remote session, else the database
  // directory, with one trailing separator, then TableName.
  std::string GetFullTableName();

  // --- Provider support -----------------------------------------------------------------
  std::string PSGetTableName() const { return FTableName; }
  void PSSetCommandText(const std::string& Text);
  // The index the records come in: IndexName's or IndexFieldNames', else the
  // first primary, else the first unique index whose fields are dataset
  // fields; none when there is none.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder();
  std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions Types);
  std::string PSGetKeyFields();
  // Values: the range from and to them (opening the table); none cancels
  // the range of an open table.
  void PSSetParams(const TParams& Values);

  // --- Definitions as the engine stores them -----------------------------------------
  static void EncodeFieldDefinition(TFieldDefinition& Definition, const TVORLEXFieldDef& Field,
                                    int FieldNo);
  void EncodeIndexDefinition(TIndexDefinition& Definition, const std::string& Name,
                             const std::string& Fields, TIndexOptions Options,
                             const std::string& DescFields, TIndexCompression Compression,
                             bool FullText);
  TDecodedIndexDef DecodeIndexDefinition(const TIndexDefinition& Definition, int Slot);
  void AddIndexDefinition(const TDecodedIndexDef& Definition);

  // --- Creation, alteration and maintenance --------------------------------------------
  void CreateTable(const TVORLEXTableOptions& Options = {});
  // Fields added since the definitions were read (FieldNo 0) are numbered
  // above the highest; the engine matches old and new fields by number.
  // FieldDefs is read back from the table afterwards (the engine numbers
  // the fields anew by position).
  void AlterTable(const TVORLEXTableOptions& Options, bool NoBackup = false);
  void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                const std::string& DescFields = {}, TIndexCompression Compression = icNone);
  void DeleteIndex(const std::string& Name);
  void DeleteAllIndexes();
  void EmptyTable();
  void DeleteTable();
  void RenameTable(const std::string& NewName);
  void CopyTable(const std::string& DatabaseName, const std::string& TableName);
  void OptimizeTable(const std::string& IndexName = {}, bool NoBackup = false);
  bool VerifyTable();
  bool RepairTable(bool ForceIndexRebuild = false);
  void UpgradeTable();
  void ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                   const TStrings* Fields, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecimalSeparator) override;
  void ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                   const TStrings* Fields, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecimalSeparator) override;
  void LoadFromStream(TStream& Source) override;
  void SaveToStream(TStream& Dest) override;
  // Fills FieldDefs from the persistent data fields, else from the library's
  // definitions, when it is empty.
  void CheckForEmptyFieldDefs();

 protected:
  TDataCursor* CreateHandle() override;
  void DestroyHandle() override;
  void PrepareCursor() override;
  void DataEvent(TDataEvent Event, std::intptr_t Info) override;
  void DefChanged(TObject* Sender) override;
  bool GetCanModify() const override;
  void InternalClearFieldDefs() override;
  void DoOnNewRecord() override;
  void SaveRangeAndFilterData() override;
  void RestoreRangeAndFilterData() override;
  // An in-memory table at design time is made when it opens and dropped
  // when it closes.
  void CheckForMemoryTable(bool Opening);

 private:
  void SetIndex(const std::string& Text, bool IsFieldList);
  void CheckMasterRange();
  // Runs Body under database flag Flag, cleared afterwards in any case.
  template <typename TBody>
  auto UnderFlag(int Flag, TBody&& Body);
  // Runs Body (taking a TTableCursor) with the dataset's own cursor, or a
  // temporary one (opened when Open asks) freed afterwards.
  template <typename TBody>
  auto WithCursor(bool Open, bool Exclusive, TBody&& Body);
  // Runs Body with the master link's notifications switched off.
  template <typename TBody>
  void QuietLink(TBody&& Body);
  // Runs Body with the change of FieldDefs or IndexDefs kept from StoreDefs.
  template <typename TBody>
  void Internally(bool& Flag, TBody&& Body);
  // The layout CreateTable and AlterTable give the cursor: the field and
  // index definitions numbered and encoded, the settings cut to size.
  TTableLayout MakeLayout(const TVORLEXTableOptions& Options, bool Restructure);
  // The dataset's position after its own cursor deleted the index it was
  // ordered by: the default order from the first record.
  void ReturnToDefaultOrder();
  // A verification (VerifyOnly) or repair; whether the table was sound.
  bool CheckTable(bool VerifyOnly, bool ForceIndexRebuild);
  // One stored setting of the table (a member of TTableSettings or of the
  // creation settings it extends).
  template <typename TValue, typename TSettings>
  TValue TableSetting(TValue TSettings::*Member);

  std::unique_ptr<TVORLEXFieldDefs> FFieldDefs;
  std::unique_ptr<TVORLEXIndexDefs> FIndexDefs;
  std::unique_ptr<TMasterDataLink> FMasterLink;
  std::unique_ptr<TStringList> FStopWords;
  std::string FTableName;
  std::string FIndexName;
  bool FFieldsIndex = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FStoreDefs = false;
  bool FFillingFieldDefs = false;
  bool FClearingFieldDefs = false;
  // The master link parked while the dataset works on another cursor.
  std::string FParkedMasterFields;
  TDataSource* FParkedMasterSource = nullptr;
};

template <typename TBody>
auto TVORLEXTable::UnderFlag(int Flag, TBody&& Body) {
  const bool Held = SetDBFlag(Flag, true);
  return Guarded(Body, [&] {
    if (!Held) SetDBFlag(Flag, false);
  });
}

template <typename TBody>
auto TVORLEXTable::WithCursor(bool Open, bool Exclusive, TBody&& Body) {
  if (FHandle) return Body(TTableCursor(FHandle.Cursor()));
  TDataCursor* Cursor = GetTempCursor(Open, Exclusive);
  return Guarded([&] { return Body(TTableCursor(Cursor)); }, [&] { FreeTempCursor(Cursor); });
}

template <typename TBody>
void TVORLEXTable::QuietLink(TBody&& Body) {
  TNotifyEvent Change = std::move(FMasterLink->OnMasterChange);
  TNotifyEvent Disable = std::move(FMasterLink->OnMasterDisable);
  FMasterLink->OnMasterChange = nullptr;
  FMasterLink->OnMasterDisable = nullptr;
  Guarded(Body, [&] {
    FMasterLink->OnMasterChange = std::move(Change);
    FMasterLink->OnMasterDisable = std::move(Disable);
  });
}

template <typename TBody>
void TVORLEXTable::Internally(bool& Flag, TBody&& Body) {
  const bool Was = Flag;
  Flag = true;
  Guarded(Body, [&] { Flag = Was; });
}

}  // namespace vorlex
