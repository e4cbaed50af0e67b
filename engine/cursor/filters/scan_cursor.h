// The filters whose records the running filter evaluation reads, known to
// the evaluator's column callback on this thread without a look-up in the
// object registry for every column of every record. Set for the length of
// one evaluation and restored afterwards (evaluations may nest).
#pragma once

#include <cstdint>

#include "engine/cursor/filters/filter_owner.h"
#include "engine/foundation/objects/safe_object.h"

namespace vorlex {

class TCursorFilters;

class TScanCursor {
 public:
  // Filters are those of the cursor with handle Handle.
  TScanCursor(TCursorFilters& Filters, std::uint32_t Handle)
      : Saved(Current), SavedHandle(CurrentHandle) {
    Current = &Filters;
    CurrentHandle = Handle;
  }
  ~TScanCursor() {
    Current = Saved;
    CurrentHandle = SavedHandle;
  }
  TScanCursor(const TScanCursor&) = delete;
  TScanCursor& operator=(const TScanCursor&) = delete;

  // The filters of the cursor with handle Handle: the running evaluation's,
  // else those of the live cursor the registry knows by it; null for none.
  static TCursorFilters* Find(std::uint32_t Handle) {
    if (Current != nullptr && CurrentHandle == Handle) return Current;
    auto* Owner = dynamic_cast<TFilterOwner*>(TSafeObject::FromHandle(Handle));
    return Owner != nullptr ? &Owner->OwnedFilters() : nullptr;
  }

 private:
  TCursorFilters* Saved;
  std::uint32_t SavedHandle;
  static thread_local TCursorFilters* Current;
  static thread_local std::uint32_t CurrentHandle;
};

}  // namespace vorlex
