// The cached buffer of one BLOB block: the 18-byte block header and the data
// area (block size - 18 bytes). The buffer's size follows the block's Length;
// its storage always spans the whole data area.
#pragma once

#include <cstdint>

#include "engine/foundation/cache/buffer.h"
#include "engine/storage/blobfile/blob_header.h"

namespace vorlex {

class TBlock : public TBuffer {
 public:
  explicit TBlock(TBufferedFile* Owner);

  // The other block's header, length and used bytes.
  void Copy(TBuffer* Other) override;
  // An empty block: header and data zero, unmodified.
  void Initialize(std::uint8_t Kind) override;
  // Deciphers the whole block image in place when encrypted, then takes the
  // header and the data area.
  void Read(char* Image) override;
  // Writes the header and the whole data area, enciphered when encrypted.
  void Write(char* Image) override;

  // Header setters mark the block modified only when the value changes.
  std::uint16_t GetLength() const { return BlockHeader.Length; }
  void SetLength(std::uint16_t Value);
  std::int32_t GetTotalLength() const { return BlockHeader.TotalLength; }
  void SetTotalLength(std::int32_t Value);
  std::int32_t GetSignature() const { return BlockHeader.BlobSignature; }
  void SetSignature(std::int32_t Value);
  std::int32_t GetPrevNumber() const { return BlockHeader.PrevNumber; }
  void SetPrevNumber(std::int32_t Value);
  std::int32_t GetNextNumber() const { return BlockHeader.NextNumber; }
  void SetNextNumber(std::int32_t Value);

  // Copies up to Length bytes from Offset of the used data to Dest and
  // returns the count; 10029 when Length exceeds the data area.
  std::uint16_t GetBlockData(std::uint16_t Offset, std::uint16_t Length, char* Dest);
  // Copies Length bytes to Offset and makes Offset + Length the used length;
  // 10029 when they would not fit the data area.
  std::uint16_t PutBlockData(std::uint16_t Offset, std::uint16_t Length, const char* Source);
  // Cuts the used data to Length and zeroes the rest; 10029 when Length is
  // not below the data area.
  void TruncateBlockData(std::uint16_t Length);

  // Bytes of the data area.
  int DataAreaSize() const { return static_cast<int>(Data.size()); }

  TBlockHeader BlockHeader;

 private:
  void FollowLength();
};

}  // namespace vorlex
