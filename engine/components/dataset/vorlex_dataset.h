// TVORLEXBaseDataSet and TVORLEXDataSet: one engine table cursor seen as a
// dataset of the data-access library. Each library record buffer holds the
// engine's record image exactly as the cursor reads and writes it, then the
// calculated-field area, an 8-byte TRecInfo (record number, bookmark flag)
// and the cursor's bookmark of the record:
//
//   | record image (RecordSize) | calculated fields | TRecInfo (8) | bookmark |
//
// Navigation, field access, editing, bookmarks, BLOBs, key buffers and
// ranges, filters, find, locate and lookup are answered by the cursor. The
// table and query components derive from TVORLEXDataSet and supply the
// cursor through CreateHandle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/dataset/cursor_access.h"
#include "engine/components/dataset/dataset_events.h"
#include "engine/components/dataset/vorlex_field_defs.h"
#include "engine/components/params/table_stream_holder.h"
#include "platform/data/dataset.h"
#include "platform/data/field_classes.h"

namespace vorlex {

class EUpdateError;
class TDataCursor;
class TFilter;
class TStrings;
class TVORLEXDataSetUpdateObject;

// The 8 bytes after the calculated-field area of a record buffer.
struct TRecInfo {
  std::int32_t RecordNumber;
  std::uint8_t BookmarkFlag;
  std::uint8_t Reserved[3];
};
static_assert(sizeof(TRecInfo) == 8, "the record information keeps 8 bytes");

// The six key buffers of a dataset.
enum TKeyIndex : std::uint8_t {
  kiLookup,
  kiRangeStart,
  kiRangeEnd,
  kiCurRangeStart,
  kiCurRangeEnd,
  kiSave
};
inline constexpr int KeyIndexCount = 6;

// A key buffer: a modified flag, the key field count, then a record image in
// which the key values are written as fields (8 header bytes).
class TKeyBuffer {
 public:
  static constexpr int HeaderSize = 8;
  explicit TKeyBuffer(int RecordSize) : FBytes(HeaderSize + RecordSize, 0) {}
  bool Modified() const { return FBytes[0] != 0; }
  void SetModified(bool Value) { FBytes[0] = Value ? 1 : 0; }
  std::int32_t FieldCount() const;
  void SetFieldCount(std::int32_t Value);
  std::uint8_t* Record() { return FBytes.data() + HeaderSize; }
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
  std::vector<std::uint8_t>& Bytes() { return FBytes; }

 private:
  std::vector<std::uint8_t> FBytes;
};

enum TFilterOptimizeLevel : std::uint8_t { foNone, foPartial, foFull };

class TVORLEXBaseDataSet : public TDataSet {
 public:
  using TDataSet::TDataSet;

  TDataCursor* Handle() const { return FHandle.Cursor(); }
  // The record buffer the current state works on; false when there is none.
  virtual bool GetActiveRecBuf(TRecordBuffer& Buffer) = 0;
  // Adds a library field definition for one engine field.
  virtual void AddFieldDefinition(const TDecodedFieldDef& Definition);
  // The state's active buffer is one the engine keeps BLOB values for; the
  // BLOB streams ask whether a field was already changed in this edit.
  bool BlobModified(const TField* Field) const { return FModifiedBlobs.count(Field) != 0; }
  void SetBlobModified(const TField* Field) { FModifiedBlobs.insert(Field); }
  // Reads and writes go by table field number (the record object's dataset).
  bool PhysicalFields() const { return FPhysicalFields; }
  // The library's exception handling for a stream's notification.
  void HandleStreamException(std::exception_ptr Error) { InternalHandleException(Error); }
  // Field-change notification, for the BLOB streams.
  void FieldChanged(TField* Field) {
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
  }
  // Whether BLOB writes outside editing are refused (datasets) or turn the
  // stream into a read stream (the record object's dataset).
  virtual bool RefusesBlobWritesOutsideEditing() const { return true; }
  // Whether the record shown is one the engine itself is writing (the
  // record object's dataset, in a trigger or an error handler): the BLOB
  // values its streams open are then the engine's own, which that write
  // lets go, rather than values kept until the dataset lets them go.
  virtual bool ShowsEngineRecord() const { return false; }
  // BLOBs of the active buffer: a stream on a field, the whole value into
  // Bytes (its size), and the engine's value let go.
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  int GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Bytes) override;
  void CloseBlob(TField* Field) override;

