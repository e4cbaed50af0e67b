/*
 * Holds the column and index definitions of a dataset and builds fields from the column
 * definitions. Setters on an item call Changed, and TDefCollection::Update marks the whole list
 * stale and tells OnUpdate. The argument-free Update of each list goes the other way: through
 * UpdateDefs it has the dataset refill a stale list, with FInternalUpdate set so that the refill
 * does not mark its own result stale. Lookups by name read the list as it stands, while
 * GetIndexForFields refreshes it first.
 */
#include "platform/data/defs.h"

#include "platform/data/data_errors.h"
#include "platform/data/dataset.h"
#include "platform/data/field_classes.h"
#include "platform/data/strings.h"

namespace vorlex {

// Types without a case here get 0, so SetDataType also wipes an earlier size: going from ftString
// with size 50 to an unlisted type leaves FSize at 0.
int DefaultFieldSize(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return 20;
    case ftBytes:
    case ftVarBytes:
      return 16;
    case ftBCD:
      return 4;
    case ftGuid:
      return 38;
    case ftArray:
      return 10;
    default:
      return 0;
  }
}

// The comparison is exact, so changing only the case of a name still counts as a change, although
// IndexOf would find the item under either spelling.
void TNamedItem::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed(false);
}

std::string TNamedItem::DisplayName() const {
  return FName.empty() ? TCollectionItem::DisplayName() : FName;
}

TDefCollection::TDefCollection(TDataSet* DataSet, TPersistent* Owner, TItemFactory Factory)
    : TOwnedCollection(Owner, std::move(Factory)), FDataSet(DataSet) {}

TNamedItem* TDefCollection::Find(std::string_view Name) const {
  const int Index = IndexOf(Name);
  return Index < 0 ? nullptr : static_cast<TNamedItem*>(Items(Index));
}

int TDefCollection::IndexOf(std::string_view Name) const {
  for (int I = 0; I < Count(); ++I)
    if (SameTextAscii(static_cast<TNamedItem*>(Items(I))->Name(), Name)) return I;
  return -1;
}

