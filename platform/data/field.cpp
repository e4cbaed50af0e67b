/*
 * Implements the behaviour shared by the fields of a dataset, and the list that holds them.
 * Outside validation a field reads its value from the dataset through GetData, and SetData hands
 * new values to it. Membership is recorded twice, in the list of TFields and in FDataSet of the
 * field, and TFields::Add and Remove change both together. Changes of kind, size, lookup source or
 * dataset need a closed dataset, while changes of label, visibility or read-only state are allowed
 * at any time and announced through DataEvent.
 */
#include "platform/data/field.h"

#include <algorithm>

#include "engine/foundation/os/convert_error.h"
#include "platform/data/data_errors.h"
#include "platform/data/dataset.h"
#include "platform/data/strings.h"

namespace vorlex {

TField::TField(TComponent* Owner) : TComponent(Owner) {}

TField::~TField() {
  if (FDataSet != nullptr) FDataSet->FFields.Remove(this);
  if (FLookupDataSet != nullptr) RemoveFreeNotification(FLookupDataSet);
}

// Every check runs before either list is touched, so a refusal leaves the field where it was. The
// field needs its name before it joins, since CheckFieldName rejects an empty one.
void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  if (Value != nullptr) {
    Value->CheckInactive();
    Value->FFields.CheckFieldName(FFieldName);
  }
  if (FDataSet != nullptr) FDataSet->FFields.Remove(this);
  if (Value != nullptr) Value->FFields.Add(this);
}

int TField::Index() const {
  return FDataSet ? FDataSet->FFields.IndexOf(this) : -1;
}

void TField::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  if (FDataSet != nullptr) {
    TField* Other = FDataSet->FFields.FindField(Value);
    // The search ignores case and may find this very field, which is allowed so that "Name" can
    // become "NAME".
    if (Other != nullptr && Other != this)
      DatabaseErrorFmt("Duplicate field name '%s'", {Value}, FDataSet);
  }
  FFieldName = Value;
  if (FDataSet != nullptr) FDataSet->DataEvent(deFieldListChange, 0);
}

void TField::SetFieldKind(TFieldKind Value) {
  if (Value == FFieldKind) return;
  CheckInactive();
  FFieldKind = Value;
}

void TField::SetFieldType(TFieldType Value) {
  FDataType = Value;
}

void TField::SetSize(int Value) {
  CheckInactive();
  FSize = Value;
}

void TField::SetDisplayLabel(const std::string& Value) {
  if (Value == FDisplayLabel) return;
  FDisplayLabel = Value;
  if (FDataSet != nullptr) FDataSet->DataEvent(deLayoutChange, 0);
}

const std::string& TField::DisplayName() const {
  return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
}

void TField::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  if (FDataSet != nullptr) FDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (FDataSet != nullptr) FDataSet->DataEvent(deLayoutChange, 0);
}

// A field number of 0 or less rules out changes in any state. In set-key state only index fields
// can be changed, and neither FReadOnly nor the dataset's own CanModify is asked, because the
// value typed is a search key and not record data.
bool TField::CanModify() const {
  if (FDataSet == nullptr || FFieldNo <= 0) return false;
  if (FDataSet->State() == dsSetKey) return IsIndexField();
  return !FReadOnly && FDataSet->CanModify();
}

bool TField::IsIndexField() const {
  return FDataSet != nullptr && FDataSet->GetIsIndexField(this);
}

void TField::SetLookupDataSet(TDataSet* Value) {
  if (Value == FLookupDataSet) return;
  CheckInactive();
  // The free notification follows the pointer: it is withdrawn from the old dataset and requested
  // from the new one, so that Notification can clear FLookupDataSet when that dataset goes away.
  if (FLookupDataSet != nullptr) RemoveFreeNotification(FLookupDataSet);
  FLookupDataSet = Value;
  if (Value != nullptr) FreeNotification(Value);
}

void TField::SetAsVariant(const Variant& Value) {
  if (Value.IsClear())
    Clear();
  else
    SetVarValue(Value);
}

Variant TField::OldValue() const {
  return FDataSet ? FDataSet->GetStateFieldValue(dsOldValue, const_cast<TField*>(this))
                  : Variant::Null();
}

Variant TField::NewValue() const {
  return FDataSet ? FDataSet->GetStateFieldValue(dsNewValue, const_cast<TField*>(this))
                  : Variant::Null();
}

void TField::SetNewValue(const Variant& Value) {
  if (FDataSet) FDataSet->SetStateFieldValue(dsNewValue, this, Value);
}

// The flag false asks for the text to edit, where DisplayText passes true. A handler replaces
// GetText entirely, so one that leaves Result alone yields an empty text.
std::string TField::Text() const {
  std::string Result;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), Result, false);
  else
    Result = GetText(false);
  return Result;
}

void TField::SetText(const std::string& Value) {
  if (OnSetText)
    OnSetText(this, Value);
  else
    SetTextValue(Value);
}

std::string TField::DisplayText() const {
  std::string Result;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), Result, true);
  else
    Result = GetText(true);
  return Result;
}

// The field travels as an integer in the event's Info argument, so a receiver has to cast it back
// to TField.
void TField::FocusControl() {
  if (FDataSet != nullptr && FDataSet->Active())
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

// While OnValidate runs, the field answers with the proposed value and not the stored one, so the
// handler can read it through the usual accessors. A null FValueBuffer stands for a null value and
// gives false. Buffer may be null to ask only whether there is a value; otherwise it needs room
// for DataSize() bytes.
bool TField::GetData(void* Buffer) const {
  if (FDataSet == nullptr) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  if (FValidating) {
    if (FValueBuffer == nullptr) return false;
    if (Buffer != nullptr)
      std::copy_n(static_cast<const std::uint8_t*>(FValueBuffer), DataSize(),
                  static_cast<std::uint8_t*>(Buffer));
    return true;
  }
  return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer);
}

