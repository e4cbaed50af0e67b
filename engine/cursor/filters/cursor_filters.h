// TCursorFilters: a cursor's filters. It keeps the ordered list of up to 64
// filters (those evaluated on their own before those that use the prior
// filters' records), the parser and verifier that turn a filter text into a
// prepared tree, and the sets the cursor navigates by: the range set and the
// combined set of the range and every active filter (kept in the tree's
// filter state, with the filtered record count). In physical order the
// combined set marks the live records even without filters.
//
// The operations that read the table (activation, deactivation, dropping,
// resetting) begin with the cursor's change detection, repositon the cursor
// at the end and release the table read lock on every exit. Record scans
// release it every max(1, n / TableMaxReadLockCount) records so that other
// sessions can write meanwhile; a record that changes under a scan is seen
// again by the cursor's next change detection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/filters/filter.h"
#include "engine/cursor/filters/filter_indexing.h"
#include "engine/cursor/filters/filter_owner.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/cursor_upkeep.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {

class TBlobBuffer;
class TCursorNavigation;
class TFilterKeys;

// Most filters one cursor carries.
inline constexpr int MaxCursorFilters = 64;

// What a new filter is made from: a filter text, else a prepared tree, else
// a record callback.
struct TFilterSource {
  std::string Text{};
  TExpToken* Tree = nullptr;
  std::intptr_t CallbackData = 0;
  pFilterRecordCallback Callback = nullptr;
};

// How a filter text is prepared (see BuildNextFilterExpression).
struct TFilterTextOptions {
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
};

class TCursorFilters {
 public:
  // Owner is the cursor as its filters' evaluations find it; Upkeep runs
  // its change detection; FilterKeys follow the combined set.
  TCursorFilters(TCursorIdentity& AIdentity, TFilterOwner& AOwner, TCursorUpkeep& AUpkeep,
                 TIndexTree& ATree, TCursorRecords& ARecords, TCursorNavigation& ANavigation,
                 TFilterKeys& AFilterKeys);
  ~TCursorFilters();
  TCursorFilters(const TCursorFilters&) = delete;
  TCursorFilters& operator=(const TCursorFilters&) = delete;

  // The index side of set computation (the cursor's optimiser), handed in
  // once the cursor has made it; it must be set before a filter is added.
  void SetIndexing(TFilterIndexing& AIndexing) { IndexingPart = &AIndexing; }
  TFilterIndexing& Indexing() const { return *IndexingPart; }

  // --- The list ------------------------------------------------------------------
  // Adds an inactive filter and answers its handle. A text is parsed,
  // verified, normalised and prepared (10051 with the parser's message for
  // a bad text, "filter expression must be a boolean expression" for a
  // text that is no condition); a tree is taken as it stands (and owned
  // when Options.OwnsExpression; on a failure the caller keeps it); a
  // callback makes a callback filter; none of them: 10051 "invalid filter
  // specified". 9482 when the cursor already has 64 filters.
  TFilter* AddFilter(const TFilterSource& Source, TFilterOptions Options,
                     TFilterTextOptions TextOptions);
  // Null drops (activates, deactivates) every filter; an unknown handle
  // raises 10050. The sets, the combined set and the position follow.
  void DropFilter(TFilter* Handle);
  void ActivateFilter(TFilter* Handle);
  void DeactivateFilter(TFilter* Handle);
  // The filter's linked constants take the outer row's values (see
  // TFilter::ResetFilterExpression), then its set is computed again.
  void ResetFilter(TFilter* Handle, void* RecordData, std::uint32_t Context,
                   pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);
  // Every filter of the list, without recomputing any set.
  void ActivateAllFilters();
  void DeactivateAllFilters();
  void DropAllFilters();
  int GetFilterCount() const { return static_cast<int>(List.size()); }
  // The filter of the list with that id; 10050 when none has it.
  TFilter* FindFilter(std::uint32_t Id) const;
  TFilter* GetFilter(int Index) const { return List[static_cast<std::size_t>(Index)].get(); }
  // Seconds the last activation took evaluating its filters (0 when the
  // millisecond tick did not advance).
  double GetFilterExecutionTime() const { return FilterExecutionTime; }

  // --- Questions -----------------------------------------------------------------
  // Sets the cursor's filters-active flag: any filter active, or physical
  // order; answers it.
  bool CheckForActiveFilters();
  bool HasCallbackFilters() const;
  // The first active callback filter, or null: a server's filter question
  // names no filter, and this one answers it.
  const TFilter* FirstCallbackFilter() const;
  // The levels of every filter of the list combined by the AND rule; olNone
  // without filters.
  TOptimizeLevel GetFilterOptimizeLevel() const;
  // A callback filter's owner value follows the client's new thread.
  void CheckCallbacks(std::intptr_t UserData);

  // --- Sets ----------------------------------------------------------------------
  // Recomputes an active filter's set (nothing for an inactive filter or an
  // empty table) and UpdateAllFilters every active filter's, in list order.
  void UpdateFilter(TFilter* Filter);
  void UpdateAllFilters();
  // The combined set and the filtered count from the range set and the
  // active filters' sets (the live records in physical order).
  void RebuildFilterBitmap();
  // The range set from the range keys, when a range is active.
  void UpdateRangeBitmap();
  // The whole refresh after the table changed: every active filter, the
  // combined set and the filter keys (RefreshRangeAndFilters' filter half).
  void RefreshFilters();
  const TRecordsBitmap& RangeBitmap() const { return RangeBits; }

