// The page cache of a buffered table file.
#include "engine/foundation/cache/buffered_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/invariant.h"

namespace vorlex {

namespace {

// Whether a read may come short without the file being at fault: blocks past
// the physical end exist only in the cache of a table that wrote them
// without sharing the file.
bool MayCacheBlocksPastEnd(bool Exclusive, TCacheTable& Table) {
  return (Exclusive || Table.InTransaction()) && Table.IsWritten();
}

}  // namespace

int CalculateCacheCapacity(std::uint32_t MaxSize, std::uint32_t MaxCount, int BufferSize,
                           int ObjectSize) {
  const std::int64_t Count = static_cast<std::int64_t>(MaxCount);
  std::int64_t Result = Count;
  if (BufferSize > 0) {
    Result =
        static_cast<std::int64_t>(MaxSize) / (static_cast<std::int64_t>(BufferSize) + ObjectSize);
  }
  Result = std::min(Result, Count);
  Result = std::max<std::int64_t>(Result, 1);
  return static_cast<int>(std::min<std::int64_t>(Result, INT32_MAX));
}

TBufferedFile::TBufferedFile(TCacheTable* OwnerTable)
    : TEngineFile(OwnerTable), Table(OwnerTable), Cached(OwnerTable->IsLocal()), Cache(this) {}

TBufferedFile::~TBufferedFile() {
  if (Cached) {
    try {
      TBufferedFile::CloseFile();
    } catch (...) {
      // A destructor cannot report a failed close; the registry keeps counting.
    }
  }
  FreeBuffers();
}

int TBufferedFile::OpenFile() {
  HoldsHeaderOnly = false;
  if (!IsOpen) return TEngineFile::OpenFile();
  return Handle;
}

void TBufferedFile::CloseFile() {
  HoldsHeaderOnly = false;
  if (!IsOpen) return;
  if (Cached) {
    FreeBuffers();
    ReadArea = {};
    WriteArea = {};
  }
  TEngineFile::CloseFile();
}

int TBufferedFile::CreateFile() {
  HoldsHeaderOnly = false;
  return TEngineFile::CreateFile();
}

int TBufferedFile::Read(void* Bytes, int Count, bool AllowShort) {
  if (Cached && Count > 0) {
    const std::int64_t At = GetPos();
    if (const TBuffer* Known = KnownImageAt(At, Count)) {
      std::memcpy(Bytes, Known->DiskImage.data(), static_cast<std::size_t>(Count));
      Seek(At + Count, 0);
      return Count;
    }
  }
  return TEngineFile::Read(Bytes, Count, AllowShort);
}

int TBufferedFile::Write(const void* Bytes, int Count) {
  if (HoldsHeaderOnly) HoldsHeaderOnly = Count > 0 && GetPos() + Count <= GetHeaderSize();
  if (Cached && CacheCount() != 0) ForgetDiskImages(GetPos(), Count > 0 ? Count : -1);
  return TEngineFile::Write(Bytes, Count);
}

void TBufferedFile::KnowDiskImage(TBuffer* Buffer, const char* Image) {
  const std::size_t Bytes = GetIOBlockSize();
  Buffer->DiskImage.assign(Image, Image + Bytes);
  Buffer->DiskImageKnown = true;
}

void TBufferedFile::ForgetDiskImages(std::int64_t Offset, std::int64_t Count) {
  const std::int64_t BlockSize = GetIOBlockSize();
  if (BlockSize <= 0) return;
  const std::int64_t Header = GetHeaderSize();
  const std::int64_t End = Count < 0 ? INT64_MAX : Offset + Count;
  if (End <= Header) return;
  const std::int64_t First = (std::max(Offset, Header) - Header) / BlockSize + 1;
  const std::int64_t Last = Count < 0 ? INT32_MAX : (End - 1 - Header) / BlockSize + 1;
  if (First > INT32_MAX) return;
  // A short range is looked up block by block; a long one (or one to the
  // end of the file) walks the cache.
  if (Last - First < CacheCount()) {
    for (std::int64_t Number = First; Number <= Last; ++Number)
      if (TBuffer* Buffer = FindBuffer(static_cast<int>(Number))) ForgetDiskImage(Buffer);
    return;
  }
  for (TBuffer* Buffer = Cache.Head(); Buffer != nullptr; Buffer = Buffer->Next)
    if (Buffer->Number >= First && Buffer->Number <= Last) ForgetDiskImage(Buffer);
}

const TBuffer* TBufferedFile::KnownImageAt(std::int64_t Offset, int Count) {
  const std::int64_t BlockSize = GetIOBlockSize();
  const std::int64_t Header = GetHeaderSize();
  if (Count != BlockSize || Offset < Header || (Offset - Header) % BlockSize != 0) return nullptr;
  const std::int64_t Number = (Offset - Header) / BlockSize + 1;
  if (Number > INT32_MAX) return nullptr;
  const TBuffer* Buffer = Cache.Find(static_cast<std::int32_t>(Number));
  return Buffer != nullptr && Buffer->DiskImageKnown ? Buffer : nullptr;
}

int TBufferedFile::GetReadAheadBuffers(TDataCursor* /*Cursor*/, std::uint8_t /*Direction*/) {
  return 1;
}

bool TBufferedFile::KeepsReadAhead(TDataCursor* /*Cursor*/, int /*Number*/,
                                   std::uint8_t /*Direction*/) {
  return true;
}

void TBufferedFile::InitializeBuffers() {
  Cache.ResetCounts();
  Reads = 0;
  Writes = 0;
  Cache.SetCapacity(std::max(CalculateCapacity(), CacheCount()));
  ReadAheadBlocks = CalculateReadAhead();
}

namespace {

// Holds the shared file's section across a seek and the transfer after it.
class TFileSectionHold {
 public:
  explicit TFileSectionHold(TEngineFile& File) : Held(File) { Held.LockFile(); }
  ~TFileSectionHold() { Held.UnlockFile(); }
  TFileSectionHold(const TFileSectionHold&) = delete;
  TFileSectionHold& operator=(const TFileSectionHold&) = delete;

