// TParams: named parameter values of a statement or a call. Each TParam has
// a name, a field type, a direction and a Variant value; setting a value
// binds it (Bound), and the type follows the value when none was given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/collection.h"
#include "platform/data/data_types.h"
#include "platform/data/variant.h"

namespace vorlex {

class TField;
class TComponent;
class TParams;

enum TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam : public TCollectionItem {
 public:
  explicit TParam(TCollection* Params);
  TParam(TParams* Params, TParamType ParamType);

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  std::string DisplayName() const override;
  TFieldType DataType() const { return FDataType; }
  // Changing the type keeps a value that converts to it, else clears it.
  void SetDataType(TFieldType Value);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType Value) { FParamType = Value; }
  int Size() const { return FSize; }
  void SetSize(int Value) { FSize = Value; }
  // The value was given (by a setter or from a field).
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  bool IsNull() const { return FValue.IsClear(); }

  const Variant& Value() const { return FValue; }
  // Any value but Unassigned binds the parameter; with no type yet the type
  // follows the value's kind.
  void SetValue(const Variant& Value);
  void Clear();

  // Typed access: each setter sets its type first. Getters give 0, False or
  // "" for a null value.
  std::string AsString() const;
  void SetAsString(const std::string& Value) { SetTyped(ftString, Variant(Value)); }
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t Value) { SetTyped(ftInteger, Variant(Value)); }
  void SetAsSmallInt(std::int32_t Value) { SetTyped(ftSmallint, Variant(Value)); }
  void SetAsWord(std::int32_t Value) { SetTyped(ftWord, Variant(Value)); }
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t Value) { SetTyped(ftLargeint, Variant(Value)); }
  double AsFloat() const;
  void SetAsFloat(double Value) { SetTyped(ftFloat, Variant(Value)); }
  TCurrency AsCurrency() const;
  void SetAsCurrency(TCurrency Value) { SetTyped(ftCurrency, Variant::FromCurrency(Value)); }
  void SetAsBCD(TCurrency Value) { SetTyped(ftBCD, Variant::FromCurrency(Value)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool Value) { SetTyped(ftBoolean, Variant(Value)); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value) { SetTyped(ftDateTime, Variant::FromDateTime(Value)); }
  void SetAsDate(TDateTime Value) { SetTyped(ftDate, Variant::FromDateTime(Value)); }
  void SetAsTime(TDateTime Value) { SetTyped(ftTime, Variant::FromDateTime(Value)); }
  std::string AsMemo() const { return AsString(); }
  void SetAsMemo(const std::string& Value) { SetTyped(ftMemo, Variant(Value)); }
  void SetAsBlob(const std::string& Value) { SetTyped(ftBlob, Variant(Value)); }

  // From a field: its type (a fixed-length string as ftFixedChar) and value.
  void AssignField(TField* Field);
  void AssignFieldValue(TField* Field, const Variant& Value);
  // Writes the value into a field.
  void AssignToField(TField* Field) const;
  // From another parameter (type, value, binding, name and direction) or a field.
  void Assign(const TPersistent* Source) override;
  // Same name, type, direction, binding and value.
  bool IsEqual(const TParam& Other) const;

 private:
  void SetTyped(TFieldType Type, const Variant& Value);

  std::string FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = ptUnknown;
  int FSize = 0;
  bool FBound = false;
  Variant FValue;
};

class TParams : public TOwnedCollection {
 public:
  explicit TParams(TPersistent* Owner = nullptr);

  TParam* Items(int Index) const { return static_cast<TParam*>(TCollection::Items(Index)); }
  TParam* CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType);
  // The parameter of that name ignoring case, or none.
  TParam* FindParam(std::string_view Name) const;
  // As FindParam; none raises "Parameter '%s' not found" (naming the owner).
  TParam* ParamByName(std::string_view Name) const;
  // The parameters named in a ";"-separated list.
  std::vector<TParam*> GetParamList(std::string_view Names) const;
  // One value, or an array for several names.
  Variant ParamValues(std::string_view Names) const;
  void SetParamValues(std::string_view Names, const Variant& Value);
  // Every parameter that has a namesake in Source takes its value from it.
  void AssignValues(const TParams& Source);
  bool IsEqual(const TParams& Other) const;
};

}  // namespace vorlex
