/*
 * Translates the engine's numeric field descriptions into the library's field types, and
 * implements the editable field and index definitions a dataset component publishes. Definitions
 * live in two collections bound to a dataset, and each item can copy itself from its own kind or
 * to and from the library's plain definition. The setters depend on each other: setting a field's
 * type resets its size, and setting index fields or descending fields alters the index options, so
 * the copying and adding code calls them in a fixed order. Multi-step changes mostly run through
 * InUpdate, which brackets them in one collection update. Failures are raised as database errors.
 */
#include "engine/components/dataset/vorlex_field_defs.h"

#include "engine/storage/datafile/field_definition.h"
#include "platform/data/data_errors.h"
#include "platform/data/field_classes.h"

namespace vorlex {

namespace {

// Runs Body inside the collection's update, closing it whatever happens.
template <typename TBody>
void InUpdate(TCollection* Collection, TBody&& Body) {
  // An item that belongs to no collection has nothing to notify, so Body then runs on its own.
  if (Collection != nullptr) Collection->BeginUpdate();
  try {
    Body();
  } catch (...) {
    // EndUpdate has to match BeginUpdate on the failing path too; an unbalanced update would leave
    // the collection holding back its change notifications.
    if (Collection != nullptr) Collection->EndUpdate();
    throw;
  }
  if (Collection != nullptr) Collection->EndUpdate();
}

}  // namespace

// Raises unless Size fits the type. String, GUID and byte types need 1 to 512, ftBCD takes 0 to
// 32, and any other type must have size 0. So ftString with 0 and ftInteger with 4 are both
// refused.
void CheckFieldSize(TFieldType DataType, std::uint16_t Size) {
  bool Valid = false;
  // The remainder drops multiples of 128, so a type value with 128 added is checked by the same
  // rule as the plain type.
  switch (static_cast<TFieldType>(DataType % 128)) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
      Valid = Size >= 1 && Size <= 512;
      break;
    case ftBCD:
      Valid = Size <= 32;
      break;
    default:
      Valid = Size == 0;
      break;
  }
  if (!Valid) DatabaseError("Invalid field size");
}

// Maps the engine's type code, refined by its subtype, to a library type. Size is assigned only
// for the string and byte codes and for ftBCD; other types leave it as TDecodedFieldDef
// initialises it. An unlisted code gives ftUnknown instead of an error, so the caller has to deal
// with it.
TDecodedFieldDef DecodeFieldDefinition(const TFieldDefinition& Definition) {
  TDecodedFieldDef Out;
  Out.FieldNo = Definition.FieldNo;
  Out.Name = Definition.Name;
  Out.Required = Definition.Required != 0;
  Out.DefaultValue = Definition.DefaultValue;
  Out.MinValue = Definition.MinValue;
  Out.MaxValue = Definition.MaxValue;
  Out.Description = Definition.Description;
  Out.CharCase = static_cast<TFieldCharCase>(Definition.CharCase);
  Out.Compression = Definition.Compression;
  const std::uint8_t Sub = Definition.SubType;
  switch (Definition.DataType) {
    case 1:
    case 9:
    case 15:
      // The code picks a base type first, then the subtype may replace it whichever of the three
      // codes it came with. Code 1 with subtype 31 ends as ftFixedChar, while code 9 with subtype
      // 0 stays ftBytes.
      Out.DataType = Definition.DataType == 1   ? ftString
                     : Definition.DataType == 9 ? ftBytes
                                                : ftVarBytes;
      if (Sub == 31) Out.DataType = ftFixedChar;
      if (Sub == 32) Out.DataType = ftWideString;
      if (Sub == 50) Out.DataType = ftGuid;
      Out.Size = Definition.Size;
      break;
    case 2:
      Out.DataType = ftDate;
      break;
    case 3:
      // Three subtypes are text and one is a picture; any other subtype falls back to ftBlob, so
      // unfamiliar content is still reachable as raw bytes.
      Out.DataType = (Sub == 22 || Sub == 24 || Sub == 33) ? ftMemo
                     : Sub == 26                           ? ftGraphic
                                                           : ftBlob;
      break;
    case 4:
      Out.DataType = ftBoolean;
      break;
    case 5:
      Out.DataType = ftSmallint;
      break;
    case 6:
      Out.DataType = Sub == 29 ? ftAutoInc : ftInteger;
      break;
    case 7:
      Out.DataType = Sub == 21 ? ftCurrency : ftFloat;
      break;
    case 8:
      Out.DataType = ftBCD;
      // For ftBCD the library size means the number of decimals, not a length, which is why
      // CheckFieldSize accepts 0 for it.
      Out.Size = Definition.Decimals;
      break;
    case 10:
      Out.DataType = ftTime;
      break;
    case 11:
      Out.DataType = ftDateTime;
      break;
    case 12:
      Out.DataType = ftWord;
      break;
    case 13:
      // Codes 6 and 13 can both end as ftInteger, so the engine code cannot be recovered from the
      // library type alone.
      Out.DataType = ftInteger;
      break;
    case 18:
    case 19:
      Out.DataType = ftLargeint;
      break;
    case 20:
      Out.DataType = ftADT;
      break;
    case 21:
      Out.DataType = ftArray;
      break;
    case 22:
      Out.DataType = ftReference;
      break;
    case 23:
      Out.DataType = ftDataSet;
      break;
    default:
      Out.DataType = ftUnknown;
      break;
  }
  return Out;
}

