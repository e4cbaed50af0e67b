/*
 * Holds the values of SQL parameters and moves them between parameters, fields, string lists,
 * pictures, datasets and streams. Items with one name share the type, value and null mark of the
 * first of them, so reads and writes of these find that item through ParamRef first, while the
 * name and the bound mark belong to the item itself. Most setters fix the type and then end in
 * SetValue, which refuses 64-bit integers; Assign and AssignFieldValue write the fields directly
 * and make that check themselves where it is needed. The collection finds items by name and copies
 * whole sets by assigning item to item.
 */
#include "engine/components/params/vorlex_params.h"

#include <memory>

#include "engine/components/params/table_stream_holder.h"
#include "platform/data/component.h"
#include "platform/data/data_errors.h"
#include "platform/data/field.h"
#include "platform/data/field_classes.h"
#include "platform/data/params.h"
#include "platform/data/picture.h"
#include "platform/data/stream.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

// The type a parameter without one takes from its first value.
TFieldType TypeOfVariant(const Variant& Value) {
  // Kinds not listed give ftUnknown, Unassigned and Null among them, so a parameter whose first
  // value is empty still takes its type from a later one.
  switch (Value.VarType()) {
    case TVarType::varInteger:
      return ftInteger;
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
    default:
      return ftUnknown;
  }
}

// The value in the variant form of Type; Unassigned when there is none or
// the conversion fails.
Variant ConvertToType(const Variant& Value, TFieldType Type) {
  // A failed conversion must not escape, because SetDataType reads the Unassigned result as "now
  // null".
  try {
    switch (Type) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftGuid:
      case ftMemo:
      case ftFmtMemo:
      case ftBlob:
      case ftGraphic:
        // Text, memo and binary types share one form, a string that holds the characters or bytes.
        return Variant(Value.AsString());
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
        return Variant(static_cast<int>(Value.AsInteger()));
      case ftBoolean:
        return Variant(Value.AsBoolean());
      case ftFloat:
      case ftCurrency:
        return Variant(Value.AsDouble());
      case ftBCD:
        return Variant::FromCurrency(Value.AsCurrency());
      case ftDate:
      case ftTime:
      case ftDateTime:
        return Variant::FromDateTime(Value.AsDateTime());
      default:
        return Variant();
    }
  } catch (const std::exception&) {
    return Variant();
  }
}

// Rewinds first, so the caller gets the whole content wherever the stream stood.
std::string StreamText(TStream& Stream) {
  Stream.Seek(0, TSeekOrigin::soBeginning);
  std::string Text(static_cast<std::size_t>(Stream.Size()), '\0');
  if (!Text.empty()) Stream.ReadBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  return Text;
}

}  // namespace

// --- TVORLEXParam ---------------------------------------------------------------

TVORLEXParam::TVORLEXParam(TCollection* Collection) : TCollectionItem(Collection) {}

TVORLEXParam::TVORLEXParam(TVORLEXParams* Params) : TCollectionItem(Params) {}

// Looks from the front and stops at this item or an earlier namesake, whichever comes first. With
// items named a, b, A the third yields the first, and the first yields itself. Items without a
// name share nothing.
TVORLEXParam* TVORLEXParam::ParamRef() const {
  auto* Self = const_cast<TVORLEXParam*>(this);
  const auto* Params = dynamic_cast<const TVORLEXParams*>(Collection());
  if (Params == nullptr || FName.empty()) return Self;
  // The collections are short; the first namesake holds the value.
  for (int I = 0; I < Params->Count(); ++I) {
    // The base class's Items is needed here: TVORLEXParams::Items calls ParamRef itself, and the
    // two would call each other without end.
    auto* Item = static_cast<TVORLEXParam*>(Params->TCollection::Items(I));
    if (Item == this) return Self;
    if (SameTextAscii(Item->FName, FName)) return Item;
  }
  return Self;
}

// Moves no value. An item renamed to the name of an earlier one shows that one's value from then
// on; its own stays stored but out of reach until the name changes again.
void TVORLEXParam::SetName(const std::string& Value) {
  FName = Value;
}

std::string TVORLEXParam::DisplayName() const {
  return FName.empty() ? TCollectionItem::DisplayName() : FName;
}

bool TVORLEXParam::DesignState() const {
  const auto* Params = dynamic_cast<const TVORLEXParams*>(Collection());
  const TComponent* Owner = Params == nullptr ? nullptr : Params->OwnerComponent();
  return Owner != nullptr && Owner->IsDesigning();
}

