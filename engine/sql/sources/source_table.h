// One table named by an SQL statement (in FROM, as the target of INSERT,
// UPDATE or DELETE, in a JOIN, or opened for LASTAUTOINC and IDENT_CURRENT).
// A source table opens its own database handle and cursor, keeps the current
// record of its table in a buffer and owns the joins that lead from it to the
// tables read after it. The joins form a tree rooted at the driver (the
// query's first source table); joined rows come from nested loops, depth
// first through that tree, each join restricting its target's cursor with a
// filter in which the values of the rows already read stand as constants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/objects/safe_object.h"
#include "engine/foundation/strings/plan_texts.h"
#include "engine/sql/model/tree_ptr.h"

namespace vorlex {

class TDataQuery;
class TDataCursor;
class TDataDirectory;
class TJoin;
class TJoinRange;

// The table part of a name written as "database\table" or with a path,
// without the engine's table-file extensions.
std::string StripTableFileName(const std::string& Name);

// A safe object, so that the evaluator's table services can tell a source
// table from a cursor behind an expression node's table pointer.
class TSourceTable : public TSafeObject {
 public:
  // Also makes sure the evaluator's table services answer for source tables.
  explicit TSourceTable(TDataQuery* AQuery);
  // Frees the scan tokens, the joins (last first, each dropping its filter),
  // the record buffer and the cursor, then closes the database handle.
  ~TSourceTable() override;
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  // --- Naming (both do nothing once the cursor is open) --------------------
  // Takes a name as written: the part after the last "\" or "/" without a
  // table-file extension becomes the table name, the part before it (if
  // any) the database name; the alias defaults to the table name.
  void SetTableName(const std::string& Name);
  void SetAlias(const std::string& Alias);
  void SetPosition(std::int32_t Line, std::int32_t Column) {
    FLine = Line;
    FColumn = Column;
  }
  void SetOutputOrder(std::int32_t Order) { FOutputOrder = Order; }
  void SetJoinOrder(std::int32_t Order) { FJoinOrder = Order; }
  void SetExclusive(bool Exclusive) { FExclusive = Exclusive; }

  TDataQuery* GetQuery() const { return FQuery; }
  const std::string& GetTableName() const { return FTableName; }
  // The database or directory written before the table; empty means the
  // statement's own database.
  const std::string& GetDatabaseName() const { return FDatabaseName; }
  // The database the table is read from: the written one, else the
  // statement's (its name on a server, "Memory", or its directory path).
  std::string GetResolvedDatabaseName() const;
  const std::string& GetAlias() const { return FAlias; }
  // The name the statement knows the table by: the alias, else the table name.
  const std::string& GetCorrelationName() const { return FAlias.empty() ? FTableName : FAlias; }
  std::int32_t GetLine() const { return FLine; }
  std::int32_t GetColumn() const { return FColumn; }
  std::int32_t GetOutputOrder() const { return FOutputOrder; }
  std::int32_t GetJoinOrder() const { return FJoinOrder; }
  bool GetExclusive() const { return FExclusive; }

  // --- Opening ---------------------------------------------------------------
  // Opens the table's own database handle (on a server session through the
  // get-path and rights callbacks, with the read right checked) and a
  // cursor on it, read-only unless Writable. Failures are the engine errors
  // of the database and the cursor; the source table stays closed.
  void Open(bool Writable);
  bool GetIsOpen() const { return FCursor != nullptr; }
  TDataCursor* GetCursor() const { return FCursor.get(); }
  // The cursor's physical field number of a column name (0 when unknown).
  std::uint16_t FindField(const std::string& Name) const;
  // A zeroed buffer of the cursor's record size (every column NULL).
  void InitializeCurRecordBuffer();
  std::uint8_t* GetCurRecordBuffer() const { return FCurRecord.get(); }
  bool GetAtEOF() const { return FAtEOF; }
  bool GetAtBOF() const { return FAtBOF; }
  void ClearAtEOF() { FAtEOF = false; }