// ---- TVORLEXFieldDef ----

TVORLEXFieldDef::TVORLEXFieldDef(TCollection* Owner) : TNamedItem(Owner) {}

TVORLEXFieldDef::TVORLEXFieldDef(TVORLEXFieldDefs* Owner, const std::string& Name,
                                 TFieldType DataType, int Size, bool Required,
                                 const std::string& DefaultValue, const std::string& MinValue,
                                 const std::string& MaxValue, const std::string& Description,
                                 TFieldCharCase CharCase, std::uint8_t Compression, int FieldNo)
    : TNamedItem(nullptr) {
  // The size is checked before anything is stored. Unlike SetSize, this path makes no exception
  // for size 0, so a string definition needs a real length here.
  CheckFieldSize(DataType, static_cast<std::uint16_t>(Size));
  TNamedItem::SetName(Name);
  FDataType = DataType;
  FSize = Size;
  if (Required) FAttributes.Include(faRequired);
  FDefaultValue = DefaultValue;
  FMinValue = MinValue;
  FMaxValue = MaxValue;
  FDescription = Description;
  FCharCase = CharCase;
  FCompression = Compression;
  FFieldNo = FieldNo;
  // The item starts without a collection and joins Owner last, so a rejected size never leaves an
  // entry behind and the collection receives a completely filled item.
  SetCollection(Owner);
}

// Replaces the size with the new type's default, so a specific size must be set after the type,
// never before it.
void TVORLEXFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  FSize = DefaultFieldSize(Value);
  Changed(false);
}

void TVORLEXFieldDef::SetSize(int Value) {
  FSize = Value;
  Changed(false);
  // Size 0 and type ftUnknown skip the check, which lets a definition be built up step by step. A
  // string definition may therefore hold size 0 here.
  if (FDataType != ftUnknown && FSize != 0)
    CheckFieldSize(FDataType, static_cast<std::uint16_t>(FSize));
}

void TVORLEXFieldDef::SetAttributes(TFieldAttributes Value) {
  FAttributes = Value;
  Changed(false);
}

void TVORLEXFieldDef::SetRequired(bool Value) {
  // Works on a copy and stores it through SetAttributes, so the other attributes survive and the
  // change is notified.
  TFieldAttributes Next = FAttributes;
  if (Value)
    Next.Include(faRequired);
  else
    Next.Exclude(faRequired);
  SetAttributes(Next);
}

