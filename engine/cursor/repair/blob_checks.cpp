// The BLOB side of verify and repair: the check of one chain, the recovery
// of a deleted value's chain from the free-block chain, and the space the
// BLOB file uses.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/repair/held_block.h"
#include "engine/cursor/repair/repair_lines.h"
#include "engine/cursor/repair/table_repair.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

// Follows the chain from its first block, holding each block's signature and length against the
// record's signature and the total stored in the first block. The caller has already checked that
// FirstBlock lies within the file. A repair that gives the chain up sets Chain.FirstBlock to 0,
// which tells the caller to clear the field. Blocks re-signed under IgnoreSignature do not make
// the result false.
bool TTableRepair::RepairBlob(TRepairMode Mode, TBlobChainRef& Chain, bool IgnoreSignature) {
  if (Chain.FirstBlock == 0) return true;
  const bool Fixing = Mode == TRepairMode::Repair;
  const auto Report = [&](TBlobFault Fault) {
    Cursor.DoLog(BlobFaultLine(Mode, Fault, Chain.PhysicalNo, Chain.RecordID));
  };
  const std::int32_t BlocksUsed = Cursor.GetPhysicalBlocksUsed();
  const std::int32_t DataSize = Cursor.Records().GetBlobBlockBufferSize();
  THeldBlock First(Cursor, Chain.FirstBlock);
  if (First->GetSignature() != Chain.Signature) {
    if (!IgnoreSignature) {
      Report(TBlobFault::ForeignFirstBlock);
      if (Fixing) Chain.FirstBlock = 0;
      // By its signature the block is another value's, so it is left untouched and the record
      // merely loses its reference.
      return false;
    }
    if (Fixing) First->SetSignature(Chain.Signature);
  }
  if (Fixing) First->SetPrevNumber(0);
  const std::int32_t Total = First->GetTotalLength();
  // Later blocks of a value carry a total length of 0, so a block without a positive total cannot
  // start one.
  if (Total <= 0) {
    Report(TBlobFault::SizeMismatch);
    if (Fixing) Chain.FirstBlock = 0;
    return false;
  }
  bool Sound = true;
  std::int64_t Sum = 0;
  std::unordered_set<std::int32_t> Visited{Chain.FirstBlock};
  // The block the walk stands on; the first block stays held throughout.
  std::unique_ptr<THeldBlock> Later;
  TBlock* Current = &*First;
  // Cuts the chain behind the current block, which stays part of the value: its length is still
  // added after the loop. A cut therefore often logs a second line, the size mismatch.
  const auto EndWalk = [&](TBlobFault Fault) {
    Report(Fault);
    if (Fixing) Current->SetNextNumber(0);
    Sound = false;
  };
  while (Current->GetNextNumber() != 0) {
    // A block with a successor must be full. With DataSize 100 and Total 250 the lengths must be
    // 100, 100, 50; the last block is judged by the final sum alone.
    const std::int64_t Expected = std::min<std::int64_t>(DataSize, Total - Sum);
    if (Current->GetLength() != Expected) {
      EndWalk(TBlobFault::BlockSize);
      break;
    }
    const std::int32_t Next = Current->GetNextNumber();
    if (Next < 1 || Next > BlocksUsed) {
      EndWalk(TBlobFault::BadPointer);
      break;
    }
    // The set starts with the first block, so a link back to any block of the chain ends the walk
    // instead of circling.
    if (!Visited.insert(Next).second) {
      EndWalk(TBlobFault::Recursive);
      break;
    }
    // Read ahead over the blocks the value still misses.
    const std::int64_t Missing = Total - Sum - Current->GetLength();
    // In the same example, leaving the first block misses 150 bytes and gives 150 / 100 + 1 = 2
    // blocks.
    const auto ReadAhead =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(Missing / DataSize + 1, 1, 64));
    auto Following = std::make_unique<THeldBlock>(Cursor, Next, ReadAhead);
    if ((*Following)->GetSignature() != Chain.Signature) {
      if (!IgnoreSignature) {
        EndWalk(TBlobFault::BadPointer);
        break;
      }
      if (Fixing) (*Following)->SetSignature(Chain.Signature);
    }
    Sum += Current->GetLength();
    if (Fixing) (*Following)->SetPrevNumber(Current->Number);
    // The move gives the block walked so far back to the cache, unless it is the first, so its
    // length and number are used before this.
    Later = std::move(Following);
    Current = &**Later;
  }
  Sum += Current->GetLength();
  if (Sum != Total) {
    Report(TBlobFault::SizeMismatch);
    // The total shrinks or grows to what the chain really holds: a 250-byte value cut after its
    // first 100-byte block becomes 100 bytes long.
    if (Fixing) First->SetTotalLength(static_cast<std::int32_t>(Sum));
    Sound = false;
  }
  return Sound;
}

