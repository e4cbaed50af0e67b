/*
 * Tests the index header and definitions against the table's fields and page size, and mends
 * definitions. CheckIndexHeader stops at the first fault and changes nothing, while
 * RepairIndexHeader goes on through the slots and reports what it finds. Both visit slot 0, the
 * secondary slots in use and then the full-text slot. A repair works on a copy of each definition,
 * marks an index whose key size cannot be accepted, and deletes the marked ones after the walk.
 */
#include "engine/storage/indexfile/index_header_check.h"

#include <algorithm>
#include <string>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

namespace {

std::size_t At(int Slot) {
  return static_cast<std::size_t>(Slot);
}

int LastSecondarySlot(const TIndexCatalog& Catalog) {
  // The limit keeps a wrong count from leading the loops into slot 31 or past the array: a count
  // of 200 gives 30.
  return std::min<int>(Catalog.Header.SecondaryIndexCount, MaxSecondaryIndexes);
}

bool DuplicateName(const TIndexCatalog& Catalog, int Slot, const std::string& Name) {
  // Blanks around a name and its case make no difference, so " City" and "CITY" are duplicates.
  // Only the secondary slots are compared, and the slot itself is passed over.
  const std::string Trimmed = TrimBlanks(Name);
  for (int Other = 1; Other <= LastSecondarySlot(Catalog); ++Other)
    if (Other != Slot &&
        SameTextIgnoringCase(TrimBlanks(Catalog.Definitions[At(Other)].Name), Trimmed))
      return true;
  return false;
}

bool KeySizeAcceptable(int Counted, const TIndexTableInfo& Table) {
  // Counted is the size of the key fields without the record-ID suffix. The lower bound refuses a
  // definition whose fields add up to nothing.
  return Counted >= 1 && Counted <= MaxKeyFieldBytes && Counted <= MaxKeyFieldSize(Table.PageSize);
}

bool ProperFullText(const TIndexDefinition& D) {
  return SameTextIgnoringCase(D.Name, FullTextIndexName) && D.KeySize == FullTextKeySize &&
         D.Compression == FullTextCompression && D.NoKeyStatistics != 0;
}

bool PrimaryProper(const TIndexDefinition& D) {
  // Unique has to be exactly 1 here; another nonzero value is improper, although the key size rule
  // below takes it as unique.
  return D.Name.empty() && D.Unique == 1 && D.FieldNumbers[0] != 0;
}

bool PagesValid(const TIndexCatalog& Catalog, int Slot) {
  return Catalog.CheckPageNumber(Catalog.Header.RootPages[At(Slot)]) &&
         Catalog.CheckPageNumber(Catalog.Header.DataRootPages[At(Slot)]);
}

// Writes one repair line: the report text, or the text with its ending.
class TRepairLog {
 public:
  TRepairLog(bool ReportOnly, const TRepairLogFunction& Log) : FReportOnly(ReportOnly), FLog(Log) {}
  void Line(const std::string& Text, const std::string& Ending = ", error fixed") {
    // Set even when no log is given or the run only reports, since the result of the repair rests
    // on it.
    Clean = false;
    if (FLog) FLog(FReportOnly ? Text : Text + Ending);
  }
  bool Clean = true;

