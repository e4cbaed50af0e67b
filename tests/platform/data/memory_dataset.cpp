/*
 * Keeps rows as byte images in a vector and lets the TDataSet base page through them by cursor.
 * Fetches copy an image into a record buffer and stamp it with the row ID; posts and deletes use
 * that ID to find the row again, since positions shift. Field reads and writes go through
 * StateBuffer(), which picks the buffer by dataset state. To read or fill a row outside the record
 * buffers, code loads FFilterBuffer, switches to dsFilter, uses the ordinary field accessors, then
 * puts both back. The offsets computed at construction must match the field order set up on
 * opening.
 */
#include "tests/platform/data/memory_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/data_errors.h"
#include "platform/data/field_classes.h"
#include "platform/data/strings.h"

namespace vorlex::testing {

namespace {

// Follows the calculated fields in each record buffer: bytes 0 to 3 hold the row ID and byte 4 the
// bookmark flag.
constexpr int RecInfoSize = 8;
constexpr int BookmarkBytes = 4;

// The size comes from a throwaway field of the column's default class, so it agrees with the
// DataSize() that GetFieldData and SetFieldData copy by.
int NativeSize(const TColumn& Column) {
  TFieldClass Class = DefaultFieldClass(Column.Type);
  std::unique_ptr<TField> Probe(Class(nullptr));
  if (Column.Size != 0) Probe->SetSize(Column.Size);
  return Probe->DataSize();
}

// A null key matches only a null field, and a null field matches nothing else. Options affect only
// the string types; other values compare as doubles if either side is numeric, so 5 matches 5.0,
// and as text otherwise.
bool ValuesMatch(TField* Field, const Variant& Key, TLocateOptions Options) {
  if (Key.IsNull()) return Field->IsNull();
  if (Field->IsNull()) return false;
  if (Field->DataType() == ftString || Field->DataType() == ftFixedChar) {
    std::string Have = Field->AsString();
    const std::string Want = Key.AsString();
    // Cuts the field to the key's length: "Smithson" becomes "Smith" for the key "Smith" and
    // matches. An empty key matches every non-null string here.
    if (Options.Contains(loPartialKey)) Have = Have.substr(0, Want.size());
    return Options.Contains(loCaseInsensitive) ? SameTextAscii(Have, Want) : Have == Want;
  }
  if (Key.IsNumeric() || Field->AsVariant().IsNumeric()) return Field->AsFloat() == Key.AsDouble();
  return Field->AsString() == Key.AsString();
}

}  // namespace

TMemoryDataSet::TMemoryDataSet(TComponent* Owner, std::vector<TColumn> Columns)
    : TDataSet(Owner), FColumns(std::move(Columns)) {
  // Each column takes a null-flag byte plus its native size: sizes 4 and 8 give offsets 0 and 5
  // and a record size of 14.
  for (const TColumn& C : FColumns) {
    FOffsets.push_back(FRecordSize);
    FRecordSize += 1 + NativeSize(C);
  }
}

// Closing has to happen here, while the virtual calls still reach this class's overrides. The link
// is detached afterwards, so a disable callback would find the dataset inactive and not call
// First().
TMemoryDataSet::~TMemoryDataSet() {
  Destroying();
  Close();
  FMasterLink.SetDataSource(nullptr);
}

// Values are matched to columns by position, so there must be no more values than columns; columns
// left over stay null. The dataset is opened if needed, because the writes go through its field
// objects.
void TMemoryDataSet::AddRow(const std::vector<Variant>& Values) {
  const bool WasOpen = Active();
  if (!WasOpen) Open();
  const std::vector<std::uint8_t> Saved = FFilterBuffer;
  // All zero bytes means every null flag is clear, so the row starts out entirely null.
  FFilterBuffer.assign(static_cast<std::size_t>(FRecordSize), 0);
  // In dsFilter, SetFieldData writes to FFilterBuffer, skips the read-only check and raises no
  // field-change event.
  const TDataSetState State = SetTempState(dsFilter);
  try {
    for (std::size_t I = 0; I < Values.size(); ++I)
      FieldByName(FColumns[I].Name)->SetAsVariant(Values[I]);
  } catch (...) {
    RestoreState(State);
    throw;
  }
  RestoreState(State);
  FRows.push_back(TRow{FNextId++, FFilterBuffer});
  FFilterBuffer = Saved;
  if (!WasOpen) Close();
}

// Needs the column's field object to exist. A bad row index throws from at() before the state or
// the filter buffer has changed.
Variant TMemoryDataSet::RowValue(int Row, const std::string& Column) {
  const std::vector<std::uint8_t> Saved = FFilterBuffer;
  FFilterBuffer = FRows.at(static_cast<std::size_t>(Row)).Image;
  const TDataSetState State = SetTempState(dsFilter);
  Variant Result;
  try {
    Result = FieldByName(Column)->AsVariant();
  } catch (...) {
    RestoreState(State);
    throw;
  }
  RestoreState(State);
  FFilterBuffer = Saved;
  return Result;
}

std::vector<int> TMemoryDataSet::BufferedIds() const {
  std::vector<int> Ids;
  for (int I = 0; I < BufferRecordCount(); ++I) Ids.push_back(IdOf(Buffers(I)));
  return Ids;
}

// IDs start at 1, so 0 is free to mean that there is no active row.
int TMemoryDataSet::ActiveId() const {
  return IsEmpty() ? 0 : IdOf(ActiveBuffer());
}

void TMemoryDataSet::SetMaster(TDataSource* Source, const std::string& MasterFields,
                               const std::string& DetailField) {
  FDetailField = DetailField;
  // Callbacks and field names are set before the source is attached, so a notification raised by
  // attaching finds them ready.
  FMasterLink.OnMasterChange = [this](TObject*) { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this](TObject*) {
    FRanged = false;
    if (Active()) First();
  };
  FMasterLink.SetFieldNames(MasterFields);
  FMasterLink.SetDataSource(Source);
}

// Needs at least one master field. First() refetches from the top, so the buffers are refilled
// under the new range value.
void TMemoryDataSet::MasterChanged() {
  CheckBrowseMode();
  FRangeValue = FMasterLink.Fields().front()->AsVariant();
  FRanged = true;
  First();
}

// Not const, because reading the detail field borrows FFilterBuffer and the dataset state; both
// are put back before the comparison. The numeric comparison lets an integer 5 match a floating
// 5.0 when the variants themselves differ.
bool TMemoryDataSet::Visible(const TRow& Row) {
  if (!FRanged) return true;
  const std::vector<std::uint8_t> Saved = FFilterBuffer;
  FFilterBuffer = Row.Image;
  const TDataSetState State = SetTempState(dsFilter);
  const Variant Value = FieldByName(FDetailField)->AsVariant();
  RestoreState(State);
  FFilterBuffer = Saved;
  return Value == FRangeValue || (Value.IsNumeric() && FRangeValue.IsNumeric() &&
                                  Value.AsDouble() == FRangeValue.AsDouble());
}

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
  // Layout: record image, calculated fields, record info, bookmark. Every offset calculation below
  // depends on this order. The trailing parentheses zero the buffer, so its fields start as null.
  const int Size = FRecordSize + CalcFieldsSize() + RecInfoSize + BookmarkBytes;
  return new std::uint8_t[static_cast<std::size_t>(Size)]();
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

// FCursor rests on the row last returned, on -1 before the first or on the row count after the
// last. With three rows of which 0 and 2 are visible, gmNext from 0 skips to 2, the next call
// parks at 3 with grEOF, and gmPrior then returns 2. FFetches counts failed fetches too.
TGetResult TMemoryDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  ++FFetches;
  const int Count = static_cast<int>(FRows.size());
  switch (GetMode) {
    case gmNext:
      do {
        ++FCursor;
      } while (FCursor < Count && !Visible(FRows[static_cast<std::size_t>(FCursor)]));
      if (FCursor >= Count) {
        FCursor = Count;
        return grEOF;
      }
      break;
    case gmPrior:
      // Ensures that the first decrement lands on the last row at the furthest.
      if (FCursor > Count) FCursor = Count;
      do {
        --FCursor;
      } while (FCursor >= 0 && !Visible(FRows[static_cast<std::size_t>(FCursor)]));
      if (FCursor < 0) {
        FCursor = -1;
        return grBOF;
      }
      break;
    case gmCurrent:
      if (FCursor < 0 || FCursor >= Count || !Visible(FRows[static_cast<std::size_t>(FCursor)])) {
        if (DoCheck) DatabaseError("No current record", this);
        return grError;
      }
      break;
  }
  const TRow& Row = FRows[static_cast<std::size_t>(FCursor)];
  // Images are always FRecordSize bytes long, so this fills exactly the record part of the buffer.
  std::memcpy(Buffer, Row.Image.data(), Row.Image.size());
  std::memcpy(Buffer + FRecordSize + CalcFieldsSize(), &Row.Id, 4);
  Buffer[FRecordSize + CalcFieldsSize() + 4] = bfCurrent;
  // This copy in the bookmark slot is the one IdOf() reads.
  std::memcpy(Buffer + FRecordSize + CalcFieldsSize() + RecInfoSize, &Row.Id, 4);
  // Comes last because calculations may read the record's fields, and GetRecNo() in dsCalcFields
  // needs the ID.
  GetCalcFields(Buffer);
  return grOK;
}

