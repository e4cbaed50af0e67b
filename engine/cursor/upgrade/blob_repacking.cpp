/*
 * Moves BLOB data to new blocks in two passes over the old file. NewFirstBlock measures an old
 * chain and reserves a run of consecutive new block numbers for it; WriteChains later reads the
 * planned chains again and lays them out at those numbers. Both passes get their data through
 * ReadChain, so the old file must stay unchanged between them. Planning must be complete before
 * WriteChains runs, because a chain named later would not be written.
 */
#include "engine/cursor/upgrade/blob_repacking.h"

#include <algorithm>
#include <unordered_set>

#include "engine/cursor/repair/stepped_progress.h"
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/cursor/upgrade/upgrade_file.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

TBlobRepacking::TBlobRepacking(const TUpgradeContext& AContext, TUpgradeFile& AOld)
    : Context(AContext), Old(AOld) {
  // The division drops an incomplete block at the end of the file. A file no longer than its
  // header gives 0 blocks, and NewFirstBlock then answers 0 for any number.
  const std::int64_t Size = Old.GetSize() - LegacyBlobHeaderSize;
  OldBlocks = Size > 0 ? static_cast<std::int32_t>(Size / Context.OldBlobBlockSize) : 0;
}

TBlobRepacking::TOldBlock TBlobRepacking::ReadOld(std::int32_t Number, bool WithData) {
  const std::int32_t Size = Context.OldBlobBlockSize;
  std::vector<std::uint8_t> Image(static_cast<std::size_t>(WithData ? Size : BlockHeaderSize));
  Old.ReadAt(BlobBlockOffset(Size, Number), Image.data(), static_cast<int>(Image.size()));
  // The block header and the data after it are unscrambled as two separate messages, which is what
  // lets a caller read the header alone.
  Context.Cipher.Unscramble(Image.data(), BlockHeaderSize);
  TOldBlock Block;
  const std::int32_t Next = GetImageInt32(Image.data(), BlockHeaderOffset::NextNumber);
  // Up to version 4 the link is stored as a file offset, so it is turned into a block number here
  // and the chain walk need not know the version.
  Block.Next = Context.Version <= 4 ? LegacyBlobOffsetToNumber(Next, Size) : Next;
  // The stored length is capped at the block's data area, so the copy below cannot run past Image.
  Block.Length = std::min<std::int32_t>(GetImageUInt16(Image.data(), BlockHeaderOffset::Length),
                                        Size - BlockHeaderSize);
  Block.Signature = GetImageInt32(Image.data(), BlockHeaderOffset::BlobSignature);
  Block.TotalLength = GetImageInt32(Image.data(), BlockHeaderOffset::TotalLength);
  if (WithData) {
    Context.Cipher.Unscramble(Image.data() + BlockHeaderSize, Size - BlockHeaderSize);
    Block.Data.assign(Image.begin() + BlockHeaderSize,
                      Image.begin() + BlockHeaderSize + Block.Length);
  }
  return Block;
}

std::vector<std::uint8_t> TBlobRepacking::ReadChain(std::int32_t First, TOldBlock& Head) {
  std::vector<std::uint8_t> Data;
  std::unordered_set<std::int32_t> Seen;
  const std::int64_t Total = std::max<std::int32_t>(0, Head.TotalLength);
  // The Seen test comes last, so a number is recorded just when its block is about to be read;
  // meeting it again ends the walk.
  for (std::int32_t Number = First; Number >= 1 && Number <= OldBlocks &&
                                    static_cast<std::int64_t>(Data.size()) < Total &&
                                    Seen.insert(Number).second;) {
    const TOldBlock Block = ReadOld(Number, true);
    const std::size_t Take =
        std::min<std::size_t>(Block.Data.size(), static_cast<std::size_t>(Total) - Data.size());
    Data.insert(Data.end(), Block.Data.begin(),
                Block.Data.begin() + static_cast<std::ptrdiff_t>(Take));
    Number = Block.Next;
  }
  return Data;
}

std::int32_t TBlobRepacking::NewFirstBlock(std::int32_t First) {
  if (First < 1 || First > OldBlocks) return 0;
  // A chain named twice keeps its first plan, so both references get the same new block and the
  // data is written once.
  if (const auto Found = Planned.find(First); Found != Planned.end()) return Found->second;
  TOldBlock Head = ReadOld(First, false);
  const std::vector<std::uint8_t> Data = ReadChain(First, Head);
  const std::int32_t Room = Context.Header.BlobBlockSize - BlockHeaderSize;
  // Rounds up to whole blocks: with a Room of 100, 250 bytes give (250 + 99) / 100 = 3. An empty
  // chain still gets one block, so its reference stays nonzero.
  const auto Blocks =
      std::max<std::int32_t>(1, (static_cast<std::int32_t>(Data.size()) + Room - 1) / Room);
  Chains.push_back({.OldFirst = First, .NewFirst = NextNew, .Blocks = Blocks});
  Planned[First] = NextNew;
  NextNew += Blocks;
  return Chains.back().NewFirst;
}

std::int32_t TBlobRepacking::WriteChains(TUpgradeFile& Temp, TSteppedProgress& Progress) {
  const std::int32_t Size = Context.Header.BlobBlockSize;
  const std::int32_t Room = Size - BlockHeaderSize;
  std::int64_t Done = 0;
  for (const TChain& Chain : Chains) {
    TOldBlock Head = ReadOld(Chain.OldFirst, false);
    const std::vector<std::uint8_t> Data = ReadChain(Chain.OldFirst, Head);
    std::vector<std::uint8_t> Blocks(static_cast<std::size_t>(Size) * Chain.Blocks, 0);
    for (std::int32_t i = 0; i < Chain.Blocks; ++i) {
      std::uint8_t* Block = Blocks.data() + static_cast<std::size_t>(Size) * i;
      const std::size_t From = static_cast<std::size_t>(Room) * i;
      const std::size_t Length =
          From < Data.size() ? std::min<std::size_t>(Room, Data.size() - From) : 0;
      TBlockHeader Header;
      // The blocks of a chain are neighbours, so links follow from the index: NewFirst 5 with 3
      // blocks gives previous numbers 0, 5, 6 and next numbers 6, 7, 0.
      Header.PrevNumber = i == 0 ? 0 : Chain.NewFirst + i - 1;
      Header.NextNumber = i + 1 == Chain.Blocks ? 0 : Chain.NewFirst + i + 1;
      Header.Length = static_cast<std::uint16_t>(Length);
      Header.BlobSignature = Head.Signature;
      Header.TotalLength = i == 0 ? Head.TotalLength : 0;
      WriteBlockHeader(Header, Block);
      if (Length > 0)
        std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(From), Length,
                    Block + BlockHeaderSize);
      // Each block is enciphered whole, header and zero padding included, so this must follow the
      // copy of the data.
      Context.Cipher.Encipher(Block, Size);
    }
    Temp.WriteAt(BlobBlockOffset(Size, Chain.NewFirst), Blocks.data(),
                 static_cast<int>(Blocks.size()));
    Done += Chain.Blocks;
    Progress.Update(Done, NextNew - 1);
  }
  return NextNew - 1;
}

}  // namespace vorlex
