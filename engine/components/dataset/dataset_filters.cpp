// Filters, find, locate and lookup of TVORLEXDataSet: the filter text and
// the filter handler become engine filters on the cursor, and Locate is the
// cursor's own.
#include <memory>

#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "platform/data/data_errors.h"

namespace vorlex {

namespace {

// The limit is inclusive: 128 key fields are accepted and 129 raise an error.
constexpr std::size_t MaxLocateFields = 128;

// Runs a resynchronisation that may find the record gone (8709): false then.
template <typename TBody>
bool ResyncFound(TBody&& Body) {
  // Other engine errors pass through unchanged, so a false result stands only for the missing
  // record.
  try {
    Body();
  } catch (const EVORLEXEngineError& E) {
    if (E.ErrorCode != VORLEX_NOCURRREC) throw;
    return false;
  }
  return true;
}

}  // namespace

void TVORLEXDataSet::SetFilterText(const std::string& Value) {
  SetFilterData(Value, FilterOptions());
}

void TVORLEXDataSet::SetFilterOptions(TFilterOptions Value) {
  SetFilterData(Filter(), Value);
}

// Text and options go through one method because the expression filter is built from both. Unless
// the dataset is active and filtered, the values are only stored, and ActivateFilters builds the
// filter from them later.
void TVORLEXDataSet::SetFilterData(const std::string& Text, TFilterOptions Options) {
  const bool Live = Active() && Filtered();
  if (Live) {
    CheckBrowseMode();
    if (Text != Filter() || !(Options == FilterOptions())) {
      // The new filter is built before the old one is dropped. If building it throws, the old
      // filter, text and options are all still in place. Empty text gives no filter at all.
      TFilter* New = Text.empty() ? nullptr : CreateExprFilter(Text, Options);
      FFilterExecutionTime = 0;
      SetFilterHandle(FExpressionFilter, New);
      FFilterExecutionTime = FHandle.FilterExecutionTime();
    }
  }
  TDataSet::SetFilterText(Text);
  TDataSet::SetFilterOptions(Options);
  if (Live) First();
}

// On an open dataset this ends on the first record even if the value did not change.
void TVORLEXDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered()) {
    // The flag has to change before ActivateFilters runs, because SetFilterHandle reads Filtered()
    // to decide whether a new filter is switched on.
    TDataSet::SetFiltered(Value);
    if (Value)
      ActivateFilters();
    else
      DeactivateFilters();
  }
  First();
}

void TVORLEXDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
  if (!Active() || !Filtered()) {
    TDataSet::SetOnFilterRecord(std::move(Value));
    return;
  }
  CheckBrowseMode();
  // Whether a handler was given is noted before the move, since Value can't be relied on
  // afterwards.
  const bool Assigned = static_cast<bool>(Value);
  TDataSet::SetOnFilterRecord(std::move(Value));
  TFilter* New = Assigned ? CreateFuncFilter() : nullptr;
  FFilterExecutionTime = 0;
  SetFilterHandle(FCallbackFilter, New);
  FFilterExecutionTime = FHandle.FilterExecutionTime();
  First();
}

// Switches the filters on without touching the visible Filtered property and without moving to the
// first record. FindRecord uses it to search by filter in a dataset that is shown unfiltered.
void TVORLEXDataSet::InternalSetFiltered(bool Value) {
  if (!Active()) return;
  CheckBrowseMode();
  if (Value == FInternalFiltered) return;
  FInternalFiltered = Value;
  if (Value)
    ActivateFilters();
  else
    DeactivateFilters();
}

// Rebuilds both filters from the stored text, options and handler, and replaces whatever the slots
// still hold. The execution time starts at zero and adds up the reading taken after each of the
// two.
void TVORLEXDataSet::ActivateFilters() {
  FFilterExecutionTime = 0;
  if (!FHandle) return;
  SetFilterHandle(FExpressionFilter,
                  Filter().empty() ? nullptr : CreateExprFilter(Filter(), FilterOptions()));
  FFilterExecutionTime += FHandle.FilterExecutionTime();
  SetFilterHandle(FCallbackFilter, OnFilterRecord() ? CreateFuncFilter() : nullptr);
  FFilterExecutionTime += FHandle.FilterExecutionTime();
}

