/*
 * Refuses an overlong path by raising a database error, and otherwise hands back the caller's own
 * string.
 */
#include "engine/components/engine/checked_path.h"

#include "engine/foundation/os/short_string.h"
#include "platform/data/data_errors.h"

namespace vorlex {

const std::string& CheckedPathLength(const std::string& Path) {
  if (Path.size() > MaxShortStringLength) DatabaseErrorFmt(SPathTooLong, {Path});
  return Path;
}

}  // namespace vorlex
