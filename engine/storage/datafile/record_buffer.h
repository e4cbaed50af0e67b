// The cached buffer of one record slot of a data file: its number is the slot
// number and its bytes the record image. Images on disk are enciphered whole
// when the table is encrypted; the buffer always holds them plain.
#pragma once

#include <cstdint>

#include "engine/foundation/cache/buffer.h"
#include "engine/foundation/crypto/md5.h"

namespace vorlex {

class TRecord : public TBuffer {
 public:
  explicit TRecord(TBufferedFile* Owner, const TBlockPlace& Place = {});

  // A record's Read sets all its bytes: they are not cleared first, but
  // for a record whose storage is larger than its size.
  void PrepareForRead(std::uint8_t Kind) override;
  // Deciphers the disk image in place when encrypted and takes it.
  void Read(char* Image) override;
  // Copies the record out and enciphers the copy in place when encrypted.
  void Write(char* Image) override;

  // Every setter except SetOriginalNumber marks the record modified.
  std::uint8_t GetStatus() const;
  void SetStatus(std::uint8_t Value);
  // The next deleted slot when the record is deleted, else 0.
  std::int32_t GetNextFreeNumber() const;
  void SetNextFreeNumber(std::int32_t Value);
  std::int32_t GetOriginalNumber() const;
  void SetOriginalNumber(std::int32_t Value);
  std::int32_t GetID() const;
  void SetID(std::int32_t Value);
  TMD5Digest GetHash() const;
  void SetHash(const TMD5Digest& Value);

  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(Data.data()); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(Data.data()); }
};

}  // namespace vorlex
