#include "engine/storage/lockfile/data_directory_locks.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/lockfile/lock_regions.h"
#include "engine/storage/lockfile/lock_retry.h"

namespace vorlex {

namespace {

// Holds the shared file object's in-process section while the list is read
// or written, so two database objects of one process never interleave.
class TFileSectionGuard {
 public:
  explicit TFileSectionGuard(TEngineFile& AFile) : FFile(AFile) { FFile.LockFile(); }
  ~TFileSectionGuard() { FFile.UnlockFile(); }
  TFileSectionGuard(const TFileSectionGuard&) = delete;
  TFileSectionGuard& operator=(const TFileSectionGuard&) = delete;

 private:
  TEngineFile& FFile;
};

void PutInt32(std::uint8_t* Position, std::int32_t Value) {
  const auto Bits = static_cast<std::uint32_t>(Value);
  for (int I = 0; I < 4; ++I) Position[I] = static_cast<std::uint8_t>(Bits >> (8 * I));
}

std::int32_t GetInt32(const std::uint8_t* Position) {
  std::uint32_t Bits = 0;
  for (int I = 0; I < 4; ++I) Bits |= static_cast<std::uint32_t>(Position[I]) << (8 * I);
  return static_cast<std::int32_t>(Bits);
}

}  // namespace

std::uint16_t RandomReadLockOffset() {
  // The engine seeds the process's generator when it is initialised.
  const int Drawn = std::rand() % (MaxReadLockOffset + 1);
  return static_cast<std::uint16_t>(std::max(1, Drawn));
}

TDataDirectoryLocks::TDataDirectoryLocks(TLockFileDatabase* ADirectory)
    : Directory(ADirectory), LockFile(std::make_unique<TEngineFile>(this)) {}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  // Locks live in the file object that every database object of the process
  // shares: whatever is still held would lock out the other sessions for as
  // long as any of them keeps the file open.
  // Each release is tried on its own: one failed unlock must not keep the
  // others held.
  auto Release = [](auto&& Unlock) {
    try {
      Unlock();
    } catch (...) {
    }
  };
  for (auto& Table : Tables) {
    Release([&] { Table->ReadUnlock(); });
    Release([&] { Table->WriteUnlock(true); });
    Release([&] { Table->TransUnlock(); });
  }
  if ((FDatabaseLocks & HeldWriteLock) != 0) Release([&] { TransWriteUnlockDataDirectory(); });
  if ((FDatabaseLocks & HeldTransLock) != 0) Release([&] { TransUnlockDataDirectory(); });
  Tables.clear();
  try {
    LockFile->CloseFile();
  } catch (...) {
  }
}

std::string TDataDirectoryLocks::GetProperDataDirectoryName() const {
  return Directory->GetProperDataDirectoryName();
}

void TDataDirectoryLocks::RaiseDirectoryError(std::uint16_t Code) const {
  RaiseEngineError(Code, {.DatabaseName = GetProperDataDirectoryName()});
}

void TDataDirectoryLocks::RaiseLockFileError(std::uint16_t Code) const {
  RaiseEngineError(Code,
                   {.DatabaseName = GetProperDataDirectoryName(), .TableName = LockFile->FileName});
}

void TDataDirectoryLocks::CheckListIntact() const {
  if (FListTorn) RaiseLockFileError(VORLEX_HEADERCORRUPT);
}

void TDataDirectoryLocks::CheckWritable() const {
  CheckListIntact();
  if (!NoLocking) return;
  // The lock file could not be made or may not be written: the refusal
  // names the database's folder, which the user knows, not the lock file.
  RaiseEngineError(VORLEX_OSEACCES, {.DatabaseName = GetProperDataDirectoryName(),
                                     .TableName = RemoveBS(Directory->GetDataDirectoryPath())});
}

void TDataDirectoryLocks::ShrinkBuffer() {
  Buffer.clear();
  Buffer.shrink_to_fit();
}