void TMemoryDataSet::InternalOpen() {
  FOpen = true;
  // Marks the definitions as stale so that Update() builds them again from FColumns; they must be
  // ready before fields are created and bound.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(BookmarkBytes);
  FCursor = -1;
  FRanged = false;
  // The range is taken from the master's current value at opening, since the reset above drops any
  // earlier one.
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    FRangeValue = FMasterLink.Fields().front()->AsVariant();
    FRanged = true;
  }
}

void TMemoryDataSet::InternalClose() {
  // Fields are unbound before the default ones are destroyed. FRows is left alone, so the data
  // survives closing and reopening.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FOpen = false;
  FRanged = false;
}

void TMemoryDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  // Definitions are added in FColumns order, which is what lets FieldNo() - 1 index FOffsets.
  for (const TColumn& C : FColumns) {
    TFieldDef* Def = FieldDefs().Add(C.Name, C.Type, C.Size);
    (void)Def;
  }
}

void TMemoryDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  // Clears only the record image, making its fields null; calculated fields, record info and
  // bookmark keep their bytes.
  std::memset(Buffer, 0, static_cast<std::size_t>(FRecordSize));
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + FRecordSize, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TMemoryDataSet::InternalEdit() {
  const TRecordBuffer B = ActiveBuffer();
  // Keeps the image from before the edit, which StateBuffer() serves in dsOldValue.
  FOldImage.assign(B, B + FRecordSize);
}

