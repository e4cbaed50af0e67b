// A shared index page held by a cursor operation: released when the holder
// goes out of scope, so that an error raised in a descent leaves no page
// taken in the cache.
#pragma once

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

struct THeldPage {
  explicit THeldPage(TDataCursor& ACursor) : Cursor(ACursor) {}
  ~THeldPage() { Cursor.PutPage(Page); }
  THeldPage(const THeldPage&) = delete;
  THeldPage& operator=(const THeldPage&) = delete;

  TDataCursor& Cursor;
  TPage* Page = nullptr;
};

}  // namespace vorlex