// EndUpdate has to run on both paths, because a BeginUpdate without its partner would leave List
// in its updating state after an exception.
void TDefCollection::GetItemNames(TStrings& List) const {
  List.BeginUpdate();
  try {
    List.Clear();
    for (int I = 0; I < Count(); ++I) List.Add(static_cast<TNamedItem*>(Items(I))->Name());
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

// Changes made while UpdateDefs runs its refresh are ignored, and OnUpdate stays silent for them.
// Any other change clears FUpdated before the handler runs, so a handler that asks for a refresh
// gets one.
void TDefCollection::Update(TCollectionItem*) {
  if (FInternalUpdate) return;
  FUpdated = false;
  if (OnUpdate) OnUpdate(this);
}

// FUpdated is set only after Refresh returns. If Refresh throws, the list stays stale and the next
// call tries again, while FInternalUpdate is cleared on both paths so that later edits are
// noticed.
void TDefCollection::UpdateDefs(const std::function<void()>& Refresh) {
  if (FUpdated) return;
  FInternalUpdate = true;
  try {
    Refresh();
  } catch (...) {
    FInternalUpdate = false;
    throw;
  }
  FInternalUpdate = false;
  FUpdated = true;
}

TFieldDef::TFieldDef(TCollection* Owner) : TNamedItem(Owner) {
  if (Owner != nullptr) FFieldNo = Owner->Count();
}

// The item starts without a collection and joins Owner last, when its name, type, size and number
// are already set, so Owner never receives a half-filled definition. A null Owner leaves it
// free-standing.
TFieldDef::TFieldDef(TFieldDefs* Owner, const std::string& Name, TFieldType DataType, int Size,
                     bool Required, int FieldNo)
    : TNamedItem(nullptr), FDataType(DataType), FSize(Size), FFieldNo(FieldNo) {
  if (Required) FAttributes.Include(faRequired);
  TNamedItem::SetName(Name);
  if (Owner != nullptr) {
    Owner->BeginUpdate();
    SetCollection(Owner);
    Owner->EndUpdate();
  }
}

// Replaces the size even when the type stays the same, so a size of one's own must be set after
// the type.
void TFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  FSize = DefaultFieldSize(Value);
  Changed(false);
}

void TFieldDef::SetSize(int Value) {
  if (Value == FSize) return;
  FSize = Value;
  Changed(false);
}

void TFieldDef::SetPrecision(int Value) {
  if (Value == FPrecision) return;
  FPrecision = Value;
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes Value) {
  FAttributes = Value;
  Changed(false);
}

void TFieldDef::SetRequired(bool Value) {
  TFieldAttributes A = FAttributes;
  if (Value)
    A.Include(faRequired);
  else
    A.Exclude(faRequired);
  SetAttributes(A);
}

void TFieldDef::SetInternalCalcField(bool Value) {
  FInternalCalcField = Value;
  Changed(false);
}

TFieldClass TFieldDef::GetFieldClass() const {
  // The cast also gives null for an item without a collection. Such an item, or one whose list has
  // no dataset, takes the default class for its type; otherwise the dataset chooses and may supply
  // a class of its own.
  auto* Defs = dynamic_cast<TDefCollection*>(Collection());
  if (Defs == nullptr || Defs->DataSet() == nullptr) return DefaultFieldClass(FDataType);
  return Defs->DataSet()->GetFieldClass(FDataType);
}

// The field is joined to the dataset last. Until then it has no dataset, so its setters neither
// check for a closed dataset nor send events, and SetDataSet can check the finished name for
// duplicates. If a step throws, the field is deleted here; its destructor takes it out of the
// dataset if it had already joined.
TField* TFieldDef::CreateField(TComponent* Owner, TField*, const std::string& FieldName, bool) {
  TFieldClass Class = GetFieldClass();
  if (Class == nullptr) DatabaseErrorFmt("Field '%s' is of an unknown type", {Name()});
  TField* Field = Class(Owner);
  try {
    Field->SetSize(FSize);
    Field->SetFieldName(FieldName.empty() ? Name() : FieldName);
    Field->SetRequired(FAttributes.Contains(faRequired));
    Field->SetReadOnly(FAttributes.Contains(faReadonly));
    Field->SetFieldType(FDataType);
    if (auto* Text = dynamic_cast<TStringField*>(Field))
      if (FAttributes.Contains(faFixed) || FDataType == ftFixedChar) Text->SetFixedChar(true);
    if (FInternalCalcField) Field->SetFieldKind(fkInternalCalc);
    auto* Defs = dynamic_cast<TDefCollection*>(Collection());
    if (Defs != nullptr) Field->SetDataSet(Defs->DataSet());
  } catch (...) {
    delete Field;
    throw;
  }
  return Field;
}

void TFieldDef::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TFieldDef*>(Source);
  if (Other == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  // The members are written directly and reported by one Changed call inside an update bracket, so
  // that the copy is not announced member by member.
  TCollection* Owner = Collection();
  if (Owner) Owner->BeginUpdate();
  try {
    FFieldNo = Other->FFieldNo;
    SetName(Other->Name());
    FDataType = Other->FDataType;
    FSize = Other->FSize;
    FPrecision = Other->FPrecision;
    FAttributes = Other->FAttributes;
    FInternalCalcField = Other->FInternalCalcField;
    Changed(false);
  } catch (...) {
    if (Owner) Owner->EndUpdate();
    throw;
  }
  if (Owner) Owner->EndUpdate();
}

// Hands the copy back to Assign of the target. This cannot loop, since this object is a TFieldDef
// and Assign then takes its copying branch.
void TFieldDef::AssignTo(TPersistent* Dest) const {
  if (auto* Def = dynamic_cast<TFieldDef*>(Dest)) {
    Def->Assign(this);
    return;
  }
  TNamedItem::AssignTo(Dest);
}

TFieldDefs::TFieldDefs(TDataSet* DataSet)
    : TDefCollection(DataSet, DataSet, ItemFactory<TFieldDef>()) {}

TFieldDef* TFieldDefs::AddFieldDef() {
  return static_cast<TFieldDef*>(TCollection::Add());
}

// The type must come before the size, because SetDataType puts in the default: for ftString with
// Size 30, FSize goes to 20 and then to 30. Count already includes the new item when the number is
// set, so the third definition gets 3. On failure the item is deleted, which does nothing if it
// was never made.
TFieldDef* TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required) {
  if (Name.empty()) DatabaseError("Field name missing", DataSet());
  BeginUpdate();
  TFieldDef* Def = nullptr;
  try {
    Def = AddFieldDef();
    Def->SetName(Name);
    Def->SetDataType(DataType);
    Def->SetSize(Size);
    Def->SetRequired(Required);
    Def->SetFieldNo(Count());
  } catch (...) {
    delete Def;
    EndUpdate();
    throw;
  }
  EndUpdate();
  return Def;
}

TFieldDef* TFieldDefs::FindDef(std::string_view Name) const {
  auto* Def = static_cast<TFieldDef*>(Find(Name));
  if (Def == nullptr) DatabaseErrorFmt("Field '%s' not found", {std::string(Name)}, DataSet());
  return Def;
}

