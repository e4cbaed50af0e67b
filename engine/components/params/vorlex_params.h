// TVORLEXParams and TVORLEXParam: the parameters of the query component, the
// update SQL and of calls into the engine. A parameter is a name, a field
// type and a Variant value. Several items with one name (ignoring case) share
// the value of the first of them: the type and the value of every item are
// read and written through ParamRef, so markers repeated in one statement
// take one value. Large integers cannot be held by a parameter.
//
// The collection also takes one statement at a time out of an SQL script
// (ParseSQL, sql_script.h) and converts its parameters to and from the
// engine's native parameter block (native_params.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/collection.h"
#include "platform/data/data_types.h"
#include "platform/data/variant.h"

namespace vorlex {

class TComponent;
class TField;
class TParams;
class TStream;
class TVORLEXParams;

inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* SFieldUnknownType = "Field '%s' is of an unknown type";
inline constexpr const char* SFieldUnsupportedType = "Field '%s' is of an unsupported type";
inline constexpr const char* SNoLargeIntParams =
    "Large integer parameter values cannot be assigned or retrieved";

class TVORLEXParam : public TCollectionItem {
 public:
  explicit TVORLEXParam(TCollection* Collection);
  explicit TVORLEXParam(TVORLEXParams* Params);

  // The item that holds this one's value: the first of its collection with
  // its name ignoring case; itself without a collection or a name.
  TVORLEXParam* ParamRef() const;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  std::string DisplayName() const override;
  TFieldType DataType() const { return ParamRef()->FDataType; }
  // Sets the type on ParamRef. In design state a value converts to the new
  // type (cleared when it cannot); otherwise the value is cleared.
  void SetDataType(TFieldType Value);
  // The value was given by the user.
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  // No value: cleared, Unassigned or Null.
  bool IsNull() const;
  void Clear();

  Variant Value() const { return ParamRef()->FValue; }
  // On ParamRef: stores the value, binds unless Unassigned, and with no type
  // yet takes the type of the value's kind. A 64-bit integer is refused
  // (SNoLargeIntParams) and leaves the parameter as it was.
  void SetValue(const Variant& Value);
  void SetText(const std::string& Value) { SetValue(Variant(Value)); }

  // Typed access: a setter sets its type, then the value; a getter gives a
  // neutral value (False, 0, "") for a null parameter.
  void SetAsBoolean(bool Value) { SetTyped(ftBoolean, Variant(Value)); }
  void SetAsFloat(double Value) { SetTyped(ftFloat, Variant(Value)); }
  void SetAsCurrency(double Value) { SetTyped(ftCurrency, Variant(Value)); }
  void SetAsBCD(TCurrency Value) { SetTyped(ftBCD, Variant::FromCurrency(Value)); }
  void SetAsInteger(std::int32_t Value) { SetTyped(ftInteger, Variant(static_cast<int>(Value))); }
  void SetAsWord(std::int32_t Value) { SetTyped(ftWord, Variant(static_cast<int>(Value))); }
  void SetAsSmallInt(std::int32_t Value) { SetTyped(ftSmallint, Variant(static_cast<int>(Value))); }
  void SetAsString(const std::string& Value) { SetTyped(ftString, Variant(Value)); }
  void SetAsDate(TDateTime Value) { SetTyped(ftDate, Variant::FromDateTime(Value)); }
  void SetAsTime(TDateTime Value) { SetTyped(ftTime, Variant::FromDateTime(Value)); }
  void SetAsDateTime(TDateTime Value) { SetTyped(ftDateTime, Variant::FromDateTime(Value)); }
  void SetAsMemo(const std::string& Value) { SetTyped(ftMemo, Variant(Value)); }
  void SetAsBlob(const std::string& Value) { SetTyped(ftBlob, Variant(Value)); }
  bool AsBoolean() const;
  double AsFloat() const;
  double AsCurrency() const;
  TCurrency AsBCD() const;
  std::int32_t AsInteger() const;
  TDateTime AsDateTime() const;
  std::string AsMemo() const { return AsString(); }
  // A boolean parameter gives "True" or "False".
  std::string AsString() const;
  // Always refused (SNoLargeIntParams).
  [[noreturn]] void SetAsLargeInt(std::int64_t Value);
  [[noreturn]] std::int64_t AsLargeInt() const;

  // The whole stream, read from its start as text, becomes the value.
  void LoadFromStream(TStream& Stream, TFieldType Type);
  void LoadFromFile(const std::string& FileName, TFieldType Type);
  // AsString written at the stream's start / into a new file.
  void SaveToStream(TStream& Stream) const;
  void SaveToFile(const std::string& FileName) const;
  // The bytes, stored as text through SetAsBlob.
  void SetBlobData(const void* Data, std::size_t Length);

  // From another parameter of either kind (type, value or null, Bound and
  // name), a field (AssignField), a string list (SetAsMemo of its text), a
  // table or query (its table stream, as ftBlob) or a picture holding a
  // graphic (its bytes, as ftGraphic).
  void Assign(const TPersistent* Source) override;
  // The field's type (a fixed-length string as ftFixedChar, a memo over 512
  // bytes as ftString), its value and its name; binds the parameter.
  void AssignField(TField* Field);
  void AssignFieldValue(TField* Field, const Variant& Value);
  // Same value, name, type, null state and binding.
  bool IsEqual(const TVORLEXParam& Other) const;

 protected:
  // Into a field (its value), a platform parameter, or a table or query
  // (the value loaded as a table stream).
  void AssignTo(TPersistent* Dest) const override;

 private:
  friend class TVORLEXParams;
  void SetTyped(TFieldType Type, const Variant& Value);
  bool DesignState() const;

  Variant FValue;
  bool FNull = true;
  std::string FName;
  TFieldType FDataType = ftUnknown;
  bool FBound = false;
};

class TVORLEXParams : public TOwnedCollection {
 public:
  // Owner is the component the parameters belong to (it names errors).
  explicit TVORLEXParams(TPersistent* Owner = nullptr);

  // The ParamRef of the item at Index.
  TVORLEXParam* Items(int Index) const;
  TVORLEXParam* operator[](int Index) const { return Items(Index); }
  TVORLEXParam* CreateParam(TFieldType DataType, const std::string& Name);
  // The first item of that name ignoring case, or none.
  TVORLEXParam* FindParam(std::string_view Name) const;
  // As FindParam; none raises SParameterNotFound naming the owner.
  TVORLEXParam* ParamByName(std::string_view Name) const;
  // The named parameters of a ";"-separated list appended to List in order.
  void GetParamList(std::vector<TVORLEXParam*>& List, std::string_view Names) const;
  // One value, or an array for several ";"-separated names.
  Variant ParamValues(std::string_view Names) const;
  void SetParamValues(std::string_view Names, const Variant& Value);
  // Every item that has a namesake in Source takes it (Assign); the others
  // are left alone.
  void AssignValues(const TVORLEXParams& Source);
  void AssignValues(const TParams& Source);
  bool IsEqual(const TVORLEXParams& Other) const;
  // Replaces the items by copies of Source's (either kind of parameters).
  void Assign(const TPersistent* Source) override;

  // The component that owns the parameters, when it is one.
  TComponent* OwnerComponent() const;
};

}  // namespace vorlex
