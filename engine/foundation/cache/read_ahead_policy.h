// TReadAheadPolicy: when a buffered file's miss asks its reader how many
// blocks to read at once. The question costs the cursor a look at its set
// or its index, and a reader that looks blocks up at random (a join's inner
// table) answers one block every time: a reader that answered so several
// times in a row is asked only on every so many of its misses after that,
// and whenever a miss follows on from its last read (a walk along
// neighbouring blocks); another reader or direction is asked at once. The
// policy changes only what is read, never what is handed out.
#pragma once

#include <cstdint>

namespace vorlex {

class TDataCursor;

// Read-ahead directions.
inline constexpr std::uint8_t ReadNoDirection = 0;
inline constexpr std::uint8_t ReadForward = 1;
inline constexpr std::uint8_t ReadBackward = 2;

class TReadAheadPolicy {
 public:
  // Whether the miss of block Number by Cursor in Direction asks the reader.
  bool Asks(const TDataCursor* Cursor, int Number, std::uint8_t Direction);
  // The reader answered Count blocks.
  void NoteAnswer(int Count) { LoneAnswers = Count > 1 ? 0 : LoneAnswers + 1; }
  // A miss of block Number read Count blocks, backward or forward.
  void NoteRead(int Number, int Count, bool Backward) {
    NextMiss = Backward ? Number - Count : Number + Count;
  }

 private:
  const TDataCursor* LastAsker = nullptr;  // never dereferenced
  std::uint8_t LastDirection = ReadNoDirection;
  int LoneAnswers = 0;  // questions in a row answered with one block
  int QuietMisses = 0;  // misses not asked since the last question
  int NextMiss = 0;     // the block after the last miss's read, in its direction
};

}  // namespace vorlex
