/*
 * Takes slots from the front of the free chain and puts released ones back there, so the slot
 * released last is reused first. Both functions work on a held record and move the chain head in
 * the file's header.
 */
#include "engine/storage/datafile/record_slots.h"

#include "engine/storage/datafile/record_image.h"

namespace vorlex {

bool TakeFreeRecordSlot(TDataFile& File, TDataCursor* Cursor, TRecord*& Record) {
  Record = nullptr;
  const std::int32_t Number = File.GetNextFreeRecordNumber();
  const bool FromChain = Number == File.Header.FreeChainHead && Number != 0;
  TBuffer* Buffer = nullptr;
  if (!File.GetBuffer(Cursor, 0, Number, false, ReadNoDirection, Buffer)) return false;
  auto* Slot = static_cast<TRecord*>(Buffer);
  if (FromChain) {
    const std::int32_t Next = Slot->GetNextFreeNumber();
    // With 10 blocks in use a link may be 0, which ends the chain, or 1 to 10 except the slot
    // itself.
    if (Slot->GetStatus() != RecordStatusDeleted || Next == Number || Next < 0 ||
        Next > File.GetIOBlocksUsed()) {
      // The buffer is given back first, because the error leaves the function.
      File.PutBuffer(Slot);
      File.CorruptError();
    }
    File.SetNextFreeRecordNumber(Next);
  }
  // This overwrites the link, so Next must have been read before.
  Slot->SetOriginalNumber(Number);
  Record = Slot;
  return true;
}

void ReleaseRecordSlot(TDataFile& File, TRecord* Record, bool CacheTable) {
  Record->SetStatus(RecordStatusDeleted);
  if (CacheTable) return;
  const bool ChainEmpty = File.GetNextFreeRecordNumber() == File.Header.NextBufferNumber;
  // With head 7, releasing slot 3 links 3 to 7 and makes 3 the head.
  Record->SetNextFreeNumber(ChainEmpty ? 0 : File.Header.FreeChainHead);
  File.SetNextFreeRecordNumber(Record->Number);
}

}  // namespace vorlex