  // --- Record upkeep (posting) ---------------------------------------------------
  // Whether the record belongs to the cursor's set; its bits in the range
  // set, the active filters' sets and the combined set follow its new
  // contents (a deleted record leaves them all).
  bool VerifyRecordInSet(std::int32_t RecordNumber, const std::uint8_t* RecordData);
  void UpdateRecordInBitmap(std::int32_t RecordNumber, const std::uint8_t* RecordData);
  void DeleteRecordInBitmap(std::int32_t RecordNumber);

  // --- Record scans ----------------------------------------------------------------
  // Judges the candidates of Set by Node (or Callback when Node is null):
  // deleted records and records that fail leave the set. A record whose
  // judging raises 8708 leaves the set too; any other error ends the scan
  // and is raised.
  void NavigateNonIndexedRecords(TRecordsBitmap& Set, TExpToken* Node,
                                 pFilterRecordCallback Callback, std::intptr_t CallbackData,
                                 TExpOperator Previous);
  // Clears the bits of Set's deleted records.
  void NavigateNonDeletedRecords(TRecordsBitmap& Set);
  // Sets Set to the records whose keys in the current index lie between
  // Low and High (both full key images).
  void NavigateIndexedRecords(const char* Low, const char* High, TRecordsBitmap& Set);
  // Judges one record; false clears its bit in Set (when given).
  bool EvaluateFilterForRecord(const std::uint8_t* RecordData, std::int32_t RecordNumber,
                               pFilterRecordCallback Callback, std::intptr_t CallbackData,
                               TExpToken* Node, TRecordsBitmap* Set);

  // --- Filter texts ----------------------------------------------------------------
  TExpToken* ParseFilter(const std::string& Text);
  void VerifyFilter(TExpToken* Root);
  // The verifier's column callback (UserValue: the cursor's table).
  static bool VerifyFilterFieldData(void* UserValue, TExpToken* Node);
  // Puts the column left of a root comparison: "5 < Qty" becomes "Qty > 5".
  static void NormalizeFilter(TExpToken* Root);
  // The evaluator's column callback for filters: UserData is the cursor's
  // handle, RecordBuffer its record. Strings arrive up to their NUL, BLOBs
  // whole (a NULL memo as an empty string).
  static bool EvaluateFilterFieldData(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node);
  // The evaluator's user data for this cursor's filters (see above).
  std::uint32_t GetEvaluationHandle() const { return Owner.FilterOwnerHandle(); }
  // Whether a new filter's tree is rated here: an open local cursor (a
  // remote cursor's server rates its own copy).
  bool RatesFilterTrees() const { return Identity.GetIsOpen() && !Identity.GetIsRemote(); }
  std::int32_t GetPhysicalRecordsUsed() const;
  std::int32_t GetLocaleID() const { return Records.GetLocaleID(); }

  // --- Locate through a temporary filter -------------------------------------------
  // Finds the first record of the set (in the current index's order) whose
  // searched fields equal those of SearchBuffer, the last string field
  // compared over its first PartialLength characters when PartialLength is
  // not 0; copies it into Result (when given). Not found: the cursor goes
  // back to where it stood.
  bool FilterLocate(std::uint16_t FieldCount, const std::uint16_t* FieldNumbers,
                    const std::uint8_t* SearchBuffer, bool CaseInsensitive,
                    std::uint16_t PartialLength, std::uint8_t* Result);

  // Frees every filter (a close's step); the flag and sets are left alone.
  void FreeFilters();

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  // The cursor a remote request carries.
  TDataCursor& RemoteCursor() const { return *Identity.GetOwner(); }
  // The list position of Handle; 10050 when it is not in the list.
  std::size_t IndexOf(const TFilter* Handle) const;
  [[noreturn]] void RaiseFilterError(std::uint16_t Code, const std::string& Message = {}) const;
  // Runs Body as one filter operation: change detection first, then
  // Body, the range and the combined set, the position; the read lock is
  // released at the end, also on failure.
  template <typename TBody>
  void RunFilterRead(TBody Body);
  // Starts Filter's set as UpdateFilter's steps 2 and 3 and answers the
  // previous operator.
  TExpOperator PrepareFilterSet(TFilter& Filter, bool RangeReady);
  // Computes Filter's set; a failure leaves it empty.
  void UpdateOneFilter(TFilter& Filter, bool RangeReady);
  // The combined bit of one record from the range and filter sets.
  void SetCombinedBit(std::int32_t RecordNumber, bool Passes);
  // Reads the whole BLOB of the field at Field (has-value byte first) into
  // Node.
  void ReadBlobIntoNode(const TFieldDefinition& Definition, const std::uint8_t* Field,
                        TExpToken& Node);

  TCursorIdentity& Identity;
  TFilterOwner& Owner;
  TCursorUpkeep& Upkeep;
  TIndexTree& Tree;
  TCursorRecords& Records;
  TCursorNavigation& Navigation;
  TFilterKeys& FilterKeys;
  TFilterIndexing* IndexingPart = nullptr;
  std::vector<std::unique_ptr<TFilter>> List;
  // The id the last added filter got.
  std::uint32_t LastFilterId = 0;
  TExpressionGrammar Parser;
  TExpressionVerifier Verifier;
  TRecordsBitmap RangeBits;
  double FilterExecutionTime = 0;
  // The BLOB value a filter reads last, kept for the next one.
  std::unique_ptr<TBlobBuffer> BlobScratch;
};

}  // namespace vorlex