void TDataDirectoryLocks::Open() {
  const TDataEngine& Engine = DataEngine();
  LockFile->FileName = Directory->GetDataDirectoryPath() + Engine.FileSettings().LockFileName;
  LockFile->InMemory = Directory->GetInMemory();
  LockFile->Hidden = true;
  // The lock file is the engine's own: a link in its place (to a table's
  // file, which the lists written there would overwrite) is never opened
  // as the lock file, and the database is then worked read-only.
  LockFile->Links = TLinkUse::Refuse;
  LockFile->Exclusive = false;
  NoLocking = false;
  FListTorn = false;

  if (!LockFile->Exists()) CreateLockFile();

  bool Torn = false;
  for (int Attempt = 1; Attempt <= LockFileOpenAttempts && LockFile->Exists(); ++Attempt) {
    try {
      LockFile->ReadOnly = false;
      LockFile->OpenFile();
      // A lock file this process may only read (another user's file, a
      // read-only mount) can carry only shared range locks, which would let
      // two such writers both take the same table's write lock: without
      // write access the database is worked without locks, read-only.
      NoLocking = LockFile->ReadOnlyAttribute || LockFile->ReadOnly;
      LoadDataTables();
      Torn = false;
      break;
    } catch (...) {
      Torn = false;
      try {
        throw;
      } catch (const EVORLEXEngineError& Failure) {
        Torn = Failure.ErrorCode == VORLEX_HEADERCORRUPT;
      } catch (...) {
      }
      try {
        LockFile->CloseFile();
      } catch (...) {
      }
      if (Attempt < LockFileOpenAttempts) LockPause(LockFileOpenWaitTime);
    }
  }
  if (!LockFile->IsOpen) {
    NoLocking = true;
    FListTorn = Torn;
  }
}

bool TDataDirectoryLocks::CreateLockFile() {
  // The file is made under a name of this opener's own, given its first
  // list (every table of the database), flushed to disk, and then given its
  // name by a rename that never replaces a file. A lock file thus holds a
  // list from the moment it has its name, and a file found there without
  // one was cut or emptied. Openers that all found no file end with one
  // file between them, and a lock file is never made anew over one that
  // another opener has made, filled and perhaps closed again since: its
  // list may hold names that no data file gives, whose slots it must keep.
  static std::atomic<std::uint32_t> GMade{0};
  TEngineFile Fresh(this);
  Fresh.FileName =
      LockFile->FileName + "-" + std::to_string(OSGetProcessID()) + "-" + std::to_string(++GMade);
  Fresh.InMemory = LockFile->InMemory;
  Fresh.Hidden = true;
  Fresh.Links = TLinkUse::Refuse;
  bool Made = false;
  try {
    Fresh.CreateFile();
    Made = true;
    ChangeCounter = 0;
    PopulateDataTables();
    WriteList(Fresh);
    Fresh.CloseFile();
    Fresh.RenameFile(LockFile->FileName);
    return true;
  } catch (...) {
    // Another opener's file came first, or none could be made: the caller
    // opens what exists, whose list is the one to go by.
    Tables.clear();
    ChangeCounter = 0;
    try {
      Fresh.CloseFile();
      if (Made) Fresh.DeleteFile();
    } catch (...) {
    }
    return false;
  }
}

void TDataDirectoryLocks::WriteFirstList() {
  // Open shared, as every user holds it: step aside and ask for the file
  // alone. Refused, others use it, and the slots they were given stand.
  LockFile->CloseFile();
  LockFile->Exclusive = true;
  try {
    LockFile->OpenFile();
  } catch (...) {
    LockFile->Exclusive = false;
    RaiseLockFileError(VORLEX_HEADERCORRUPT);
  }
  LockFile->Exclusive = false;
  try {
    if (LockFile->ReadOnly) RaiseLockFileError(VORLEX_OSEACCES);
    if (LockFile->GetSize() >= ListHeaderSize) {
      ReadDataTables();  // written by another opener meanwhile
    } else {
      ChangeCounter = 0;
      PopulateDataTables();
      WriteDataTables();
    }
  } catch (...) {
    // Slots that the file does not list must not survive into the next
    // attempt, which may find another process's list there.
    Tables.clear();
    ChangeCounter = 0;
    LockFile->CloseFile();
    throw;
  }
  LockFile->CloseFile();
  LockFile->OpenFile();
}

