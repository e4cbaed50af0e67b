/*
 * Holds one BLOB block in memory and moves it to and from its stored image, the block header
 * followed by the data area. Read splits an image, the setters and data methods change the block
 * and mark it modified, and Write builds the image again and clears the mark. Code that changes
 * BlockHeader.Length must call FollowLength afterwards, or the base class's Size no longer matches
 * it.
 */
#include "engine/storage/blobfile/block_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/errors/error_codes.h"

namespace vorlex {

TBlock::TBlock(TBufferedFile* Owner) : TBuffer(Owner) {
  FollowLength();
}

// The buffer size in use is the block's used length, never beyond the area.
void TBlock::FollowLength() {
  Size = static_cast<std::uint16_t>(std::min<int>(BlockHeader.Length, DataAreaSize()));
}

void TBlock::Copy(TBuffer* Other) {
  // Other must be a TBlock, as the cast does not check it.
  auto* Source = static_cast<TBlock*>(Other);
  Modified = Source->Modified;
  Number = Source->Number;
  BlockHeader = Source->BlockHeader;
  // The smaller of the two areas bounds the copy, so blocks of different sizes cannot overrun each
  // other.
  const std::size_t Count = std::min(Data.size(), Source->Data.size());
  std::memcpy(Data.data(), Source->Data.data(), Count);
  FollowLength();
}

void TBlock::Initialize(std::uint8_t /*Kind*/) {
  std::fill(Data.begin(), Data.end(), '\0');
  BlockHeader = TBlockHeader{};
  Modified = false;
  FollowLength();
}

void TBlock::Read(char* Image) {
  File->DecipherImage(Image, BlockHeaderSize + DataAreaSize());
  BlockHeader = ReadBlockHeader(reinterpret_cast<const std::uint8_t*>(Image));
  std::memcpy(Data.data(), Image + BlockHeaderSize, Data.size());
  Modified = false;
  FollowLength();
}

void TBlock::Write(char* Image) {
  WriteBlockHeader(BlockHeader, reinterpret_cast<std::uint8_t*>(Image));
  std::memcpy(Image + BlockHeaderSize, Data.data(), Data.size());
  // Enciphering comes last, over header and data together, and works on the image only, so the
  // cached block stays plain.
  File->EncipherImage(Image, BlockHeaderSize + DataAreaSize());
  Modified = false;
}

void TBlock::SetLength(std::uint16_t Value) {
  if (BlockHeader.Length == Value) return;
  BlockHeader.Length = Value;
  FollowLength();
  Modified = true;
}

void TBlock::SetTotalLength(std::int32_t Value) {
  if (BlockHeader.TotalLength == Value) return;
  BlockHeader.TotalLength = Value;
  Modified = true;
}

void TBlock::SetSignature(std::int32_t Value) {
  if (BlockHeader.BlobSignature == Value) return;
  BlockHeader.BlobSignature = Value;
  Modified = true;
}

void TBlock::SetPrevNumber(std::int32_t Value) {
  if (BlockHeader.PrevNumber == Value) return;
  BlockHeader.PrevNumber = Value;
  Modified = true;
}

void TBlock::SetNextNumber(std::int32_t Value) {
  if (BlockHeader.NextNumber == Value) return;
  BlockHeader.NextNumber = Value;
  Modified = true;
}

std::uint16_t TBlock::GetBlockData(std::uint16_t Offset, std::uint16_t Length, char* Dest) {
  if (Length > DataAreaSize()) File->RaiseTableError(VORLEX_INVALIDBLOBLEN);
  // Only the used bytes from Offset on are handed out, so that neither a
  // damaged Length nor a large Offset reads beyond the data area.
  const int Used = std::min<int>(BlockHeader.Length, DataAreaSize());
  // With 100 bytes used, 50 asked for at offset 90 give 10; at offset 120 the difference is -20
  // and the result 0.
  const int Count = std::max(0, std::min<int>(Length, Used - Offset));
  if (Count > 0) std::memcpy(Dest, Data.data() + Offset, static_cast<std::size_t>(Count));
  return static_cast<std::uint16_t>(Count);
}

std::uint16_t TBlock::PutBlockData(std::uint16_t Offset, std::uint16_t Length, const char* Source) {
  // The sum is compared as an int, since in 16 bits 65000 + 1000 would wrap to 464 and pass the
  // test.
  if (static_cast<int>(Offset) + Length > DataAreaSize())
    File->RaiseTableError(VORLEX_INVALIDBLOBLEN);
  // The used length may also shrink: 10 bytes put at offset 0 of a block with 200 used leave it
  // with 10.
  SetLength(static_cast<std::uint16_t>(Offset + Length));
  if (Length > 0) std::memcpy(Data.data() + Offset, Source, Length);
  // Needed because SetLength returns early when the length stays the same, though the bytes may
  // have changed.
  Modified = true;
  return Length;
}

void TBlock::TruncateBlockData(std::uint16_t Length) {
  if (Length >= DataAreaSize()) File->RaiseTableError(VORLEX_INVALIDBLOBLEN);
  SetLength(Length);
  // Write stores the whole data area, so the cut bytes would otherwise still reach the file.
  std::fill(Data.begin() + Length, Data.end(), '\0');
  Modified = true;
}

}  // namespace vorlex
