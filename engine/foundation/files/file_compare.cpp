/*
 * Reduces file names, lock starts and record IDs to exactly -1, 0 or 1, so that callers can test
 * the result by value; the functions keep no state and take no lock.
 */
#include "engine/foundation/files/file_compare.h"

#include <string_view>

#include "engine/foundation/files/base_file.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {

namespace {

std::string_view TrimBlanks(std::string_view Text) {
  const std::size_t first = Text.find_first_not_of(' ');
  // A name of blanks alone trims to empty; without this return, substr would get npos as its start
  // and throw.
  if (first == std::string_view::npos) return {};
  const std::size_t last = Text.find_last_not_of(' ');
  return Text.substr(first, last - first + 1);
}

}  // namespace

int CompareFileNames(const TBaseFile* File, const std::string& Name) {
  const int result = OSCompareFileNames(TrimBlanks(File->FileName), TrimBlanks(Name));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int CompareLocks(const TLockRecord* Lock, std::int64_t Offset) {
  if (Lock->Start < Offset) return -1;
  return Lock->Start > Offset ? 1 : 0;
}

int CompareRecordIDs(std::int32_t ID1, std::int32_t ID2) {
  // Compared, never subtracted: the difference of two IDs may not fit.
  if (ID1 < ID2) return -1;
  return ID1 > ID2 ? 1 : 0;
}

}  // namespace vorlex
