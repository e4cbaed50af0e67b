// A BLOB block of the open table held for the length of a scope: taken from
// the table's cache by number (in range, checked by the caller) and given
// back on every way out.
#pragma once

#include <cstdint>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/blobfile/block_buffer.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

class THeldBlock {
 public:
  // ReadAhead: blocks the BLOB file may read ahead (1 for none). A table
  // that changes under an exclusive repair is a broken table: 8963.
  THeldBlock(TDataCursor& ACursor, std::int32_t Number, std::int32_t ReadAhead = 1)
      : Cursor(ACursor) {
    if (!Cursor.Records().GetBlock(Number, ReadAhead > 1, ReadAhead, Block) || Block == nullptr)
      Cursor.GetTable()->GetBlobFile()->CorruptError();
  }
  ~THeldBlock() {
    if (Block != nullptr) Cursor.Records().PutBlock(Block);
  }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;

  TBlock* operator->() const { return Block; }
  TBlock& operator*() const { return *Block; }

 private:
  TDataCursor& Cursor;
  TBlock* Block = nullptr;
};

}  // namespace vorlex