void TDataDirectoryLocks::LoadDataTables() {
  if (NoLocking) return;
  if (LockFile->GetSize() >= ListHeaderSize) {
    ReadLockFile();
    try {
      ReadDataTables();
    } catch (...) {
      ReadUnlockFile();
      throw;
    }
    ReadUnlockFile();
    return;
  }
  // No list: the file was cut or emptied, or an older creator that
  // published its file empty died before the first write. Processes that
  // read the list before may hold its slots: only an opener that has the
  // file to itself may give it a list again (any list it made could give
  // their tables other slots). With others on the file, it counts as torn.
  WriteFirstList();
  ReadLockFile();
  try {
    ReadDataTables();
  } catch (...) {
    ReadUnlockFile();
    throw;
  }
  ReadUnlockFile();
}

TDataTableLocks* TDataDirectoryLocks::AddDataTable(const std::string& TableName) {
  WriteLockFile();
  TDataTableLocks* Result = nullptr;
  try {
    ReadDataTables();
    const int Index = FindDataTable(TableName);
    if (Index >= 0) {
      Result = Tables[static_cast<std::size_t>(Index)].get();
    } else {
      CheckTableLimit();
      Tables.push_back(std::make_unique<TDataTableLocks>(
          this, static_cast<std::int32_t>(Tables.size() + 1), TableName));
      try {
        WriteDataTables();
      } catch (...) {
        // A slot that the file does not list would be handed out again by
        // the next process to add a table.
        Tables.pop_back();
        throw;
      }
      Result = Tables.back().get();
    }
  } catch (...) {
    try {
      WriteUnlockFile();
    } catch (...) {
    }
    throw;
  }
  WriteUnlockFile();
  return Result;
}

int TDataDirectoryLocks::FindDataTable(const std::string& Name) const {
  const std::string Wanted = Name.substr(0, MaxLockTableNameLength);
  for (std::size_t I = 0; I < Tables.size(); ++I) {
    if (SameFileName(Tables[I]->TableName, Wanted)) return static_cast<int>(I);
  }
  return -1;
}

void TDataDirectoryLocks::CheckTableLimit() {
  if (static_cast<std::int64_t>(Tables.size()) >= DataEngine().Limits().MaxTables) {
    RaiseDirectoryError(VORLEX_DATABASEFULL);
  }
}

void TDataDirectoryLocks::PopulateDataTables() {
  Tables.clear();
  std::vector<std::string> Names;
  Directory->ListTableNames(Names);
  // Slots beyond MaxTables would lie on other slots' bytes; such tables get
  // their entry (and their error) when they are opened.
  const auto Limit = static_cast<std::size_t>(DataEngine().Limits().MaxTables);
  for (const std::string& Name : Names) {
    if (Tables.size() >= Limit) break;
    if (FindDataTable(Name) >= 0) continue;
    Tables.push_back(std::make_unique<TDataTableLocks>(
        this, static_cast<std::int32_t>(Tables.size() + 1), Name));
  }
}

