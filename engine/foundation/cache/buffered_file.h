// A table file divided into a header and fixed-size blocks numbered from 1,
// with a cache of one buffer per block: a hash of block numbers finds
// blocks, a miss reads ahead in one operating-system read, the least
// recently used clean buffer is reused when the cache is full, and dirty
// buffers are written in runs of consecutive blocks, one write per run.
// The data, index and BLOB files derive from it and supply the block sizes,
// the header handling, the capacities and the kind of buffer.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/cache/before_images.h"
#include "engine/foundation/cache/block_cache.h"
#include "engine/foundation/cache/block_index.h"
#include "engine/foundation/cache/buffer.h"
#include "engine/foundation/cache/cache_table.h"
#include "engine/foundation/cache/header_codec.h"
#include "engine/foundation/cache/read_ahead_policy.h"
#include "engine/foundation/enginefiles/engine_file.h"

namespace vorlex {

class TDataCursor;

// The most bytes one write of a flush covers: a longer run of consecutive
// dirty blocks (a large transaction, a large cache) is written in pieces, so
// the write area stays small enough to stay in the processor's cache from
// one piece to the next (a large area is fresh memory the system has to
// map page by page on every commit of a new file) and a transfer's size
// always fits its count.
inline constexpr int MaxWriteRunBytes = 512 * 1024;

// Buffers a cache of MaxSize bytes may hold for blocks of BufferSize bytes,
// each buffer costing ObjectSize bytes more; 1 to MaxCount.
int CalculateCacheCapacity(std::uint32_t MaxSize, std::uint32_t MaxCount, int BufferSize,
                           int ObjectSize);

// What a file's cache has counted since the file was opened or created.
struct TCacheStatistics {
  std::uint32_t CacheHits = 0;    // hand-outs of a block the cache held
  std::uint32_t CacheMisses = 0;  // hand-outs that read their block
  std::uint32_t Reads = 0;        // reads of blocks from the file
  std::uint32_t Writes = 0;       // writes of runs of blocks to the file
};

class TBufferedFile : public TEngineFile {
 public:
  // Table: the owning table; a remote table's files keep no cache.
  explicit TBufferedFile(TCacheTable* OwnerTable);
  ~TBufferedFile() override;

  int OpenFile() override;
  void CloseFile() override;
  int CreateFile() override;
  // Reads at the current position. A whole block whose bytes on disk the
  // cache knows (it read or wrote them itself since) comes from memory: the
  // rollback journal reads a block's before-image this way just before the
  // cache overwrites it.
  int Read(void* Bytes, int Count, bool AllowShort) override;
  // Writes at the current position; what the cache knew of the bytes written
  // over is forgotten (a write of no bytes cuts the file: everything from
  // the position on).
  int Write(const void* Bytes, int Count) override;

  // File-specific operations supplied by the data, index and BLOB files.
  virtual TBuffer* CreateBuffer() = 0;
  // A new buffer to be cached. Its bytes need not be set: the cache
  // initializes every new buffer before anything else. Slabs, for a block
  // made new at the end of the file, may carve the buffer's storage (see
  // TBuffer::MakeCarved); null for any other block.
  virtual TBuffer* CreateCachedBuffer(TBlockSlabs* /*Slabs*/) { return CreateBuffer(); }
  [[noreturn]] virtual void CorruptError() = 0;
  // Raises when the file cannot grow by another block.
  virtual void CheckMaxBuffers() = 0;
  // Counts a new block at the end in the header.
  virtual void IncNextBuffer() = 0;
  virtual int CalculateCapacity() = 0;
  virtual int CalculateReadAhead() = 0;
  virtual std::uint16_t GetIOBlockSize() = 0;
  virtual std::uint16_t GetBufferSize() = 0;
  virtual std::int64_t GetHeaderSize() = 0;
  virtual int GetIOBlocksUsed() = 0;
  virtual int GetLastUpdateStamp() = 0;
  virtual std::uint8_t GetMRUBuffers() = 0;
  virtual std::uint8_t GetBufferExpand() = 0;
  // Blocks worth reading ahead for this cursor in this direction.
  virtual int GetReadAheadBuffers(TDataCursor* Cursor, std::uint8_t Direction);
  // The most blocks one read ahead spans: ReadAheadCapacity, unless the
  // file places fewer blocks than it reads (KeepsReadAhead).
  virtual int GetReadAheadSpan() { return ReadAheadBlocks; }
  // Whether block Number, read ahead for this cursor in this direction, is
  // worth a buffer: a block the cursor will not visit is read with its
  // neighbours but not placed, so that it evicts nothing.
  virtual bool KeepsReadAhead(TDataCursor* Cursor, int Number, std::uint8_t Direction);
  // Resets the counters and sizes the cache; called when a file is opened
  // or created.
  virtual void InitializeBuffers();
  virtual void ReadHeader() = 0;
  virtual bool WriteHeader(bool Force) = 0;
  virtual void UpdateHeaderStamp() = 0;
  // Empties the file: cuts it after its header (CutAfterHeader) and resets
  // the header's counts (ResetHeader).
  void ClearHeader();
  // Cuts the file after its header; the header itself is not written.
  void CutAfterHeader();
  // The header's counts as an empty file has them, in memory only and
  // marked modified: the next flush writes them. Nothing in the base.
  virtual void ResetHeader() {}
  virtual void CheckHeader() = 0;
  // True when nothing was wrong.
  virtual bool RepairHeader(TDataCursor* Cursor, bool ReportOnly) = 0;
  virtual bool CheckForChanges() = 0;
  // The header or the definitions hold changes a flush would write.
  virtual bool HeaderPending() const { return false; }
  // A dirty buffer waits to be written.
  bool HasDirtyBuffers() const;

