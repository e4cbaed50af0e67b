#include "engine/storage/blobfile/blob_chain.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/foundation/errors/error_codes.h"

namespace vorlex {

namespace {

constexpr std::uint8_t BlockKind = 0;

std::int32_t DataArea(TBlobFile& File) {
  return File.GetBlobBlockSize() - BlockHeaderSize;
}

// The block numbers one walk of a chain has reached, to tell a chain that
// loops from one that ends. Open addressing over one array (block numbers
// start at 1, so 0 marks a free slot): a walk of a large value reaches
// thousands of blocks, each of which a node-based set would allocate.
class TVisitedBlocks {
 public:
  // False when Number was reached before.
  bool Insert(std::int32_t Number) {
    if (2 * (FCount + 1) > FSlots.size()) Grow();
    const std::size_t Mask = FSlots.size() - 1;
    for (std::size_t Slot = Hash(Number) & Mask;; Slot = (Slot + 1) & Mask) {
      if (FSlots[Slot] == Number) return false;
      if (FSlots[Slot] == 0) {
        FSlots[Slot] = Number;
        ++FCount;
        return true;
      }
    }
  }

 private:
  static std::size_t Hash(std::int32_t Number) {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(Number) * 2654435761u);
  }
  void Grow() {
    std::vector<std::int32_t> Old(std::max<std::size_t>(16, 2 * FSlots.size()), 0);
    Old.swap(FSlots);
    FCount = 0;
    for (const std::int32_t Number : Old)
      if (Number != 0) Insert(Number);
  }

  std::vector<std::int32_t> FSlots;
  std::size_t FCount = 0;
};

// Releases the held block on every way out of a scope.
class THeldBlock {
 public:
  explicit THeldBlock(TBlobFile& File) : FFile(File) {}
  ~THeldBlock() { Release(); }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;

  TBlock* Get() const { return FBlock; }
  TBlock* operator->() const { return FBlock; }
  void Set(TBlock* Block) {
    Release();
    FBlock = Block;
  }
  // Gives up the block without releasing it (its new holder does).
  TBlock* Detach() {
    TBlock* Block = FBlock;
    FBlock = nullptr;
    return Block;
  }
  void Release() {
    if (FBlock != nullptr) FFile.PutBuffer(FBlock);
    FBlock = nullptr;
  }

 private:
  TBlobFile& FFile;
  TBlock* FBlock = nullptr;
};

// Fetches a block of a chain. False when the table changed under the read.
// A block already held by someone else, or reached twice in one walk, means
// the chain is broken.
bool FetchBlock(TBlobFile& File, TDataCursor* Cursor, std::int32_t Number, int ReadAhead,
                TVisitedBlocks& Visited, THeldBlock& Held) {
  if (Number < 1 || !File.CheckBlockNumber(Number) || !Visited.Insert(Number)) File.CorruptError();
  TBuffer* Buffer = nullptr;
  if (!File.GetBuffer(Cursor, BlockKind, Number, ReadAhead > 1, ReadForward, Buffer)) return false;
  Held.Set(static_cast<TBlock*>(Buffer));
  if (Held->UseCount > 1) File.CorruptError();
  return true;
}

// The same inside a write, where the table write lock rules out changes by
// others: a reported change is a broken chain.
void FetchBlockForWrite(TBlobFile& File, TDataCursor* Cursor, std::int32_t Number, int ReadAhead,
                        TVisitedBlocks& Visited, THeldBlock& Held) {
  if (!FetchBlock(File, Cursor, Number, ReadAhead, Visited, Held)) File.CorruptError();
}

// Frees Block and every block after it; Block is released.
void FreeChainFrom(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer, THeldBlock& Block,
                   int ReadAhead, TVisitedBlocks& Visited) {
  while (Block->GetNextNumber() != 0) {
    THeldBlock Next(File);
    ReadAhead = std::max(ReadAhead - 1, 1);
    FetchBlockForWrite(File, Cursor, Block->GetNextNumber(), ReadAhead, Visited, Next);
    Next->SetSignature(Buffer.Signature);
    PushFreeBlock(File, Block.Get());
    Block.Set(Next.Detach());
  }
  PushFreeBlock(File, Block.Get());
  Block.Release();
}

}  // namespace

