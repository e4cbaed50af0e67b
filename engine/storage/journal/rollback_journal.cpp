// Writing, committing and rolling back one table's journal.
#include "engine/storage/journal/rollback_journal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include "engine/foundation/files/base_file.h"
#include "engine/foundation/os/invariant.h"
#include "engine/foundation/os/os_guid.h"
#include "engine/storage/journal/journal_kill_point.h"
#include "engine/storage/journal/kept_journal_files.h"

namespace vorlex {

namespace {

// Holds the shared file's section across a seek and the transfer after it.
class TSection {
 public:
  explicit TSection(TEngineFile& File) : FFile(File) { FFile.LockFile(); }
  ~TSection() { FFile.UnlockFile(); }
  TSection(const TSection&) = delete;
  TSection& operator=(const TSection&) = delete;

 private:
  TEngineFile& FFile;
};

// Spare buffers of this thread, kept between journals: a flush's records and
// images come and go in every flush, and allocating and freeing them anew
// makes the heap grow and shrink (a costly system call) each time.
constexpr std::size_t SpareBuffers = 8;
constexpr std::size_t MaxSpareCapacity = std::size_t{4} << 20;

std::vector<std::vector<char>>& Spares() {
  thread_local std::vector<std::vector<char>> Pool;
  return Pool;
}

std::vector<char> BorrowBuffer() {
  std::vector<std::vector<char>>& Pool = Spares();
  if (Pool.empty()) return {};
  std::vector<char> Buffer = std::move(Pool.back());
  Pool.pop_back();
  return Buffer;
}

void ReturnBuffer(std::vector<char>& Buffer) {
  std::vector<std::vector<char>>& Pool = Spares();
  if (Buffer.capacity() == 0 || Buffer.capacity() > MaxSpareCapacity || Pool.size() >= SpareBuffers)
    return;
  Buffer.clear();
  Pool.push_back(std::move(Buffer));
}

}  // namespace

namespace {

// The 64-bit finaliser of splitmix64: every input bit moves every output bit.
std::uint64_t MixBits(std::uint64_t Value) {
  Value = (Value ^ (Value >> 30)) * 0xBF58476D1CE4E5B9ull;
  Value = (Value ^ (Value >> 27)) * 0x94D049BB133111EBull;
  return Value ^ (Value >> 31);
}

}  // namespace

void CutFileTo(TEngineFile& File, std::int64_t Size) {
  TSection Section(File);
  if (File.GetSize() <= Size) return;
  // A write of no bytes cuts the file at the position.
  File.Seek(Size, 0);
  File.Write(nullptr, 0);
}

std::uint64_t NewJournalUnitID() {
  // The system's randomness is drawn once per process (a draw is a system
  // call, and a unit starts with every commit); the clock sets apart the
  // processes that fork() gives the same draw, and the counter the units of
  // one moment.
  static const std::uint64_t Random = std::hash<std::string>{}(OSCreateGUIDString());
  static std::atomic<std::uint64_t> Counter{0};
  const auto Now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return MixBits(Random ^ MixBits(Now) ^ (Counter.fetch_add(1) * 0x9E3779B97F4A7C15ull));
}

TRollbackJournal::TRollbackJournal(std::string FileName, TJournalUnitInfo Unit, bool ForceSync)
    : FFileName(std::move(FileName)),
      FUnit(std::move(Unit)),
      FForceSync(ForceSync),
      FPending(BorrowBuffer()),
      FImageBytes(BorrowBuffer()) {}

TRollbackJournal::~TRollbackJournal() {
  if (FJournal && FJournal->IsOpen) {
    try {
      FJournal->CloseFile();
    } catch (...) {
    }
  }
  ReturnBuffer(FPending);
  ReturnBuffer(FImageBytes);
}

void TRollbackJournal::Open() {
  if (!FJournal) FJournal = OpenJournalFile(FFileName);
}

void TRollbackJournal::Cover(std::uint8_t Kind, TEngineFile& File, const std::string& RelativeName,
                             TJournalFileShape Shape, std::int64_t Offset, std::int64_t Count,
                             bool WriteNow) {
  TCoveredFile& Target = FFiles[Kind];
  if (Target.File == nullptr) {
    Target.File = &File;
    Target.OldSize = File.GetSize();
    EncodeFileRecord(FUnit.UnitID, Kind, Target.OldSize, RelativeName, FPending);
  }
  const std::int64_t End = Offset + std::max<std::int64_t>(Count, 0);
  if (Offset < Shape.HeaderSize) {
    const std::int64_t Stop = std::min(End, Shape.HeaderSize);
    for (std::int64_t Piece = Offset / JournalHeaderPiece * JournalHeaderPiece; Piece < Stop;
         Piece += JournalHeaderPiece)
      CoverPiece(Target, Kind, Piece, std::min(JournalHeaderPiece, Shape.HeaderSize - Piece));
  }
  // Blocks wholly past the old end need no image (cutting the file back
  // removes them), so the walk stops at the last block the old file holds:
  // a transaction appending many blocks does not visit each of them here.
  const std::int64_t HeldEnd = std::min(End, Target.OldSize);
  if (HeldEnd > Shape.HeaderSize && Shape.BlockSize > 0) {
    const std::int64_t From = std::max(Offset, Shape.HeaderSize);
    const std::int64_t First = (From - Shape.HeaderSize) / Shape.BlockSize;
    const std::int64_t Last = (HeldEnd - 1 - Shape.HeaderSize) / Shape.BlockSize;
    for (std::int64_t Block = First; Block <= Last; ++Block)
      CoverPiece(Target, Kind, Shape.HeaderSize + Block * Shape.BlockSize, Shape.BlockSize);
  }
  if (WriteNow) WritePending();
}

void TRollbackJournal::CoverPiece(TCoveredFile& Target, std::uint8_t Kind, std::int64_t Start,
                                  std::int64_t Length) {
  // Bytes past the old end need no image: cutting the file back removes them.
  const std::int64_t Held = std::min(Start + Length, Target.OldSize) - Start;
  if (Held <= 0) return;
  if (!Target.Pieces.insert(Start).second) return;
  const TImage Image{Start, FImageBytes.size(), static_cast<std::size_t>(Held)};
  FImageBytes.resize(Image.Start + Image.Length);
  try {
    char* Into = FImageBytes.data() + Image.Start;
    // A header piece comes out of the view of the file's start, which shows
    // the bytes every opener wrote, without the read a commit would
    // otherwise make for each file's header.
    TBaseFile* Opened = Target.File->File;
    if (Opened == nullptr || !Opened->ReadMappedStart(Start, Into, static_cast<int>(Held))) {
      TSection Section(*Target.File);
      Target.File->Seek(Start, 0);
      Target.File->Read(Into, static_cast<int>(Held), false);
    }
  } catch (...) {
    FImageBytes.resize(Image.Start);
    Target.Pieces.erase(Start);
    throw;
  }
  EncodeImageRecord(FUnit.UnitID, Kind, Start, FImageBytes.data() + Image.Start, Image.Length,
                    FPending);
  Target.Images.push_back(Image);
}

void TRollbackJournal::WritePending() {
  if (FPending.empty() && FStarted) return;
  if (!FStarted) {
    Open();
    FStarted = true;
    std::vector<char> Header = EncodeJournalHeader(FUnit);
    FPending.insert(FPending.begin(), Header.begin(), Header.end());
  }
  if (FPending.empty()) return;
  FJournal->Seek(FEnd, 0);
  FJournal->Write(FPending.data(), static_cast<int>(FPending.size()));
  FEnd += static_cast<std::int64_t>(FPending.size());
  FPending.clear();
  if (FForceSync) FJournal->FlushToDisk();
  // The caller writes the table regions this covers next.
  FTablesTouched = true;
  JournalKillPointStep();
}

void TRollbackJournal::RecordCuts(const std::vector<TJournalCut>& Cuts) {
  VORLEX_ASSERT(FCutsState == TCutsState::None && !Cuts.empty() &&
                    Cuts.size() <= static_cast<std::size_t>(JournalFileKinds),
                "a unit records its cuts once, one to three files");
  // An opener rolls a unit of several tables back as a whole, member by
  // member; only a unit of one table can be rolled forward.
  VORLEX_ASSERT(FUnit.Members.size() == 1, "a unit that cuts files is of one table");
  VORLEX_ASSERT(FStarted && FPending.empty(), "the writes the cuts complete were journaled");
  for (const TJournalCut& Cut : Cuts) {
    // A file is cut only after its header was written (its first piece
    // journaled before that write): the cut makes the file what its header
    // already says.
    const TCoveredFile& Target = FFiles[Cut.Kind];
    VORLEX_ASSERT(Target.File != nullptr && Target.Pieces.count(0) != 0 && Cut.Size >= 0 &&
                      Cut.Size <= Target.OldSize,
                  "a cut file had its header written under the journal, and is only shortened");
  }
  // The writes are on disk before the records that make the unit go
  // forward, as before a commit.
  if (FForceSync)
    for (TEngineFile* File : CoveredFiles()) File->FlushToDisk();
  FCuts = Cuts;
  FCutsState = TCutsState::Recording;
  for (const TJournalCut& Cut : Cuts)
    EncodeCutRecord(FUnit.UnitID, Cut.Kind, Cut.Size, static_cast<std::uint8_t>(Cuts.size()),
                    FPending);
  WriteCutRecords();
}

void TRollbackJournal::WriteCutRecords() {
  // A write that failed left the records waiting; one whose flush failed
  // wrote them, and only the flush is made again.
  if (!FPending.empty())
    WritePending();
  else if (FForceSync)
    FJournal->FlushToDisk();
  FCutsState = TCutsState::Recorded;
}

void TRollbackJournal::CompleteCuts() {
  // Whether cut records that were being written reached the journal file is
  // not known: they are written whole first, so that the journal left when
  // a cut fails rolls forward too.
  if (FCutsState == TCutsState::Recording) WriteCutRecords();
  for (const TJournalCut& Cut : FCuts) {
    TEngineFile& File = *FFiles[Cut.Kind].File;
    CutFileTo(File, Cut.Size);
    if (FForceSync) File.FlushToDisk();
  }
}

std::vector<TEngineFile*> TRollbackJournal::CoveredFiles() const {
  std::vector<TEngineFile*> Out;
  for (const TCoveredFile& Covered : FFiles)
    if (Covered.File != nullptr) Out.push_back(Covered.File);
  return Out;
}

void TRollbackJournal::Commit() {
  // The commit point: every before-image of a region the tables were
  // written over reached the journal file before that write.
  VORLEX_ASSERT(FPending.empty(), "a journal commits with no record left unwritten");
  // A journal may be opened before its first record; one that is not
  // started has written nothing.
  VORLEX_ASSERT(FStarted ? FJournal != nullptr : FEnd == 0,
                "a started journal has its file open, and one not started holds no record");
  VORLEX_ASSERT(FCutsState != TCutsState::Recording, "a unit commits after its cut records");
  if (FForceSync)
    for (TEngineFile* File : CoveredFiles()) File->FlushToDisk();
  JournalKillPointStep();
  Remove();
  JournalKillPointStep();
}

void TRollbackJournal::RollBack() {
  if (FCutsState != TCutsState::None) {
    // Past the roll-forward point: files may be cut already, and the
    // writes the cuts complete stay.
    CompleteCuts();
    Remove();
    return;
  }
  if (!FTablesTouched) {
    // No table write followed any journal write: nothing to undo.
    Remove();
    return;
  }
  for (TCoveredFile& Covered : FFiles) {
    if (Covered.File == nullptr) continue;
    TSection Section(*Covered.File);
    for (const TImage& Image : Covered.Images) {
      Covered.File->Seek(Image.Offset, 0);
      Covered.File->Write(FImageBytes.data() + Image.Start, static_cast<int>(Image.Length));
    }
    // A write of no bytes cuts the file at the position.
    Covered.File->Seek(Covered.OldSize, 0);
    Covered.File->Write(nullptr, 0);
  }
  if (FForceSync)
    for (TEngineFile* File : CoveredFiles()) File->FlushToDisk();
  Remove();
}

void TRollbackJournal::Remove() {
  FPending.clear();
  if (!FStarted) {
    // Opened for the unit, never written: empty already, it is kept as an
    // emptied one is.
    if (FJournal) KeepJournalFile(std::move(FJournal));
    return;
  }
  // Emptied, the file asks for no rollback, and stays open for the next
  // unit. A failed cut leaves it whole and in use (the destructor closes it,
  // and an opener rolls it back).
  EmptyJournalFile(*FJournal);
  FStarted = false;
  FEnd = 0;
  // Only an emptied journal forgets its cuts: a unit whose journal stays
  // still goes forward.
  FCutsState = TCutsState::None;
  FCuts.clear();
  KeepJournalFile(std::move(FJournal));
}

}  // namespace vorlex
