// What verify and repair need of the full-text index, taken from the
// cursor's full-text side: its parameters, the keys each record calls for,
// and the walk that tells whether the index holds keys no record calls for
// (stale keys give wrong query results, so a sound index holds exactly the
// records' keys). Each call leaves the cursor on the index it was on.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;

// Whether the table's stored full-text parameters read back whole; they
// are then the cursor's parameters.
bool ReadTextIndexParamsHook(TDataCursor& Cursor);
// Makes the engine's default parameters under the table's locale the
// cursor's; they are written when the cursor closes.
void StoreDefaultTextIndexParamsHook(TDataCursor& Cursor);
// Whether the full-text index holds every key of the live record Record in
// slot PhysicalNo; KeyCount grows by the number of keys the record calls
// for.
bool VerifyTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record, std::int32_t PhysicalNo,
                           std::int32_t& KeyCount);
// Adds (rebuild) or removes (a record deleted by the rebuild) the keys of
// Record in slot PhysicalNo.
void CreateTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record,
                           std::int32_t PhysicalNo);
void RemoveTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record);
// The walk of the full-text index after the record pass: true when it is
// sound and holds exactly KeyCount keys, the sum the records called for.
bool VerifyTextIndexWalkHook(TDataCursor& Cursor, std::int32_t KeyCount);

}  // namespace vorlex