std::int32_t BlobBlocksNeeded(std::int64_t Bytes, std::int32_t BlockSize) {
  const std::int64_t Area = BlockSize - BlockHeaderSize;
  return static_cast<std::int32_t>((Bytes + Area - 1) / Area);
}

TBlock* TakeFreeBlock(TBlobFile& File, TDataCursor* Cursor) {
  const std::int32_t Number = File.GetNextFreeBlockNumber();
  TBuffer* Buffer = nullptr;
  if (!File.GetBuffer(Cursor, BlockKind, Number, false, ReadNoDirection, Buffer))
    File.CorruptError();
  auto* Block = static_cast<TBlock*>(Buffer);
  if (Block->UseCount > 1) {
    File.PutBuffer(Block);
    File.CorruptError();
  }
  if (Number == File.Header.FreeChainHead) {
    const std::int32_t NewHead = Block->GetNextNumber();
    // A free block that names itself or no valid block would hand out one
    // block twice.
    if (NewHead == Number || !File.CheckBlockNumber(NewHead)) {
      File.PutBuffer(Block);
      File.CorruptError();
    }
    File.SetNextFreeBlockNumber(NewHead);
  }
  Block->Initialize(BlockKind);
  Block->Modified = true;
  return Block;
}

void PushFreeBlock(TBlobFile& File, TBlock* Block) {
  Block->SetNextNumber(File.Header.FreeChainHead);
  Block->Modified = true;
  File.SetNextFreeBlockNumber(Block->Number);
}

bool ReadBlobChain(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer) {
  Buffer.Value.clear();
  if (Buffer.FirstBlock == 0) {
    Buffer.Modified = false;
    return true;
  }
  // A first block beyond the blocks this opener knows of comes from a record
  // written after its header was read: the record image is stale. Fetching it
  // would make a new block instead.
  if (Buffer.FirstBlock > File.GetIOBlocksUsed()) return false;
  TVisitedBlocks Visited;
  THeldBlock Block(File);
  if (!FetchBlock(File, Cursor, Buffer.FirstBlock, 1, Visited, Block)) return false;
  if (Block->GetSignature() != Buffer.Signature) return false;
  const std::int32_t Total = Block->GetTotalLength();
  if (Total < 0) File.CorruptError();
  const std::int32_t Area = DataArea(File);
  // The value grows block by block, so a damaged total length never makes
  // it allocate more than the chain actually holds. Each block's bytes go
  // straight into the value.
  while (true) {
    if (Block->GetSignature() != Buffer.Signature) {
      Buffer.Value.clear();
      return false;
    }
    const std::size_t Held = Buffer.Value.size();
    const std::int32_t Missing = Total - static_cast<std::int32_t>(Held);
    const auto Wanted = static_cast<std::uint16_t>(std::min(Area, Missing));
    Buffer.Value.resize(Held + Wanted);
    const std::uint16_t Got = Block->GetBlockData(0, Wanted, Buffer.Value.data() + Held);
    Buffer.Value.resize(Held + Got);
    if (Got < Wanted) break;
    if (static_cast<std::int32_t>(Buffer.Value.size()) >= Total) break;
    const std::int32_t Next = Block->GetNextNumber();
    if (Next == 0) break;
    const std::int32_t Remaining = Total - static_cast<std::int32_t>(Buffer.Value.size());
    THeldBlock Following(File);
    if (!FetchBlock(File, Cursor, Next, BlobBlocksNeeded(Remaining, File.GetBlobBlockSize()),
                    Visited, Following)) {
      Buffer.Value.clear();
      return false;
    }
    Block.Set(Following.Detach());
  }
  Block.Release();
  if (static_cast<std::int32_t>(Buffer.Value.size()) < Total) {
    Buffer.Value.clear();
    File.RaiseTableError(VORLEX_ENDOFBLOB);
  }
  Buffer.Modified = false;
  Buffer.Decompress();
  return true;
}

