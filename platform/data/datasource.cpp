/*
 * Carries a dataset's state and events through a data source to its data links, which turn them
 * into change, scroll and editing calls. State updates switch the source and then its links on or
 * off; while off, they drop other events. An active link shows a window of the dataset's record
 * buffers, starting at FFirstRecord and shifted to keep the active record inside. Master links
 * pass changes in their linking fields on to a detail dataset, while field links bind one field by
 * name.
 */
#include "platform/data/datasource.h"

#include <algorithm>

#include "platform/data/data_errors.h"
#include "platform/data/dataset.h"

namespace vorlex {

TDataSource::TDataSource(TComponent* Owner) : TComponent(Owner) {}

TDataSource::~TDataSource() {
  // Marking destruction first keeps OnStateChange and OnDataChange quiet while SetDataSet(nullptr)
  // turns the links inactive.
  Destroying();
  SetDataSet(nullptr);
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (Value != nullptr && IsLinkedTo(Value))
    DatabaseError("Circular data links are not allowed", this);
  if (FDataSet != nullptr) {
    RemoveFreeNotification(FDataSet);
    FDataSet->RemoveDataSource(this);
  }
  FDataSet = Value;
  if (Value != nullptr) {
    FreeNotification(Value);
    Value->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse && FDataSet != nullptr) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* DataSet) const {
  return DataSet != nullptr && DataSet->IsLinkedTo(this);
}

void TDataSource::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  if (Operation == TOperation::opRemove && Component == FDataSet) SetDataSet(nullptr);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(Info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet != nullptr ? FDataSet->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
  if (Value == FState) return;
  const TDataSetState Prior = FState;
  // Stored before the links are told, because they read the state back from the source.
  FState = Value;
  NotifyDataLinks(deUpdateState, 0);
  if (IsDestroying()) return;
  if (OnStateChange) OnStateChange(this);
  if (Prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::AddDataLink(TDataLink* Link) {
  FDataLinks.push_back(Link);
  // The back pointer must be set first: the state update below reads the source through it to
  // decide whether to activate.
  Link->FDataSource = this;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  Link->DataEvent(deUpdateState, 0);
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  // Cleared before SetActive(false), so ActiveChanged finds no dataset; the link also leaves the
  // list before the buffer count is worked out again.
  Link->FDataSource = nullptr;
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), Link), FDataLinks.end());
  Link->SetActive(false);
  if (FDataSet != nullptr && !FDataSet->IsDestroying()) FDataSet->UpdateBufferCount();
}

void TDataSource::NotifyDataLinks(TDataEvent Event, std::intptr_t Info) {
  // Last first; a link may leave while it is told.
  for (std::size_t I = FDataLinks.size(); I > 0; --I) {
    // Skips places that no longer exist: if the last of three links takes two away, the size is 1,
    // so I = 2 is passed over and I = 1 is told.
    if (I > FDataLinks.size()) continue;
    FDataLinks[I - 1]->DataEvent(Event, Info);
  }
}