void TMemoryDataSet::InternalPost() {
  if (FailPosts > 0) {
    // Counted down before raising, so each requested failure is used once; no row has been touched
    // yet.
    --FailPosts;
    DatabaseError("post failed", this);
  }
  const TRecordBuffer B = ActiveBuffer();
  std::vector<std::uint8_t> Image(B, B + FRecordSize);
  if (State() == dsEdit) {
    const int Index = RowIndexOfId(IdOf(B));
    if (Index < 0) DatabaseError("Record not found", this);
    // Only the image is replaced. The row keeps its ID and place, so existing bookmarks still find
    // it.
    FRows[static_cast<std::size_t>(Index)].Image = std::move(Image);
    FCursor = Index;
    return;
  }
  int At = static_cast<int>(FRows.size());
  // A bfInserted buffer carries in its bookmark slot the ID of the row to insert before. With IDs
  // 1, 2, 3 and bookmark 2, the new row gets ID 4 and the order becomes 1, 4, 2, 3. Other flags,
  // or an ID no longer present, append.
  if (GetBookmarkFlag(B) == bfInserted) {
    int Before = 0;
    GetBookmarkData(B, &Before);
    const int Index = RowIndexOfId(Before);
    if (Index >= 0) At = Index;
  }
  FRows.insert(FRows.begin() + At, TRow{FNextId++, std::move(Image)});
  FCursor = At;
}

