#include "engine/cursor/filterkeys/filter_key_buffer.h"

#include "engine/cursor/core/data_cursor.h"

namespace vorlex {

int CompareFilterKeys(const TFilterKeyBuffer& Buffer, const char* Key) {
  return Buffer.Cursor->CompareKeys(Buffer.Key.data(), Key, Buffer.Cursor->GetKeyLength());
}

}  // namespace vorlex