TDataLink::~TDataLink() {
  SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  if (Value != nullptr) Value->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  SetEditing(FActive && FDataSource != nullptr && IsEditState(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetBufferCount(int Value) {
  if (Value < 1) Value = 1;
  if (Value == FBufferCount) return;
  FBufferCount = Value;
  if (TDataSet* D = DataSet()) {
    D->UpdateBufferCount();
    if (FActive) UpdateRange();
  }
}

int TDataLink::ActiveRecord() const {
  TDataSet* D = DataSet();
  if (D == nullptr || !FActive) return 0;
  // Counted from the window's start: buffer 7 with FFirstRecord 5 gives 2.
  return D->ActiveRecord() - FFirstRecord;
}

void TDataLink::SetActiveRecord(int Value) {
  TDataSet* D = DataSet();
  if (D == nullptr || !FActive) return;
  D->FActiveRecord = std::clamp(Value + FFirstRecord, 0, std::max(D->FRecordCount - 1, 0));
}

int TDataLink::RecordCount() const {
  TDataSet* D = DataSet();
  if (D == nullptr || !FActive) return 0;
  return std::clamp(D->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While this is set, DataEvent skips RecordChanged, so fields written by UpdateData don't reload
  // the link halfway; it is reset on failure too, or the link would stay deaf to changes.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::SetEditing(bool Value) {
  if (Value == FEditing) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  if (Value)
    UpdateRange();
  else
    FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* D = DataSet();
  if (D == nullptr) return;
  // Min is the lowest start that still shows the active record, Max the highest that keeps the
  // window within the buffers and not past that record. With 10 buffers, a window of 4 and record
  // 6 active, they are 3 and 6, so a start of 0 becomes 3. The inner min keeps the clamp bounds in
  // order.
  const int Min = std::max(D->FActiveRecord - FBufferCount + 1, 0);
  const int Max = std::min(std::max(D->FBufferCount - FBufferCount, 0), D->FActiveRecord);
  FFirstRecord = std::clamp(FFirstRecord, std::min(Min, Max), Max);
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    const bool NowActive =
        FDataSource != nullptr && FDataSource->Enabled() && FDataSource->State() != dsInactive;
    // Activation comes first so that a field link has its field bound when SetEditing leads it to
    // ask whether that field can be modified.
    SetActive(NowActive);
    SetEditing(NowActive && IsEditState(FDataSource->State()) && !FReadOnly);
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int Distance = 0;
      if (FDataSource->State() != dsSetKey) {
        const int OldFirst = FFirstRecord;
        // Info shifts the window first and UpdateRange then corrects it; Distance is what remains.
        // With 10 buffers, a window of 4, record 6 active and a start of 3, Info 1 gives start 4
        // and Distance 1, while Info -1 is pulled back to 3 and Distance 0.
        if (Event == deDataSetScroll) FFirstRecord += static_cast<int>(Info);
        UpdateRange();
        Distance = FFirstRecord - OldFirst;
      }
      if (Event == deDataSetChange)
        DataSetChanged();
      else if (Event == deDataSetScroll)
        DataSetScrolled(Distance);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(Info));
      break;
    default:
      break;
  }
}

void TMasterDataLink::SetFieldNames(const std::string& Value) {
  if (Value == FFieldNames) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // Emptied first, so a failed name lookup leaves no stale fields. DataSet() is the master,
  // FDataSet the detail; the handlers run only while the detail is open.
  FFields.clear();
  if (Active() && DataSet() != nullptr) FFields = DataSet()->GetFieldList(FFieldNames);
  if (FDataSet == nullptr || !FDataSet->Active() || FDataSet->IsDestroying()) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDataSet != nullptr && FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
  if (DataSource()->State() == dsSetKey || FDataSet == nullptr || !FDataSet->Active() ||
      FFields.empty() || !OnMasterChange)
    return;
  // A null Field stands for the whole record; a single field matters only if it is a linking one.
  if (Field == nullptr || std::find(FFields.begin(), FFields.end(), Field) != FFields.end())
    OnMasterChange(this);
}

void TFieldDataLink::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  UpdateField();
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField != nullptr && FField->CanModify();
}

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return FEditing;
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
  SetFieldEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::FocusControl(TField*) {}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
}

void TFieldDataLink::RecordChanged(TField* Field) {
  if (Field != nullptr && Field != FField) return;
  if (OnDataChange) OnDataChange(this);
  FModified = false;
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField != nullptr && OnUpdateData) OnUpdateData(this);
  // If the handler throws, this is not reached and the edit stays marked as pending.
  FModified = false;
}

void TFieldDataLink::UpdateField() {
  if (Active() && !FFieldName.empty())
    SetField(DataSet()->FieldByName(FFieldName));
  else
    SetField(nullptr);
}

void TFieldDataLink::SetField(TField* Value) {
  if (Value == FField) return;
  FField = Value;
  // The new field may not be modifiable, so editing is settled before the null call below
  // announces a reload.
  EditingChanged();
  RecordChanged(nullptr);
}

void TFieldDataLink::SetFieldEditing(bool Value) {
  if (Value == FEditing) return;
  FEditing = Value;
  FModified = false;
  if (OnEditingChange) OnEditingChange(this);
}

}  // namespace vorlex