void TMemoryDataSet::InternalDelete() {
  const int Index = RowIndexOfId(IdOf(ActiveBuffer()));
  if (Index < 0) DatabaseError("Record not found", this);
  FRows.erase(FRows.begin() + Index);
  // The cursor now stands on the row that followed the deleted one, or on the row count if the
  // last was deleted, where gmCurrent fails and gmPrior finds the new last row.
  FCursor = Index;
}

// The bookmark is the raw bytes of a row ID. An unknown ID raises an error before the cursor
// moves.
void TMemoryDataSet::InternalGotoBookmark(const void* Bookmark) {
  int Id = 0;
  std::memcpy(&Id, Bookmark, 4);
  const int Index = RowIndexOfId(Id);
  if (Index < 0) DatabaseError("Record not found", this);
  FCursor = Index;
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  InternalGotoBookmark(Buffer + FRecordSize + CalcFieldsSize() + RecInfoSize);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer Buffer) const {
  return static_cast<TBookmarkFlag>(Buffer[FRecordSize + CalcFieldsSize() + 4]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FRecordSize + CalcFieldsSize() + 4] = Value;
}

void TMemoryDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) const {
  std::memcpy(Data, Buffer + FRecordSize + CalcFieldsSize() + RecInfoSize, BookmarkBytes);
}

// Writes the slot that IdOf() reads, so it also changes which row the buffer is taken to stand
// for.
void TMemoryDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  std::memcpy(Buffer + FRecordSize + CalcFieldsSize() + RecInfoSize, Data, BookmarkBytes);
}

// The result is 1-based, or -1 with no record. During calculation the row in question is the one
// in CalcBuffer(), not the active one.
int TMemoryDataSet::GetRecNo() const {
  const TRecordBuffer B = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (B == nullptr || (State() != dsCalcFields && IsEmpty())) return -1;
  const int Index = RowIndexOfId(IdOf(B));
  return Index < 0 ? -1 : Index + 1;
}

int TMemoryDataSet::GetRecordCount() const {
  if (!FRanged) return static_cast<int>(FRows.size());
  int N = 0;
  for (const TRow& Row : FRows)
    if (const_cast<TMemoryDataSet*>(this)->Visible(Row)) ++N;
  return N;
}

void TMemoryDataSet::DoOnNewRecord() {
  if (FMasterLink.Active() && !FMasterLink.Fields().empty() && !FDetailField.empty())
    FieldByName(FDetailField)->SetAsVariant(FMasterLink.Fields().front()->AsVariant());
  TDataSet::DoOnNewRecord();
}

