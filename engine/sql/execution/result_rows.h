// Filling one result record from the current joined row, and reading
// result records back: the field callback through which HAVING and the
// expression columns with aggregates read result columns, and the order of
// two result records by the ORDER BY columns.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/expressions/tree/exp_token.h"
#include "engine/sql/execution/aggregates.h"

namespace vorlex {

class TDataQuery;
class TDataCursor;
class TSourceTable;
struct TSelectDecisions;
struct TFieldDefinition;
struct TResultField;

// Fills result records from the source tables' current records for one
// run: every column that is not an expression (and every aggregate) takes
// its value from them; BLOB columns copy the whole BLOB. What each column
// copies or computes, and the field definitions of both sides, are settled
// once, not for every row. REQUIRES: the source and result cursors stay
// open on the same tables while it is in use.
class TResultFiller {
 public:
  explicit TResultFiller(TDataQuery& Query);
  TResultFiller(const TResultFiller&) = delete;
  TResultFiller& operator=(const TResultFiller&) = delete;

  // REQUIRES: Record was initialised by the result cursor.
  void Fill(std::uint8_t* Record) const;

 private:
  enum class TKind : std::uint8_t {
    Copy,       // a stored value of the same type and size, copied whole
    Convert,    // a stored value put through the result cursor
    Blob,       // a whole BLOB
    CountAll,   // COUNT(*)
    Aggregate,  // an aggregate of a source column
    Evaluated,  // an aggregate of an expression, evaluated for the row
  };
  struct TColumn {
    TKind Kind = TKind::Copy;
    TSourceTable* Source = nullptr;
    const TFieldDefinition* From = nullptr;
    const TFieldDefinition* To = nullptr;
    TExpToken* Argument = nullptr;
    TAggregateSlots Slots;
    // A copied column: where its stored bytes (null-flag byte and value)
    // stand in the source and the result record, and how many they are.
    std::uint32_t FromOffset = 0;
    std::uint32_t ToOffset = 0;
    std::uint32_t Bytes = 0;
  };
  void Add(const TResultField& Field);
  void FillColumn(const TColumn& Column, std::uint8_t* Record) const;
  // A column whose stored bytes are copied whole.
  static void Copy(const TColumn& Column, std::uint8_t* Record);

  TDataQuery& FQuery;
  TDataCursor& FResult;
  std::vector<TColumn> FColumns;
};

// Fills Record once, as a TResultFiller made for it would.
void PopulateResultRecord(TDataQuery& Query, std::uint8_t* Record);
// Expression columns without aggregates take their value for the current
// rows (at most 512 bytes; a BLOB value whole). Result is the query's result
// cursor, which the row loops hold.
void EvaluateResultFields(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record);
// Expression columns with aggregates are evaluated over the result record.
void EvaluateAggregateResultFields(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record);
// Whether the group record passes HAVING (true without HAVING).
bool HavingRecord(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record);

// What the result field callback reads: a record of a result cursor.
struct TResultRecordRef {
  TDataCursor* Cursor = nullptr;
  const std::uint8_t* Record = nullptr;
};
// Field callback: reads the node's field number (a result column) from the
// record. RecordBuffer is a TResultRecordRef.
bool EvaluateResultFieldData(std::intptr_t UserData, void* RecordBuffer, TExpToken& Node);
// Evaluates Tree over a record of Cursor; the value is left in Tree.
void EvaluateOverResultRecord(TDataQuery& Query, TExpToken& Tree, TDataCursor& Cursor,
                              const std::uint8_t* Record);

// Negative, 0 or positive as record A sorts before, with or after record B
// by the ORDER BY columns (NULL first, descending items reversed, strings
// by the query's locale and NOCASE).
int CompareByOrderBy(TDataQuery& Query, TDataCursor& Result, const std::uint8_t* A,
                     const std::uint8_t* B);

// Copies the whole BLOB of field From of a source record into field To of
// a record of Target (physical field numbers).
void CopyBlobField(TDataCursor& Source, std::uint8_t* SourceRecord, std::uint16_t From,
                   TDataCursor& Target, std::uint8_t* Record, std::uint16_t To);

// When preparation found BLOB columns (Decided), every source cursor writes
// back and frees the BLOBs the row opened.
void FreeSourceBlobs(TDataQuery& Query, const TSelectDecisions& Decided);

}  // namespace vorlex
