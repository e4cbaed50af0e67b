// When a buffered file's miss asks its reader how many blocks to read.
#include "engine/foundation/cache/read_ahead_policy.h"

namespace vorlex {

namespace {

// Questions in a row answered with one block before the file stops asking
// every time, and how often it asks again then.
constexpr int LoneAnswersBeforeQuiet = 4;
constexpr int QuietMissesPerQuestion = 16;

}  // namespace

bool TReadAheadPolicy::Asks(const TDataCursor* Cursor, int Number, std::uint8_t Direction) {
  if (Cursor != LastAsker || Direction != LastDirection) {
    LastAsker = Cursor;
    LastDirection = Direction;
    LoneAnswers = 0;
    QuietMisses = 0;
    return true;
  }
  // A reader that goes on where its last read ended may be walking a run
  // of neighbouring blocks: it is asked, whatever it answered before.
  if (Number == NextMiss || LoneAnswers < LoneAnswersBeforeQuiet) return true;
  if (++QuietMisses < QuietMissesPerQuestion) return false;
  QuietMisses = 0;
  return true;
}

}  // namespace vorlex
