/*
 * Keeps named, typed parameter values and finds them by name in their collection. The type and the
 * value affect each other: a first value can choose the type, and a later change of type converts
 * the value held. Values also come from fields and go back to them as variants. Calls that take
 * several names resolve them all through GetParamList before any value is read or written, so an
 * unknown name raises with nothing changed.
 */
#include "platform/data/params.h"

#include "platform/data/component.h"
#include "platform/data/data_errors.h"
#include "platform/data/field.h"
#include "platform/data/field_classes.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// Currency maps to ftBCD and bytes to ftBlob. A kind not listed gives ftUnknown, which lets a
// later SetValue still choose the type.
TFieldType TypeOfVariant(const Variant& Value) {
  switch (Value.VarType()) {
    case TVarType::varInteger:
      return ftInteger;
    case TVarType::varInt64:
      return ftLargeint;
    case TVarType::varDouble:
      return ftFloat;
    case TVarType::varCurrency:
      return ftBCD;
    case TVarType::varDate:
      return ftDateTime;
    case TVarType::varString:
      return ftString;
    case TVarType::varBoolean:
      return ftBoolean;
    case TVarType::varBytes:
      return ftBlob;
    default:
      return ftUnknown;
  }
}

// The value in the form a parameter of the type keeps; Null when it has none.
Variant ConvertToType(const Variant& Value, TFieldType Type) {
  if (Value.IsClear()) return Value;
  try {
    switch (Type) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftGuid:
      case ftMemo:
      case ftFmtMemo:
        return Variant(Value.AsString());
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
        // The integer types up to 32 bits share one form, a plain int.
        return Variant(static_cast<int>(Value.AsInteger()));
      case ftLargeint:
        return Variant(Value.AsInt64());
      case ftBoolean:
        return Variant(Value.AsBoolean());
      case ftFloat:
        return Variant(Value.AsDouble());
      case ftCurrency:
      case ftBCD:
        return Variant::FromCurrency(Value.AsCurrency());
      case ftDate:
      case ftTime:
      case ftDateTime:
        return Variant::FromDateTime(Value.AsDateTime());
      default:
        // Types without a form of their own here, such as ftBlob, keep the value as it is.
        return Value;
    }
  } catch (const std::exception&) {
    // A failed conversion is not reported: the value becomes Null, so a change of type can lose
    // what was held.
    return Variant::Null();
  }
}

}  // namespace

TParam::TParam(TCollection* Params) : TCollectionItem(Params) {}

TParam::TParam(TParams* Params, TParamType ParamType) : TCollectionItem(Params) {
  FParamType = ParamType;
}

std::string TParam::DisplayName() const {
  return FName.empty() ? TCollectionItem::DisplayName() : FName;
}

// The value held is converted at once, and setting the same type again does nothing.
void TParam::SetDataType(TFieldType Value) {
  if (Value == FDataType) return;
  FDataType = Value;
  if (!FValue.IsClear()) FValue = ConvertToType(FValue, Value);
}

// An empty variant marks the parameter as unbound. The type is taken from the value only while it
// is unknown; once set, it stays, and the value is stored as given without conversion.
void TParam::SetValue(const Variant& Value) {
  FBound = !Value.IsEmpty();
  if (FDataType == ftUnknown) FDataType = TypeOfVariant(Value);
  FValue = Value;
}

void TParam::Clear() {
  // FBound and the type stay as they were.
  FValue = Variant::Null();
}

void TParam::SetTyped(TFieldType Type, const Variant& Value) {
  // The field is written directly, since SetDataType would convert an old value that is about to
  // be replaced. It comes before SetValue so that a known type is not derived from the value.
  FDataType = Type;
  SetValue(Value);
}

std::string TParam::AsString() const {
  // A null parameter reads as empty text here, and as zero or false in the readers below, instead
  // of raising.
  if (IsNull()) return std::string();
  return FValue.AsString();
}

std::int32_t TParam::AsInteger() const {
  return IsNull() ? 0 : FValue.AsInteger();
}
std::int64_t TParam::AsLargeInt() const {
  return IsNull() ? 0 : FValue.AsInt64();
}
double TParam::AsFloat() const {
  return IsNull() ? 0.0 : FValue.AsDouble();
}
TCurrency TParam::AsCurrency() const {
  return IsNull() ? 0 : FValue.AsCurrency();
}
bool TParam::AsBoolean() const {
  return IsNull() ? false : FValue.AsBoolean();
}
TDateTime TParam::AsDateTime() const {
  return IsNull() ? 0.0 : FValue.AsDateTime();
}

