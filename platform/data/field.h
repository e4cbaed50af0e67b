// TField: one column of a dataset as seen by its users. A field reads and
// writes its value through the dataset in the value's native form, which is
// the engine's stored form (a day number for a date, milliseconds for a time,
// the 34-byte BCD form, a zero-terminated text, ...), and offers it as text,
// numbers, dates, a Variant. Field text follows one locale-free rule: the
// engine's ANSI literals for dates and times (12-hour texts with AM/PM read as
// well), "." as the decimal separator, "True"/"False", and for currency
// fields "$" with two decimals ("$" optional when read).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/literals/date_time_value.h"
#include "platform/data/component.h"
#include "platform/data/data_types.h"
#include "platform/data/variant.h"

namespace vorlex {

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const std::string& Text)>;

class TField : public TComponent {
 public:
  explicit TField(TComponent* Owner);
  // Leaves its dataset.
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Joins Value's fields (leaving the previous dataset's); both datasets must
  // be closed ("Cannot perform this operation on an open dataset") and the
  // name must be new there ("Duplicate field name '%s'").
  void SetDataSet(TDataSet* Value);
  // Position among the dataset's fields.
  int Index() const;

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value);
  // The dataset's field number: the engine field number of a data field, -1
  // for calculated and lookup fields, 0 while unbound.
  int FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value);
  TFieldType DataType() const { return FDataType; }
  // The type a field definition gives it (for the classes that serve more
  // than one type).
  virtual void SetFieldType(TFieldType Value);
  int Size() const { return FSize; }
  virtual void SetSize(int Value);
  // Bytes of the value's native form.
  virtual int DataSize() const { return 0; }
  // Position of the field's has-value byte in the calculated-field area.
  int Offset() const { return FOffset; }

  const std::string& DisplayLabel() const { return FDisplayLabel; }
  void SetDisplayLabel(const std::string& Value);
  // The label, or the field name when there is none.
  const std::string& DisplayName() const;
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  const std::string& Origin() const { return FOrigin; }
  void SetOrigin(const std::string& Value) { FOrigin = Value; }

  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool Lookup() const { return FFieldKind == fkLookup; }
  virtual bool IsBlob() const { return false; }
  // Not read-only, and the dataset can change records (or is in set-key state).
  bool CanModify() const;
  // The field is a field of the dataset's current index.
  bool IsIndexField() const;
  bool IsNull() const { return GetIsNull(); }

  // Lookup fields: the values of KeyFields in this dataset are looked up in
  // LookupDataSet's LookupKeyFields, and LookupResultField's value is shown.
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  std::string KeyFields, LookupKeyFields, LookupResultField;

  // Values. Reading a null value gives 0, False or ""; setting text or a
  // number that does not fit the type raises EConvertError or EDatabaseError.
  std::string AsString() const { return GetAsString(); }
  void SetAsString(const std::string& Value) { SetAsStringValue(Value); }
  std::int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(std::int32_t Value) { SetAsIntegerValue(Value); }
  std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(std::int64_t Value) { SetAsLargeIntValue(Value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double Value) { SetAsFloatValue(Value); }
  TCurrency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(TCurrency Value) { SetAsCurrencyValue(Value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool Value) { SetAsBooleanValue(Value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime Value) { SetAsDateTimeValue(Value); }
  // Null for a null value.
  Variant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const Variant& Value);
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& Value) { SetAsVariant(Value); }
  // The value as it was read / as it is being written / as stored now.
  Variant OldValue() const;
  Variant NewValue() const;
  void SetNewValue(const Variant& Value);

  // The text an editor edits and the text shown (OnGetText may change both);
  // setting Text goes through OnSetText when assigned.
  std::string Text() const;
  void SetText(const std::string& Value);
  std::string DisplayText() const;

  void Clear() { SetData(nullptr); }
  void FocusControl();

  // The native value into Buffer (may be null to ask only); false when null.
  bool GetData(void* Buffer) const;
  // Stores the native value (null: NULL) through the dataset.
  void SetData(const void* Buffer);
  // Runs OnValidate with Buffer as the field's value.
  void Validate(const void* Buffer);
  // Fires OnChange.
  void Change();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  virtual bool GetIsNull() const { return !GetData(nullptr); }
  virtual std::string GetAsString() const;
  virtual void SetAsStringValue(const std::string& Value);
  virtual std::int32_t GetAsInteger() const;
  virtual void SetAsIntegerValue(std::int32_t Value);
  virtual std::int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(std::int64_t Value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double Value);
  virtual TCurrency GetAsCurrency() const;
  virtual void SetAsCurrencyValue(TCurrency Value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool Value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime Value);
  virtual Variant GetAsVariant() const;
  virtual void SetVarValue(const Variant& Value);
  // Text and display text; the base gives AsString.
  virtual std::string GetText(bool DisplayText) const;
  virtual void SetTextValue(const std::string& Value) { SetAsStringValue(Value); }

  // "Cannot access field '%s' as type %s".
  [[noreturn]] void AccessError(const char* TypeName) const;
  // "%s is not a valid value for field '%s'. The allowed range is %s to %s".
  [[noreturn]] void RangeError(const std::string& Value, const std::string& Min,
                               const std::string& Max) const;
  void CheckInactive() const;
  // A value of the lookup: KeyFields' values looked up in LookupDataSet.
  void CalcLookupValue();

  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TFields;

  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  int FFieldNo = 0;
  TFieldKind FFieldKind = fkData;
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FOffset = 0;
  std::string FDisplayLabel;
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  std::string FOrigin;
  TDataSet* FLookupDataSet = nullptr;
  // The value being validated (OnValidate reads it through GetData).
  const void* FValueBuffer = nullptr;
  bool FValidating = false;
};

// A field class: makes a field of that class with the owner.
using TFieldClass = TField* (*)(TComponent* Owner);

template <class T>
TField* MakeField(TComponent* Owner) {
  return new T(Owner);
}

// The fields of a dataset, in order. The list does not own them: a field
// belongs to its owner component.
class TFields {
 public:
  explicit TFields(TDataSet* DataSet) : FDataSet(DataSet) {}

  int Count() const { return static_cast<int>(FList.size()); }
  TField* operator[](int Index) const { return FList.at(static_cast<std::size_t>(Index)); }
  TField* Fields(int Index) const { return (*this)[Index]; }
  // The field of that name ignoring case, or none.
  TField* FindField(std::string_view Name) const;
  // As FindField; none raises "Field '%s' not found" (the dataset named).
  TField* FieldByName(std::string_view Name) const;
  // The field with that field number, or none.
  TField* FieldByNumber(int FieldNo) const;
  int IndexOf(const TField* Field) const;
  TDataSet* DataSet() const { return FDataSet; }

  void Add(TField* Field);
  void Remove(TField* Field);
  void Clear() { FList.clear(); }
  // Raises "Duplicate field name '%s'" when the name is taken.
  void CheckFieldName(const std::string& Name) const;

  std::vector<TField*>::const_iterator begin() const { return FList.begin(); }
  std::vector<TField*>::const_iterator end() const { return FList.end(); }

 private:
  TDataSet* FDataSet;
  std::vector<TField*> FList;
};

}  // namespace vorlex