  // Hands out block Number held (release it with PutBuffer). Number one past
  // the last block makes a new empty block of the given Kind. False, with
  // Buffer null, when taking the table read lock detected a change: the
  // caller starts its operation again.
  bool GetBuffer(TDataCursor* Cursor, std::uint8_t Kind, int Number, bool ReadAhead,
                 std::uint8_t Direction, TBuffer*& Buffer);
  void PutBuffer(TBuffer* Buffer);
  // A hint that block Number is about to be handed out: when the cache does
  // not hold it, the file starts bringing its bytes into the processor's
  // caches, so that the miss that follows copies them from there. Changes
  // nothing the cache or the file knows. The block hinted last is not hinted
  // again: a reader that looked ahead hints once more at the same block
  // when it gets there, and its bytes are on their way already.
  void PrefetchBlock(int Number) {
    if (Number != LastPrefetched) PrefetchOtherBlock(Number);
  }
  // Writes every dirty buffer that is not held; true when anything was
  // written. A dirty held buffer is corruption unless AllowInUse. Only the
  // buffers that may hold changes are looked at: every buffer handed out
  // since the last flush, and the ones that flush wrote (an owner whose
  // flush failed half-way marks those modified again). A buffer is modified
  // only while it is held, or by that owner.
  bool FlushBuffers(bool AllowInUse);
  void FreeBuffers();
  // Shrinks the cache to its capacity after a settings or block-size change.
  void AdjustBuffers();
  // The cached buffer of block Number, or nullptr.
  TBuffer* FindBuffer(int Number) const { return Cache.Find(Number); }
  // The numbers of the blocks below Limit whose cached buffers are marked
  // modified, in block order; every such block when Limit is left out (no
  // block is numbered INT32_MAX: the file cannot grow that far).
  std::vector<std::int32_t> ModifiedBlocksBelow(std::int32_t Limit = INT32_MAX) const {
    return Cache.ModifiedBlocksBelow(Limit);
  }

  // Logical size: the header and every counted block.
  std::int64_t GetFileSize();
  // File offset of block Number.
  std::int64_t BlockOffset(int Number);
  // The table and database as errors name them.
  std::string GetTableName() const;
  std::string GetProperDataDirectoryName() const;
  void ResizeReadBuffer(int Value);
  void ResizeWriteBuffer(int Value);

  // Deciphers or enciphers one block image in place with the table's
  // password; nothing when the table is not encrypted.
  void DecipherImage(char* Image, int Count);
  void EncipherImage(char* Image, int Count);

  // The header routines every table file shares, over its header's codec.
  // Reads the header image at offset 0, deciphered when the codec says so,
  // into Header, which is then unmodified.
  template <class THeader>
  void ReadHeaderWith(const THeaderCodec<THeader>& Codec, THeader& Header);
  // Reads the header again; true when its update stamp moved, that is when
  // another opener wrote the file.
  template <class THeader>
  bool HeaderChangedWith(const THeaderCodec<THeader>& Codec, THeader& Header);
  // Writes Header when Force or when it is modified: renewed (the stamp moves
  // forward), encoded and enciphered when the codec says so. True when it was
  // written; a failed write raises and leaves Header modified.
  template <class THeader>
  bool WriteHeaderWith(const THeaderCodec<THeader>& Codec, THeader& Header, bool Force);

  // Raises Code with the table and database names as context.
  [[noreturn]] void RaiseTableError(int Code) const;

