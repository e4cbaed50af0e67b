// TDataSource joins a dataset to the data links that show or follow it:
// it passes on every notification of the dataset to its links and fires its
// own events. A TDataLink follows one source: its active state, edits, the
// records it shows (a window of BufferCount records) and the changes of the
// current record. TDetailDataLink names the dataset it belongs to,
// TMasterDataLink ties a detail dataset to the fields of its master, and
// TFieldDataLink binds one field to one editor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data/component.h"
#include "platform/data/data_types.h"

namespace vorlex {

class TDataLink;
class TDataSet;
class TField;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* Owner);
  // Lets go of its dataset and its links.
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // "Circular data links are not allowed" when Value is linked to this source.
  void SetDataSet(TDataSet* Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Edits begin by themselves when a link asks (Edit) in browse state.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The dataset's state while enabled, else inactive.
  TDataSetState State() const { return FState; }

  // Puts the dataset in edit state when AutoEdit allows and it is browsing.
  void Edit();
  // Is DataSet, or a master up its chain, linked to this source?
  bool IsLinkedTo(const TDataSet* DataSet) const;

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void UpdateState();
  void SetState(TDataSetState Value);
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);
  void NotifyDataLinks(TDataEvent Event, std::intptr_t Info);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  TDataSetState FState = dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
};

class TDataLink : public TPersistent {
 public:
  TDataLink() = default;
  // Leaves its source.
  ~TDataLink() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const;
  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // The dataset is in an edit state and the link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // The records the link shows; the dataset keeps at least as many buffers.
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int Value);
  // The active record within the link's window, and the records in it.
  int ActiveRecord() const;
  void SetActiveRecord(int Value);
  int RecordCount() const;
  // Starts an edit through the source (AutoEdit); whether the link edits.
  virtual bool Edit();
  // Writes a pending change through UpdateData.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int Distance) {
    (void)Distance;
    DataSetChanged();
  }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* Field) { (void)Field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  // Field none: the whole record changed.
  virtual void RecordChanged(TField* Field) { (void)Field; }
  virtual void UpdateData() {}
  void SetEditing(bool Value);

 private:
  friend class TDataSource;
  friend class TDataSet;

  void DataEvent(TDataEvent Event, std::intptr_t Info);
  void SetActive(bool Value);
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  int FFirstRecord = 0;
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// A link that belongs to a dataset (the detail of a master-detail pair).
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// Ties a detail dataset to the master fields named in FieldNames (";"
// between names): OnMasterChange when the link becomes active with fields or
// when one of those fields (or the whole master record) changes outside
// set-key state, OnMasterDisable when it becomes inactive or loses its fields.
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* DataSet) : FDataSet(DataSet) {}

  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& Value);
  // The master fields, read when the link becomes active.
  const std::vector<TField*>& Fields() const { return FFields; }
  TDataSet* GetDetailDataSet() const override { return FDataSet; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

 private:
  TDataSet* FDataSet;
  std::string FFieldNames;
  std::vector<TField*> FFields;
};

// Binds one field (by name) to an editor: the editor hears of data and
// editing changes, marks itself modified, and writes its text back in
// OnUpdateData when the dataset asks.
class TFieldDataLink : public TDataLink {
 public:
  TFieldDataLink() = default;

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value);
  TField* Field() const { return FField; }
  // Not read-only and the field can be changed.
  bool CanModify() const;
  // Starts an edit when the field can be changed; whether the link edits.
  bool Edit() override;
  bool Editing() const { return FEditing; }
  // A change of the editor waits to be written.
  bool HasChange() const { return FModified; }
  // The editor changed its text / threw its change away.
  void Modified() { FModified = true; }
  void Reset() { RecordChanged(nullptr); }

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField* Field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  void SetField(TField* Value);
  void SetFieldEditing(bool Value);

  std::string FFieldName;
  TField* FField = nullptr;
  bool FEditing = false;
  bool FModified = false;
};

}  // namespace vorlex