bool TMemoryDataSet::Locate(std::string_view KeyFields, const Variant& KeyValues,
                            TLocateOptions Options) {
  CheckBrowseMode();
  DoBeforeScroll();
  const int Index = FindRow(KeyFields, KeyValues, Options);
  if (Index < 0) return false;
  FCursor = Index;
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TMemoryDataSet::Lookup(std::string_view KeyFields, const Variant& KeyValues,
                               std::string_view ResultFields) {
  const int Index = FindRow(KeyFields, KeyValues, TLocateOptions{});
  if (Index < 0) return Variant::Null();
  const std::vector<std::uint8_t> Saved = FFilterBuffer;
  FFilterBuffer = FRows[static_cast<std::size_t>(Index)].Image;
  const TDataSetState State = SetTempState(dsFilter);
  Variant Result;
  try {
    Result = FieldValues(ResultFields);
  } catch (...) {
    RestoreState(State);
    throw;
  }
  RestoreState(State);
  FFilterBuffer = Saved;
  return Result;
}

int TMemoryDataSet::FindRow(std::string_view KeyFields, const Variant& KeyValues,
                            TLocateOptions Options) {
  const std::vector<TField*> Keys = GetFieldList(KeyFields);
  if (Keys.empty()) DatabaseError("No fields specified for locate", this);
  const std::vector<std::uint8_t> Saved = FFilterBuffer;
  int Found = -1;
  for (std::size_t R = 0; R < FRows.size() && Found < 0; ++R) {
    if (!Visible(FRows[R])) continue;
    FFilterBuffer = FRows[R].Image;
    const TDataSetState State = SetTempState(dsFilter);
    bool Match = true;
    for (std::size_t K = 0; K < Keys.size() && Match; ++K) {
      const Variant& Key =
          KeyValues.IsArray() ? KeyValues.ArrayItem(static_cast<int>(K)) : KeyValues;
      Match = ValuesMatch(Keys[K], Key, Options);
    }
    RestoreState(State);
    if (Match) Found = static_cast<int>(R);
  }
  FFilterBuffer = Saved;
  return Found;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (Bookmark.size() != BookmarkBytes) return false;
  int Id = 0;
  std::memcpy(&Id, Bookmark.data(), 4);
  return RowIndexOfId(Id) >= 0;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  if (Bookmark1.empty() || Bookmark2.empty())
    return Bookmark1.empty() == Bookmark2.empty() ? 0 : (Bookmark1.empty() ? 1 : -1);
  int A = 0, B = 0;
  std::memcpy(&A, Bookmark1.data(), 4);
  std::memcpy(&B, Bookmark2.data(), 4);
  const int IA = RowIndexOfId(A), IB = RowIndexOfId(B);
  return IA < IB ? -1 : (IA > IB ? 1 : 0);
}

TRecordBuffer TMemoryDataSet::StateBuffer() const {
  switch (State()) {
    case dsCalcFields:
      return CalcBuffer();
    case dsFilter:
      return const_cast<std::uint8_t*>(FFilterBuffer.data());
    case dsOldValue:
      return FOldImage.empty() ? nullptr : const_cast<std::uint8_t*>(FOldImage.data());
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsBrowse:
    case dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    default:
      return nullptr;
  }
}

bool TMemoryDataSet::GetFieldData(TField* Field, void* Buffer) {
  const TRecordBuffer B = StateBuffer();
  if (B == nullptr) return false;
  const std::uint8_t* Slot = nullptr;
  if (Field->FieldNo() > 0) {
    Slot = B + FOffsets[static_cast<std::size_t>(Field->FieldNo() - 1)];
  } else {
    if (State() == dsFilter || State() == dsOldValue) return false;
    Slot = B + FRecordSize + Field->Offset();
  }
  if (Slot[0] == 0) return false;
  if (Buffer != nullptr) std::memcpy(Buffer, Slot + 1, static_cast<std::size_t>(Field->DataSize()));
  return true;
}

void TMemoryDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState S = State();
  if (S != dsEdit && S != dsInsert && S != dsCalcFields && S != dsFilter && S != dsNewValue)
    DatabaseError("Dataset not in edit or insert mode", this);
  const TRecordBuffer B = StateBuffer();
  std::uint8_t* Slot = nullptr;
  if (Field->FieldNo() > 0) {
    if (S == dsCalcFields) DatabaseError("Dataset not in edit or insert mode", this);
    if (Field->ReadOnly() && S != dsFilter)
      DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()}, this);
    Field->Validate(Buffer);
    Slot = B + FOffsets[static_cast<std::size_t>(Field->FieldNo() - 1)];
  } else {
    if (S == dsFilter) return;
    Slot = B + FRecordSize + Field->Offset();
  }
  const auto Size = static_cast<std::size_t>(Field->DataSize());
  Slot[0] = Buffer != nullptr ? 1 : 0;
  if (Buffer != nullptr)
    std::memcpy(Slot + 1, Buffer, Size);
  else
    std::memset(Slot + 1, 0, Size);
  if (S != dsCalcFields && S != dsFilter && S != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

int TMemoryDataSet::IdOf(TRecordBuffer Buffer) const {
  int Id = 0;
  std::memcpy(&Id, Buffer + FRecordSize + CalcFieldsSize() + RecInfoSize, 4);
  return Id;
}

int TMemoryDataSet::RowIndexOfId(int Id) const {
  for (std::size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Id == Id) return static_cast<int>(I);
  return -1;
}

}  // namespace vorlex::testing
