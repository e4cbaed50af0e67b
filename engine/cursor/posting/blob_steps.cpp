// The BLOB steps of the post sequences: signatures, the flush of the
// changed BLOB buffers, the block numbers written back into the record, the
// release of the buffers and of the copies made for the triggers.
#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

void TRecordPosting::UpdateBlobSignatures(std::uint8_t* /*Stored*/, bool /*Deleting*/) {
  // No BLOB buffers are open yet: nothing to sign.
}

bool TRecordPosting::FlushBlobBuffers() {
  // No BLOB buffers are open yet: nothing written.
  return false;
}

void TRecordPosting::UpdateBlobBlocks(std::uint8_t* /*Stored*/, bool /*Deleting*/) {
  // No BLOB buffers are open yet: the fields keep their block numbers.
}

void TRecordPosting::FreeAllBlobs(bool /*All*/) {
  // No BLOB buffers are open yet: nothing to free.
}

void TRecordPosting::DeleteAllBlobs(std::uint8_t* /*Stored*/) {
  // No BLOB access yet: the chains stay where they are.
}

void TRecordPosting::FreeBlobCopies(std::uint8_t* /*Record*/) {
  // No BLOB copies are made yet: nothing to free.
}

}  // namespace vorlex