void TField::SetData(const void* Buffer) {
  if (FDataSet == nullptr) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  FDataSet->SetFieldData(this, Buffer);
}

// Buffer is borrowed for the length of the handler call. Both members are reset even when the
// handler throws to refuse the value, or GetData would go on reading from memory the caller may
// have released.
void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  FValueBuffer = Buffer;
  FValidating = true;
  try {
    OnValidate(this);
  } catch (...) {
    FValidating = false;
    FValueBuffer = nullptr;
    throw;
  }
  FValidating = false;
  FValueBuffer = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

// This accessor and those down to SetVarValue are the fallbacks for types a field class does not
// support. They return nothing because AccessError raises.
std::string TField::GetAsString() const {
  AccessError("String");
}
void TField::SetAsStringValue(const std::string&) {
  AccessError("String");
}
std::int32_t TField::GetAsInteger() const {
  AccessError("Integer");
}
void TField::SetAsIntegerValue(std::int32_t) {
  AccessError("Integer");
}
std::int64_t TField::GetAsLargeInt() const {
  AccessError("LargeInt");
}
void TField::SetAsLargeIntValue(std::int64_t) {
  AccessError("LargeInt");
}
double TField::GetAsFloat() const {
  AccessError("Float");
}
void TField::SetAsFloatValue(double) {
  AccessError("Float");
}
TCurrency TField::GetAsCurrency() const {
  AccessError("Currency");
}
void TField::SetAsCurrencyValue(TCurrency) {
  AccessError("Currency");
}
bool TField::GetAsBoolean() const {
  AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
  AccessError("Boolean");
}
TDateTime TField::GetAsDateTime() const {
  AccessError("DateTime");
}
void TField::SetAsDateTimeValue(TDateTime) {
  AccessError("DateTime");
}
Variant TField::GetAsVariant() const {
  AccessError("Variant");
}
void TField::SetVarValue(const Variant&) {
  AccessError("Variant");
}

// Ignores the flag, so display and edit text are the same unless a field class tells them apart.
std::string TField::GetText(bool) const {
  return GetAsString();
}

void TField::AccessError(const char* TypeName) const {
  DatabaseErrorFmt("Cannot access field '%s' as type %s", {DisplayName(), TypeName});
}

// The limits arrive as text, so one method serves every numeric type. Value "300" with limits "0"
// and "255" on a field Age reads: 300 is not a valid value for field 'Age'. The allowed range is 0
// to 255.
void TField::RangeError(const std::string& Value, const std::string& Min,
                        const std::string& Max) const {
  DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                   {Value, DisplayName(), Min, Max});
}

void TField::CheckInactive() const {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
}

// Takes the values of KeyFields from the field's own dataset, finds the record of the lookup
// dataset whose LookupKeyFields match, and stores its LookupResultField. When the lookup dataset
// is missing or closed the value is cleared, so that no result of an earlier record remains.
void TField::CalcLookupValue() {
  if (FLookupDataSet == nullptr || !FLookupDataSet->Active() || FDataSet == nullptr) {
    Clear();
    return;
  }
  const Variant Keys = FDataSet->FieldValues(KeyFields);
  SetAsVariant(FLookupDataSet->Lookup(LookupKeyFields, Keys, LookupResultField));
}

void TField::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  // The pointer is cleared directly, since SetLookupDataSet would call CheckInactive, which
  // objects to an open dataset.
  if (Operation == TOperation::opRemove && Component == FLookupDataSet) FLookupDataSet = nullptr;
}

TField* TFields::FindField(std::string_view Name) const {
  for (TField* F : FList)
    if (SameTextAscii(F->FieldName(), Name)) return F;
  return nullptr;
}

TField* TFields::FieldByName(std::string_view Name) const {
  TField* F = FindField(Name);
  if (F == nullptr) DatabaseErrorFmt("Field '%s' not found", {std::string(Name)}, FDataSet);
  return F;
}

TField* TFields::FieldByNumber(int FieldNo) const {
  for (TField* F : FList)
    if (F->FieldNo() == FieldNo) return F;
  return nullptr;
}

int TFields::IndexOf(const TField* Field) const {
  auto It = std::find(FList.begin(), FList.end(), Field);
  return It == FList.end() ? -1 : static_cast<int>(It - FList.begin());
}

// Makes no checks of its own; SetDataSet has done them. Both sides are linked before the event
// goes out, so listeners already find the field in place.
void TFields::Add(TField* Field) {
  FList.push_back(Field);
  Field->FDataSet = FDataSet;
  if (FDataSet) FDataSet->DataEvent(deFieldListChange, 0);
}

// Detaches the field without deleting it. The event is held back while the dataset is being
// destroyed, as its listeners would be looking at a dataset that is coming apart.
void TFields::Remove(TField* Field) {
  FList.erase(std::remove(FList.begin(), FList.end(), Field), FList.end());
  Field->FDataSet = nullptr;
  if (FDataSet && !FDataSet->IsDestroying()) FDataSet->DataEvent(deFieldListChange, 0);
}

// Meant for a field that has not joined yet, so any match counts as a duplicate, unlike in
// SetFieldName.
void TFields::CheckFieldName(const std::string& Name) const {
  if (Name.empty()) DatabaseError("Field name missing", FDataSet);
  if (FindField(Name) != nullptr) DatabaseErrorFmt("Duplicate field name '%s'", {Name}, FDataSet);
}

}  // namespace vorlex