void TDataDirectoryLocks::ReadDataTables() {
  if (NoLocking) return;
  TFileSectionGuard Section(*LockFile);
  // The list is read under a lock that keeps its writers out, and it is
  // written in one piece: a list that does not hold together (a counter
  // that no write gives, a size beyond the file or beyond 4096 names, names
  // that do not fill it exactly) was cut short or damaged, and stays so.
  std::uint8_t Header[ListHeaderSize];
  LockFile->Seek(0, 0);
  const int HeaderRead = LockFile->Read(Header, static_cast<int>(ListHeaderSize), true);
  if (HeaderRead < 4) RaiseLockFileError(VORLEX_HEADERCORRUPT);
  const std::int32_t Counter = GetInt32(Header);
  if (Counter <= 0) RaiseLockFileError(VORLEX_HEADERCORRUPT);
  if (Counter == ChangeCounter) return;
  if (HeaderRead < ListHeaderSize) RaiseLockFileError(VORLEX_HEADERCORRUPT);
  const std::int32_t ListSize = GetInt32(Header + 4);
  const std::int64_t MaxTables = DataEngine().Limits().MaxTables;
  const std::int64_t MaxListSize = 4 + MaxTables * (1 + MaxLockTableNameLength);
  if (ListSize < 4 || ListSize > MaxListSize) RaiseLockFileError(VORLEX_HEADERCORRUPT);
  // A size the file cannot hold is refused before room is made for it: a
  // damaged size would otherwise cost the largest list's room on every read.
  if (ListSize - 4 > LockFile->GetSize() - ListHeaderSize) RaiseLockFileError(VORLEX_HEADERCORRUPT);
  struct TBufferRelease {
    TDataDirectoryLocks& Owner;
    ~TBufferRelease() { Owner.ShrinkBuffer(); }
  } Release{*this};
  Buffer.resize(static_cast<std::size_t>(ListSize - 4));
  if (!Buffer.empty()) {
    const int Count = static_cast<int>(Buffer.size());
    if (LockFile->Read(Buffer.data(), Count, true) != Count) {
      RaiseLockFileError(VORLEX_HEADERCORRUPT);
    }
  }
  std::vector<std::string_view> Names;
  const std::uint8_t* Position = Buffer.data();
  const std::uint8_t* End = Position + Buffer.size();
  while (Position < End) {
    std::string_view Name;
    if (static_cast<std::int64_t>(Names.size()) >= MaxTables ||
        !TDataTableLocks::NextName(Position, End, Name)) {
      RaiseLockFileError(VORLEX_HEADERCORRUPT);
    }
    Names.push_back(Name);
  }
  // Names are only appended: the first Tables.size() are this list's own.
  for (std::size_t Index = Tables.size(); Index < Names.size(); ++Index) {
    Tables.push_back(std::make_unique<TDataTableLocks>(this, static_cast<std::int32_t>(Index + 1),
                                                       std::string(Names[Index])));
  }
  // Only a list read completely counts as seen: a failed read is retried.
  ChangeCounter = Counter;
}

void TDataDirectoryLocks::WriteDataTables() {
  if (NoLocking) return;
  WriteList(*LockFile);
}

void TDataDirectoryLocks::WriteList(TEngineFile& File) {
  TFileSectionGuard Section(File);
  const std::int32_t Counter = WrapIncInteger(ChangeCounter);
  std::int32_t ListSize = 4;
  for (const auto& Table : Tables) ListSize += Table->ImageSize();
  try {
    Buffer.resize(4 + static_cast<std::size_t>(ListSize));
    std::uint8_t* Position = Buffer.data();
    PutInt32(Position, Counter);
    PutInt32(Position + 4, ListSize);
    Position += 8;
    for (const auto& Table : Tables) Table->Write(Position);
    // Counter and list go out in one write: no reader ever finds a new
    // counter over an old list.
    File.Seek(0, 0);
    File.Write(Buffer.data(), static_cast<int>(Buffer.size()));
    File.FlushToDisk();
  } catch (...) {
    // What reached the file is unknown: read it again next time.
    ChangeCounter = 0;
    ShrinkBuffer();
    throw;
  }
  ChangeCounter = Counter;
  ShrinkBuffer();
}

void TDataDirectoryLocks::ReadLockFile() {
  if (!ReadLock(LockFileReadOffset, LockFileRegionStart(DataEngine()), LockFileRetryCount,
                LockFileWaitTime)) {
    RaiseDirectoryError(VORLEX_LOCKREADLOCK);
  }
}

// An unlock refused once is tried once more before it is reported: a region
// this process keeps by mistake would refuse every later lock of its own for
// the rest of the process.
void TDataDirectoryLocks::ReadUnlockFile() {
  const std::int64_t Start = LockFileRegionStart(DataEngine());
  if (!ReadUnlock(LockFileReadOffset, Start) && !ReadUnlock(LockFileReadOffset, Start)) {
    RaiseDirectoryError(VORLEX_LOCKREADUNLOCK);
  }
  LockFileReadOffset = 0;
}

void TDataDirectoryLocks::WriteLockFile() {
  const TDataEngine& Engine = DataEngine();
  if (!WriteLock(LockFileRetryCount, LockFileWaitTime, Engine.Limits().LockFileLockSize,
                 LockFileRegionStart(Engine))) {
    RaiseDirectoryError(VORLEX_LOCKWRITELOCK);
  }
}

