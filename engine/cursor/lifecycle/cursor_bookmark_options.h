// Options of a cursor's move to a bookmark (SetToBookmark), and the crack
// flags of a client's cursor that a server cursor takes on before it follows
// its client to the client's bookmark (VerifyBookmarkPosition).
#pragma once

namespace vorlex {

// Every default is false.
struct TBookmarkMoveOptions {
  // The crack flags stay as they were, and the move answers true; without it
  // the answer is whether the cursor stands on the bookmark's own record.
  bool KeepCracks = false;
  // The read runs without looking for other processes' changes first.
  bool NoChangeDetection = false;
};

// Where a client's cursor stands beside its bookmark: before the first
// record, after the last, or (both false) on a record.
struct TClientCracks {
  bool AtBOF = false;
  bool AtEOF = false;
};

}  // namespace vorlex