 private:
  TEngineFile& Held;
};

// Block-sized storage of this thread that a block read alone is read into,
// or that a block written alone is encoded into: it then trades places with
// the block's known image, so that knowing the image costs no copy. The
// spares are kept by size (the files' block sizes differ), so that a file
// never takes storage of another size; a read or write takes one for its
// duration.
constexpr std::size_t SpareImageSlots = 4;

std::array<std::vector<char>, SpareImageSlots>& SpareImages() {
  thread_local std::array<std::vector<char>, SpareImageSlots> Spares;
  return Spares;
}

// Storage of exactly Size bytes, contents undefined.
std::vector<char> TakeSpareImage(std::size_t Size) {
  for (std::vector<char>& Spare : SpareImages()) {
    if (Spare.size() == Size) return std::move(Spare);
  }
  return std::vector<char>(Size);
}

// Keeps Image, whatever its size, for the next read or write.
void ReturnSpareImage(std::vector<char>& Image) {
  if (Image.empty()) return;
  std::array<std::vector<char>, SpareImageSlots>& Spares = SpareImages();
  std::vector<char>* Slot = &Spares[0];
  for (std::vector<char>& Spare : Spares) {
    if (Spare.empty() || Spare.size() == Image.size()) {
      Slot = &Spare;
      break;
    }
  }
  Slot->swap(Image);
}

// Image becomes Buffer's known disk image without a copy; the storage the
// buffer held goes back to the spares.
void AdoptDiskImage(TBuffer& Buffer, std::vector<char>& Image) {
  Buffer.DiskImage.swap(Image);
  Buffer.DiskImageKnown = true;
  ReturnSpareImage(Image);
}

// The write area a flush of this thread writes its runs through, lent to
// each flush in turn: a commit's runs fill up to MaxWriteRunBytes, and an
// area made for every flush of every file (a new table's first commit, each
// table's commit after it was opened) is memory the system maps, faults in
// and takes back page by page each time. The thread keeps the largest area
// lent, at most one run's bytes; the file keeps none between flushes.
std::vector<char>& SpareWriteArea() {
  thread_local std::vector<char> Spare;
  return Spare;
}

class TWriteAreaLoan {
 public:
  explicit TWriteAreaLoan(std::vector<char>& AArea) : Area(AArea) {
    if (Area.empty()) Area.swap(SpareWriteArea());
  }
  ~TWriteAreaLoan() {
    std::vector<char>& Spare = SpareWriteArea();
    if (Area.size() > Spare.size()) Area.swap(Spare);
    Area = std::vector<char>();
  }
  TWriteAreaLoan(const TWriteAreaLoan&) = delete;
  TWriteAreaLoan& operator=(const TWriteAreaLoan&) = delete;

