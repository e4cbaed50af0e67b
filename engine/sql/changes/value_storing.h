// Storing one evaluated value into one column of a record being inserted or
// updated, the same for INSERT, INSERT ... SELECT and UPDATE:
// - NULL sets the field to NULL, except that an UPDATE of a BLOB column
//   truncates the BLOB to length 0;
// - a BLOB column gets the value as its whole content (a string or memo
//   without its closing zero byte); an UPDATE truncates it first. The BLOB
//   is opened as the engine's own, so the post that writes the record lets
//   its buffer go: a statement holds none open from one row to the next;
// - any other column gets up to 513 bytes of the value, converted to the
//   column's type, size and scale when the types differ. A value that does
//   not convert, or a number outside the range of an integer column, raises
//   the execution error "Internal error: type mismatch between column <c>
//   and constant value <v> in INSERT statement" (UPDATE statement).
#pragma once

#include <cstdint>

#include "engine/expressions/evaluator/evaluate_expression.h"

namespace vorlex {

class TDataQuery;
class TDataCursor;
struct TUpdateField;
struct TUpdateValue;
struct TStatementParameters;

enum class TStoreMode : std::uint8_t { Insert, Update };

// Where the values' columns are read from while they are evaluated: by
// default the source tables' current records.
struct TValueSource {
  void* RecordBuffer = nullptr;
  pEvaluateFieldCallback FieldCallback = nullptr;  // null: the source tables
  std::intptr_t UserData = 0;                      // given to FieldCallback
  // When set, value N is a parameter marker whose bytes lie in this block's
  // value N rather than in the marker, in the shape the marker is bound in.
  const TStatementParameters* ValuesInBlock = nullptr;
  // The values' trees hold their values already (EvaluateUpdateValues, or
  // values put back into them): they are stored as they stand.
  bool Evaluated = false;
};

// Evaluates the value and stores it into the column of Record (a record
// image of Cursor, the target's cursor).
void StoreUpdateValue(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t* Record,
                      TUpdateField& Field, TUpdateValue& Value, TStoreMode Mode,
                      const TValueSource& Source = {});

// Evaluates every value of the query for the rows the source tables stand
// on, storing none.
void EvaluateUpdateValues(TDataQuery& Query, const TValueSource& Source = {});

// Stores every value of the query into its column of Record.
void StoreUpdateValues(TDataQuery& Query, TDataCursor& Cursor, std::uint8_t* Record,
                       TStoreMode Mode, const TValueSource& Source = {});

// A row that was not written: lets go the BLOB buffers its values opened on
// Cursor, which no post freed (an emptied value among them, which a
// cancel of the edit would pass over as NULL). Never raises: the row's own
// failure is the one to report.
void ReleaseStoredBlobs(TDataCursor& Cursor) noexcept;

}  // namespace vorlex
