// Key search, ranges, master and detail, and the parking of the master link
// of TVORLEXTable.
#include <algorithm>

#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "platform/data/data_errors.h"
#include "platform/data/field.h"

namespace vorlex {

// ---- key search ----

bool TVORLEXTable::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  // The search moves the cursor away from the record in the buffers. The dataset is told
  // beforehand, so that it does not take the two to agree even if nothing is found.
  CursorPosChanged();
  TKeyBuffer& Buffer = GetKeyBuffer(kiLookup);
  // The buffer has room for the largest key image and starts zeroed. GetKeyValues builds the key
  // from the lookup record, and FieldCount says how many leading fields take part.
  std::vector<std::uint8_t> Key(TCursorAccess::MaxKeyImage, 0);
  FHandle.GetKeyValues(Buffer.Record(), Key.data());
  bool Found = TTableCursor(Handle()).FindKey(Key.data(), Buffer.FieldCount(), false);
  // A failed search leaves without a Resync or the after-scroll event, so the buffers keep the
  // records they showed.
  if (!Found) return false;
  try {
    Resync(TResyncMode{rmExact, rmCenter});
  } catch (const EVORLEXEngineError& E) {
    // The record can vanish between the search and the exact Resync. That one error is turned into
    // a result of false; others are passed on.
    if (E.ErrorCode != VORLEX_NOCURRREC) throw;
    Found = false;
  }
  DoAfterScroll();
  return Found;
}

void TVORLEXTable::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  TKeyBuffer& Buffer = GetKeyBuffer(kiLookup);
  std::vector<std::uint8_t> Key(TCursorAccess::MaxKeyImage, 0);
  FHandle.GetKeyValues(Buffer.Record(), Key.data());
  // With true as the last argument the search settles for the nearest key. For the same reason the
  // Resync is not exact, and there is no result to report.
  TTableCursor(Handle()).FindKey(Key.data(), Buffer.FieldCount(), true);
  Resync(TResyncMode{rmCenter});
  DoAfterScroll();
}

bool TVORLEXTable::FindKey(const std::vector<Variant>& KeyValues) {
  CheckBrowseMode();
  // The values pass through the kiLookup key buffer, which GotoKey reads, so they replace the
  // search key set there before. FindNearest works the same way.
  SetKeyFields(kiLookup, KeyValues);
  return GotoKey();
}

void TVORLEXTable::FindNearest(const std::vector<Variant>& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, KeyValues);
  GotoNearest();
}

// ---- ranges ----

void TVORLEXTable::ApplyRange() {
  CheckBrowseMode();
  // The move to the first record depends on SetCursorRange reporting success; otherwise the
  // dataset stays where it is.
  if (SetCursorRange()) First();
}

void TVORLEXTable::CancelRange() {
  CheckBrowseMode();
  // The cursor is put on the current record before the range goes, so that the Resync fills the
  // buffers around that record. ApplyRange goes to the first record instead.
  UpdateCursorPos();
  if (ResetCursorRange()) Resync(TResyncMode{});
}

void TVORLEXTable::SetRange(const std::vector<Variant>& StartValues,
                            const std::vector<Variant>& EndValues) {
  CheckBrowseMode();
  // Both bounds are filled before ApplyRange hands them to the cursor. Start values {10} and end
  // values {20} limit the first index field to 10 through 20.
  SetKeyFields(kiRangeStart, StartValues);
  SetKeyFields(kiRangeEnd, EndValues);
  ApplyRange();
}

bool TVORLEXTable::GetRanged() const {
  return FHandle && FHandle.RangeActive();
}