// The dataset chooses the class, so a dataset can supply its own field classes. The result is null
// when the item is outside a TVORLEXFieldDefs or the collection has no dataset;
// CreateFieldComponent turns null into an error.
TFieldClass TVORLEXFieldDef::GetFieldClass() const {
  auto* Defs = dynamic_cast<TVORLEXFieldDefs*>(Collection());
  if (Defs == nullptr || Defs->DataSet() == nullptr) return nullptr;
  return Defs->DataSet()->GetFieldClass(FDataType);
}

// The parent field is passed on but has no effect, and the last argument is ignored.
TField* TVORLEXFieldDef::CreateField(TComponent* Owner, TField* ParentField,
                                     const std::string& FieldName, bool) {
  return CreateFieldComponent(Owner, ParentField, FieldName);
}

TField* TVORLEXFieldDef::CreateFieldComponent(TComponent* Owner, TField*,
                                              const std::string& FieldName) {
  TFieldClass Class = GetFieldClass();
  if (Class == nullptr) DatabaseErrorFmt("Field '%s' is of an unknown type", {Name()});
  // The class value is called as a factory. From here until the return the new field belongs to
  // this method, which deletes it if any setter raises.
  TField* Field = Class(Owner);
  try {
    Field->SetSize(FSize);
    // An empty FieldName means the field takes the definition's own name.
    Field->SetFieldName(FieldName.empty() ? Name() : FieldName);
    Field->SetRequired(FAttributes.Contains(faRequired));
    Field->SetReadOnly(FAttributes.Contains(faReadonly));
    Field->SetFieldType(FDataType);
    auto* Defs = dynamic_cast<TDefCollection*>(Collection());
    // The field joins the dataset only after its size, name and type are set, so the dataset is
    // not handed an undescribed field.
    if (Defs != nullptr) Field->SetDataSet(Defs->DataSet());
    // Fixed length can come from the attribute or from the type itself, and it applies only to
    // string fields.
    if (auto* Text = dynamic_cast<TStringField*>(Field))
      if (FAttributes.Contains(faFixed) || FDataType == ftFixedChar) Text->SetFixedChar(true);
  } catch (...) {
    delete Field;
    throw;
  }
  return Field;
}

void TVORLEXFieldDef::Assign(const TPersistent* Source) {
  if (const auto* Own = dynamic_cast<const TVORLEXFieldDef*>(Source)) {
    InUpdate(Collection(), [&] {
      FFieldNo = Own->FFieldNo;
      SetName(Own->Name());
      // The type goes before the size because SetDataType resets it. Copying a string of 20 first
      // gives the default length, then SetSize restores 20; the other order would lose the 20.
      SetDataType(Own->FDataType);
      SetSize(Own->FSize);
      SetAttributes(Own->FAttributes);
      FDefaultValue = Own->FDefaultValue;
      FMinValue = Own->FMinValue;
      FMaxValue = Own->FMaxValue;
      FDescription = Own->FDescription;
      FCharCase = Own->FCharCase;
      FCompression = Own->FCompression;
    });
    return;
  }
  // A library definition supplies only number, name, type, size and attributes. Default, limits,
  // description, character case and compression keep the values this item already had.
  if (const auto* Def = dynamic_cast<const TFieldDef*>(Source)) {
    InUpdate(Collection(), [&] {
      FFieldNo = Def->FieldNo();
      SetName(Def->Name());
      SetDataType(Def->DataType());
      SetSize(Def->Size());
      SetAttributes(Def->Attributes());
    });
    return;
  }
  TNamedItem::Assign(Source);
}

void TVORLEXFieldDef::AssignTo(TPersistent* Dest) const {
  auto* Def = dynamic_cast<TFieldDef*>(Dest);
  if (Def == nullptr) {
    TNamedItem::AssignTo(Dest);
    return;
  }
  // The update is opened on the destination's collection, since that is the one being changed.
  // Default, limits, description, character case and compression are not passed on.
  InUpdate(Def->Collection(), [&] {
    Def->SetFieldNo(FFieldNo);
    Def->SetName(Name());
    Def->SetDataType(FDataType);
    Def->SetSize(FSize);
    // Precision and the internal-calculated flag have no counterpart here, so they are reset to
    // keep the destination's old values from surviving the copy.
    Def->SetPrecision(0);
    Def->SetAttributes(FAttributes);
    Def->SetInternalCalcField(false);
  });
}

