// The BLOB chains of an older table whose block size was not a multiple of
// 8. The new block size is rounded up, and a chain copied block for block
// would then hold blocks that are not full before its last one, which the
// current format does not allow (a repair would cut such a chain short).
// Such a table's chains are therefore written anew: each chain that a live
// record names gets fresh, full blocks in the order the records name them,
// and the records name the new first blocks. Free blocks are not carried
// over. Internal to the upgrade piece.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/cursor/upgrade/upgrade_context.h"

namespace vorlex {

class TSteppedProgress;
class TUpgradeFile;

class TBlobRepacking {
 public:
  // Old: the old BLOB file, open for reading while this object is used.
  TBlobRepacking(const TUpgradeContext& AContext, TUpgradeFile& AOld);
  TBlobRepacking(const TBlobRepacking&) = delete;
  TBlobRepacking& operator=(const TBlobRepacking&) = delete;

  // Whether a table with this header's old and new block sizes needs it.
  static bool Needed(std::int32_t OldBlockSize, std::int32_t NewBlockSize) {
    return OldBlockSize != NewBlockSize;
  }

  // The new first block of the chain that begins at old block First,
  // planned when first named; 0 for a first block outside the file.
  std::int32_t NewFirstBlock(std::int32_t First);
  // Writes every planned chain after the header, reading its data anew
  // from the old file. Answers the blocks written.
  std::int32_t WriteChains(TUpgradeFile& Temp, TSteppedProgress& Progress);
  // Blocks the new file holds + 1.
  std::int32_t NextBufferNumber() const { return NextNew; }

 private:
  struct TChain {
    std::int32_t OldFirst = 0;
    std::int32_t NewFirst = 0;
    std::int32_t Blocks = 0;
  };
  // One old block: its header, chain values as block numbers, and (when
  // asked for) its data bytes.
  struct TOldBlock {
    std::int32_t Next = 0;
    std::int32_t Length = 0;
    std::int32_t Signature = 0;
    std::int32_t TotalLength = 0;
    std::vector<std::uint8_t> Data;
  };
  TOldBlock ReadOld(std::int32_t Number, bool WithData);
  // The chain's data as far as it reaches: at most its total length,
  // stopping at a loop or a block outside the file.
  std::vector<std::uint8_t> ReadChain(std::int32_t First, TOldBlock& Head);

  const TUpgradeContext& Context;
  TUpgradeFile& Old;
  std::int32_t OldBlocks = 0;
  std::int32_t NextNew = 1;
  std::unordered_map<std::int32_t, std::int32_t> Planned;
  std::vector<TChain> Chains;
};

}  // namespace vorlex
