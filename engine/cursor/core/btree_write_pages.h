// Page taking for the insert and delete descents. They run under the table
// write lock (or on an exclusive cursor), where page fetches report no
// changes; a fetch that still fails is retried once and then taken for a
// damaged index.
#pragma once

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {

inline void TakeWritePage(TDataCursor& Cursor, std::int32_t Number, TPage*& Page) {
  if (Number >= 1 && (Cursor.GetPage(Number, Page) || Cursor.GetPage(Number, Page))) return;
  RaiseEngineError(VORLEX_INDEXCORRUPT, {.DatabaseName = Cursor.GetProperDataDirectoryName(),
                                         .TableName = Cursor.GetProperTableName()});
}

}  // namespace vorlex