 private:
  bool FReportOnly;
  // Held by reference, so the function must outlive this object.
  const TRepairLogFunction& FLog;
};

std::string Cut(const std::string& Text) {
  return Text.substr(0, IndexNameLength);
}

// The field-number, field-count and page tests every slot gets.
void RepairFieldsAndPages(TIndexDefinition& D, const TIndexCatalog& Catalog, int Slot,
                          const TIndexTableInfo& Table, TKeyFieldRule Rule, bool SizeTests,
                          const std::string& N, TRepairLog& Log) {
  TKeyFieldList List = WalkKeyFields(D, Table, Rule);
  // The list is walked again after each removal, because the earlier result describes the list
  // before it. D is the caller's copy, so fields are removed in a report run too; otherwise the
  // same bad field would be found without end.
  while (List.BadIndex >= 0) {
    Log.Line("Invalid field number " + std::to_string(List.BadNumber) + " in index " + N,
             ", error fixed and field removed from index");
    RemoveKeyField(D, List.BadIndex);
    List = WalkKeyFields(D, Table, Rule);
  }
  if (SizeTests) {
    if (!KeySizeAcceptable(List.CountedSize, Table)) {
      Log.Line("Invalid key size of " + std::to_string(List.CountedSize) + " for index " + N,
               ", error fixed and index removed");
      // KeySize is left alone here, as the index is to be deleted and not mended.
      D.RemoveMark = 1;
    } else {
      // Keys that are not unique carry the record ID behind their fields. With 20 counted bytes a
      // unique index expects 20, another one 20 plus the suffix.
      const int Expected = List.CountedSize + (D.Unique != 0 ? 0 : RecordIDSuffixSize);
      if (D.KeySize != Expected) {
        Log.Line("Invalid key size of " + std::to_string(D.KeySize) + " for index " + N);
        D.KeySize = static_cast<std::uint16_t>(Expected);
      }
    }
  }
  // Listed comes from the last walk, so fields removed above are no longer in it.
  if (D.FieldCount != List.Listed) {
    Log.Line("Invalid key field count of " + std::to_string(D.FieldCount) + " for index " + N);
    D.FieldCount = static_cast<std::uint8_t>(List.Listed);
  }
  if (!Catalog.CheckPageNumber(Catalog.Header.RootPages[At(Slot)]))
    Log.Line("Invalid root page pointer for index " + N);
  if (!Catalog.CheckPageNumber(Catalog.Header.DataRootPages[At(Slot)]))
    Log.Line("Invalid data root page pointer for index " + N);
}

}  // namespace

std::uint16_t CheckIndexHeader(const TIndexCatalog& Catalog, const TIndexTableInfo& Table) {
  if (!Catalog.CheckPageNumber(Catalog.Header.FreeChainHead)) return VORLEX_HEADERCORRUPT;
  for (int Slot = 0; Slot <= LastSecondarySlot(Catalog); ++Slot) {
    const TIndexDefinition& D = Catalog.Definitions[At(Slot)];
    if (Slot == PrimaryIndexSlot) {
      if (!PrimaryProper(D)) return VORLEX_HEADERCORRUPT;
    } else {
      if (!IndexNameStartsWell(TrimBlanks(D.Name)) ||
          D.Name.size() > static_cast<std::size_t>(IndexNameLength) ||
          DuplicateName(Catalog, Slot, D.Name))
        return VORLEX_HEADERCORRUPT;
    }
    // Only the range is tested here. Whether the count agrees with the field list is compared in
    // the repair, which may therefore report a definition that passes this check.
    if (D.FieldCount < 1 || D.FieldCount > MaxIndexFields) return VORLEX_HEADERCORRUPT;
    const TKeyFieldList List = WalkKeyFields(D, Table, TKeyFieldRule::Indexed);
    if (List.BadIndex >= 0 || !KeySizeAcceptable(List.CountedSize, Table))
      return VORLEX_HEADERCORRUPT;
    if (!PagesValid(Catalog, Slot)) return VORLEX_HEADERCORRUPT;
  }
  const TIndexDefinition& Text = Catalog.Definitions[FullTextIndexSlot];
  // A full-text index without fields is accepted, as MakeFullTextIndex builds it, so there is no
  // lower bound as for the other slots.
  if (Text.FieldCount > MaxIndexFields || !ProperFullText(Text)) return VORLEX_HEADERCORRUPT;
  if (WalkKeyFields(Text, Table, TKeyFieldRule::FullText).BadIndex >= 0)
    return VORLEX_HEADERCORRUPT;
  if (!PagesValid(Catalog, FullTextIndexSlot)) return VORLEX_HEADERCORRUPT;
  return VORLEX_NONE;
}

