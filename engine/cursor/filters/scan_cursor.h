// The cursor whose records the running filter evaluation reads, known to
// the evaluator's column callback on this thread without a look-up in the
// object registry for every column of every record. Set for the length of
// one evaluation and restored afterwards (evaluations may nest).
#pragma once

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

class TScanCursor {
 public:
  explicit TScanCursor(TDataCursor& Cursor) : Saved(Current) { Current = &Cursor; }
  ~TScanCursor() { Current = Saved; }
  TScanCursor(const TScanCursor&) = delete;
  TScanCursor& operator=(const TScanCursor&) = delete;

  // The cursor with handle Handle: the running evaluation's, else the live
  // cursor the registry knows by it; null for none.
  static TDataCursor* Find(std::uint32_t Handle) {
    if (Current != nullptr && Current->Handle() == Handle) return Current;
    return dynamic_cast<TDataCursor*>(TSafeObject::FromHandle(Handle));
  }

 private:
  TDataCursor* Saved;
  static thread_local TDataCursor* Current;
};

}  // namespace vorlex