  // --- Joins -------------------------------------------------------------------
  const std::vector<std::unique_ptr<TJoin>>& Joins() const { return FJoins; }
  // ANDs Tokens onto an existing join to Target of the same type or a
  // Cartesian one (which then takes the type when Tokens are given), else
  // appends a new join. Takes ownership of Tokens.
  TJoin* AddJoin(TJoinType Type, TExpToken* Tokens, TSourceTable* Target);
  // The join of that type to Target, or null.
  TJoin* GetJoin(TJoinType Type, const TSourceTable* Target) const;
  bool IsJoinedTo(TJoinType Type, const TSourceTable* Target) const {
    return GetJoin(Type, Target) != nullptr;
  }
  // 1 + the index of the last join whose target Join depends upon, or 0:
  // where Join goes so that it follows every join it depends upon.
  int GetJoinPosition(const TJoin* Join) const;
  // Takes a join out of the list and hands over its ownership (null when it
  // is not in the list).
  std::unique_ptr<TJoin> ExtractJoin(const TJoin* Join);
  void InsertJoin(int Position, std::unique_ptr<TJoin> Join);
  void RemoveJoin(const TJoin* Join);
  // Frees every join, last first, each dropping its filter from its
  // target's cursor. The query frees all joins before any table.
  void FreeJoins();
  // Every non-Cartesian join's target follows its owner in join order,
  // recursively.
  void BumpJoinOrders();
  // Each join with a condition is reduced (see TJoin::ReduceJoinExpression).
  void ReduceJoins();

  // --- The scan expression of multi-table join conditions ----------------------
  TExpToken* GetJoinScanTokens() const { return FJoinScanTokens.get(); }
  // ANDs Token onto the scan tokens and takes ownership.
  void AddJoinScanTokens(TExpToken* Token);
  bool EvaluateJoinScanExpression();

  // --- Record steps (skip deleted records and rows the scan tokens refuse) --
  void FirstRecord();
  void LastRecord();
  void NextRecord();
  void PriorRecord();
  void RefreshRecord() { ReadNextRecords(); }

  // --- Tree reads: true when a joined row is there ---------------------------
  bool FirstRecordRead();
  // As FirstRecordRead for a cursor that already stands before its first
  // row (reset position, empty current record), as a join's index range
  // leaves it: the move to the beginning is left out.
  bool FirstRecordReadFromStart();
  bool LastRecordRead();
  bool NextRecordRead();
  bool PriorRecordRead();
  bool RefreshRecordRead();
  bool PriorJoinReadNext(int Index);
  bool PriorJoinReadPrior(int Index);
  // The index range a join reads this table through (null: none); forward
  // reads end without a step when it shows no further row. Set and cleared
  // by the join that owns the range.
  void SetJoinRange(const TJoinRange* Range) { FJoinRange = Range; }

 private:
  // FromStart: the cursor stands before its first row (FirstRecordReadFromStart),
  // so that the first read needs no look past the join range's end.
  void ReadNextRecords(bool FromStart = false);
  // FirstRecordRead, with the cursor's move to its beginning or without.
  bool FirstRead(bool AtStart);
  void ReadPriorRecords();
  // Initialises joins from First on, stopping at the first without a row;
  // true when all yield one.
  bool InitializeJoinsFrom(std::size_t First);
  // Initialises every join (so its tables read as NULL).
  void InitializeAllJoins();
  // From a record just read forwards: steps on until one whose joins all
  // start, false at the end of the table.
  bool ReadOnUntilJoinsStart();
  bool IsDriver() const;
  void CloseDatabase();

  TDataQuery* FQuery;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
  std::string FTableName;
  std::string FDatabaseName;
  std::string FAlias;
  std::int32_t FLine = 0;
  std::int32_t FColumn = 0;
  std::int32_t FOutputOrder = 0;  // from 1 in the order the tables were written
  std::int32_t FJoinOrder = 0;
  bool FExclusive = false;
  std::unique_ptr<std::uint8_t[]> FCurRecord;
  std::uint16_t FCurRecordSize = 0;
  std::vector<std::unique_ptr<TJoin>> FJoins;
  TTreePtr FJoinScanTokens;
  const TJoinRange* FJoinRange = nullptr;
  bool FAtBOF = false;
  bool FAtEOF = false;
};

// List-sort comparisons, ascending on output order and on join order.
int CompareOutputOrders(const TSourceTable* A, const TSourceTable* B);
int CompareJoinOrders(const TSourceTable* A, const TSourceTable* B);

}  // namespace vorlex