// Outside design state even setting the same type again drops the value, so code that sets both
// must set the type first.
void TVORLEXParam::SetDataType(TFieldType Value) {
  TVORLEXParam* Ref = ParamRef();
  Ref->FDataType = Value;
  if (DesignState() && !Ref->IsNull()) {
    // A value that has no form in the new type comes back Unassigned, and the next line then marks
    // the parameter null.
    Ref->FValue = ConvertToType(Ref->FValue, Value);
    Ref->FNull = Ref->FValue.IsClear();
  } else {
    Ref->Clear();
  }
}

bool TVORLEXParam::IsNull() const {
  const TVORLEXParam* Ref = ParamRef();
  return Ref->FNull || Ref->FValue.IsClear();
}

// Works on this very item, not on ParamRef; methods that mean the shared value call it on the item
// ParamRef gave. Type and bound mark stay.
void TVORLEXParam::Clear() {
  FNull = true;
  FValue = Variant();
}

void TVORLEXParam::SetValue(const Variant& Value) {
  TVORLEXParam* Ref = ParamRef();
  if (Ref != this) {
    // Goes one step deep only, since the first namesake is its own ParamRef.
    Ref->SetValue(Value);
    return;
  }
  // A refused value leaves the parameter as it was.
  if (Value.VarType() == TVarType::varInt64) DatabaseError(SNoLargeIntParams);
  // Null and Unassigned differ here: Null leaves the parameter bound and null, Unassigned leaves
  // it unbound and null, and 5 makes it bound and not null.
  FBound = !Value.IsEmpty();
  FNull = Value.IsClear();
  // A type already set stays, and the value is not converted to it: an ftInteger parameter given
  // the string "7" keeps both, and the getters convert on reading.
  if (FDataType == ftUnknown) FDataType = TypeOfVariant(Value);
  FValue = Value;
}

// Writes the field directly because SetDataType would clear or convert the old value. The type
// comes first so that SetValue does not derive one: SetAsWord(5) would otherwise make an untyped
// parameter ftInteger.
void TVORLEXParam::SetTyped(TFieldType Type, const Variant& Value) {
  ParamRef()->FDataType = Type;
  SetValue(Value);
}

bool TVORLEXParam::AsBoolean() const {
  return IsNull() ? false : Value().AsBoolean();
}
double TVORLEXParam::AsFloat() const {
  return IsNull() ? 0.0 : Value().AsDouble();
}
double TVORLEXParam::AsCurrency() const {
  return IsNull() ? 0.0 : Value().AsDouble();
}
TCurrency TVORLEXParam::AsBCD() const {
  return IsNull() ? 0 : Value().AsCurrency();
}
std::int32_t TVORLEXParam::AsInteger() const {
  return IsNull() ? 0 : Value().AsInteger();
}
TDateTime TVORLEXParam::AsDateTime() const {
  return IsNull() ? 0.0 : Value().AsDateTime();
}
std::string TVORLEXParam::AsString() const {
  if (IsNull()) return std::string();
  // Decided by the parameter's type, not by the kind of the value, so an integer held by an
  // ftBoolean parameter also reads as "True" or "False".
  if (DataType() == ftBoolean) return Value().AsBoolean() ? "True" : "False";
  return Value().AsString();
}

void TVORLEXParam::SetAsLargeInt(std::int64_t) {
  DatabaseError(SNoLargeIntParams);
}
std::int64_t TVORLEXParam::AsLargeInt() const {
  DatabaseError(SNoLargeIntParams);
}

void TVORLEXParam::LoadFromStream(TStream& Stream, TFieldType Type) {
  // Must come before SetValue, because outside design state setting the type clears the value.
  SetDataType(Type);
  SetValue(Variant(StreamText(Stream)));
}

void TVORLEXParam::LoadFromFile(const std::string& FileName, TFieldType Type) {
  // Others may read the file during the load but not write to it.
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream, Type);
}