  // --- Before-images of one change ----------------------------------------
  // From BeginBeforeImages on, the first hand-out of each block keeps a copy
  // of the block as it stood (a block made new at the end is noted as new),
  // so that a change that fails half-way can be taken back out of the cache:
  // RestoreBeforeImages puts every kept block back as it was, changes still
  // waiting from before included, and drops the blocks made new;
  // DropBeforeImages keeps the change and forgets the copies. Dropping the
  // caches (FreeBuffers) in between forgets them too: the file's blocks are
  // then read again from disk. The owner keeps the header's state itself.
  void BeginBeforeImages();
  void RestoreBeforeImages();
  void DropBeforeImages();
  // Before-images are being kept and the caches were not dropped since.
  bool KeepsBeforeImages() const { return BeforeImages.Kept(); }

  // Counts every hand-out of a buffer, every restore of before-images and
  // every drop of the cache: while it stands still, no cached block changed
  // but through buffers held since before, so what a holder proved of them
  // still holds.
  std::uint64_t HandOutCount() const { return HandOuts; }

  std::int32_t CacheCount() const { return Cache.Count(); }
  std::int32_t CacheCapacity() const { return Cache.Capacity(); }
  // The cached buffers and their bookkeeping, for a look at them.
  const TBlockCache& BlockCache() const { return Cache; }
  // See TBlockCache::CheckConsistency.
  void CheckConsistency() const { Cache.CheckConsistency(); }

  // The table that owns the file.
  TCacheTable& CacheTable() const { return *Table; }
  TCacheStatistics Statistics() const { return {Cache.Hits(), Cache.Misses(), Reads, Writes}; }
  // Counts a read of blocks a reader made itself, past the cache, as the
  // cache counts the read of a miss.
  void CountReadPastCache() {
    Cache.CountMiss();
    ++Reads;
  }
  // Counts a write of blocks the cache did not hold, made past it.
  void CountWritePastCache() { ++Writes; }
  // The most blocks one read ahead may place in the cache.
  std::int32_t ReadAheadCapacity() const { return ReadAheadBlocks; }

  // --- Hand-out of a block the cache holds ----------------------------------
  // Hands out block Number held as GetBuffer hands out a cached block, when
  // the cache holds it and it lies within the file's blocks; null otherwise,
  // with nothing counted or taken (the caller then asks GetBuffer). For a
  // caller that walks again to blocks it held a moment ago: no read, no new
  // block, no table lock.
  TBuffer* GetCachedBuffer(int Number);
  // GetCachedBuffer for a caller that knows which buffer held block Number
  // when the file's hand-out count was HandOutsThen and it cached
  // CountThen buffers: while both still stand, nothing was handed out,
  // restored, dropped or freed since, so Buffer still lives in the cache
  // and is handed out without the hash search when it still holds block
  // Number. Null otherwise (Buffer is then not looked at), with nothing
  // counted or taken.
  TBuffer* PinBuffer(TBuffer* Buffer, int Number, std::uint64_t HandOutsThen,
                     std::int32_t CountThen);

 protected:
  // Sets ReadAheadCapacity until the cache is sized again.
  void SetReadAheadCapacity(std::int32_t Value) { ReadAheadBlocks = Value; }

 private:
  TCacheTable* Table;
  bool Cached;                      // the buffer lists exist (local tables only)
  std::uint64_t HandOuts = 0;       // see HandOutCount
  std::int32_t LastPrefetched = 0;  // see PrefetchBlock
  // When a miss asks its reader how far to read ahead.
  TReadAheadPolicy ReadAheadAsks;
  // The file is known to hold its header alone: set when ClearHeader leaves
  // an exclusive file so, cleared by any write that may reach past the header
  // and by opening, creating or closing the file.
  bool HoldsHeaderOnly = false;
  // Storage of the buffers of blocks made new at the end of the file: a
  // transaction appending records makes many and frees them together.
  // Declared before the cache, so that it outlives every buffer carved
  // from it.
  TBlockSlabs AppendedSlabs;
  // The cached buffers, found by number, in the order of their last use.
  TBlockCache Cache;
  std::uint32_t Reads = 0;           // see TCacheStatistics
  std::uint32_t Writes = 0;          // see TCacheStatistics
  std::int32_t ReadAheadBlocks = 1;  // see ReadAheadCapacity
  // The read in progress: its area, and the bytes of the file it covers.
  std::vector<char> ReadArea;
  std::int32_t ReadSize = 0;
  std::int64_t ReadOffset = 0;
  // The area a flush writes its runs of several blocks through.
  std::vector<char> WriteArea;
  // The buffers a flush writes, in block order; from the memory pool: a
  // commit writes every block its transaction appended.
  TPoolVector<TBuffer*> DirtyBuffers;
  // The block numbers of DirtyBuffers, position by position: the runs are
  // found from them without visiting the buffers again.
  TPoolVector<std::int32_t> DirtyNumbers;
  // The runs of DirtyBuffers a flush writes (first and last position) and
  // the file regions they cover; scratch lists of FlushBuffers.
  std::vector<std::pair<std::size_t, std::size_t>> FlushRuns;
  std::vector<TFileRegion> FlushRegions;

