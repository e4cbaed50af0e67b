/*
 * Keeps a table's index definitions together with their root pages, one slot per index: the
 * primary index in its own slot, the secondary ones from slot 1 up without gaps. Definitions and
 * the header's two root page arrays share the slot number and must change together. Header changes
 * are reported through MarkHeaderModified and definition changes through IndexesModified. Adding
 * an index runs its checks before the first change, so a refused index leaves the catalog as it
 * was.
 */
#include "engine/storage/indexfile/index_catalog.h"

#include <algorithm>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/ansi_text.h"

namespace vorlex {

namespace {

bool ValidSlot(int Slot) {
  return Slot >= 0 && Slot < IndexSlotCount;
}

// Does no range check: callers pass a slot that ValidSlot or a count limit has already bounded.
std::size_t At(int Slot) {
  return static_cast<std::size_t>(Slot);
}

}  // namespace

// Expects blanks already trimmed. The empty test must come first, as it guards the access to the
// first character, which is upper-cased for the test.
bool IndexNameStartsWell(const std::string& TrimmedName) {
  return !TrimmedName.empty() &&
         IsFieldNameStart(UpperAnsiChar(static_cast<unsigned char>(TrimmedName[0])));
}

std::int32_t TIndexCatalog::GetRootPageNumber(int Slot) const {
  return ValidSlot(Slot) ? Header.RootPages[At(Slot)] : 0;
}

void TIndexCatalog::SetRootPageNumber(int Slot, std::int32_t Value) {
  // Storing the value already there returns early, so an unchanged root does not mark the header
  // for writing.
  if (!ValidSlot(Slot) || Header.RootPages[At(Slot)] == Value) return;
  Header.RootPages[At(Slot)] = Value;
  MarkHeaderModified();
}

std::int32_t TIndexCatalog::GetDataRootPageNumber(int Slot) const {
  return ValidSlot(Slot) ? Header.DataRootPages[At(Slot)] : 0;
}

void TIndexCatalog::SetDataRootPageNumber(int Slot, std::int32_t Value) {
  if (!ValidSlot(Slot) || Header.DataRootPages[At(Slot)] == Value) return;
  Header.DataRootPages[At(Slot)] = Value;
  MarkHeaderModified();
}

std::int32_t TIndexCatalog::GetNextFreePageNumber() const {
  // Freed pages go first: head 5 gives page 5, while head 0 with next page 12 gives page 12, a new
  // one at the end.
  return Header.FreeChainHead != 0 ? Header.FreeChainHead : Header.NextBufferNumber;
}

void TIndexCatalog::SetNextFreePageNumber(std::int32_t Value) {
  if (Header.FreeChainHead == Value) return;
  Header.FreeChainHead = Value;
  MarkHeaderModified();
}

void TIndexCatalog::SetIndexCount(std::uint8_t Value) {
  if (Header.SecondaryIndexCount == Value) return;
  Header.SecondaryIndexCount = Value;
  MarkHeaderModified();
}

TIndexDefinition* TIndexCatalog::GetIndexDefinition(int Slot) {
  return ValidSlot(Slot) ? &Definitions[At(Slot)] : nullptr;
}

// The caller must have checked the slot. RemoveMark is not copied and keeps the slot's old value,
// which is why TryAddSecondaryIndex clears it itself.
void TIndexCatalog::StoreDefinition(int Slot, const TIndexDefinition& Source) {
  TIndexDefinition& Target = Definitions[At(Slot)];
  Target.Name = Source.Name.substr(0, IndexNameLength);
  Target.KeySize = Source.KeySize;
  Target.Descending = Source.Descending;
  Target.CaseInsensitive = Source.CaseInsensitive;
  Target.Unique = Source.Unique;
  Target.NoKeyStatistics = Source.NoKeyStatistics;
  Target.Compression = Source.Compression;
  Target.FieldCount = Source.FieldCount;
  Target.FieldNumbers = Source.FieldNumbers;
  Target.DescendingFields = Source.DescendingFields;
  Target.RebuildMark = 0;
}

void TIndexCatalog::SetIndexDefinition(int Slot, const TIndexDefinition& Definition) {
  if (!ValidSlot(Slot)) return;
  StoreDefinition(Slot, Definition);
  // The root belonged to the definition just replaced, so the slot starts again without a tree;
  // the data root page is left alone.
  Header.RootPages[At(Slot)] = 0;
  MarkHeaderModified();
  IndexesModified = true;
}

// Replaces only the name and the field lists. Key size, flags and root pages stay, so the existing
// tree remains attached and the header needs no mark.
void TIndexCatalog::UpdateIndexDefinition(int Slot, const TIndexDefinition& Definition) {
  if (!ValidSlot(Slot)) return;
  TIndexDefinition& Target = Definitions[At(Slot)];
  Target.Name = Definition.Name.substr(0, IndexNameLength);
  Target.FieldNumbers = Definition.FieldNumbers;
  Target.DescendingFields = Definition.DescendingFields;
  IndexesModified = true;
}

TIndexRuleError TIndexCatalog::FindBlobKeyField(const TIndexDefinition& Definition,
                                                const TIndexTableInfo& Table,
                                                const std::string& IndexName) const {
  for (const std::int16_t Number : Definition.FieldNumbers) {
    // A zero ends the list of key fields, so later entries are not looked at.
    if (Number == 0) break;
    // Key numbers name fields by number: a table being rebuilt still
    // carries the numbers of the table it came from.
    const TIndexTableField* Field = Table.FieldByNumber(Number);
    // A number that names no field of the table is passed over here, not reported.
    if (Field != nullptr && Field->DataType == VORLEX_TYPE_BLOB)
      return {VORLEX_SEARCHCOLREQD, IndexName, Field->Name};
  }
  return {};
}

TIndexRuleError TIndexCatalog::TryAddPrimaryIndex(const TIndexDefinition& Definition,
                                                  const TIndexTableInfo& Table) {
  const TIndexDefinition& Current = Definitions[PrimaryIndexSlot];
  // A key size of 0 means no primary index is defined yet. An automatic one may be replaced, but
  // any other must be deleted first.
  if (Current.KeySize != 0 && !IsAutoPrimaryIndex(Current))
    return {VORLEX_PRIMARYKEYREDEFINE, PrimaryIndexErrorName, {}};
  if (Definition.FieldCount > MaxIndexFields) return {VORLEX_INDEXLIMIT, PrimaryIndexErrorName, {}};
  TIndexRuleError Error = FindBlobKeyField(Definition, Table, PrimaryIndexErrorName);
  if (Error.Code != 0) return Error;
  // Works on a copy because the primary index is stored without a name and as unique, whatever the
  // caller's definition says.
  TIndexDefinition Primary = Definition;
  Primary.Name.clear();
  Primary.Unique = 1;
  StoreDefinition(PrimaryIndexSlot, Primary);
  Header.RootPages[PrimaryIndexSlot] = 0;
  Header.DataRootPages[PrimaryIndexSlot] = 0;
  MarkHeaderModified();
  IndexesModified = true;
  return {};
}

TIndexRuleError TIndexCatalog::TryAddSecondaryIndex(const TIndexDefinition& Definition,
                                                    const TIndexTableInfo& Table) {
  const std::string& Name = Definition.Name;
  if (Header.SecondaryIndexCount >= MaxSecondaryIndexes || Definition.FieldCount > MaxIndexFields)
    return {VORLEX_INDEXLIMIT, Name, {}};
  // The trimmed name serves only the tests; the errors and the stored definition keep the name as
  // given.
  const std::string Trimmed = TrimBlanks(Name);
  if (Trimmed.empty()) return {VORLEX_INDEXNAMEREQUIRED, Name, {}};
  if (!IndexNameStartsWell(Trimmed)) return {VORLEX_INVALIDINDEXNAME, Name, {}};
  // The limit test above has already bounded the count, so this loop stays inside the slots.
  for (int Slot = 1; Slot <= Header.SecondaryIndexCount; ++Slot)
    if (SameTextIgnoringCase(TrimBlanks(Definitions[At(Slot)].Name), Trimmed))
      return {VORLEX_INDEXEXISTS, Name, {}};
  TIndexRuleError Error = FindBlobKeyField(Definition, Table, Name);
  if (Error.Code != 0) return Error;
  // The new index goes right behind the last one: with 3 secondary indexes it takes slot 4.
  const int Slot = Header.SecondaryIndexCount + 1;
  Header.SecondaryIndexCount = static_cast<std::uint8_t>(Slot);
  StoreDefinition(Slot, Definition);
  Definitions[At(Slot)].RemoveMark = 0;
  Header.RootPages[At(Slot)] = 0;
  Header.DataRootPages[At(Slot)] = 0;
  MarkHeaderModified();
  IndexesModified = true;
  return {};
}

// With Remove, a secondary index disappears and its slot closes up; otherwise the slot stays and
// only loses its tree.
void TIndexCatalog::DeleteIndex(int Slot, bool Remove) {
  if (!ValidSlot(Slot)) return;
  if (Remove && Slot >= 1 && Slot <= MaxSecondaryIndexes) {
    // Definitions and both root arrays move down together. Removing slot 2 of 4 puts the old 3 in
    // 2 and the old 4 in 3, so slot numbers above the removed one are no longer valid for callers.
    for (int i = Slot; i < MaxSecondaryIndexes; ++i) {
      Definitions[At(i)] = Definitions[At(i + 1)];
      Header.RootPages[At(i)] = Header.RootPages[At(i + 1)];
      Header.DataRootPages[At(i)] = Header.DataRootPages[At(i + 1)];
    }
    Definitions[MaxSecondaryIndexes] = TIndexDefinition{};
    Header.RootPages[MaxSecondaryIndexes] = 0;
    Header.DataRootPages[MaxSecondaryIndexes] = 0;
    // The count is unsigned, and the test keeps a zero from wrapping to 255.
    if (Header.SecondaryIndexCount > 0) --Header.SecondaryIndexCount;
  } else if (!(Slot == PrimaryIndexSlot && GetAutoPrimaryIndex())) {
    // A table is never left without a primary definition: deleting a user's one puts the automatic
    // one in its place, and an automatic one already there is kept with its root.
    Header.RootPages[At(Slot)] = 0;
    if (Slot == PrimaryIndexSlot) Definitions[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
  }
  MarkHeaderModified();
  IndexesModified = true;
}

bool TIndexCatalog::IndexExists(const std::string& Name) const {
  // The second bound keeps the loop inside the slots even when a damaged header holds a count as
  // high as 255.
  for (int Slot = 0; Slot <= Header.SecondaryIndexCount && Slot <= MaxSecondaryIndexes; ++Slot)
    if (SameTextIgnoringCase(Definitions[At(Slot)].Name, Name)) return true;
  return false;
}

// Computed in 64 bits because subtracting 1 from the lowest 32-bit number would overflow; a result
// below 0 counts as no pages.
std::int32_t TIndexCatalog::GetPagesInUse() const {
  // A damaged header may hold any number here.
  return static_cast<std::int32_t>(
      std::max<std::int64_t>(0, static_cast<std::int64_t>(Header.NextBufferNumber) - 1));
}

// Zero passes because it stands for no page. With a next page number of 12, 0 to 11 are accepted.
bool TIndexCatalog::CheckPageNumber(std::int32_t Number) const {
  return Number == 0 || (Number >= 1 && Number <= GetPagesInUse());
}

}  // namespace vorlex
