// What verify and repair need of the full-text index: its parameters and
// the words each record calls for. The cursor's full-text keys belong to
// the full-text index; until it joins the cursor these hooks stand in for
// it, doing only what the table already allows: no record has full-text
// keys yet, so the only keys a sound full-text index can hold are none
// where no live record or no indexed field exists.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;

// Whether the table's stored full-text parameters read back whole.
bool ReadTextIndexParamsHook(TDataCursor& Cursor);
// Stores the engine's default parameters under the table's locale.
void StoreDefaultTextIndexParamsHook(TDataCursor& Cursor);
// Whether the full-text index holds the words of the live record Record.
bool VerifyTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record,
                           std::int32_t PhysicalNo);
// Adds (rebuild) or removes (a record deleted by the rebuild) the words of
// Record in the full-text index.
void CreateTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record,
                           std::int32_t PhysicalNo);
void RemoveTextIndexesHook(TDataCursor& Cursor, const std::uint8_t* Record,
                           std::int32_t PhysicalNo);
// The walk of the full-text index after the record pass: false when it
// holds keys no record calls for (LiveCount live records were counted).
bool VerifyTextIndexWalkHook(TDataCursor& Cursor, std::int32_t LiveCount);

}  // namespace vorlex
