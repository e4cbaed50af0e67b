// TCursorFind: key searches of a cursor. Find searches the current index
// with a whole key, the leading fields of one, or a string prefix of the
// next field; ExactFind and CompareFind are the SQL engine's probes;
// Locate finds a record by field values, through an index whose leading
// fields are the searched ones when there is one, otherwise through a
// temporary filter.
//
// A search key of a non-unique index never includes the record ID: such a
// search always covers the key fields only, so that it finds the first of
// equal values. Answers are false for a missing search buffer or key,
// without a move.
#pragma once

#include <array>
#include <cstdint>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/filters/cursor_filters.h"
#include "engine/cursor/find/key_fills.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

// What a search's data is: a record buffer (its key is built in the
// current index) or a key image of the current index (KeyLength bytes).
enum class TSearchData : std::uint8_t { Record, Key };
// Whether a search wants the key itself or stands on the nearest key at or
// after it.
enum class TFindMode : std::uint8_t { Exact, Nearest };
// Whether Locate compares strings ignoring case.
enum class TCaseMatch : std::uint8_t { Sensitive, Insensitive };

// The field numbers a Locate searches by, the first FieldCount used.
using TLocateFields = std::array<std::uint16_t, MaxIndexFields>;

// How CompareIndexDefinitions matches an existing index to a wanted one.
struct TIndexMatch {
  bool IgnoreFieldCount = false;   // an index whose leading fields are the wanted ones matches
  bool CompareDescending = false;  // the descending flags must agree too
};

class TCursorFind {
 public:
  // Filters judge the records of a locate that no index serves.
  TCursorFind(TCursorIdentity& AIdentity, TIndexTree& ATree, TCursorRecords& ARecords,
              TCursorNavigation& ANavigation, TCursorFilters& AFilters)
      : Identity(AIdentity),
        Tree(ATree),
        Records(ARecords),
        Navigation(ANavigation),
        Filters(AFilters) {}
  TCursorFind(const TCursorFind&) = delete;
  TCursorFind& operator=(const TCursorFind&) = delete;

  // The key fills of the current index under the table's locale.
  TKeyFills KeyFills() const { return TKeyFills(Tree, Records.GetLocaleCharMap()); }

  // One read of the table. Searches the current index for Source: with
  // 0 < FieldCount < the key field count, with PartialLength (characters
  // of the field after the first FieldCount), or on a non-unique index,
  // by the leading part alone (filled low after it); else by the whole
  // key. The cursor ends on the record found, or (Nearest, or a leading
  // search) on the next one, the last record when none follows. Answers
  // whether the record reached matches Source over the searched part
  // (Exact: also after skipping records outside the filters). Result
  // (RecordSize bytes, may be null) receives the current record.
  bool Find(TSearchData Data, const void* Source, std::int32_t FieldCount, TFindMode Mode,
            std::uint16_t PartialLength, std::uint8_t* Result);
  // Record's whole key (without a record-ID suffix) must be in the index;
  // found: the cursor stands on it and Result (may be null) receives it.
  // No change detection and no locks: the caller holds them.
  bool ExactFind(const std::uint8_t* Record, std::uint8_t* Result);
  // Positions on Record's key (by its first FieldCount fields when
  // 0 < FieldCount < the key field count), the nearest following key when
  // absent and the last key past the end. Answers, for leading fields,
  // whether the key reached lies at or below the search key over them (so
  // also on the last key past the end), else whether the whole key was
  // found. No change detection and no filter check.
  bool CompareFind(const std::uint8_t* Record, std::int32_t FieldCount);
  // Whether the current record's key equals Key over Length bytes; false
  // with no current record.
  bool CompareCurrentRecordToKey(const char* Key, std::uint16_t Length);

  // One read of the table. The first record whose fields FieldNumbers[0 ..
  // FieldCount) equal those of Search (the last string field on its first
  // PartialLength characters when that is not 0). Through the first index
  // whose leading fields are those (and whose case rule is the search's
  // when a string is searched), unless a range is active on another index;
  // otherwise through a filter. Found: the cursor stands on the record and
  // Result (may be null) receives it; not found: the cursor stays. False
  // for a null Search or no fields.
  bool Locate(std::uint16_t FieldCount, const TLocateFields& FieldNumbers,
              const std::uint8_t* Search, TCaseMatch Case, std::uint16_t PartialLength,
              std::uint8_t* Result);
  // Locate through index Slot: Find's search with Search's key in that
  // index, the cursor then put on the found record in its own index (and
  // back where it was when nothing is found there). A range may be active
  // only when Slot is the current index. Part of a read the caller runs.
  bool IndexLocate(std::uint8_t Slot, const std::uint8_t* Search, std::int32_t FieldCount,
                   TFindMode Mode, std::uint16_t PartialLength, std::uint8_t* Result);
  // The first slot (primary first) whose index leads with the fields, in
  // Slot; false when none does.
  bool IndexAvailableForFields(std::uint16_t FieldCount, const TLocateFields& FieldNumbers,
                               TCaseMatch Case, TIndexMatch Match, std::uint8_t& Slot);
  // Whether Existing serves as Wanted: the field numbers of Wanted (up to
  // its first 0) are Existing's leading ones, the case rule agrees when a
  // wanted field is a string, and, as Match asks, the field counts and the
  // descending flags agree.
  bool CompareIndexDefinitions(const TIndexDefinition& Wanted, const TIndexDefinition& Existing,
                               TIndexMatch Match);

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  // Find's search of Key (KeyLength bytes in a key buffer, filled in place)
  // in the current index, the current record brought in step; Length (out)
  // is the compare length of a leading search, 0 for a whole key.
  bool SearchKey(char* Key, std::int32_t FieldCount, TFindMode Mode, std::uint16_t PartialLength,
                 std::uint16_t& Length);
  // Locate through a temporary filter. Until the cursor has filters it
  // raises 10051 naming what is missing, before anything moves.
  bool FilterLocate(std::uint16_t FieldCount, const TLocateFields& FieldNumbers,
                    const std::uint8_t* Search, TCaseMatch Case, std::uint16_t PartialLength,
                    std::uint8_t* Result);
  void CopyCurrentRecord(std::uint8_t* Result) const;

  TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorRecords& Records;
  TCursorNavigation& Navigation;
  TCursorFilters& Filters;
};

}  // namespace vorlex