void TVORLEXParam::SaveToStream(TStream& Stream) const {
  const std::string Text = AsString();
  // Writes over the start of the stream without setting its size; a null parameter writes nothing.
  Stream.Seek(0, TSeekOrigin::soBeginning);
  if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

void TVORLEXParam::SaveToFile(const std::string& FileName) const {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(Stream);
}

void TVORLEXParam::SetBlobData(const void* Data, std::size_t Length) {
  // The explicit length keeps zero bytes inside the data.
  SetAsBlob(std::string(static_cast<const char*>(Data), Length));
}

void TVORLEXParam::Assign(const TPersistent* Source) {
  if (const auto* Other = dynamic_cast<const TVORLEXParam*>(Source)) {
    // Type and value come from the source's first namesake, but the bound mark and the name below
    // from the source item itself.
    const TVORLEXParam* From = Other->ParamRef();
    TVORLEXParam* Ref = ParamRef();
    Ref->FDataType = From->FDataType;
    if (Other->IsNull()) {
      Ref->Clear();
    } else {
      Ref->FValue = From->FValue;
      Ref->FNull = false;
    }
    FBound = Other->FBound;
    // The name changes last, so the value above went to the item that ParamRef found under the old
    // name. A newly added item has no name yet and therefore keeps the value itself.
    FName = Other->FName;
    return;
  }
  if (const auto* Param = dynamic_cast<const TParam*>(Source)) {
    // Checked before anything is written, so a refused source leaves this parameter unchanged.
    if (!Param->IsNull() && Param->Value().VarType() == TVarType::varInt64)
      DatabaseError(SNoLargeIntParams);
    TVORLEXParam* Ref = ParamRef();
    Ref->FDataType = Param->DataType();
    if (Param->IsNull()) {
      Ref->Clear();
    } else {
      Ref->FValue = Param->Value();
      Ref->FNull = false;
    }
    FBound = Param->Bound();
    FName = Param->Name();
    return;
  }
  if (const auto* Field = dynamic_cast<const TField*>(Source)) {
    AssignField(const_cast<TField*>(Field));
    return;
  }
  if (const auto* Lines = dynamic_cast<const TStrings*>(Source)) {
    SetAsMemo(Lines->Text());
    return;
  }
  // TTableStreamHolder does not derive from TPersistent; the cast finds it through the object's
  // actual class.
  if (const auto* DataSet = dynamic_cast<const TTableStreamHolder*>(Source)) {
    // Saving positions the dataset, which is all it changes.
    TMemoryStream Stream;
    const_cast<TTableStreamHolder*>(DataSet)->SaveToStream(Stream);
    SetAsBlob(StreamText(Stream));
    return;
  }
  if (const auto* Picture = dynamic_cast<const TPicture*>(Source);
      Picture && Picture->HasGraphic()) {
    // A picture without a graphic does not get here and goes to the base class, like any source of
    // another kind.
    SetTyped(ftGraphic, Variant(Picture->Bytes()));
    return;
  }
  TCollectionItem::Assign(Source);
}

void TVORLEXParam::AssignTo(TPersistent* Dest) const {
  if (auto* Field = dynamic_cast<TField*>(Dest)) {
    // A field is given Null for a parameter without value, even where that parameter holds
    // Unassigned.
    Field->SetAsVariant(IsNull() ? Variant::Null() : Value());
    return;
  }
  if (auto* Param = dynamic_cast<TParam*>(Dest)) {
    TCollection* Owner = Param->Collection();
    // Groups the four changes below into one update of the collection the target belongs to.
    if (Owner != nullptr) Owner->BeginUpdate();
    Param->SetDataType(DataType());
    if (IsNull()) {
      Param->Clear();
    } else {
      Param->SetValue(Value());
    }
    // Set after the value, so that this item's mark is the one that remains whatever the calls
    // above did to it.
    Param->SetBound(FBound);
    Param->SetName(FName);
    if (Owner != nullptr) Owner->EndUpdate();
    return;
  }
  if (auto* DataSet = dynamic_cast<TTableStreamHolder*>(Dest)) {
    // A null parameter gives empty text, so the dataset is handed an empty stream.
    const std::string Text = AsString();
    TMemoryStream Stream;
    if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    DataSet->LoadFromStream(Stream);
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

void TVORLEXParam::AssignField(TField* Field) {
  // Stored before the name changes, for the same reason as in Assign.
  AssignFieldValue(Field, Field->AsVariant());
  FName = Field->FieldName();
}

void TVORLEXParam::AssignFieldValue(TField* Field, const Variant& Value) {
  TFieldType Type = Field->DataType();
  if (const auto* Text = dynamic_cast<const TStringField*>(Field); Text && Text->FixedChar())
    Type = ftFixedChar;
  // A memo field of size 512 stays ftMemo, one of size 513 becomes ftString.
  if (Type == ftMemo && Field->Size() > 512) Type = ftString;
  // A null large integer field passes: the parameter takes its type and no value.
  if (Type == ftLargeint && !Value.IsClear()) DatabaseError(SNoLargeIntParams);
  TVORLEXParam* Ref = ParamRef();
  Ref->FDataType = Type;
  if (Value.IsClear()) {
    Ref->Clear();
  } else {
    Ref->FValue = Value;
    Ref->FNull = false;
  }
  FBound = true;
}

// Stricter than the lookup by name: "id" and "ID" differ here, as do values of different variant
// kinds, such as the integer 1 and the double 1.0.
bool TVORLEXParam::IsEqual(const TVORLEXParam& Other) const {
  const Variant Mine = Value();
  const Variant Theirs = Other.Value();
  return Mine.VarType() == Theirs.VarType() && (Mine.IsEmpty() || Mine == Theirs) &&
         FName == Other.FName && DataType() == Other.DataType() && IsNull() == Other.IsNull() &&
         FBound == Other.FBound;
}

// --- TVORLEXParams --------------------------------------------------------------

TVORLEXParams::TVORLEXParams(TPersistent* Owner)
    : TOwnedCollection(Owner, ItemFactory<TVORLEXParam>()) {}

// May return another item than the one at Index: with a, b, A, index 2 gives the first. Loops that
// need each item itself use TCollection::Items.
TVORLEXParam* TVORLEXParams::Items(int Index) const {
  return static_cast<TVORLEXParam*>(TCollection::Items(Index))->ParamRef();
}

TVORLEXParam* TVORLEXParams::CreateParam(TFieldType DataType, const std::string& Name) {
  auto* Param = static_cast<TVORLEXParam*>(Add());
  Param->SetName(Name);
  // Set on the new item itself; SetDataType would reach an earlier namesake and clear or convert
  // the value shared with it.
  Param->FDataType = DataType;
  return Param;
}

TVORLEXParam* TVORLEXParams::FindParam(std::string_view Name) const {
  for (int I = 0; I < Count(); ++I) {
    auto* Item = static_cast<TVORLEXParam*>(TCollection::Items(I));
    if (SameTextAscii(Item->Name(), Name)) return Item;
  }
  return nullptr;
}

TVORLEXParam* TVORLEXParams::ParamByName(std::string_view Name) const {
  TVORLEXParam* Param = FindParam(Name);
  if (Param == nullptr) DatabaseErrorFmt(SParameterNotFound, {std::string(Name)}, OwnerComponent());
  return Param;
}

void TVORLEXParams::GetParamList(std::vector<TVORLEXParam*>& List, std::string_view Names) const {
  // An unknown name raises an error midway, with the parameters found before it already in List.
  for (const std::string& Name : SplitNameList(Names)) List.push_back(ParamByName(Name));
}

Variant TVORLEXParams::ParamValues(std::string_view Names) const {
  std::vector<TVORLEXParam*> List;
  GetParamList(List, Names);
  // The ";" decides the form of the result, not the number of names: "A" gives a plain value,
  // "A;B" an array of two.
  if (Names.find(';') == std::string_view::npos && List.size() == 1) return List[0]->Value();
  std::vector<Variant> Values;
  for (const TVORLEXParam* Param : List) Values.push_back(Param->Value());
  return VarArrayOf(std::move(Values));
}

void TVORLEXParams::SetParamValues(std::string_view Names, const Variant& Value) {
  std::vector<TVORLEXParam*> List;
  // All names are looked up before the first value is set, so an unknown name changes no
  // parameter.
  GetParamList(List, Names);
  if (Names.find(';') == std::string_view::npos && List.size() == 1) {
    List[0]->SetValue(Value);
    return;
  }
  for (std::size_t I = 0; I < List.size(); ++I)
    List[I]->SetValue(Value.ArrayItem(static_cast<int>(I)));
}

void TVORLEXParams::AssignValues(const TVORLEXParams& Source) {
  for (int I = 0; I < Source.Count(); ++I) {
    const auto* From = static_cast<const TVORLEXParam*>(Source.TCollection::Items(I));
    // FindParam gives the first namesake. Later ones see the new type and value through ParamRef
    // but keep their own bound mark.
    if (TVORLEXParam* Mine = FindParam(From->Name())) Mine->Assign(From);
  }
}

void TVORLEXParams::AssignValues(const TParams& Source) {
  for (int I = 0; I < Source.Count(); ++I) {
    if (TVORLEXParam* Mine = FindParam(Source.Items(I)->Name())) Mine->Assign(Source.Items(I));
  }
}

bool TVORLEXParams::IsEqual(const TVORLEXParams& Other) const {
  if (Count() != Other.Count()) return false;
  for (int I = 0; I < Count(); ++I) {
    const auto* Mine = static_cast<const TVORLEXParam*>(TCollection::Items(I));
    const auto* Theirs = static_cast<const TVORLEXParam*>(Other.TCollection::Items(I));
    if (!Mine->IsEqual(*Theirs)) return false;
  }
  return true;
}

void TVORLEXParams::Assign(const TPersistent* Source) {
  const auto* Collection = dynamic_cast<const TCollection*>(Source);
  if (Collection == nullptr) {
    TOwnedCollection::Assign(Source);
    return;
  }
  BeginUpdate();
  // EndUpdate has to run on failure too, or the collection would stay in its update state. The old
  // items are gone by then, and those copied so far remain.
  try {
    Clear();
    for (int I = 0; I < Collection->Count(); ++I) Add()->Assign(Collection->Items(I));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TComponent* TVORLEXParams::OwnerComponent() const {
  return dynamic_cast<TComponent*>(Owner());
}

}  // namespace vorlex
