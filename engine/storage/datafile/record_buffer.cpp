/*
 * Moves a record between the cache's plain buffer and its disk image, and reads or changes the
 * record's header in place. The header accessors go through Bytes() to the shared record image
 * functions, so the buffer bytes are the only copy of status, link, ID and hash.
 */
#include "engine/storage/datafile/record_buffer.h"

#include <cstring>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/record_image.h"

namespace vorlex {

TRecord::TRecord(TBufferedFile* Owner, const TBlockPlace& Place) : TBuffer(Owner, Place) {
  // The record header accessors stay inside the storage even for a record
  // size that a damaged header made too small.
  if (Data.size() < static_cast<std::size_t>(RecordHeaderSize)) Data.resize(RecordHeaderSize, 0);
}

void TRecord::PrepareForRead(std::uint8_t Kind) {
  // The sizes differ once the constructor has widened the storage: a size of 10 gets 25 bytes, and
  // Read would fill only the first 10.
  if (Data.size() != Size) {
    Initialize(Kind);
    return;
  }
  Modified = false;
}

void TRecord::Read(char* Image) {
  // Deciphering must come before the copy, since the buffer has to hold plain bytes.
  File->DecipherImage(Image, Size);
  if (Size > 0) std::memcpy(Data.data(), Image, Size);
  Modified = false;
}

void TRecord::Write(char* Image) {
  // Enciphering works on the copy in Image, so the cached record stays readable after the write.
  if (Size > 0) std::memcpy(Image, Data.data(), Size);
  File->EncipherImage(Image, Size);
  Modified = false;
}

std::uint8_t TRecord::GetStatus() const {
  return GetRecordStatus(Bytes());
}

void TRecord::SetStatus(std::uint8_t Value) {
  SetRecordStatus(Bytes(), Value);
  Modified = true;
}

std::int32_t TRecord::GetNextFreeNumber() const {
  return GetRecordNextFreeNumber(Bytes());
}

void TRecord::SetNextFreeNumber(std::int32_t Value) {
  SetRecordNextFreeNumber(Bytes(), Value);
  Modified = true;
}

std::int32_t TRecord::GetOriginalNumber() const {
  return GetRecordOriginalNumber(Bytes());
}

void TRecord::SetOriginalNumber(std::int32_t Value) {
  // These are the same four bytes that SetNextFreeNumber writes, so storing one number overwrites
  // the other.
  SetRecordOriginalNumber(Bytes(), Value);
}

std::int32_t TRecord::GetID() const {
  return GetRecordID(Bytes());
}

void TRecord::SetID(std::int32_t Value) {
  SetRecordID(Bytes(), Value);
  Modified = true;
}

TMD5Digest TRecord::GetHash() const {
  return GetRecordHash(Bytes());
}

void TRecord::SetHash(const TMD5Digest& Value) {
  SetRecordHash(Bytes(), Value);
  Modified = true;
}

}  // namespace vorlex
