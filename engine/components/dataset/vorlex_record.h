// TVORLEXRecord: one engine record buffer shown through the library's field
// objects, for the engine callbacks that concern one record (triggers, error
// events, cached-update errors): handlers read field values by name and,
// between StartUpdateableTrigger and EndUpdateableTrigger, change them.
//
// It works through TVORLEXRecordDataSet, a one-record dataset over a buffer
// it does not own: every record buffer the library asks for is that engine
// buffer itself, nothing is allocated or freed, and field writes land in it
// directly, so a posted change is simply the changed engine buffer, which
// the engine goes on to store. In old-value state fields read the old
// buffer (when one is given).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/cursor/core/attached_record.h"

namespace vorlex {

class TDataCursor;
class TStrings;

class TVORLEXRecordDataSet : public TVORLEXBaseDataSet {
 public:
  explicit TVORLEXRecordDataSet(TComponent* Owner) : TVORLEXBaseDataSet(Owner) {}
  ~TVORLEXRecordDataSet() override { Close(); }

  // The cursor whose field definitions describe the record; PhysicalFields
  // shows the table's physical fields by physical number, otherwise the
  // cursor's logical fields.
  void SetHandle(TDataCursor* Cursor, bool PhysicalFields);
  void SetRecordNumber(std::int32_t Value) { FRecordNumber = Value; }
  // Neither buffer is owned; the old one may be none. A new record holds
  // none of the BLOB values an earlier one's handler changed.
  void SetRecordBuffer(std::uint8_t* Buffer) {
    FRecordBuffer = Buffer;
    FModifiedBlobs.clear();
  }
  void SetOldRecordBuffer(std::uint8_t* Buffer) { FOldRecordBuffer = Buffer; }

  std::int32_t GetRecordID() const;
  std::string GetRecordHash() const;

  bool GetActiveRecBuf(TRecordBuffer& Buffer) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  bool GetFieldData(int FieldNo, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) override;
  bool RefusesBlobWritesOutsideEditing() const override { return false; }
  bool ShowsEngineRecord() const override { return true; }

  // Index information of the cursor's index (the primary index in physical
  // order).
  int GetIndexFieldCount() const { return FIndexFieldCount; }
  TField* GetIndexField(int Index) const;
  void SetIndexField(int Index, TField* Field);
  bool GetIsIndexField(const TField* Field) const override;

 protected:
  virtual void InternalClearFieldDefs() { FieldDefs().Clear(); }

  TRecordBuffer AllocRecordBuffer() override { return FRecordBuffer; }
  void FreeRecordBuffer(TRecordBuffer& Buffer) override { Buffer = nullptr; }
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  int GetRecordSize() const override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return static_cast<bool>(FHandle); }
  void InternalInitFieldDefs() override;
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalInitRecord(TRecordBuffer) override {}
  void InternalAddRecord(TRecordBuffer, bool) override {}
  void InternalDelete() override {}
  void InternalPost() override {}
  void InternalGotoBookmark(const void*) override {}
  void InternalSetToRecord(TRecordBuffer) override {}
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer) const override { return TBookmarkFlag{}; }
  void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) override {}
  void GetBookmarkData(TRecordBuffer, void*) const override {}
  void SetBookmarkData(TRecordBuffer, const void*) override {}
  bool GetCanModify() const override { return true; }
  int GetRecNo() const override { return FRecordNumber; }
  int GetRecordCount() const override { return 1; }

 private:
  void GetIndexInfo();

  std::int32_t FRecordNumber = 0;
  std::uint8_t* FRecordBuffer = nullptr;
  std::uint8_t* FOldRecordBuffer = nullptr;
  // 0 after opening; the one record is at position 1.
  std::int32_t FPosition = 0;
  int FIndexFieldCount = 0;
  std::array<std::uint16_t, 128> FIndexFieldNumbers{};
  bool FIndexCaseInsensitive = false;
  std::uint16_t FIndexKeySize = 0;
};

class TVORLEXRecord : public TObject {
 public:
  TVORLEXRecord();
  ~TVORLEXRecord() override;

  // Shows a record: the values go to the dataset, which is refreshed when
  // open and opened otherwise.
  void Initialize(TDataCursor* Cursor, std::int32_t RecordNumber, std::uint8_t* RecordBuffer,
                  std::uint8_t* OldRecordBuffer, bool PhysicalFields);
  // Shows the record in hand from other buffers (a question asked again
  // about the same record hands its own), without refreshing the dataset
  // or leaving the bracket; none lets go of buffers their owner takes back,
  // so that the object never reads them afterwards (its fields read NULL
  // and take no values until it is given buffers again).
  void ShowBuffers(std::uint8_t* RecordBuffer, std::uint8_t* OldRecordBuffer);
  // The bracket in which handlers may change field values: the dataset in
  // edit state; the end posts a modified record and cancels another.
  void StartUpdateableTrigger();
  void EndUpdateableTrigger();
  bool Updating() const { return FDataSet->State() == dsEdit; }

  int FieldCount() const { return FDataSet->FieldCount(); }
  TFields& Fields() const { return FDataSet->Fields(); }
  // One name or several separated by ";".
  Variant FieldValues(std::string_view FieldNames) const {
    return FDataSet->FieldValues(FieldNames);
  }
  void SetFieldValues(std::string_view FieldNames, const Variant& Value) {
    FDataSet->SetFieldValues(FieldNames, Value);
  }
  bool Modified() const { return FDataSet->Modified(); }
  int RecNo() const { return FDataSet->RecNo(); }
  std::int32_t RecordID() const { return FDataSet->GetRecordID(); }
  std::string RecordHash() const { return FDataSet->GetRecordHash(); }
  int RecordSize() const { return FDataSet->RecordSize(); }

  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    return FDataSet->CreateBlobStream(Field, Mode);
  }
  TField* FieldByName(std::string_view Name) const { return FDataSet->FieldByName(Name); }
  TField* FindField(std::string_view Name) const { return FDataSet->FindField(Name); }
  int GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Bytes) {
    return FDataSet->GetBlobFieldData(FieldNo, Bytes);
  }
  void GetFieldNames(TStrings& List) { FDataSet->GetFieldNames(List); }
  TVORLEXRecordDataSet& DataSet() const { return *FDataSet; }

 private:
  std::unique_ptr<TVORLEXRecordDataSet> FDataSet;
};

// A record object as a cursor keeps it: made on first use, freed when the
// cursor closes.
class TKeptRecord : public TAttachedRecord {
 public:
  TVORLEXRecord Record;
};

}  // namespace vorlex
