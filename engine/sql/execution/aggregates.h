// The arithmetic of aggregate columns over result records: the value a row
// brings (MassageCalculatedField), combining a row into its group
// (ProcessCalculation, TGroupMerger), finishing AVG and STDDEV
// (CalculateGroupRecord) and running sums across groups. Values are read
// and written in place in record images of the result cursor: a field is
// its has-value byte followed by its stored value.
//
// Helper columns: AVG keeps its count in CountFieldNumber and, for 32-bit
// results (dates, times, widened 16-bit integers), its total in a 64-bit
// SumFieldNumber so that the total never wraps; STDDEV keeps the sum of
// squares in the column itself, the count and the float sum in helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/model/sql_enums.h"

namespace vorlex {

class TDataQuery;
class TDataCursor;
struct TResultField;
struct TFieldDefinition;

// One value a row brings: its type and its stored bytes (null when NULL).
struct TSourceValue {
  std::uint8_t DataType = 0;
  const void* Data = nullptr;
};

// An aggregate column of a result cursor with the definitions of its own
// field and its helper fields, looked up once for a run rather than for
// every row. Count is set for AVG and STDDEV, Sum whenever the column has a
// sum helper.
struct TAggregateSlots {
  const TResultField* Field = nullptr;
  const TFieldDefinition* Column = nullptr;
  const TFieldDefinition* Count = nullptr;
  const TFieldDefinition* Sum = nullptr;
};
TAggregateSlots ResolveAggregateSlots(TDataCursor& Result, const TResultField& Field);

// Writes the row's value of an aggregate column into Record (and its
// helper columns): COUNT 1, or 0 for a NULL value, so that a count is
// never NULL; AVG the widened value and count 1; STDDEV the square, the
// float sum and count 1; others the widened value. NULL leaves the column
// NULL.
void PutAggregateValue(const TAggregateSlots& Slots, const TSourceValue& Value,
                       std::uint8_t* Record);

// Widens Value for the aggregate into Out (8 bytes, or 34 for BCD) and
// returns Out's type: 16-bit integers to 32 bits and 32-bit integers to 64
// bits for SUM, RUNSUM and AVG; a float square for STDDEV; a float for the
// STDDEV sum; the 32-bit integer 1 for COUNT; others unchanged.
std::uint8_t MassageCalculatedField(TResultCalculation Calculation, std::uint8_t DataType,
                                    const void* Value, void* Out);

// Combines the non-NULL New value (stored bytes) into Group (stored bytes,
// GroupIsNull telling whether it holds one) for a column of Definition.
void ProcessCalculation(TResultCalculation Calculation, const TFieldDefinition& Definition,
                        bool GroupIsNull, std::uint8_t* Group, const std::uint8_t* New,
                        std::int32_t LocaleID);

// Merges rows into their groups for one run: the aggregate columns of a
// row record are combined into its group record. The field definitions
// and the locale are taken once. REQUIRES: the result cursor stays open on
// the same table while it is in use.
class TGroupMerger {
 public:
  TGroupMerger(TDataQuery& Query, TDataCursor& Result);
  // Merges the aggregate columns of New into Group.
  void Merge(const std::uint8_t* New, std::uint8_t* Group) const;

 private:
  std::vector<TAggregateSlots> FAggregates;
  std::int32_t FLocaleID;
};
// Turns the totals of AVG and STDDEV columns into their values.
void CalculateGroupRecord(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record);
// The running record takes the first group's RUNSUM values.
void InitializeRunSum(TDataQuery& Query, TDataCursor& Result, const std::uint8_t* Record,
                      std::uint8_t* Running);
// Adds a later group's RUNSUM values into the running record and writes the
// running totals back into the group.
void RunSumRecords(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record,
                   std::uint8_t* Running);

}  // namespace vorlex
