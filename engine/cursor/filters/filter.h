// TFilter: one filter of a cursor. It is either an expression (a prepared
// tree the filter judges each record with) or a callback that judges one
// record at a time, and it keeps the set of the table's physical record
// numbers it accepts. The cursor combines the sets of its active filters
// with its range into the set that navigation and counting use.
//
// A filter's set is computed when it is activated or updated, node by node
// as the filter optimiser rated the tree (see TFilterOptimizer): a node that
// reads no column is evaluated once; comparisons, IN and BETWEEN on an
// indexed column come from key ranges of the index; NOT, AND and OR combine
// their operands' sets; every node rated olNone is judged record by record
// by a scan of the candidate records. Both roads accept the same records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/types/records_bitmap.h"

namespace vorlex {

class TCursorFilters;

// The judge of a callback filter: whether the record (RecordSize bytes at
// RecordData, physical record number RecordNumber) passes. CallbackData is
// the owner value handed in with the filter.
using pFilterRecordCallback = bool (*)(std::intptr_t CallbackData, std::uint16_t RecordSize,
                                       const std::uint8_t* RecordData, std::int32_t RecordNumber);

// How a filter stands in its cursor's list and what it owns.
struct TFilterOptions {
  // The tree handed in is freed with the filter.
  bool OwnsExpression = false;
  // The filter is evaluated within the records the active filters ahead of
  // it accept; such filters stand after every filter without it.
  bool UsesPriorFilters = false;
  // The optimiser estimates counts and costs for the tree.
  bool EstimateCosts = false;
};

class TFilter {
 public:
  // An expression filter over Tree, or a callback filter when Callback is
  // set (Tree is then ignored and not owned). The new filter is inactive
  // and its set is empty. Filters is the list of the cursor it judges
  // records of.
  TFilter(TCursorFilters& AFilters, TExpToken* Tree, TFilterOptions Options,
          std::intptr_t ACallbackData, pFilterRecordCallback ACallback);
  ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  void Activate() { Active = true; }
  void Deactivate() { Active = false; }
  bool GetActive() const { return Active; }
  bool GetIsCallbackFilter() const { return Callback != nullptr; }
  bool GetUsesPriorFilters() const { return UsesPriorFilters; }
  TOptimizeLevel GetOptimizeLevel() const { return OptimizeLevel; }
  bool GetRewritten() const { return Rewritten; }
  TExpToken* GetExpression() const { return Expression; }
  std::intptr_t GetCallbackData() const { return CallbackData; }
  void SetCallbackData(std::intptr_t Value) { CallbackData = Value; }
  pFilterRecordCallback GetCallback() const { return Callback; }
  // The filter's number within its cursor's list (never 0, never reused by
  // that cursor): what a server hands its client for it.
  std::uint32_t GetId() const { return Id; }
  void SetId(std::uint32_t Value) { Id = Value; }
  // A remote cursor's filter: the server's id of it, and the level the
  // server rated its tree at.
  std::uint32_t GetRemoteHandle() const { return RemoteHandle; }
  void SetRemote(std::uint32_t Handle, TOptimizeLevel Level) {
    RemoteHandle = Handle;
    OptimizeLevel = Level;
  }
  TRecordsBitmap& Bitmap() { return Bits; }
  const TRecordsBitmap& Bitmap() const { return Bits; }

  // Recomputes the set from the candidates it holds on entry (Previous is
  // eoAND when they are a narrowed set, eoNOTDEFINED when every record is a
  // candidate).
  void Update(TExpOperator Previous);

  // Record upkeep after a post: the record's bit set, then judged (cleared
  // when it fails); the answer is whether it passes. The set grows to the
  // table's physical record count first.
  bool VerifyRecord(std::int32_t RecordNumber, const std::uint8_t* RecordData);
  bool UpdateRecord(std::int32_t RecordNumber, const std::uint8_t* RecordData);
  void DeleteRecord(std::int32_t RecordNumber) { Bits.ClearBit(RecordNumber); }

  // Every constant linked to an outer expression takes that expression's
  // current value for RecordData (join and sub-select filters follow the
  // outer row). Context, FieldCallback and LocaleID go to the evaluator.
  void ResetFilterExpression(void* RecordData, std::uint32_t Context,
                             pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

  // Narrows Set (the candidates) to the records Node accepts. An empty set
  // stays empty.
  void EvaluateFilter(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous);
  // The record scan: Node (or the callback when Node is null) judges every
  // candidate; after eoAND only the set records are read, otherwise every
  // record is a candidate.
  void BuildNonIndexedBitmap(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous);
  // Clears the bits of deleted records.
  void BuildNonDeletedBitmap(TRecordsBitmap& Set);

 private:
  // The levelled steps of EvaluateFilter for a node with a column.
  void EvaluateNot(TRecordsBitmap& Set, TExpToken* Node);
  void EvaluateAnd(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous);
  void EvaluateOr(TRecordsBitmap& Set, TExpToken* Node, TExpOperator Previous);
  void ResetNode(TExpToken* Node, void* RecordData, std::uint32_t Context,
                 pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID);

  TCursorFilters& Filters;
  bool OwnsExpression = false;
  TExpToken* Expression = nullptr;
  std::intptr_t CallbackData = 0;
  pFilterRecordCallback Callback = nullptr;
  TRecordsBitmap Bits;
  bool Active = false;
  TOptimizeLevel OptimizeLevel = olNone;
  bool UsesPriorFilters = false;
  bool Rewritten = false;
  std::uint32_t Id = 0;
  std::uint32_t RemoteHandle = 0;
};

}  // namespace vorlex