void TDataDirectoryLocks::WriteUnlockFile() {
  const TDataEngine& Engine = DataEngine();
  const std::int64_t Start = LockFileRegionStart(Engine);
  if (!WriteUnlock(Engine.Limits().LockFileLockSize, Start) &&
      !WriteUnlock(Engine.Limits().LockFileLockSize, Start)) {
    RaiseDirectoryError(VORLEX_LOCKWRITEUNLOCK);
  }
}

bool TDataDirectoryLocks::ReadLock(std::uint16_t& Offset, std::int64_t Start, std::int32_t Retries,
                                   std::uint32_t Wait) {
  for (std::int32_t Failed = 0;;) {
    Offset = RandomReadLockOffset();
    if (NoLocking) return true;
    if (LockFile->LockRegion(true, Start + Offset - 1, 1)) return true;
    if (++Failed > Retries) return false;
    LockPause(Wait);
  }
}

bool TDataDirectoryLocks::ReadUnlock(std::uint16_t Offset, std::int64_t Start) {
  if (NoLocking) return true;
  // Offset 0 was never drawn: Start - 1 is another lock's byte.
  if (Offset == 0) return false;
  return LockFile->LockRegion(false, Start + Offset - 1, 1);
}

bool TDataDirectoryLocks::WriteLock(std::int32_t Retries, std::uint32_t Wait, std::int64_t Length,
                                    std::int64_t Start) {
  if (NoLocking) return true;
  for (std::int32_t Failed = 0;;) {
    if (LockFile->LockRegion(true, Start, Length)) return true;
    if (++Failed > Retries) return false;
    LockPause(Wait);
  }
}

bool TDataDirectoryLocks::WriteUnlock(std::int64_t Length, std::int64_t Start) {
  if (NoLocking) return true;
  return LockFile->LockRegion(false, Start, Length);
}

void TDataDirectoryLocks::LockDatabaseRange(std::uint8_t Bit, std::int32_t Retries,
                                            std::uint32_t Wait, std::int64_t Length,
                                            std::int64_t Start) {
  if (!WriteLock(Retries, Wait, Length, Start)) RaiseDirectoryError(VORLEX_TRANSLOCK);
  FDatabaseLocks |= Bit;
  for (auto& Table : Tables) Table->SetDatabaseLock(Bit);
}

void TDataDirectoryLocks::UnlockDatabaseRange(std::uint8_t Bit, std::int64_t Length,
                                              std::int64_t Start) {
  // Both ranges start at slot MaxTables's own bytes: without the database
  // lock, the unlock would free that table's lock instead.
  if ((FDatabaseLocks & Bit) == 0 || !WriteUnlock(Length, Start)) {
    RaiseDirectoryError(VORLEX_TRANSUNLOCK);
  }
  FDatabaseLocks &= static_cast<std::uint8_t>(~Bit);
  for (auto& Table : Tables) Table->ClearDatabaseLock(Bit);
}

void TDataDirectoryLocks::TransLockDataDirectory() {
  const TDataEngine& Engine = DataEngine();
  LockDatabaseRange(HeldTransLock, Engine.TableSettings().TableTransLockRetryCount,
                    Engine.TableSettings().TableTransLockWaitTime, Engine.Limits().MaxTables,
                    AllTransLocksStart(Engine));
}

void TDataDirectoryLocks::TransUnlockDataDirectory() {
  const TDataEngine& Engine = DataEngine();
  UnlockDatabaseRange(HeldTransLock, Engine.Limits().MaxTables, AllTransLocksStart(Engine));
}

void TDataDirectoryLocks::TransWriteLockDataDirectory() {
  const TDataEngine& Engine = DataEngine();
  LockDatabaseRange(HeldWriteLock, Engine.TableSettings().TableWriteLockRetryCount,
                    Engine.TableSettings().TableWriteLockWaitTime,
                    Engine.Limits().AllTableWriteLocksSize, AllTableWriteLocksStart(Engine));
}

void TDataDirectoryLocks::TransWriteUnlockDataDirectory() {
  const TDataEngine& Engine = DataEngine();
  UnlockDatabaseRange(HeldWriteLock, Engine.Limits().AllTableWriteLocksSize,
                      AllTableWriteLocksStart(Engine));
}

}  // namespace vorlex