 protected:
  TCursorAccess FHandle;
  std::set<const TField*> FModifiedBlobs;
  bool FPhysicalFields = false;
};

class TVORLEXDataSet : public TVORLEXBaseDataSet, public TTableStreamHolder {
 public:
  explicit TVORLEXDataSet(TComponent* Owner);
  ~TVORLEXDataSet() override;

  // Public operations.
  void FlushBuffers();
  std::int32_t RecordID();
  std::string RecordHash();
  TFilterOptimizeLevel FilterOptimizeLevel();
  bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool Value);
  bool CopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }
  // Records a remote cursor fetches per request while the dataset scrolls
  // (filling the buffers asks for at least a buffer ring's worth). A value
  // below 1 leaves it unchanged. A value beyond what one reply frame of a
  // remote cursor's session could carry raises EDatabaseError and leaves
  // the size as it was: at once while the cursor is open; while the dataset
  // is closed the size is kept and checked when the dataset opens, whose
  // cursor the limit depends on, and which it then refuses.
  int RemoteReadSize() const { return FRemoteReadSize; }
  void SetRemoteReadSize(int Value);
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  bool IsSequenced() const override;
  void SetBlockReadSize(int Value) override;

  // Library operations answered here.
  bool GetActiveRecBuf(TRecordBuffer& Buffer) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  bool GetFieldData(int FieldNo, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) override;
  bool GetCurrentRecord(TRecordBuffer Buffer) override;
  int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  bool GetIsIndexField(const TField* Field) const override;
  void DataEvent(TDataEvent Event, std::intptr_t Info) override;
  // The library's Post and Cancel, then the key buffer's when the dataset
  // is still in set-key state.
  void Post();
  void Cancel();
  bool Locate(std::string_view KeyFields, const Variant& KeyValues,
              TLocateOptions Options) override;
  Variant Lookup(std::string_view KeyFields, const Variant& KeyValues,
                 std::string_view ResultFields) override;

  // Index information, key buffers and ranges.
  void GetIndexInfo();
  void SwitchToIndex(const std::string& IndexName);
  int GetIndexFieldCount() const { return FIndexFieldCount; }
  TField* GetIndexField(int Index) const;
  void SetIndexField(int Index, TField* Field);
  TKeyBuffer& GetKeyBuffer(TKeyIndex KeyIndex) { return *FKeyBuffers[KeyIndex]; }
  void SetKeyBuffer(TKeyIndex KeyIndex, bool Clear);
  void PostKeyBuffer(bool Commit);
  void CheckSetKeyMode() const;
  int GetKeyFieldCount() const;
  void SetKeyFieldCount(int Value);
  void SetKeyFields(TKeyIndex KeyIndex, const std::vector<Variant>& Values);
  void SetLinkRanges(const std::vector<TField*>& MasterFields);
  bool SetCursorRange();
  bool ResetCursorRange();
  void SaveKeyBuffers();
  void RestoreKeyBuffers();
  // How often SetCursorRange set an engine range.
  int RangeSetCount() const { return FRangeSetCount; }

  // Filters.
  bool LocateRecord(std::string_view KeyFields, const Variant& KeyValues, TLocateOptions Options);
  int GetFilterRecordCountValue() { return GetFilterRecordCount(); }

  // ---- Services ----
  // Events of long engine operations; each callback below fires its event
  // when assigned and answers the engine go on.
  TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress,
      OnSaveToStreamProgress, OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;
  TCachedUpdateErrorEvent OnCachedUpdateError;
  TUpdateRecordEvent OnUpdateRecord;

  static bool IndexProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool CopyProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool OptimizeProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool AlterProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool ImportProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool ExportProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool LoadFromStreamProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool SaveToStreamProgress(std::intptr_t Owner, std::uint16_t PercentDone);
  static bool VerifyProgress(std::intptr_t Owner, const std::string& Step,
                             std::uint16_t PercentDone);
  static bool RepairProgress(std::intptr_t Owner, const std::string& Step,
                             std::uint16_t PercentDone);
  static bool UpgradeProgress(std::intptr_t Owner, const std::string& Step,
                              std::uint16_t PercentDone);
  static bool VerifyLog(std::intptr_t Owner, const std::string& LogMessage);
  static bool RepairLog(std::intptr_t Owner, const std::string& LogMessage);
  static bool UpgradeLog(std::intptr_t Owner, const std::string& LogMessage);
  // The data-lost question of a restructure or index addition: fires
  // OnDataLost when assigned (else the flags keep their values).
  static bool DataLost(std::intptr_t Owner, std::uint8_t Cause, const std::string& ContextInfo,
                       bool& Continue, bool& StopAsking);

  // Delimited text import and export, and the table stream, on the
  // dataset's table (the table component) or result (the query component):
  // Fields (none: every field) names the file's columns, at most 1024.
  virtual void ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                           const TStrings* Fields, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecimalSeparator) = 0;
  virtual void ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                           const TStrings* Fields, const std::string& DateFormat,
                           const std::string& TimeFormat, char DecimalSeparator) = 0;
  void LoadFromStream(TStream& Source) override = 0;
  void SaveToStream(TStream& Dest) override = 0;

  // The update object (none, or one that serves only this dataset).
  TVORLEXDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
  void SetUpdateObject(TVORLEXDataSetUpdateObject* Value);

  // Cached updates: the dataset works on a private copy of the records its
  // cursor shows until the changes are applied to the table or cancelled.
  bool CachingUpdates() const { return FCachingUpdates; }
  void BeginCachedUpdates();
  // Applies, then cancels in every case (the dataset is back on its source
  // cursor with range and filters restored, also after a failure).
  void ApplyCachedUpdates();
  void CancelCachedUpdates();
  // The engine's handler of one cached change that failed (Owner: the
  // dataset); the answer byte as UpdateActionToByte gives it.
  static bool CacheErrorCallback(std::intptr_t Owner, std::int32_t RecordNumber,
                                 std::uint16_t RecordSize, std::uint8_t* RecordBuffer,
                                 std::uint8_t* OldRecordBuffer, const std::exception& E,
                                 std::uint8_t UpdateType, bool Retrying, std::uint8_t& Action);

  // Provider hooks: an engine error as an update error (carrying its code
  // and the previous error's), a reset that refreshes the cursor, and the
  // OnUpdateRecord handler as the way to apply one change.
  std::exception_ptr PSGetUpdateException(std::exception_ptr E, const EUpdateError* Previous);
  bool PSIsSQLSupported() const { return true; }
  void PSReset();
  virtual bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta);

 protected:
  // Range and filter parked while the dataset works on another cursor.
  virtual void SaveRangeAndFilterData();
  virtual void ClearRangeAndFilterData();
  virtual void RestoreRangeAndFilterData();
  void EndCachedUpdates();
  // With CopyOnAppend a new record starts as a copy of the current one.
  void DoOnNewRecord() override;
  // Delimited text import and export through Cursor; Fields (none: every
  // field) names the columns, at most 1024.
  void ImportData(TDataCursor* Cursor, const std::string& FileName, char Delimiter,
                  bool ReadHeaders, const TStrings* Fields, const std::string& DateFormat,
                  const std::string& TimeFormat, char DecimalSeparator);
  void ExportData(TDataCursor* Cursor, const std::string& FileName, char Delimiter,
                  bool WriteHeaders, const TStrings* Fields, const std::string& DateFormat,
                  const std::string& TimeFormat, char DecimalSeparator);
  // The table stream of Cursor's visible records into Stream (emptied
  // first), and a stream's records appended to Cursor's table.
  void LoadDataFromStream(TDataCursor* Cursor, TStream& Stream);
  void SaveDataToStream(TDataCursor* Cursor, TStream& Stream);
  // The cursor to open (none here).
  virtual TDataCursor* CreateHandle() { return nullptr; }
  virtual void DestroyHandle();
  virtual int GetFilterRecordCount();
  virtual void InternalClearFieldDefs() { FieldDefs().Clear(); }
  virtual void PrepareCursor() {}
  virtual void SetFieldDisplayLabels();
  virtual void SetFieldOrigins();

  // Library overrides.
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  // Reads that fill the buffer ring (all of GetNextRecords and
  // GetPriorRecords, and a single read while the ring is not full) let a
  // remote cursor fetch at least BufferCount records in one request.
  bool GetNextRecord() override;
  bool GetPriorRecord() override;
  int GetNextRecords() override;
  int GetPriorRecords() override;
  int GetRecordSize() const override { return FRecordSize; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return static_cast<bool>(FHandle); }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) const override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) const override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  bool GetCanModify() const override { return FCanModify; }
  int GetRecNo() const override;
  void SetRecNoValue(int Value) override;
  int GetRecordCount() const override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void DoBeforeClose() override;
  void SetFiltered(bool Value) override;
  void SetFilterText(const std::string& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetOnFilterRecord(TFilterRecordEvent Value) override;
  bool FindRecord(bool Restart, bool GoForward) override;

  // Filters.
  void SetFilterData(const std::string& Text, TFilterOptions Options);
  void InternalSetFiltered(bool Value);
  void ActivateFilters();
  void DeactivateFilters();
  TFilter* CreateExprFilter(const std::string& Text, TFilterOptions Options);
  TFilter* CreateFuncFilter();
  void SetFilterHandle(TFilter*& Slot, TFilter* NewFilter);
  static bool RecordFilter(std::intptr_t Owner, std::uint16_t RecordSize,
                           const std::uint8_t* Record, std::int32_t RecordNumber);

  // Layout.
  void InitBufferPointers(bool Reread);
  void AllocOldRecordBuffer();
  void FreeOldRecordBuffer();
  void AllocKeyBuffers();
  void FreeKeyBuffers();
  void InitKeyBuffer(TKeyBuffer& Buffer);
  TRecInfo& RecInfo(TRecordBuffer Buffer) const {
    return *reinterpret_cast<TRecInfo*>(Buffer + FRecInfoOffset);
  }
  std::uint16_t RecBufSize() const { return FRecBufSize; }
  std::uint16_t BookmarkOffset() const { return FBookmarkOffset; }

 private:
  // The buffer whose calculated-field area a calculated field reads, if the
  // state carries one.
  TRecordBuffer CalcAreaBuffer();
  TRecordBuffer MakeTempBuffer();
  // Runs Body with the dataset in a temporary state, restored in any case.
  template <typename TBody>
  void InTempState(TDataSetState State, TBody&& Body);
  // Makes Cursor the dataset's cursor, laying the buffers out anew when its
  // record or bookmark size differs.
  void SwitchCursor(TCursorAccess Cursor);
  // Raises when the open cursor is remote and Size is more records than
  // one reply frame of its session could carry.
  void CheckRemoteReadSize(int Size) const;

  std::uint16_t FRecordSize = 0;
  std::uint16_t FRecInfoOffset = 0;
  std::uint16_t FBookmarkOffset = 0;
  std::uint16_t FRecBufSize = 0;
  std::vector<std::uint8_t> FOldRecordBuffer;
  // The record a locate searches with and finds into.
  std::unique_ptr<std::uint8_t[]> FLocateBuffer;
  TRecordBuffer FFilterBuffer = nullptr;
  TFilter* FExpressionFilter = nullptr;
  TFilter* FCallbackFilter = nullptr;
  bool FInternalFiltered = false;
  double FFilterExecutionTime = 0;
  // Index information.
  int FIndexFieldCount = 0;
  std::array<std::uint16_t, 128> FIndexFieldNumbers{};
  bool FIndexCaseInsensitive = false;
  std::uint16_t FIndexKeySize = 0;
  std::array<std::unique_ptr<TKeyBuffer>, KeyIndexCount> FKeyBuffers;
  std::array<std::unique_ptr<TKeyBuffer>, KeyIndexCount> FSavedKeyBuffers;
  TKeyBuffer* FKeyBuffer = nullptr;
  bool FPostingKey = false;
  int FRangeSetCount = 0;
  bool FCanModify = false;
  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;
  int FRemoteReadSize = 1;
  // Services.
  struct TParkedFilter {
    bool Filtered = false;
    bool InternalFiltered = false;
    std::string Text;
    TFilterOptions Options;
    TFilter* ExpressionFilter = nullptr;
    TFilter* CallbackFilter = nullptr;
    double ExecutionTime = 0;
  };
  TParkedFilter FParkedFilter;
  TVORLEXDataSetUpdateObject* FUpdateObject = nullptr;
  bool FCachingUpdates = false;
  TCursorAccess FSourceHandle;
};

template <typename TBody>
inline void TVORLEXDataSet::InTempState(TDataSetState State, TBody&& Body) {
  const TDataSetState Saved = SetTempState(State);
  try {
    Body();
  } catch (...) {
    RestoreState(Saved);
    throw;
  }
  RestoreState(Saved);
}

}  // namespace vorlex