TFieldDef* TFieldDefs::Items(int Index) const {
  return static_cast<TFieldDef*>(TCollection::Items(Index));
}

// Not the Update that takes an item: that one marks the list stale, this one refills it. Without a
// dataset there is nothing to read from, and the list is left alone.
void TFieldDefs::Update() {
  if (DataSet() == nullptr) return;
  UpdateDefs([this] { DataSet()->InitFieldDefs(); });
}

TIndexDef::TIndexDef(TCollection* Owner) : TNamedItem(Owner) {}

TIndexDef::TIndexDef(TCollection* Owner, const std::string& Name, const std::string& Fields,
                     TIndexOptions Options)
    : TNamedItem(Owner) {
  TCollection* C = Collection();
  if (C) C->BeginUpdate();
  TNamedItem::SetName(Name);
  FFields = Fields;
  FOptions = Options;
  if (C) C->EndUpdate();
}

void TIndexDef::SetFields(const std::string& Value) {
  // An equal value still counts as a change while ixExpression is set, because the call also turns
  // the index back into one over fields.
  if (Value == FFields && !FOptions.Contains(ixExpression)) return;
  FOptions.Exclude(ixExpression);
  FFields = Value;
  Changed(false);
}

void TIndexDef::SetDescFields(const std::string& Value) {
  if (Value == FDescFields) return;
  // The option has an effect beyond this list: IndexDefForFields passes over an index marked
  // ixDescending, whichever of its fields descend.
  if (!Value.empty()) FOptions.Include(ixDescending);
  FDescFields = Value;
  Changed(false);
}

void TIndexDef::SetCaseInsFields(const std::string& Value) {
  if (Value == FCaseInsFields) return;
  if (!Value.empty()) FOptions.Include(ixCaseInsensitive);
  FCaseInsFields = Value;
  Changed(false);
}

void TIndexDef::SetExpression(const std::string& Value) {
  if (Value == FExpression) return;
  if (!Value.empty()) FOptions.Include(ixExpression);
  FExpression = Value;
  Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  Changed(false);
}

void TIndexDef::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TIndexDef*>(Source);
  if (Other == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  TCollection* C = Collection();
  if (C) C->BeginUpdate();
  SetName(Other->Name());
  FFields = Other->FFields;
  FDescFields = Other->FDescFields;
  FCaseInsFields = Other->FCaseInsFields;
  FExpression = Other->FExpression;
  FSource = Other->FSource;
  FOptions = Other->FOptions;
  Changed(false);
  if (C) C->EndUpdate();
}

TIndexDefs::TIndexDefs(TDataSet* DataSet)
    : TDefCollection(DataSet, DataSet, ItemFactory<TIndexDef>()) {}

TIndexDef* TIndexDefs::AddIndexDef() {
  return static_cast<TIndexDef*>(TCollection::Add());
}

// The name check ignores case, so "ByName" and "BYNAME" clash. The new item is reached through the
// collection it is constructed with, so its pointer is not kept here.
void TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
  if (IndexOf(Name) >= 0) DatabaseErrorFmt("Duplicate index name '%s'", {Name}, DataSet());
  new TIndexDef(this, Name, Fields, Options);
}

TIndexDef* TIndexDefs::FindDef(std::string_view Name) const {
  auto* Def = static_cast<TIndexDef*>(Find(Name));
  if (Def == nullptr) DatabaseErrorFmt("Index '%s' not found", {std::string(Name)}, DataSet());
  return Def;
}

// Refreshes a stale list before searching. For "A;B", an index on exactly "A;B" wins even over an
// earlier one on "A;B;C"; without an exact match "A;B;C" fits, but "A;BC" does not, as the
// character after the prefix is "C" and not ";".
TIndexDef* TIndexDefs::GetIndexForFields(std::string_view Fields, bool CaseInsensitive) {
  Update();
  return IndexDefForFields(*this, Fields, CaseInsensitive);
}

TIndexDef* TIndexDefs::FindIndexForFields(std::string_view Fields) {
  TIndexDef* Def = GetIndexForFields(Fields, false);
  if (Def == nullptr)
    DatabaseErrorFmt("No index for fields '%s'", {std::string(Fields)}, DataSet());
  return Def;
}

TIndexDef* TIndexDefs::Items(int Index) const {
  return static_cast<TIndexDef*>(TCollection::Items(Index));
}

void TIndexDefs::Update() {
  if (DataSet() == nullptr) return;
  UpdateDefs([this] { DataSet()->UpdateIndexDefs(); });
}

}  // namespace vorlex