// ---- TVORLEXFieldDefs ----

TVORLEXFieldDefs::TVORLEXFieldDefs(TDataSet* DataSet)
    : TDefCollection(DataSet, DataSet, ItemFactory<TVORLEXFieldDef>()) {}

TVORLEXFieldDef* TVORLEXFieldDefs::AddFieldDef() {
  // The cast holds because the constructor gives the collection an item factory that makes
  // TVORLEXFieldDef items. InsertFieldDef and Items rely on the same thing.
  return static_cast<TVORLEXFieldDef*>(TCollection::Add());
}

TVORLEXFieldDef* TVORLEXFieldDefs::InsertFieldDef(int Index) {
  return static_cast<TVORLEXFieldDef*>(TCollection::Insert(Index));
}

TVORLEXFieldDef* TVORLEXFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size,
                                       bool Required, const std::string& DefaultValue,
                                       const std::string& MinValue, const std::string& MaxValue,
                                       const std::string& Description, TFieldCharCase CharCase,
                                       std::uint8_t Compression) {
  // Inserting at Count() appends. This overload has no field number to give and stores 0.
  return Insert(Count(), 0, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                Description, CharCase, Compression);
}

TVORLEXFieldDef* TVORLEXFieldDefs::Add(int FieldNo, const std::string& Name, TFieldType DataType,
                                       int Size, bool Required, const std::string& DefaultValue,
                                       const std::string& MinValue, const std::string& MaxValue,
                                       const std::string& Description, TFieldCharCase CharCase,
                                       std::uint8_t Compression) {
  return Insert(Count(), FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                Description, CharCase, Compression);
}

TVORLEXFieldDef* TVORLEXFieldDefs::Insert(int Index, const std::string& Name, TFieldType DataType,
                                          int Size, bool Required, const std::string& DefaultValue,
                                          const std::string& MinValue, const std::string& MaxValue,
                                          const std::string& Description, TFieldCharCase CharCase,
                                          std::uint8_t Compression) {
  return Insert(Index, 0, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                Description, CharCase, Compression);
}

TVORLEXFieldDef* TVORLEXFieldDefs::Insert(int Index, int FieldNo, const std::string& Name,
                                          TFieldType DataType, int Size, bool Required,
                                          const std::string& DefaultValue,
                                          const std::string& MinValue, const std::string& MaxValue,
                                          const std::string& Description, TFieldCharCase CharCase,
                                          std::uint8_t Compression) {
  // Checked before an item exists, so a missing name leaves the collection untouched.
  if (Name.empty()) DatabaseError("Field name missing", DataSet());
  TVORLEXFieldDef* Def = nullptr;
  InUpdate(this, [&] {
    Def = InsertFieldDef(Index);
    try {
      Def->SetFieldNo(FieldNo);
      Def->SetName(Name);
      // Type before size, as in Assign, or the requested size would be overwritten by the default.
      Def->SetDataType(DataType);
      Def->SetSize(Size);
      Def->SetRequired(Required);
      Def->SetDefaultValue(DefaultValue);
      Def->SetMinValue(MinValue);
      Def->SetMaxValue(MaxValue);
      Def->SetDescription(Description);
      Def->SetCharCase(CharCase);
      Def->SetCompression(Compression);
    } catch (...) {
      // A setter may raise halfway, for example SetSize with 600 for a string. Deleting the item
      // keeps a half-filled definition out of the collection, and InUpdate still closes the update
      // as the error passes through.
      delete Def;
      throw;
    }
  });
  return Def;
}

// Raises for an unknown name instead of returning null, so callers can use the result without a
// test.
TVORLEXFieldDef* TVORLEXFieldDefs::Find(std::string_view Name) const {
  auto* Def = static_cast<TVORLEXFieldDef*>(TDefCollection::Find(Name));
  if (Def == nullptr) DatabaseErrorFmt("Field '%s' not found", {std::string(Name)}, DataSet());
  return Def;
}

