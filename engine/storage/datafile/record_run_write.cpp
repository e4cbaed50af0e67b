// Records written to the data file as one run, past the cache: the blocks
// are new and nothing but the writer has them, so there is no buffer to
// keep in step and no image the cache knew to forget beyond the file's own
// bookkeeping of the bytes written over.
#include <limits>

#include "engine/foundation/cache/cache_table.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/table_file_io.h"

namespace vorlex {

void TDataFile::WriteRecordRun(char* Images, std::int32_t First, std::int32_t Count) {
  if (Count <= 0) return;
  const int BlockSize = GetIOBlockSize();
  if (First < 1 || BlockSize <= 0 || Count > GetIOBlocksUsed() - First + 1 ||
      Count > std::numeric_limits<int>::max() / BlockSize)
    CorruptError();
  for (std::int32_t I = 0; I < Count; ++I) {
    // A cached buffer of one of these blocks would hide the bytes written.
    if (FindBuffer(First + I) != nullptr) CorruptError();
    EncipherImage(Images + static_cast<std::ptrdiff_t>(I) * BlockSize, BlockSize);
  }
  const std::int64_t Offset = BlockOffset(First);
  const std::int64_t Bytes = static_cast<std::int64_t>(Count) * BlockSize;
  WriteTableFileBytes(*this, Offset, Images, static_cast<int>(Bytes));
  CacheTable().MarkWritten();
  CountWritePastCache();
}

}  // namespace vorlex
