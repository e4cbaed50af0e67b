// TDataSet: the records of a data store seen one at a time through a ring of
// record buffers. A descendant supplies the store (open and close, read the
// current, next or prior record into a buffer, field data, posting, deleting,
// bookmarks); the dataset keeps the buffers in step with the store while it
// scrolls, edits and resynchronises, runs the events around every step,
// computes calculated and lookup fields, and tells its data sources (and
// through them every data link) what changed.
//
// Buffer ring: BufferCount buffers show consecutive records, the active one
// among them; one more buffer past the last valid one receives each record
// read. The store's own position (CurrentRecord) is brought back to the
// buffer a step starts from before every read.
//
// A descendant closes itself (Close()) in its own destructor, since closing
// runs its overrides.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/data_types.h"
#include "platform/data/database_error.h"
#include "platform/data/defs.h"
#include "platform/data/field.h"
#include "platform/data/stream.h"
#include "platform/data/variant.h"

namespace vorlex {

class TDataSource;
class TStrings;

using TRecordBuffer = std::uint8_t*;
using TBookmark = std::vector<std::uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* Owner);
  // Frees the fields it owns, lets go of the others and of its data sources.
  ~TDataSet() override;

  // Opening and closing.
  bool Active() const { return FState != dsInactive; }
  // While loading only remembered (applied by Loaded). Opening: BeforeOpen,
  // OpenCursor, browse state, AfterOpen, AfterScroll when not empty; a
  // failure leaves it closed. Closing: BeforeClose, inactive, CloseCursor,
  // AfterClose (no events while destroying).
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }
  // "Cannot perform this operation on a closed dataset" / "... on an open dataset".
  void CheckActive() const;
  void CheckInactive() const;

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to Distance records; returns how far it moved.
  int MoveBy(int Distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const;
  void Refresh();
  // Reads the buffers anew around the current record: rmExact requires that
  // record ("Record not found" otherwise), rmCenter puts it in the middle.
  virtual void Resync(TResyncMode Mode);

  // Editing.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // Leaves edit or insert state: posts a modified record, cancels another.
  void CheckBrowseMode();
  // Asks the data links to write pending edits into the fields
  // ("Dataset not in edit or insert mode" outside editing).
  void UpdateRecord();
  bool Modified() const { return FModified; }
  bool CanModify() const { return GetCanModify(); }

  // Fields.
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  int FieldCount() const { return FFields.Count(); }
  TField* FindField(std::string_view Name) const { return FFields.FindField(Name); }
  TField* FieldByName(std::string_view Name) const { return FFields.FieldByName(Name); }
  TFieldDefs& FieldDefs() { return *FFieldDefs; }
  // The fields named in a ";"-separated list, in order ("Field '%s' not found").
  std::vector<TField*> GetFieldList(std::string_view FieldNames) const;
  void GetFieldNames(TStrings& List);
  // Values of the named fields: one Variant, or an array for several names.
  Variant FieldValues(std::string_view FieldNames) const;
  void SetFieldValues(std::string_view FieldNames, const Variant& Value);
  // Field definitions from the store, the dataset closed or open.
  virtual void InitFieldDefs();
  bool DefaultFields() const { return FDefaultFields; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }

  // Record numbers and counts: -1 when the store does not know.
  int RecNo() const { return GetRecNo(); }
  void SetRecNo(int Value) { SetRecNoValue(Value); }
  int RecordCount() const { return GetRecordCount(); }
  int RecordSize() const { return GetRecordSize(); }
  virtual bool IsSequenced() const { return false; }

  // Bookmarks: the active record's (empty when there is none).
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& Bookmark);
  TBookmark Bookmark() const { return GetBookmark(); }
  void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
  virtual bool BookmarkValid(const TBookmark& Bookmark);
  // -1, 0, 1; an empty bookmark counts as absent.
  virtual int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2);

  // Controls: while disabled no notification reaches the data sources; the
  // last EnableControls sends one that covers what happened.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }

  // Filtering; the setters are the store's to implement.
  const std::string& Filter() const { return FFilterText; }
  void SetFilter(const std::string& Value) { SetFilterText(Value); }
  bool Filtered() const { return FFiltered; }
  void SetFilteredValue(bool Value) { SetFiltered(Value); }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  void SetFilterOptionsValue(TFilterOptions Value) { SetFilterOptions(Value); }
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecordValue(TFilterRecordEvent Value) { SetOnFilterRecord(std::move(Value)); }

  // The filter setters; the base only stores the values (a descendant
  // applies them and calls these to store). The ...Value forms are the same.
  virtual void SetFiltered(bool Value);
  virtual void SetFilterText(const std::string& Value);
  virtual void SetFilterOptions(TFilterOptions Value);
  virtual void SetOnFilterRecord(TFilterRecordEvent Value);

  // Searching: FindFirst and the others call FindRecord, which finds nothing
  // in the base.
  virtual bool FindRecord(bool Restart, bool GoForward);
  bool FindFirst();
  bool FindNext();
  bool FindPrior();
  bool FindLast();
  bool Found() const { return FFound; }
  virtual bool Locate(std::string_view KeyFields, const Variant& KeyValues, TLocateOptions Options);
  virtual Variant Lookup(std::string_view KeyFields, const Variant& KeyValues,
                         std::string_view ResultFields);

  // The BLOB of Field in the active record as a stream (caller frees);
  // none in the base.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  // The whole BLOB of a field number into Buffer (grown when short); its size.
  virtual int GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Buffer);
  // Lets go of the BLOB of Field in the active record.
  virtual void CloseBlob(TField* Field) { (void)Field; }

  // Field data of the active record in the current state (see TField):
  // whether the value is not null; Buffer may be null to ask only.
  virtual bool GetFieldData(TField* Field, void* Buffer);
  virtual bool GetFieldData(int FieldNo, void* Buffer);
  // Buffer null stores NULL.
  virtual void SetFieldData(TField* Field, const void* Buffer);
  // The value of the field in another state (old, new, current value).
  virtual Variant GetStateFieldValue(TDataSetState State, TField* Field);
  virtual void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value);
  // Copies the active record into Buffer; false when there is none.
  virtual bool GetCurrentRecord(TRecordBuffer Buffer);

  // The master source of a detail dataset, or none.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // The fields that tie this dataset to its master, both lists in step.
  virtual void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                   std::vector<TField*>& DetailFields);
  // Is this dataset (or a master up its chain) linked to Source?
  bool IsLinkedTo(const TDataSource* Source) const;

  // Sends a notification to every data source (unless controls are disabled).
  virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

  // Whether Field belongs to the current index; the base knows no index.
  virtual bool GetIsIndexField(const TField* Field) const;

  // The class of a field of that type.
  virtual TFieldClass GetFieldClass(TFieldType FieldType) const;

  int BlockReadSize() const { return FBlockReadSize; }
  virtual void SetBlockReadSize(int Value);

  // The active record's buffer (null when there are no records).
  TRecordBuffer ActiveBuffer() const;

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

 protected:
  // The store. Buffers come from AllocRecordBuffer and go back through
  // FreeRecordBuffer; GetRecord reads the current, next or prior record into
  // a buffer (raising its failure only with DoCheck).
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual int GetRecordSize() const { return 0; }
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalHandleException(std::exception_ptr Error);
  virtual void InternalInitRecord(TRecordBuffer Buffer);
  // Clears a new record: InternalInitRecord, ClearCalcFields, flag bfInserted.
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual void ClearCalcFields(TRecordBuffer Buffer);
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append);
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalPost() {}
  virtual void InternalCancel() {}
  virtual void InternalDelete() {}
  virtual void InternalRefresh() {}
  virtual void InternalGotoBookmark(const void* Bookmark);
  virtual void InternalSetToRecord(TRecordBuffer Buffer);
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) const;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value);
  virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) const;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data);
  virtual bool GetCanModify() const { return true; }
  virtual int GetRecNo() const { return -1; }
  virtual void SetRecNoValue(int) {}
  virtual int GetRecordCount() const { return -1; }

  // Opening runs InternalOpen with DefaultFields set when the dataset has no
  // fields, then fills the buffers; closing frees the buffers, then
  // InternalClose. InfoQuery opens only to read the field definitions.
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();

  // Reading in the ring: one record past the last / before the first buffer.
  virtual bool GetNextRecord();
  virtual bool GetPriorRecord();
  virtual int GetNextRecords();
  virtual int GetPriorRecords();

  // Events, each firing its handler.
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();
  virtual void DoOnNewRecord();

  // Connects after loading when Active was set while loading.
  void Loaded() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  // Index definitions of the store are read anew (for index definition
  // collections); nothing here.
  virtual void UpdateIndexDefs() {}
  // The field definitions changed (Sender: the collection); nothing here.
  virtual void DefChanged(TObject* Sender) { (void)Sender; }

  // State.
  void SetState(TDataSetState Value);
  // Enters a state for a moment (controls stay quiet); RestoreState gives
  // back the state SetTempState returned.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  void SetModified(bool Value) { FModified = Value; }
  void CheckCanModify() const;
  // Runs Operation; an EDatabaseError goes to ErrorEvent, which may retry,
  // abort silently or let it fail.
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);

  // Buffers.
  int BufferCount() const { return FBufferCount; }
  // Valid records in the buffers.
  int BufferRecordCount() const { return FRecordCount; }
  int ActiveRecord() const { return FActiveRecord; }
  int CurrentRecord() const { return FCurrentRecord; }
  TRecordBuffer Buffers(int Index) const { return FBuffers.at(static_cast<std::size_t>(Index)); }
  // The buffer the next record is read into.
  TRecordBuffer TempBuffer() const { return FBuffers.at(static_cast<std::size_t>(FRecordCount)); }
  // The buffer whose calculated fields are being computed.
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  int BookmarkSize() const { return FBookmarkSize; }
  void SetBookmarkSize(int Value) { FBookmarkSize = Value; }
  // Grows or shrinks the buffer list to Value buffers (0 frees them all).
  void SetBufListSize(int Value);
  void SetBufferCount(int Value);
  void ClearBuffers();
  void ActivateBuffers();
  void MoveBuffer(int CurIndex, int NewIndex);
  // The store's position is unknown / back to the active record.
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();
  void SetCurrentRecord(int Index);
  // Computes the calculated (and lookup) fields of Buffer.
  void GetCalcFields(TRecordBuffer Buffer);
  virtual void CalculateFields(TRecordBuffer Buffer);
  // Fields.
  void CreateFields();
  void DestroyFields();
  // Binding gives data fields their field numbers from the definitions and
  // calculated fields their places in the calculated-field area.
  void BindFields(bool Binding);
  // The buffer count the data links ask for (at least 1).
  void UpdateBufferCount();

 private:
  friend class TField;
  friend class TFields;
  friend class TDataSource;
  friend class TDataLink;
  friend class TFieldDefs;
  friend class TIndexDefs;

  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void DoInternalOpen();
  void BeginInsertAppend();
  void EndInsertAppend();

  TFields FFields;
  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::vector<TDataSource*> FDataSources;
  std::vector<TRecordBuffer> FBuffers;
  TDataSetState FState = dsInactive;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  TRecordBuffer FCalcBuffer = nullptr;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  int FCalcFieldsSize = 0;
  int FDisableCount = 0;
  int FBlockReadSize = 0;
  int FBookmarkSize = 0;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FStreamedActive = false;
  bool FDefaultFields = false;
  bool FInternalOpenComplete = false;
  bool FAutoCalcFields = true;
  bool FFound = false;
  bool FFiltered = false;
  std::string FFilterText;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;
  std::vector<bool> FSavedModified;
  bool FInfoQuery = false;
};

}  // namespace vorlex