void TParam::AssignField(TField* Field) {
  AssignFieldValue(Field, Field->AsVariant());
  // The parameter takes over the field's name, so a lookup under its former name no longer finds
  // it.
  FName = Field->FieldName();
}

void TParam::AssignFieldValue(TField* Field, const Variant& Value) {
  FDataType = Field->DataType();
  // A fixed-length string field is recognised by its flag, whatever type DataType reports.
  if (auto* Text = dynamic_cast<TStringField*>(Field))
    if (Text->FixedChar()) FDataType = ftFixedChar;
  if (Value.IsNull())
    Clear();
  else
    FValue = Value;
  // Bound even when the value is Null, because Null is then the value to pass.
  FBound = true;
}

void TParam::AssignToField(TField* Field) const {
  // The parameter's own type plays no part; the field converts the variant to its own form.
  Field->SetAsVariant(FValue);
}

void TParam::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TParam*>(Source)) {
    FDataType = Other->FDataType;
    FValue = Other->IsNull() ? Variant::Null() : Other->FValue;
    // An empty source stays empty, whichever way the line above went, so an unset value is not
    // turned into Null.
    if (Other->FValue.IsEmpty()) FValue = Variant();
    FBound = Other->FBound;
    FName = Other->FName;
    // A direction already set is kept: copying from an input parameter does not change an output
    // one.
    if (FParamType == ptUnknown) FParamType = Other->FParamType;
    FSize = Other->FSize;
    return;
  }
  if (const auto* Field = dynamic_cast<const TField*>(Source)) {
    AssignField(const_cast<TField*>(Field));
    return;
  }
  TCollectionItem::Assign(Source);
}

// FSize takes no part in the comparison.
bool TParam::IsEqual(const TParam& Other) const {
  return FName == Other.FName && FDataType == Other.FDataType && FParamType == Other.FParamType &&
         FBound == Other.FBound && FValue == Other.FValue;
}

// The factory makes Add create TParam items, which the static_cast in CreateParam relies on.
TParams::TParams(TPersistent* Owner) : TOwnedCollection(Owner, ItemFactory<TParam>()) {}

TParam* TParams::CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType) {
  auto* Param = static_cast<TParam*>(Add());
  Param->SetName(Name);
  Param->SetDataType(DataType);
  Param->SetParamType(ParamType);
  return Param;
}

// With duplicate names the first one in the collection wins.
TParam* TParams::FindParam(std::string_view Name) const {
  for (int I = 0; I < Count(); ++I)
    if (SameTextAscii(Items(I)->Name(), Name)) return Items(I);
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view Name) const {
  TParam* Param = FindParam(Name);
  if (Param == nullptr)
    DatabaseErrorFmt("Parameter '%s' not found", {std::string(Name)},
                     dynamic_cast<const TComponent*>(Owner()));
  return Param;
}

std::vector<TParam*> TParams::GetParamList(std::string_view Names) const {
  std::vector<TParam*> List;
  for (const std::string& Name : SplitNameList(Names)) List.push_back(ParamByName(Name));
  return List;
}

Variant TParams::ParamValues(std::string_view Names) const {
  const std::vector<TParam*> List = GetParamList(Names);
  // One name gives the bare value, two names an array of two in the order of the names.
  if (List.size() == 1) return List[0]->Value();
  std::vector<Variant> Values;
  for (TParam* P : List) Values.push_back(P->Value());
  return VarArrayOf(std::move(Values));
}

void TParams::SetParamValues(std::string_view Names, const Variant& Value) {
  const std::vector<TParam*> List = GetParamList(Names);
  // An array given for a single name goes to the loop below, which stores its item 0.
  if (List.size() == 1 && !Value.IsArray()) {
    List[0]->SetValue(Value);
    return;
  }
  for (std::size_t I = 0; I < List.size(); ++I)
    List[I]->SetValue(Value.ArrayItem(static_cast<int>(I)));
}

// Parameters found only in Source are skipped, and those found only here keep their values. Assign
// copies the type and bound state along with the value.
void TParams::AssignValues(const TParams& Source) {
  for (int I = 0; I < Source.Count(); ++I) {
    TParam* Mine = FindParam(Source.Items(I)->Name());
    if (Mine != nullptr) Mine->Assign(Source.Items(I));
  }
}

// Compares position by position, so the same parameters in another order are not equal. The count
// test keeps the index valid for both.
bool TParams::IsEqual(const TParams& Other) const {
  if (Count() != Other.Count()) return false;
  for (int I = 0; I < Count(); ++I)
    if (!Items(I)->IsEqual(*Other.Items(I))) return false;
  return true;
}

}  // namespace vorlex