TVORLEXFieldDef* TVORLEXFieldDefs::Items(int Index) const {
  return static_cast<TVORLEXFieldDef*>(TCollection::Items(Index));
}

void TVORLEXFieldDefs::SetItems(int Index, TVORLEXFieldDef* Value) {
  // Copies the values into the existing item; the collection does not take Value itself.
  Items(Index)->Assign(Value);
}

void TVORLEXFieldDefs::Update() {
  if (DataSet() == nullptr) return;
  TFieldDefs& Library = DataSet()->FieldDefs();
  // The dataset's library definitions do the actual refresh. The updated flag is handed over
  // before and fetched back after, so both collections agree on whether another refresh is due.
  Library.SetUpdated(Updated());
  Library.Update();
  SetUpdated(Library.Updated());
}

// ---- TVORLEXIndexDef ----

TVORLEXIndexDef::TVORLEXIndexDef(TCollection* Owner) : TNamedItem(Owner) {}

// Fills the members directly, bypassing the setters' side effects: SetFields would drop
// ixExpression from Options, and SetOptions could fill in the descending fields.
TVORLEXIndexDef::TVORLEXIndexDef(TCollection* Owner, const std::string& Name,
                                 const std::string& Fields, TIndexOptions Options,
                                 const std::string& DescFields, TIndexCompression Compression)
    : TNamedItem(nullptr),
      FFields(Fields),
      FDescFields(DescFields),
      FOptions(Options),
      FCompression(Compression) {
  TNamedItem::SetName(Name);
  SetCollection(Owner);
}

std::string TVORLEXIndexDef::Fields() const {
  // An expression index has no field list to report, although FFields keeps whatever text was
  // stored.
  return FOptions.Contains(ixExpression) ? std::string() : FFields;
}

void TVORLEXIndexDef::SetFields(const std::string& Value) {
  // Equal text is not enough to return early. If the index is marked as an expression, setting the
  // same text must still clear that mark and turn it into a plain field index.
  if (Value == FFields && !FOptions.Contains(ixExpression)) return;
  FOptions.Exclude(ixExpression);
  FFields = Value;
  Changed(false);
}

void TVORLEXIndexDef::SetDescFields(const std::string& Value) {
  if (Value == FDescFields) return;
  // Naming descending fields switches the option on; emptying the list does not switch it off.
  if (!Value.empty()) FOptions.Include(ixDescending);
  FDescFields = Value;
  Changed(false);
}

void TVORLEXIndexDef::SetOptions(TIndexOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // Descending with no fields named means every field descends: with fields "A;B" the descending
  // list becomes "A;B" as well. The field list must therefore be set before the options.
  if (FOptions.Contains(ixDescending) && FDescFields.empty()) FDescFields = FFields;
  Changed(false);
}

std::string TVORLEXIndexDef::DisplayName() const {
  std::string Result = TNamedItem::DisplayName();
  // Only an unnamed primary index gets this label; other unnamed indexes show the inherited
  // display name.
  if (Name().empty() && FOptions.Contains(ixPrimary)) Result = "<Primary>";
  return Result;
}

void TVORLEXIndexDef::Assign(const TPersistent* Source) {
  if (const auto* Own = dynamic_cast<const TVORLEXIndexDef*>(Source)) {
    InUpdate(Collection(), [&] {
      SetName(Own->Name());
      SetFields(Own->Fields());
      SetDescFields(Own->DescFields());
      // Options come last because the two setters above change them, and this call puts the
      // source's exact set in place. The descending list must already be there: with fields "A;B"
      // and only "B" descending, setting the options first would fill in "A;B".
      SetOptions(Own->Options());
      FCompression = Own->FCompression;
    });
    return;
  }
  if (const auto* Def = dynamic_cast<const TIndexDef*>(Source)) {
    InUpdate(Collection(), [&] {
      SetName(Def->Name());
      SetFields(Def->Fields());
      SetDescFields(Def->DescFields());
      SetOptions(Def->Options());
      // The library definition has no compression to copy, so an earlier setting is reset instead
      // of kept.
      FCompression = icNone;
    });
    return;
  }
  TNamedItem::Assign(Source);
}