 private:
  std::vector<char>& Area;
};

// Any direction but none (0) and forward (1) reads backward.
bool ReadsBackward(std::uint8_t Direction) {
  return Direction != ReadNoDirection && Direction != ReadForward;
}

}  // namespace

void TBufferedFile::ClearHeader() {
  CutAfterHeader();
  ResetHeader();
}

void TBufferedFile::CutAfterHeader() {
  // An exclusive opener that cut the file and wrote nothing past the header
  // since knows the file's size without asking the system: a private table
  // emptied for every run of a query is cleared without a size query.
  if (!(HoldsHeaderOnly && Exclusive)) {
    TFileSectionHold Hold(*this);
    // A file that holds its header alone (a private table whose blocks never
    // left the cache) is not cut again: cutting a file to its own size still
    // rewrites its inode.
    if (GetSize() != GetHeaderSize()) {
      Seek(GetHeaderSize(), 0);
      Write(nullptr, 0);
    }
  }
  // Only this opener writes an exclusive file, and every write of it passes
  // Write below, which forgets this as soon as a write may reach past the
  // header.
  HoldsHeaderOnly = Exclusive;
  if (Table->ForceBufferFlush()) FlushToDisk();
  Table->MarkWritten();
}

std::int64_t TBufferedFile::BlockOffset(int Number) {
  return GetHeaderSize() + static_cast<std::int64_t>(Number - 1) * GetIOBlockSize();
}

std::int64_t TBufferedFile::GetFileSize() {
  return GetHeaderSize() + static_cast<std::int64_t>(GetIOBlocksUsed()) * GetIOBlockSize();
}

std::string TBufferedFile::GetTableName() const {
  return Table->GetShownTableName();
}

std::string TBufferedFile::GetProperDataDirectoryName() const {
  return Table->GetDatabaseName();
}

void TBufferedFile::RaiseTableError(int Code) const {
  RaiseEngineError(static_cast<std::uint16_t>(Code),
                   {.DatabaseName = GetProperDataDirectoryName(), .TableName = GetTableName()});
}

void TBufferedFile::ResizeReadBuffer(int Value) {
  if (Value <= 0) {
    ReadArea = {};
  } else if (static_cast<std::size_t>(Value) > ReadArea.size()) {
    ReadArea.resize(static_cast<std::size_t>(Value));
  }
}

void TBufferedFile::ResizeWriteBuffer(int Value) {
  if (Value <= 0) {
    WriteArea = {};
  } else if (static_cast<std::size_t>(Value) > WriteArea.size()) {
    WriteArea.resize(static_cast<std::size_t>(Value));
  }
}

// --- Finding and handing out buffers ----------------------------------------

TBuffer* TBufferedFile::HandOutCached(TBuffer* Found) {
  Cache.Touch(Found);
  if (BeforeImages.Keeping()) KeepBeforeImage(Found, false);
  Cache.MoveToHead(Found);
  Cache.CountHit();
  Found->IncUseCount();
  return Found;
}

// The hand-out of a cached block whose buffer the caller already knows: an
// append walks the same few index pages for every row, and between two rows
// nothing else takes a page of the file. The file's hand-out count and its
// number of cached buffers prove the buffer alive: every hand-out, restore
// of before-images and drop of the cache moves the count, and a shrinking of
// the cache that frees buffers without a hand-out lowers the number of
// buffers, which only a hand-out raises again. The block is within the
// file's blocks still: the blocks shrink only when the file is emptied, and
// emptying drops the cache.
TBuffer* TBufferedFile::PinBuffer(TBuffer* Buffer, int Number, std::uint64_t HandOutsThen,
                                  std::int32_t CountThen) {
  if (Buffer == nullptr || HandOuts != HandOutsThen || CacheCount() != CountThen ||
      Buffer->Number != Number)
    return nullptr;
  ++HandOuts;
  return HandOutCached(Buffer);
}

bool TBufferedFile::GetBuffer(TDataCursor* Cursor, std::uint8_t Kind, int Number, bool ReadAhead,
                              std::uint8_t Direction, TBuffer*& Buffer) {
  ++HandOuts;
  Buffer = nullptr;
  if (Number <= 0) CorruptError();
  const int Used = GetIOBlocksUsed();

  if (Number == Used + 1) {
    // A new block at the end: made empty, never read from the file.
    CheckMaxBuffers();
    TBuffer* Result = Cache.Find(Number);
    if (Result != nullptr) {
      // A stale buffer of a block that no longer exists is reused in place,
      // so the cache never holds one number twice.
      Result->Initialize(Kind);
      ForgetDiskImage(Result);
      Cache.MoveToHead(Result);
    } else {
      Result = GetNewBuffer(Kind, Number);
    }
    Cache.NoteTouched(Result);
    if (BeforeImages.Keeping()) KeepBeforeImage(Result, true);
    Result->IncUseCount();
    Cache.CountHit();
    IncNextBuffer();
    Buffer = Result;
    return true;
  }

  if (TBuffer* Found = Cache.Find(Number); Found != nullptr) {
    VORLEX_ASSERT(Found->Number == Number, "the hash finds a block's own buffer");
    Buffer = HandOutCached(Found);
    return true;
  }

  // A miss: reading from the file needs the table read lock, and taking it
  // may reveal that another process changed the table.
  if (!Table->StrictChangeDetection() && Table->ReadLockDetectsChange(Cursor)) return false;

  int Count = 1;
  if (ReadAhead && Direction != ReadNoDirection && ReadAheadAsks.Asks(Cursor, Number, Direction)) {
    // A read of a single record (a lookup at random) asks nothing more.
    Count = GetReadAheadBuffers(Cursor, Direction);
    ReadAheadAsks.NoteAnswer(Count);
    if (Count > 1) Count = std::min(Count, std::max(GetReadAheadSpan(), 1));
    if (!ReadsBackward(Direction)) {
      Count = std::min(Count, Used - Number + 1);
    } else {
      Count = std::min(Count, Number);
    }
    Count = std::max(Count, 1);
  }
  ReadAheadAsks.NoteRead(Number, Count, ReadsBackward(Direction));
  TBuffer* Result = nullptr;
  ReadBuffers(Cursor, Kind, Number, Direction, Count, Result);
  if (Result == nullptr || Result->Number != Number) CorruptError();
  Cache.NoteTouched(Result);
  if (BeforeImages.Keeping()) KeepBeforeImage(Result, false);
  Result->IncUseCount();
  Buffer = Result;
  return true;
}

void TBufferedFile::PutBuffer(TBuffer* Buffer) {
  if (Buffer != nullptr) Buffer->DecUseCount();
}

void TBufferedFile::PrefetchOtherBlock(int Number) {
  if (!Cached || Number <= 0 || Number > GetIOBlocksUsed() || Cache.Find(Number) != nullptr) {
    return;
  }
  LastPrefetched = Number;
  Prefetch(BlockOffset(Number), GetIOBlockSize());
}

void TBufferedFile::ReadBuffers(TDataCursor* Cursor, std::uint8_t Kind, int Number,
                                std::uint8_t Direction, int Count, TBuffer*& Buffer) {
  struct TReadScope {
    TBufferedFile* File;
    ~TReadScope() {
      File->ReadSize = 0;
      File->ReadOffset = 0;
    }
  } Scope{this};

  Cache.CountMiss();
  const int BlockSize = GetIOBlockSize();
  if (BlockSize <= 0) CorruptError();
  const bool Backward = ReadsBackward(Direction);
  const int First = Backward ? Number - Count + 1 : Number;
  ReadSize = Count * BlockSize;
  ReadOffset = BlockOffset(First);
  // A lone block of a table that is not enciphered is read straight into
  // the known image of the buffer that takes it (storage the buffer keeps
  // from block to block), and taken from there: no pass through the read
  // area and no copy of the image. An enciphered block is deciphered in
  // place by the buffer's Read, so its image is kept as a copy instead.
  if (Count == 1 && Table->CipherContext() == nullptr) {
    ReadLoneBlock(Kind, Number, BlockSize, Buffer);
    return;
  }
  // Any other read goes through the read area.
  ResizeReadBuffer(ReadSize);
  char* Area = ReadArea.data();

  // One positioned read: the block asked for is not cached, so the cache
  // knows none of these bytes (a run of several blocks is never one known
  // image), and the shared file serialises the transfer itself. The cache
  // places each read itself, so the handle's position is left alone.
  const int Got = ReadAtOffset(ReadOffset, Area, ReadSize, true);
  if (Got < ReadSize && !MayCacheBlocksPastEnd(Exclusive, *Table)) RaiseFileError(VORLEX_READERR);
  ++Reads;

  const int Blocks = std::max(Got, 0) / BlockSize;
  if (Blocks == 0) return;
  const int LastRead = First + Blocks - 1;
  // The requested block is distributed last, so it ends up at the head of
  // the list and no eviction made for its neighbours can take it.
  int From = 0, To = 0, Step = 0;
  if (Backward) {
    From = First;
    To = std::min(Number, LastRead);
    Step = 1;
  } else {
    From = LastRead;
    To = Number;
    Step = -1;
  }
  for (int Block = From; Step > 0 ? Block <= To : Block >= To; Block += Step) {
    char* Image = Area + static_cast<std::ptrdiff_t>(Block - First) * BlockSize;
    TBuffer* Target = Cache.Find(Block);
    bool Refresh = true;
    if (Target != nullptr) {
      // Changes and buffers in use always win over the bytes on disk.
      Refresh = !Target->Modified && Target->UseCount == 0;
    } else {
      if (Block != Number && !KeepsReadAhead(Cursor, Block, Direction)) continue;
      Target = GetNewBuffer(Kind, Block, TNewContent::ReadNext);
    }
    // The bytes on disk are known for the block asked for (a caller is
    // about to take it, and may change it), and renewed for any block
    // whose image was known already.
    try {
      if (Block == Number || Target->DiskImageKnown) KnowDiskImage(Target, Image);
      if (Refresh) Target->Read(Image);
    } catch (...) {
      // A block that cannot be taken from its image is not kept: a buffer
      // just taken for it still holds the bytes of the block it held before.
      if (Refresh) Cache.Drop(Target);
      throw;
    }
    if (Block == Number) Buffer = Target;
  }
}

void TBufferedFile::ReadLoneBlock(std::uint8_t Kind, int Number, int BlockSize, TBuffer*& Buffer) {
  // The buffer is taken before the read: a cache full of changes may write
  // some of them to make room, which never touches this block, as the cache
  // does not hold it.
  TBuffer* Target = GetNewBuffer(Kind, Number, TNewContent::ReadNext);
  try {
    std::vector<char>& Image = Target->DiskImage;
    if (Image.size() != static_cast<std::size_t>(BlockSize))
      Image.resize(static_cast<std::size_t>(BlockSize));
    const int Got = ReadAtOffset(ReadOffset, Image.data(), BlockSize, true);
    if (Got < BlockSize) {
      // A block the file does not hold is none the caller may take.
      if (!MayCacheBlocksPastEnd(Exclusive, *Table)) RaiseFileError(VORLEX_READERR);
      CorruptError();
    }
    ++Reads;
    // The bytes on disk are known: a caller is about to take the block, and
    // may change it.
    Target->DiskImageKnown = true;
    Target->Read(Image.data());
  } catch (...) {
    // A block that cannot be read or taken from its image is not kept.
    Cache.Drop(Target);
    throw;
  }
  Buffer = Target;
}

TBuffer* TBufferedFile::GetNewBuffer(std::uint8_t Kind, int Number, TNewContent Content) {
  if (Cache.Full()) return ClearLastBuffer(Kind, Number, Content);
  return CreateNewBuffer(Kind, Number, OriginOf(Content));
}

TBuffer* TBufferedFile::CreateNewBuffer(std::uint8_t Kind, int Number, TBlockOrigin Origin) {
  std::unique_ptr<TBuffer> Result(
      CreateCachedBuffer(Origin == TBlockOrigin::Appended ? &AppendedSlabs : nullptr));
  Result->Initialize(Kind);
  Result->SetNumber(Number);
  Cache.Place(Result.get(), Origin);
  return Result.release();
}

TBuffer* TBufferedFile::ClearLastBuffer(std::uint8_t Kind, int Number, TNewContent Content) {
  TBuffer* Victim = Cache.FindVictim();
  // Inside a transaction changes stay in memory until the commit, and the
  // owner may keep them there otherwise too: the cache grows instead of
  // writing them.
  if (Victim == nullptr && Table->WritesToMakeRoom() && FlushBuffers(true))
    Victim = Cache.FindVictim();
  if (Victim == nullptr) {
    // Every buffer is held or dirty (a transaction's changes): the cache
    // may grow to twice its size, so that the walk above, over every
    // buffer, comes once per as many new blocks as the cache holds, and
    // costs one visit per new block however large a transaction grows.
    // The capacity is only a bound: nothing is allocated before a block
    // needs it. The commit's AdjustBuffers brings it back to its capacity.
    Cache.SetCapacity(Cache.Capacity() + std::max<int>(GetBufferExpand(), CacheCount()));
    return CreateNewBuffer(Kind, Number, OriginOf(Content));
  }
  // The victim is reused in place, its storage kept.
  if (!Cache.Renumber(Victim, Number)) CorruptError();
  ForgetDiskImage(Victim);
  try {
    if (Content == TNewContent::ReadNext) {
      Victim->PrepareForRead(Kind);
    } else {
      Victim->Initialize(Kind);
    }
  } catch (...) {
    // A buffer that could not be emptied holds bytes of neither block: it
    // is not found by either number.
    Cache.Drop(Victim);
    throw;
  }
  return Victim;
}

// --- Writing back ------------------------------------------------------------

bool TBufferedFile::HasDirtyBuffers() const {
  return Cache.HasChanges();
}

bool TBufferedFile::InsideCurrentRead(int Number) {
  if (ReadSize <= 0) return false;
  const std::int64_t Offset = BlockOffset(Number);
  return Offset >= ReadOffset && Offset < ReadOffset + ReadSize;
}

bool TBufferedFile::FlushBuffers(bool AllowInUse) {
  DirtyBuffers.clear();
  DirtyNumbers.clear();
  // One array for the whole list instead of a doubling for every power of
  // two: a commit lists every block its transaction appended.
  DirtyBuffers.reserve(Cache.TouchedCount());
  DirtyNumbers.reserve(Cache.TouchedCount());
  // One pass over the touched list: the changed buffers it keeps that are
  // not held are the ones to write.
  bool HeldChanges = false;
  bool InOrder = true;
  Cache.SweepTouched([&](TBuffer* Buffer) {
    if (!Buffer->Modified) return;
    if (Buffer->UseCount > 0) {
      HeldChanges = true;
      return;
    }
    // The bytes of a read in progress are older than these changes; the
    // buffers they belong to are written after the read is distributed.
    if (InsideCurrentRead(Buffer->Number)) return;
    if (!DirtyNumbers.empty() && DirtyNumbers.back() > Buffer->Number) InOrder = false;
    DirtyBuffers.push_back(Buffer);
    DirtyNumbers.push_back(Buffer->Number);
  });
  if (HeldChanges && !AllowInUse) {
    DirtyBuffers.clear();
    DirtyNumbers.clear();
    CorruptError();
  }
  if (DirtyBuffers.empty()) return false;
  // Blocks appended one after another are listed in block order already.
  if (!InOrder) {
    std::sort(DirtyBuffers.begin(), DirtyBuffers.end(),
              [](const TBuffer* A, const TBuffer* B) { return A->Number < B->Number; });
    for (std::size_t Position = 0; Position < DirtyBuffers.size(); ++Position)
      DirtyNumbers[Position] = DirtyBuffers[Position]->Number;
  }

  const int BlockSize = GetIOBlockSize();
  const std::size_t RunLimit =
      std::max<std::size_t>(1, MaxWriteRunBytes / std::max<int>(1, BlockSize));
  FlushRuns.clear();
  FlushRegions.clear();
  std::size_t First = 0;
  while (First < DirtyBuffers.size()) {
    std::size_t Last = First;
    while (Last + 1 < DirtyNumbers.size() && Last + 1 - First < RunLimit &&
           DirtyNumbers[Last + 1] == DirtyNumbers[Last] + 1) {
      ++Last;
    }
    FlushRuns.emplace_back(First, Last);
    FlushRegions.push_back({BlockOffset(DirtyNumbers[First]),
                            static_cast<std::int64_t>(Last - First + 1) * BlockSize});
    First = Last + 1;
  }
  // The owner learns every region first (its journal takes them in one
  // write), then each run is written.
  Table->BeforeFileWrites(*this, FlushRegions);
  const TWriteAreaLoan Loan(WriteArea);
  for (const auto& [RunFirst, RunLast] : FlushRuns) WriteRun(RunFirst, RunLast);
  DirtyBuffers.clear();
  DirtyNumbers.clear();
  return true;
}

// Writes DirtyBuffers[First..Last], consecutive blocks, with one seek and one
// write. On failure the run's buffers stay modified so no change is lost.
void TBufferedFile::WriteRun(std::size_t First, std::size_t Last) {
  const int BlockSize = GetIOBlockSize();
  const int Count = static_cast<int>(Last - First + 1);
  const int Bytes = Count * BlockSize;
  // A block written alone is encoded into spare storage that becomes its
  // known image once written.
  const bool Alone = Count == 1;
  std::vector<char> AloneImage;
  char* Area = nullptr;
  if (Alone) {
    AloneImage = TakeSpareImage(static_cast<std::size_t>(Bytes));
    std::fill(AloneImage.begin(), AloneImage.end(), '\0');
    Area = AloneImage.data();
  } else {
    // Bytes the area grows by come zeroed; only those it held before are
    // cleared again.
    const std::size_t Held = WriteArea.size();
    ResizeWriteBuffer(Bytes);
    std::memset(WriteArea.data(), 0, std::min(Held, static_cast<std::size_t>(Bytes)));
    Area = WriteArea.data();
  }
  try {
    for (std::size_t Position = First; Position <= Last; ++Position) {
      DirtyBuffers[Position]->Write(Area +
                                    static_cast<std::ptrdiff_t>(Position - First) * BlockSize);
    }
    const std::int64_t Offset = BlockOffset(DirtyNumbers[First]);
    Table->BeforeFileWrite(*this, Offset, Bytes);
    TFileSectionHold Hold(*this);
    Seek(Offset, 0);
    Write(Area, Bytes);
  } catch (...) {
    for (std::size_t Position = First; Position <= Last; ++Position) {
      DirtyBuffers[Position]->Modified = true;
    }
    DirtyBuffers.clear();
    DirtyNumbers.clear();
    throw;
  }
  // A cache grown past its capacity by a transaction gives the surplus up
  // right after the commit's flush: its written blocks learn no image that
  // would be dropped with them (the image only spares a later read).
  const bool Learn = Alone || CacheCount() <= CalculateCapacity();
  for (std::size_t Position = First; Position <= Last; ++Position) {
    TBuffer* Written = DirtyBuffers[Position];
    if (Alone) {
      AdoptDiskImage(*Written, AloneImage);
    } else if (Learn) {
      KnowDiskImage(Written, Area + static_cast<std::ptrdiff_t>(Position - First) * BlockSize);
    }
    if (BeforeImages.Keeping()) BeforeImages.NoteWritten(Written->Number);
  }
  Table->MarkWritten();
  ++Writes;
}

void TBufferedFile::FreeBuffers() {
  ++HandOuts;
  Cache.Clear();
  DirtyBuffers.clear();
  DirtyNumbers.clear();
  BeforeImages.NoteCacheDropped();
}

void TBufferedFile::AdjustBuffers() {
  const int Capacity = CalculateCapacity();
  const std::size_t Excess =
      CacheCount() > Capacity ? static_cast<std::size_t>(CacheCount() - Capacity) : 0;
  // When most of the cache goes (after a large transaction), the buffers
  // that stay are listed by the same walk that chooses the ones that go, and
  // the recent list, the hash and the touched list are built again from
  // them: taking each leaving buffer out of each would cost a visit to it,
  // a probe and a shift at a random place of a large table, and a search.
  const bool Most = Excess * 2 > static_cast<std::size_t>(CacheCount());
  // The least recently used clean buffers that nobody holds go. The chosen
  // ones carry a mark, so that neither a second choice nor the passes below
  // have to search or sort the choice. The list is sized once, from the
  // pool: after a large transaction it holds most of a large cache, and
  // grown by doubling from the heap it would be mapped afresh and faulted in
  // at every commit.
  TPoolVector<TBuffer*> Victims;
  if (Excess > 0) Victims.reserve(Excess);
  // The buffers that stay, least recently used first (when Most).
  std::vector<TBuffer*> Staying;
  try {
    Cache.ChooseLeaving(Excess, Most, Victims, Staying);
    // Changes of a running transaction are never written to make room.
    if (Victims.size() < Excess && Table->WritesToMakeRoom() && FlushBuffers(true))
      Cache.ChooseLeaving(Excess, Most, Victims, Staying);
  } catch (...) {
    for (TBuffer* Victim : Victims) Victim->Leaving = false;
    throw;
  }
  if (Most) {
    if (!Victims.empty()) Cache.DropMost(Victims, Staying);
  } else if (!Victims.empty()) {
    Cache.DropLeaving(Victims);
  }
  Cache.SetCapacity(std::max(CacheCount(), Capacity));
}

// --- Page cipher -------------------------------------------------------------

void TBufferedFile::DecipherImage(char* Image, int Count) {
  void* Context = Table->CipherContext();
  if (Context != nullptr) Decrypt(Context, Image, Count);
}

void TBufferedFile::EncipherImage(char* Image, int Count) {
  void* Context = Table->CipherContext();
  if (Context != nullptr) Encrypt(Context, Image, Count);
}

// --- Hand-out of a block the cache holds -------------------------------------

TBuffer* TBufferedFile::GetCachedBuffer(int Number) {
  // A buffer past the last block is a stale one GetBuffer makes new again.
  if (Number <= 0 || Number > GetIOBlocksUsed()) return nullptr;
  TBuffer* Found = Cache.Find(Number);
  if (Found == nullptr) return nullptr;
  ++HandOuts;
  return HandOutCached(Found);
}

}  // namespace vorlex
