// The BLOB file of an older table in the current layout: the header, and
// every block widened to the new block size with its chain values as block
// numbers (they were byte offsets up to version 4).
#include <algorithm>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/repair/stepped_progress.h"
#include "engine/cursor/upgrade/blob_repacking.h"
#include "engine/cursor/upgrade/file_conversions.h"
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/cursor/upgrade/upgrade_file.h"
#include "engine/cursor/upgrade/upgrade_lines.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace {

// Blocks read and written per step.
constexpr int BlocksPerStep = 64;

}  // namespace

void ConvertBlobFile(TUpgradeContext& Context, TUpgradeFile& Old, TUpgradeFile& Temp) {
  const bool Offsets = Context.Version <= 4;
  const std::int32_t OldSize = Context.OldBlobBlockSize;
  const std::int32_t NewSize = Context.Header.BlobBlockSize;
  const auto Number = [&](std::int32_t Value) {
    return Offsets ? LegacyBlobOffsetToNumber(Value, OldSize) : Value;
  };

  std::vector<std::uint8_t> Image(LegacyBlobHeaderSize);
  Old.ReadAt(0, Image.data(), LegacyBlobHeaderSize);
  TBlobHeader Header;
  Header.LastUpdateStamp = GetImageInt32(Image.data(), LegacyBlobStampOffset);
  Header.VersionNum = TableFileVersion;
  Header.SignatureDigest = DataEngine().FileSettings().SignatureDigest;
  Header.FreeChainHead = Number(GetImageInt32(Image.data(), LegacyBlobFreeChainOffset));
  Header.NextBufferNumber = Offsets
                                ? Number(GetImageInt32(Image.data(), LegacyBlobNextBufferOffset))
                                : GetImageInt32(Image.data(), LegacyBlobNextBufferOffset);
  if (Context.Repacking != nullptr) {
    Header.FreeChainHead = 0;
    Header.NextBufferNumber = Context.Repacking->NextBufferNumber();
  }
  if (Header.NextBufferNumber < 1) Header.NextBufferNumber = 1;
  std::vector<std::uint8_t> NewHeader(TableFileHeaderSize, 0);
  WriteBlobHeader(Header, NewHeader.data());
  Context.Cipher.Encipher(NewHeader.data(), TableFileHeaderSize);
  Temp.WriteAt(0, NewHeader.data(), TableFileHeaderSize);
  Context.Cursor.DoLog(BlobHeaderUpgradedLine(Context.TableName));

  // Only the blocks the old file holds are converted: a damaged count far
  // past its end would otherwise write a file of that many zero blocks.
  const std::int64_t Stored =
      OldSize > 0
          ? std::max<std::int64_t>(0, Old.GetSize() - TableFileHeaderSize + OldSize - 1) / OldSize
          : 0;
  const std::int32_t Blocks = static_cast<std::int32_t>(
      std::min<std::int64_t>(BlocksInUse(Header.NextBufferNumber), Stored));
  TSteppedProgress Progress(Context.Cursor, BlobBlocksPhase(Context.TableName));
  if (Context.Repacking != nullptr) {
    Context.Repacking->WriteChains(Temp, Progress);
    Progress.Finish();
    Context.Cursor.DoLog(BlobBlocksUpgradedLine(Blocks, Context.TableName));
    return;
  }
  std::vector<std::uint8_t> OldBlocks(static_cast<std::size_t>(OldSize) * BlocksPerStep);
  std::vector<std::uint8_t> NewBlocks(static_cast<std::size_t>(NewSize) * BlocksPerStep);
  for (std::int32_t First = 1; First <= Blocks; First += BlocksPerStep) {
    const int Batch = static_cast<int>(std::min<std::int32_t>(BlocksPerStep, Blocks - First + 1));
    // A file cut short leaves zero blocks behind: the repair that follows
    // cuts the chains that reach them.
    std::fill(OldBlocks.begin(), OldBlocks.end(), 0);
    Old.ReadSomeAt(BlobBlockOffset(OldSize, First), OldBlocks.data(), OldSize * Batch);
    std::fill(NewBlocks.begin(), NewBlocks.end(), 0);
    for (int i = 0; i < Batch; ++i) {
      std::uint8_t* From = OldBlocks.data() + static_cast<std::size_t>(OldSize) * i;
      std::uint8_t* To = NewBlocks.data() + static_cast<std::size_t>(NewSize) * i;
      Context.Cipher.Unscramble(From, BlockHeaderSize);
      Context.Cipher.Unscramble(From + BlockHeaderSize, OldSize - BlockHeaderSize);
      std::copy(From, From + OldSize, To);
      PutImageInt32(To, BlockHeaderOffset::PrevNumber,
                    Number(GetImageInt32(From, BlockHeaderOffset::PrevNumber)));
      PutImageInt32(To, BlockHeaderOffset::NextNumber,
                    Number(GetImageInt32(From, BlockHeaderOffset::NextNumber)));
      Context.Cipher.Encipher(To, NewSize);
    }
    Temp.WriteAt(BlobBlockOffset(NewSize, First), NewBlocks.data(), NewSize * Batch);
    Progress.Update(First + Batch - 1, Blocks);
  }
  Progress.Finish();
  Context.Cursor.DoLog(BlobBlocksUpgradedLine(Blocks, Context.TableName));
}

}  // namespace vorlex
