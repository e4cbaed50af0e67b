/*
 * Turns record and semaphore numbers into byte regions counted downward from the layout's offsets;
 * no lock is taken here.
 */
#include "engine/storage/datafile/data_file_locks.h"

namespace vorlex {

TLockRegion RecordLockRegion(const TDataFileLockLayout& Layout, std::int32_t Number) {
  return {Layout.DataFileMaxOffset - Number, 1};
}

TLockRegion RecordRunLockRegion(const TDataFileLockLayout& Layout, std::int32_t First,
                                std::int32_t Count) {
  // With First 5 and Count 3 the region starts at DataFileMaxOffset - 7 and ends on record 5's
  // byte, DataFileMaxOffset - 5.
  return {Layout.DataFileMaxOffset - First - (Count - 1), Count};
}

TLockRegion TableLockRegion(const TDataFileLockLayout& Layout) {
  return {Layout.DataFileMaxOffset - Layout.TableLockSize, Layout.TableLockSize};
}

TLockRegion SemaphoreLockRegion(const TDataFileLockLayout& Layout, std::int32_t Number) {
  return {Layout.SemaphoreLockOffset - Number, 1};
}

}  // namespace vorlex