void TVORLEXIndexDef::AssignTo(TPersistent* Dest) const {
  auto* Def = dynamic_cast<TIndexDef*>(Dest);
  if (Def == nullptr) {
    TNamedItem::AssignTo(Dest);
    return;
  }
  // Compression is not passed on to the library definition. The options again follow both field
  // lists.
  InUpdate(Def->Collection(), [&] {
    Def->SetName(Name());
    Def->SetFields(Fields());
    Def->SetDescFields(FDescFields);
    Def->SetOptions(FOptions);
  });
}

// ---- TVORLEXIndexDefs ----

TVORLEXIndexDefs::TVORLEXIndexDefs(TDataSet* DataSet)
    : TDefCollection(DataSet, DataSet, ItemFactory<TVORLEXIndexDef>()) {}

TVORLEXIndexDef* TVORLEXIndexDefs::AddIndexDef() {
  return static_cast<TVORLEXIndexDef*>(TCollection::Add());
}

TVORLEXIndexDef* TVORLEXIndexDefs::Add(const std::string& Name, const std::string& Fields,
                                       TIndexOptions Options, const std::string& DescFields,
                                       TIndexCompression Compression) {
  // Names must be unique in the collection; the test comes before the item is added, so a
  // duplicate changes nothing.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt("Duplicate index name '%s'", {Name}, DataSet());
  TVORLEXIndexDef* Def = AddIndexDef();
  Def->SetName(Name);
  Def->SetFields(Fields);
  Def->SetDescFields(DescFields);
  TIndexOptions Joined = Options;
  // SetOptions replaces the whole set, so the descending option that SetDescFields may just have
  // switched on is merged in first. With Options holding only ixUnique and DescFields "B", both
  // ixUnique and ixDescending remain; passing Options alone would lose the second.
  if (Def->Options().Contains(ixDescending)) Joined.Include(ixDescending);
  Def->SetOptions(Joined);
  Def->SetCompression(Compression);
  return Def;
}

TVORLEXIndexDef* TVORLEXIndexDefs::Find(std::string_view Name) const {
  auto* Def = static_cast<TVORLEXIndexDef*>(TDefCollection::Find(Name));
  if (Def == nullptr) DatabaseErrorFmt("Index '%s' not found", {std::string(Name)}, DataSet());
  return Def;
}

TVORLEXIndexDef* TVORLEXIndexDefs::FindIndexForFields(std::string_view Fields) {
  // Searches with case-insensitivity off and raises when nothing matches; GetIndexForFields is the
  // variant that leaves a null result to the caller.
  TVORLEXIndexDef* Def = GetIndexForFields(Fields, false);
  if (Def == nullptr)
    DatabaseErrorFmt("No index for fields '%s'", {std::string(Fields)}, DataSet());
  return Def;
}

TVORLEXIndexDef* TVORLEXIndexDefs::GetIndexForFields(std::string_view Fields,
                                                     bool CaseInsensitive) {
  // Refreshes the definitions first, so the search does not run on an outdated list.
  Update();
  return IndexDefForFields(*this, Fields, CaseInsensitive);
}

TVORLEXIndexDef* TVORLEXIndexDefs::Items(int Index) const {
  return static_cast<TVORLEXIndexDef*>(TCollection::Items(Index));
}

void TVORLEXIndexDefs::SetItems(int Index, TVORLEXIndexDef* Value) {
  Items(Index)->Assign(Value);
}

void TVORLEXIndexDefs::Update() {
  // The refresh is done by the OnUpdateDefs handler. Without a handler or a dataset the
  // definitions already held stay as they are.
  if (DataSet() == nullptr || !OnUpdateDefs) return;
  UpdateDefs(OnUpdateDefs);
}

}  // namespace vorlex