// Looks for a freed value by its signature and takes it back off the free chain. The whole run is
// checked before anything is written, so a false result leaves the chain as it was and FirstBlock
// at 0. Example used below: value blocks 5, 6, 7 lie on the free chain as 7, 6, 5, followed by 12.
bool TTableRepair::RecoverBlob(std::int32_t& FirstBlock, std::int32_t Signature) {
  FirstBlock = 0;
  TDataTable& Table = *Cursor.GetTable();
  const std::int32_t BlocksUsed = Cursor.GetPhysicalBlocksUsed();
  const std::int32_t Head = Table.GetBlobFile()->Header.FreeChainHead;
  if (Head < 1 || Head > BlocksUsed) return false;
  const std::int32_t BlockSize = Cursor.Records().GetBlobBlockSize();
  const std::int64_t BlocksInFile =
      BlockSize > 0 ? (Table.GetBlobFileSize() - TableFileHeaderSize) / BlockSize : 0;
  const auto ReadAheadAt = [&](std::int32_t Number) {
    // Never reads past the file's end: of 20 blocks, number 15 allows 6 and number 3 the full 8.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(BlocksInFile - Number + 1, 1, 8));
  };
  // The free chain up to the first block carrying the signature; a chain
  // that loops or leaves the file ends the search.
  std::unordered_set<std::int32_t> Visited;
  std::int32_t Before = 0;
  std::int32_t At = Head;
  for (;;) {
    if (At < 1 || At > BlocksUsed || !Visited.insert(At).second) return false;
    THeldBlock Block(Cursor, At, ReadAheadAt(At));
    if (Block->GetSignature() == Signature) break;
    // Before ends as the block in front of the run, or 0 when the run starts at the head.
    Before = At;
    At = Block->GetNextNumber();
  }
  // The run: the later blocks of the value (total length 0, the last one
  // first), then its first block.
  std::vector<std::int32_t> Run;
  std::int64_t Sum = 0;
  std::int32_t Found = 0;
  std::int32_t After = 0;
  for (std::int32_t Number = At;;) {
    if (Number < 1 || Number > BlocksUsed) return false;
    // The search above has already put At into Visited, so the run's first step must not be taken
    // for a loop.
    if (Number != At && !Visited.insert(Number).second) return false;
    THeldBlock Block(Cursor, Number, ReadAheadAt(Number));
    // Another signature inside the run means that part of the value is gone.
    if (Block->GetSignature() != Signature) return false;
    Sum += Block->GetLength();
    if (Block->GetTotalLength() > 0) {
      // Lengths gathered from the last block backwards must meet the stored total exactly, as 50 +
      // 100 + 100 = 250.
      if (Block->GetTotalLength() != Sum) return false;
      Found = Number;
      After = Block->GetNextNumber();
      break;
    }
    Run.push_back(Number);
    Number = Block->GetNextNumber();
  }
  // The value is whole: its blocks leave the free chain and are linked in
  // their order again.
  if (Before == 0) {
    // In the example the head moves from 7 to 12.
    Table.GetBlobFile()->SetNextFreeBlockNumber(After);
  } else {
    THeldBlock Previous(Cursor, Before);
    Previous->SetNextNumber(After);
  }
  // Run is {7, 6}: 7 gets next 0, 6 gets 7, and the first block 5 then gets 6.
  std::int32_t Next = 0;
  for (const std::int32_t Number : Run) {
    THeldBlock Block(Cursor, Number);
    Block->SetNextNumber(Next);
    Next = Number;
  }
  {
    THeldBlock Block(Cursor, Found);
    Block->SetNextNumber(Next);
    Block->SetPrevNumber(0);
  }
  // Back links go the other way through Run: 6 gets 5, 7 gets 6.
  std::int32_t Previous = Found;
  for (auto Number = Run.rbegin(); Number != Run.rend(); ++Number) {
    THeldBlock Block(Cursor, *Number);
    Block->SetPrevNumber(Previous);
    Previous = *Number;
  }
  FirstBlock = Found;
  return true;
}

// Adds the whole blocks that the records' values need, going by each first block's total length
// without following the chain, to the blocks on the free chain.
std::int64_t TTableRepair::GetBlobSpaceUsed() {
  TDataTable& Table = *Cursor.GetTable();
  if (Table.GetBlobFieldCount() == 0) return 0;
  const std::int32_t BlockSize = Cursor.Records().GetBlobBlockSize();
  const std::int32_t BlocksUsed = Cursor.GetPhysicalBlocksUsed();
  std::vector<const TFieldDefinition*> BlobFields;
  for (std::uint16_t Pos = 1; Pos <= Table.GetFieldCount(); ++Pos) {
    const TFieldDefinition* Field = Cursor.GetPhysicalFieldDefinitionByPos(Pos);
    if (Field != nullptr && Field->DataType == VORLEX_TYPE_BLOB) BlobFields.push_back(Field);
  }
  std::int64_t Bytes = 0;
  const std::int32_t Records = Cursor.GetPhysicalRecordsUsed();
  for (std::int32_t Number = 1; Number <= Records; ++Number) {
    TRecord* Record = nullptr;
    if (!Cursor.Records().GetRecord(Number, true, 1, Record, false) || Record == nullptr) continue;
    std::vector<std::int32_t> Firsts;
    // The first block number sits behind the field's one-byte null flag. The numbers are copied
    // out because the record is given back before its blocks are fetched.
    for (const TFieldDefinition* Field : BlobFields)
      Firsts.push_back(GetImageInt32(Record->Bytes(), Field->Offset + 1u));
    Cursor.Records().PutRecord(Record);
    for (const std::int32_t First : Firsts) {
      // Also passes over fields without a value, whose number is 0.
      if (First < 1 || First > BlocksUsed) continue;
      THeldBlock Block(Cursor, First);
      Bytes += static_cast<std::int64_t>(BlobBlocksNeeded(Block->GetTotalLength(), BlockSize)) *
               BlockSize;
    }
  }
  std::unordered_set<std::int32_t> Visited;
  // A free chain that loops or leaves the file ends the count with what was added so far.
  for (std::int32_t At = Table.GetBlobFile()->Header.FreeChainHead;
       At >= 1 && At <= BlocksUsed && Visited.insert(At).second;) {
    THeldBlock Block(Cursor, At);
    Bytes += BlockSize;
    At = Block->GetNextNumber();
  }
  return Bytes;
}

}  // namespace vorlex