bool RepairIndexHeader(TIndexCatalog& Catalog, const TIndexTableInfo& Table, bool ReportOnly,
                       const TRepairLogFunction& Log) {
  TRepairLog Lines(ReportOnly, Log);
  if (!Catalog.CheckPageNumber(Catalog.Header.FreeChainHead))
    Lines.Line("Invalid free index page pointer");

  // Each definition is mended on a copy, which only a repair stores back.
  for (int Slot = 0; Slot <= LastSecondarySlot(Catalog); ++Slot) {
    TIndexDefinition D = Catalog.Definitions[At(Slot)];
    // Only this repair's own findings remove an index, never a mark that
    // came with the stored definition.
    D.RemoveMark = 0;
    // Keeps the stored name, so that every line about this slot names the index as it was found,
    // even after D.Name has changed.
    const std::string N = D.Name;
    if (Slot == PrimaryIndexSlot) {
      if (!PrimaryProper(D)) {
        Lines.Line("Invalid primary index definition");
        // The field list ends at the first 0, so a 0 in front means no key at all and the
        // automatic index takes its place. Otherwise the fields are kept and only the name and the
        // unique flag are put right.
        if (D.FieldNumbers[0] == 0) {
          D = MakeAutoPrimaryIndex();
        } else {
          D.Name.clear();
          D.Unique = 1;
        }
      }
    } else {
      if (!IndexNameStartsWell(TrimBlanks(D.Name))) {
        Lines.Line("Invalid index name for index " + N);
        D.Name = Cut("_" + D.Name);
      }
      // A name that was given its prefix above is already cut to 60 characters and is not reported
      // a second time as too long.
      if (D.Name.size() > static_cast<std::size_t>(IndexNameLength)) {
        Lines.Line("Invalid index name (too long) for index " + N);
        D.Name = Cut(D.Name);
      }
      // Tested after the cut, because a shortened name can match one that its long form did not.
      if (DuplicateName(Catalog, Slot, D.Name)) {
        Lines.Line("Duplicate index name for index " + N);
        D.Name = Cut("_" + D.Name);
      }
    }
    RepairFieldsAndPages(D, Catalog, Slot, Table, TKeyFieldRule::Indexed, true, N, Lines);
    // Stored before the next slot is visited, so a repair compares later names with the mended
    // ones. A report run compares with the names as they stand.
    if (!ReportOnly) Catalog.Definitions[At(Slot)] = D;
  }

  TIndexDefinition Text = Catalog.Definitions[FullTextIndexSlot];
  const std::string N = Text.Name;
  if (!ProperFullText(Text)) {
    Lines.Line("Invalid index definition for index " + N);
    Text.Name = FullTextIndexName;
    Text.KeySize = FullTextKeySize;
    Text.Compression = FullTextCompression;
    Text.NoKeyStatistics = 1;
  }
  // The size tests are off because this key size is a fixed setting and not the sum of the fields;
  // counting it could mark the index for removal.
  RepairFieldsAndPages(Text, Catalog, FullTextIndexSlot, Table, TKeyFieldRule::Exists, false, N,
                       Lines);

  if (!ReportOnly) {
    Catalog.Definitions[FullTextIndexSlot] = Text;
    // Runs from the last slot down because DeleteIndex moves the later slots. With 2 and 3 marked,
    // going up would delete 2, bring the old 3 into its place and then pass it by.
    for (int Slot = LastSecondarySlot(Catalog); Slot >= 0; --Slot) {
      if (Catalog.Definitions[At(Slot)].RemoveMark != 0) {
        Catalog.DeleteIndex(Slot, true);
        // Slot 0 is reset and not taken out, so its mark is cleared here; a secondary slot's mark
        // goes with its definition.
        if (Slot == PrimaryIndexSlot) Catalog.Definitions[PrimaryIndexSlot].RemoveMark = 0;
      }
    }
    // Done in every repair, even one that found nothing. The header and the definitions then count
    // as changed, and storing them is left to WriteHeader and WriteIndexes.
    Catalog.Header.VersionNum = TableFileVersion;
    Catalog.MarkHeaderModified();
    Catalog.IndexesModified = true;
  }
  return Lines.Clean;
}

}  // namespace vorlex