  // The blocks the current change took, as they stood before it.
  TBeforeImages BeforeImages;
  // Keeps Buffer's before-image at its first hand-out of the change.
  void KeepBeforeImage(TBuffer* Buffer, bool MadeNew);

  void ReadBuffers(TDataCursor* Cursor, std::uint8_t Kind, int Number, std::uint8_t Direction,
                   int Count, TBuffer*& Buffer);
  // Reads block Number alone, not cached, into the buffer that takes it,
  // for a table that is not enciphered (see ReadBuffers).
  void ReadLoneBlock(std::uint8_t Kind, int Number, int BlockSize, TBuffer*& Buffer);
  // What a buffer taken for a block holds until its caller fills it: an
  // empty block (a block made new at the end of the file), or nothing worth
  // clearing because it reads its block from a disk image at once (see
  // TBuffer::PrepareForRead).
  enum class TNewContent { Empty, ReadNext };
  static TBlockOrigin OriginOf(TNewContent Content) {
    return Content == TNewContent::Empty ? TBlockOrigin::Appended : TBlockOrigin::Existing;
  }
  // Hands out Found, a buffer the cache holds: the bookkeeping of every
  // hand-out of a cached block (the caller counts the hand-out).
  // Inline: every cache hit of GetBuffer runs it.
  [[gnu::always_inline]] inline TBuffer* HandOutCached(TBuffer* Found);
  // PrefetchBlock for a block other than the one hinted last.
  void PrefetchOtherBlock(int Number);
  // A buffer for block Number, which the cache does not hold, made or taken
  // from the least recently used clean one and found by its number from
  // then on, at the head of the recent list.
  TBuffer* GetNewBuffer(std::uint8_t Kind, int Number, TNewContent Content = TNewContent::Empty);
  TBuffer* ClearLastBuffer(std::uint8_t Kind, int Number, TNewContent Content);
  TBuffer* CreateNewBuffer(std::uint8_t Kind, int Number, TBlockOrigin Origin);
  void WriteRun(std::size_t First, std::size_t Last);
  bool InsideCurrentRead(int Number);
  // The file's bytes of Buffer's block are Image (BlockSize bytes), or are
  // no longer known.
  void KnowDiskImage(TBuffer* Buffer, const char* Image);
  static void ForgetDiskImage(TBuffer* Buffer) { Buffer->DiskImageKnown = false; }
  // Forgets every block image overlapping Count bytes at Offset; a negative
  // Count reaches to the end of the file.
  void ForgetDiskImages(std::int64_t Offset, std::int64_t Count);
  // The cached buffer whose known image is exactly Count bytes at Offset.
  const TBuffer* KnownImageAt(std::int64_t Offset, int Count);
};

template <class THeader>
void TBufferedFile::ReadHeaderWith(const THeaderCodec<THeader>& Codec, THeader& Header) {
  std::array<std::uint8_t, TableHeaderImageSize> Image{};
  Codec.ReadBytes(*this, 0, Image.data(), TableHeaderImageSize);
  if (Codec.Cipher == THeaderImageCipher::Enciphered)
    DecipherImage(reinterpret_cast<char*>(Image.data()), TableHeaderImageSize);
  Header = Codec.Decode(Image.data());
  Header.HeaderModified = 0;
}

template <class THeader>
bool TBufferedFile::HeaderChangedWith(const THeaderCodec<THeader>& Codec, THeader& Header) {
  const std::int32_t Before = Header.LastUpdateStamp;
  ReadHeaderWith(Codec, Header);
  return Header.LastUpdateStamp != Before;
}

template <class THeader>
bool TBufferedFile::WriteHeaderWith(const THeaderCodec<THeader>& Codec, THeader& Header,
                                    bool Force) {
  if (!Force && Header.HeaderModified == 0) return false;
  Codec.Renew(Header);
  std::array<std::uint8_t, TableHeaderImageSize> Image{};
  Codec.Encode(Header, Image.data());
  if (Codec.Cipher == THeaderImageCipher::Enciphered)
    EncipherImage(reinterpret_cast<char*>(Image.data()), TableHeaderImageSize);
  Codec.WriteImage(*this, Image.data(), Header.HeaderModified);
  return true;
}

}  // namespace vorlex