void TVORLEXTable::GotoCurrent(TVORLEXTable* Table) {
  CheckActive();
  Table->CheckActive();
  CheckBrowseMode();
  Table->CheckBrowseMode();
  const TTableCursor Mine(Handle());
  const TTableCursor Theirs(Table->Handle());
  // One table: one database directory, and one data file as the storage
  // layer finds it (two spellings of a name may reach one file).
  bool Same = Mine.DirectoryPath() == Theirs.DirectoryPath();
  if (Same && Mine.LocalFiles()) {
    const std::string File = Mine.ResolvedDataFile();
    // An empty path means that no data file was found. Two empty paths would compare equal, so the
    // path has to be there before it is compared. Without local files the table names decide,
    // ignoring ASCII case.
    Same = !File.empty() && File == Theirs.ResolvedDataFile();
  } else if (Same) {
    Same = SameTextAscii(Mine.TableName(), Theirs.TableName());
  }
  if (!Same) DatabaseError(SIncompatibleTables, this);
  // The other table's cursor is first brought to its current record, since SetToCursor takes over
  // the position of that cursor and not of that dataset's buffers.
  Table->UpdateCursorPos();
  Mine.SetToCursor(Table->Handle());
  DoBeforeScroll();
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
}

// ---- master and detail ----

void TVORLEXTable::MasterChanged(TObject*) {
  // Pending changes to the detail record are settled before the range under it is replaced. The
  // bounds come from the master's present values, and ApplyRange then moves to the first matching
  // record.
  CheckBrowseMode();
  SetLinkRanges(FMasterLink->Fields());
  ApplyRange();
}

void TVORLEXTable::MasterDisabled(TObject*) {
  CancelRange();
}

// Sets the same range as MasterChanged but on the cursor alone, without moving to the first record
// or checking the state. An inactive link or one without fields leaves the range as it is.
void TVORLEXTable::CheckMasterRange() {
  if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
  SetLinkRanges(FMasterLink->Fields());
  SetCursorRange();
}

void TVORLEXTable::DoOnNewRecord() {
  if (FMasterLink->Active()) {
    const std::vector<TField*>& Masters = FMasterLink->Fields();
    for (std::size_t I = 0; I < Masters.size(); ++I) SetIndexField(static_cast<int>(I), Masters[I]);
  }
  TVORLEXDBDataSet::DoOnNewRecord();
}

void TVORLEXTable::GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                       std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* Source = MasterSource();
  // The parameters hide the methods of the same name, hence this->. Without a usable master both
  // lists stay empty, as they were cleared first.
  if (Source == nullptr || Source->DataSet() == nullptr || this->MasterFields().empty()) return;
  MasterFields = Source->DataSet()->GetFieldList(this->MasterFields());
  FIndexDefs->Update();
  // The detail side is the index in use or, if that gives none, the primary index. The lists pair
  // by position but can differ in length, because DetailFields takes in all fields of the index.
  const TVORLEXIndexDef* Index = nullptr;
  if (!FFieldsIndex && !FIndexName.empty())
    Index = FIndexDefs->Find(FIndexName);
  else if (FFieldsIndex)
    Index = FIndexDefs->GetIndexForFields(FIndexName, false);
  for (int I = 0; Index == nullptr && I < FIndexDefs->Count(); ++I)
    if (FIndexDefs->Items(I)->Options().Contains(ixPrimary)) Index = FIndexDefs->Items(I);
  if (Index != nullptr) DetailFields = GetFieldList(Index->Fields());
}

// The link is detached and re-attached quietly: the range and filters are
// parked and restored by the dataset, not by the link's notifications.
void TVORLEXTable::SaveRangeAndFilterData() {
  TVORLEXDBDataSet::SaveRangeAndFilterData();
  // Names and source are read before the link is emptied. There is one place to park them, so
  // saves and restores must alternate: a second save would park the detached link and lose the
  // first.
  FParkedMasterFields = FMasterLink->FieldNames();
  FParkedMasterSource = FMasterLink->DataSource();
  QuietLink([&] {
    FMasterLink->SetFieldNames(std::string());
    FMasterLink->SetDataSource(nullptr);
  });
}

void TVORLEXTable::RestoreRangeAndFilterData() {
  TVORLEXDBDataSet::RestoreRangeAndFilterData();
  QuietLink([&] {
    FMasterLink->SetDataSource(FParkedMasterSource);
    FMasterLink->SetFieldNames(FParkedMasterFields);
  });
  // The parked pointer is dropped once the link has it back, so that it cannot outlive the data
  // source it points to.
  FParkedMasterSource = nullptr;
  FParkedMasterFields.clear();
}

}  // namespace vorlex
