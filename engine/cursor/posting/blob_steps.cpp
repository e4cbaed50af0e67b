// The BLOB steps of the post sequences: signatures, the flush of the
// changed BLOB buffers, the block numbers written back into the record, the
// release of the buffers and of the copies made for the triggers. The work
// is the cursor's BLOB piece's; the record a post stores is laid out by the
// table's fields.
#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

void TRecordPosting::UpdateBlobSignatures(std::uint8_t* Stored, bool Deleting) {
  // A deleted record's chains are freed, not signed anew.
  if (Deleting) return;
  Blobs.UpdateBlobSignatures(Stored, TBlobFieldList::Physical);
}

bool TRecordPosting::FlushBlobBuffers() {
  return Blobs.FlushBlobBuffers();
}

void TRecordPosting::UpdateBlobBlocks(std::uint8_t* Stored, bool /*Deleting*/) {
  Blobs.UpdateBlobBlocks(Stored, TBlobFieldList::Physical);
}

void TRecordPosting::FreeAllBlobs(bool All) {
  Blobs.FreeAllBlobs(All ? TBlobsToFree::All : TBlobsToFree::InternalOnly);
}

void TRecordPosting::DeleteAllBlobs(std::uint8_t* Stored) {
  Blobs.DeleteAllBlobs(Stored);
}

void TRecordPosting::FreeBlobCopies(std::uint8_t* Record) {
  Blobs.FreeBlobCopies(Record, TBlobFieldList::Logical);
}

bool TRecordPosting::WriteRecordBlobs(std::uint8_t* Stored, bool Deleting) {
  UpdateBlobSignatures(Stored, Deleting);
  const bool Changed = FlushBlobBuffers();
  UpdateBlobBlocks(Stored, Deleting);
  FreeAllBlobs(false);
  return Changed;
}

}  // namespace vorlex