// The filters are switched off but stay in their slots; the next SetFilterHandle call for a slot
// drops the old one.
void TVORLEXDataSet::DeactivateFilters() {
  if (!FHandle) return;
  FHandle.DeactivateFilter(FCallbackFilter);
  FHandle.DeactivateFilter(FExpressionFilter);
}

TFilter* TVORLEXDataSet::CreateExprFilter(const std::string& Text, TFilterOptions Options) {
  if (!FHandle) return nullptr;
  return FHandle.AddExpressionFilter(Text, Options.Contains(foCaseInsensitive),
                                     Options.Contains(foNoPartialCompare));
}

TFilter* TVORLEXDataSet::CreateFuncFilter() {
  if (!FHandle) return nullptr;
  return FHandle.AddCallbackFilter(reinterpret_cast<std::intptr_t>(this), &RecordFilter);
}

// Slot is a reference to FExpressionFilter or FCallbackFilter, so the member itself is replaced.
// The old filter is dropped before the slot is overwritten, as its pointer would otherwise be
// lost. A new filter is activated only while one of the two filter flags is set.
void TVORLEXDataSet::SetFilterHandle(TFilter*& Slot, TFilter* NewFilter) {
  const bool Activate = Filtered() || FInternalFiltered;
  if (Activate) CursorPosChanged();
  if (FHandle) FHandle.DropFilter(Slot);
  Slot = NewFilter;
  if (Activate && NewFilter != nullptr) FHandle.ActivateFilter(NewFilter);
}

bool TVORLEXDataSet::RecordFilter(std::intptr_t Owner, std::uint16_t, const std::uint8_t* Record,
                                  std::int32_t) {
  auto* Self = reinterpret_cast<TVORLEXDataSet*>(Owner);
  // The previous buffer and state are put back at the end, so a call made while the dataset is
  // already in a temporary state, such as inside LocateRecord, leaves that state as it was.
  const TRecordBuffer SavedBuffer = Self->FFilterBuffer;
  // The engine's record is only read in filter state.
  Self->FFilterBuffer = const_cast<std::uint8_t*>(Record);
  const TDataSetState Saved = Self->SetTempState(dsFilter);
  bool Accept = true;
  try {
    if (Self->OnFilterRecord()) Self->OnFilterRecord()(Self, Accept);
  } catch (...) {
    // The handler's exception is given to the dataset's own exception handling instead of being
    // thrown on into the engine's record loop. Accept starts as true, so a handler that fails
    // before setting it leaves the record accepted.
    Self->InternalHandleException(std::current_exception());
  }
  Self->RestoreState(Saved);
  Self->FFilterBuffer = SavedBuffer;
  return Accept;
}

int TVORLEXDataSet::GetFilterRecordCount() {
  CheckActive();
  return FHandle ? FHandle.RecordCount() : 0;
}

TFilterOptimizeLevel TVORLEXDataSet::FilterOptimizeLevel() {
  CheckActive();
  if (!FHandle) return foNone;
  switch (FHandle.FilterOptimizeLevel()) {
    case TCursorFilterLevel::Partial:
      return foPartial;
    case TCursorFilterLevel::Full:
      return foFull;
    default:
      return foNone;
  }
}

// Moves to the next or prior record that passes the filters, or to the first or last one with
// Restart. Filters that are off are switched on just for the search and switched off again on both
// the normal and the failing path.
bool TVORLEXDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool Found = false;
  // The cursor is first brought to the dataset's active record, because a search without Restart
  // continues from there.
  UpdateCursorPos();
  CursorPosChanged();
  const bool SwitchFilters = !Filtered();
  if (SwitchFilters) InternalSetFiltered(true);
  try {
    std::vector<std::uint8_t> Scratch(FRecordSize, 0);
    std::uint16_t Code = 0;
    if (GoForward) {
      if (Restart) FHandle.SetToBegin();
      Code = FHandle.GetNextRecord(Scratch.data());
    } else {
      if (Restart) FHandle.SetToEnd();
      Code = FHandle.GetPriorRecord(Scratch.data());
    }
    // Code 0 means a record was read. If it has gone by the time the buffers are refilled around
    // it, the answer is not found rather than an error.
    if (Code == 0) Found = ResyncFound([&] { Resync(TResyncMode{rmExact, rmCenter}); });
  } catch (...) {
    if (SwitchFilters) InternalSetFiltered(false);
    throw;
  }
  if (SwitchFilters) InternalSetFiltered(false);
  if (Found) DoAfterScroll();
  return Found;
}