namespace {

// Writes Buffer's value as it stands (already in its stored form).
void WriteStoredChain(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer) {
  const auto Total = static_cast<std::int32_t>(Buffer.Value.size());
  const std::int32_t Area = DataArea(File);
  TVisitedBlocks Visited;
  THeldBlock Block(File);
  std::int32_t OldTotal = 0;
  if (Buffer.FirstBlock != 0) {
    FetchBlockForWrite(File, Cursor, Buffer.FirstBlock, 1, Visited, Block);
    OldTotal = Block->GetTotalLength();
  } else {
    Block.Set(TakeFreeBlock(File, Cursor));
    Visited.Insert(Block->Number);
    Buffer.FirstBlock = Block->Number;
  }
  Block->SetSignature(Buffer.Signature);
  Block->SetTotalLength(Total);
  Block->SetPrevNumber(0);
  std::int32_t Written = 0;
  std::int64_t OldAhead = OldTotal;
  while (true) {
    const std::int32_t Count = std::min(Area, Total - Written);
    Block->PutBlockData(0, static_cast<std::uint16_t>(Count), Buffer.Value.data() + Written);
    Written += Count;
    OldAhead -= Area;
    if (Written >= Total) break;
    THeldBlock Next(File);
    if (Block->GetNextNumber() != 0) {
      FetchBlockForWrite(
          File, Cursor, Block->GetNextNumber(),
          BlobBlocksNeeded(std::max<std::int64_t>(OldAhead, 1), File.GetBlobBlockSize()), Visited,
          Next);
    } else {
      Next.Set(TakeFreeBlock(File, Cursor));
      if (!Visited.Insert(Next->Number)) File.CorruptError();
      Block->SetNextNumber(Next->Number);
    }
    Next->SetPrevNumber(Block->Number);
    Next->SetSignature(Buffer.Signature);
    Next->SetTotalLength(0);
    Block.Set(Next.Detach());
  }
  if (Written < Total) File.RaiseTableError(VORLEX_ENDOFBLOB);
  if (Block->GetNextNumber() != 0) {
    // The old value was longer: the rest of its chain goes to the free chain.
    THeldBlock Rest(File);
    FetchBlockForWrite(File, Cursor, Block->GetNextNumber(), 1, Visited, Rest);
    Rest->SetSignature(Buffer.Signature);
    FreeChainFrom(File, Cursor, Buffer, Rest, 1, Visited);
    Block->SetNextNumber(0);
  }
  Block.Release();
  Buffer.Modified = false;
}

}  // namespace

void WriteBlobChain(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer) {
  if (Buffer.FieldDefinition.Compression == 0 || Buffer.Value.empty()) {
    WriteStoredChain(File, Cursor, Buffer);
    return;
  }
  // The chain holds the compressed form, the buffer keeps the value itself:
  // a write that fails can be tried again, and the value read from the
  // buffer afterwards, without compressing it twice.
  std::vector<char> Plain = Buffer.Value;
  struct TRestore {
    TBlobBuffer& Buffer;
    std::vector<char>& Plain;
    ~TRestore() { Buffer.Value.swap(Plain); }
  } Restore{Buffer, Plain};
  Buffer.Compress();
  WriteStoredChain(File, Cursor, Buffer);
}

void RemoveBlobChain(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer) {
  if (Buffer.FirstBlock != 0) {
    TVisitedBlocks Visited;
    THeldBlock Block(File);
    FetchBlockForWrite(File, Cursor, Buffer.FirstBlock, 1, Visited, Block);
    Block->SetSignature(Buffer.Signature);
    FreeChainFrom(File, Cursor, Buffer, Block, 1, Visited);
  }
  Buffer.FirstBlock = 0;
}

}  // namespace vorlex
