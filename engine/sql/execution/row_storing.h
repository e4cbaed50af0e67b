// What the plain and distinct executors share: keeping source record IDs
// in the result, reading the driver in the order of the index that answers
// ORDER BY, and the choice between appending a row and AddTopRow.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataQuery;
class TDataCursor;
class TLaterResultKeys;
class TSourceTable;

// For one run: the result keeps the driver's record IDs when its table has
// only the automatic primary index and the query reads one table. The
// switch is cleared again at the end of the scope.
class TKeptRecordIDs {
 public:
  explicit TKeptRecordIDs(TDataQuery& Query);
  ~TKeptRecordIDs();
  TKeptRecordIDs(const TKeptRecordIDs&) = delete;
  TKeptRecordIDs& operator=(const TKeptRecordIDs&) = delete;

  // Gives Row the driver's current record ID when IDs are kept.
  void Apply(std::uint8_t* Row) const;

 private:
  TDataQuery& FQuery;
  const TSourceTable* FDriver;
  bool FKeep = false;
};

// For one run: the driver reads through the index that answers ORDER BY
// (when one does and TOP asked for it); its index before is restored.
class TDriverOrder {
 public:
  explicit TDriverOrder(TDataQuery& Query);
  ~TDriverOrder();
  TDriverOrder(const TDriverOrder&) = delete;
  TDriverOrder& operator=(const TDriverOrder&) = delete;

 private:
  TDataCursor* FCursor = nullptr;
  std::uint8_t FPrevious = 0;
};

// Whether TResultRowStore appends every row (no TOP, merges follow, or the
// rows come in result order), so that nothing reads the result while they
// come.
bool AppendsEveryRow(const TDataQuery& Query);

// Stores the rows of a run: each appended when AppendsEveryRow, otherwise
// through AddTopRow. An appended row's unique keys are looked up only when
// it keeps its source record ID; its keys wait for Later when that is
// active. What this asks of the query and the result cursor is settled
// once, when the run starts.
// REQUIRES: the result table's unique indexes all end in the record ID (as
// the result tables the SELECT preparation defines do); the query's TOP,
// merges and ORDER BY, the result cursor's flags and Later's activity stay
// as they are while the run stores rows (they do until Later finishes).
class TResultRowStore {
 public:
  TResultRowStore(TDataQuery& Query, std::uint8_t* Scratch, TLaterResultKeys* Later = nullptr);
  TResultRowStore(const TResultRowStore&) = delete;
  TResultRowStore& operator=(const TResultRowStore&) = delete;

  // Stores Row; whether it was stored (TOP may keep it out).
  bool Store(std::uint8_t* Row) const;

 private:
  TDataQuery& FQuery;
  TDataCursor& FResult;
  std::uint8_t* FScratch;
  TLaterResultKeys* FLater;
  bool FAppends = false;
  // Appended rows go to Later's private appends, their keys to Later.
  bool FPrivate = false;
};

// Appends Row to a result table without moving its cursor; its unique keys
// are looked up only when the cursor keeps source record IDs. On a private
// temporary result a failed append is not undone in the caches: the table
// is emptied instead and the failure raised (an INTO table keeps the undo).
// The row gets no index key when Later is given and active; Later keeps it.
// REQUIRES: the result table's unique indexes all end in the record ID.
void AppendResultRow(TDataCursor& Result, std::uint8_t* Row, TLaterResultKeys* Later = nullptr);

}  // namespace vorlex