// Shared by Locate and Lookup. The key values are written through the fields into FLocateBuffer,
// which is both the search record and the place where the found record is put. The visible records
// are not resynchronised here; that is left to the caller.
bool TVORLEXDataSet::LocateRecord(std::string_view KeyFields, const Variant& KeyValues,
                                  TLocateOptions Options) {
  CheckBrowseMode();
  CursorPosChanged();
  const std::vector<TField*> KeyList = GetFieldList(KeyFields);
  if (KeyList.empty()) DatabaseError("No fields specified for locate", this);
  if (KeyList.size() > MaxLocateFields) DatabaseError("Too many fields for locate", this);
  FLocateBuffer.reset(MakeTempBuffer());
  const TRecordBuffer SavedFilterBuffer = FFilterBuffer;
  // The field writes below are meant for the locate buffer, so FFilterBuffer points to it while
  // the dataset is in filter state. The old pointer is restored on success and on failure.
  FFilterBuffer = FLocateBuffer.get();
  bool Result = false;
  try {
    InTempState(dsFilter, [&] {
      for (std::size_t I = 0; I < KeyList.size(); ++I) {
        TField* Field = KeyList[I];
        if (Field->IsBlob())
          DatabaseErrorFmt("Blob field '%s' not allowed in locate or lookup", {Field->FieldName()},
                           this);
        // Missing values count as null: an array of two values for three fields leaves the third
        // null, and a single value goes to the first field only. Surplus array items are ignored.
        const Variant Value = KeyValues.IsArray() ? (static_cast<int>(I) < KeyValues.ArrayCount()
                                                         ? KeyValues.ArrayItem(static_cast<int>(I))
                                                         : Variant::Null())
                                                  : (I == 0 ? KeyValues : Variant::Null());
        if (Value.IsClear())
          Field->Clear();
        else
          Field->SetAsVariant(Value);
      }
      std::uint16_t PartialLength = 0;
      TField* Last = KeyList.back();
      // Only the last key field can match partially, and only if it is a string. Searching for
      // "Smith" and "Jo" gives a partial length of 2; a length of 0 asks for a full match.
      if (Options.Contains(loPartialKey) && Last->DataType() == ftString)
        PartialLength = static_cast<std::uint16_t>(Last->AsString().size());
      std::vector<std::uint16_t> Numbers;
      for (TField* Field : KeyList) {
        const TFieldDefinition* Definition =
            FHandle.PhysicalFieldDefinitionForName(Field->FieldName());
        if (Definition == nullptr)
          DatabaseErrorFmt("Field '%s' not found", {Field->FieldName()}, this);
        Numbers.push_back(Definition->FieldNo);
      }
      Result = FHandle.Locate(static_cast<std::uint16_t>(Numbers.size()), Numbers.data(),
                              FLocateBuffer.get(), Options.Contains(loCaseInsensitive),
                              PartialLength, FLocateBuffer.get());
    });
  } catch (...) {
    FFilterBuffer = SavedFilterBuffer;
    throw;
  }
  FFilterBuffer = SavedFilterBuffer;
  return Result;
}

bool TVORLEXDataSet::Locate(std::string_view KeyFields, const Variant& KeyValues,
                            TLocateOptions Options) {
  DoBeforeScroll();
  if (!LocateRecord(KeyFields, KeyValues, Options)) return false;
  // Before-scroll has already been raised at this point, but after-scroll follows only when the
  // record was found and could be shown.
  if (!ResyncFound([&] { Resync(TResyncMode{rmExact, rmCenter}); })) return false;
  DoAfterScroll();
  return true;
}

// Returns null when nothing matches. The values are read from FLocateBuffer with no Resync, so the
// records on display stay put and no scroll events are raised. Calculated fields are worked out on
// that buffer first, so that ResultFields may name them too.
Variant TVORLEXDataSet::Lookup(std::string_view KeyFields, const Variant& KeyValues,
                               std::string_view ResultFields) {
  Variant Result = Variant::Null();
  if (!LocateRecord(KeyFields, KeyValues, TLocateOptions{})) return Result;
  InTempState(dsCalcFields, [&] {
    CalculateFields(FLocateBuffer.get());
    Result = FieldValues(ResultFields);
  });
  return Result;
}

}  // namespace vorlex
