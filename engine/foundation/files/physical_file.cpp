#include "engine/foundation/files/physical_file.h"

#include <cerrno>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_locks.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

TPhysicalFile::TPhysicalFile(TDataEngine* AEngine) : TBaseFile(AEngine) {}

TPhysicalFile::~TPhysicalFile() {
  DropView();
  if (Handle != 0) OSFileClose(Handle);
}

namespace {

// A file read this many times by the system since its view was dropped is
// read often enough for a view to pay: fewer, and the mapping would cost
// more than the reads it spares (a file opened for one look).
constexpr std::int32_t SystemReadsBeforeView = 4;

}  // namespace

void TPhysicalFile::DropView() {
  FView.Drop();
  FViewRefused = false;
  FSystemReads = 0;
}

bool TPhysicalFile::MakeView() {
  if (FView.Mapped()) return true;
  if (FViewRefused || Handle == 0) return false;
  FViewRefused = !FView.Map(Handle);
  return !FViewRefused;
}

bool TPhysicalFile::ReadFromView(std::int64_t Offset, void* Buffer, std::int32_t Count) {
  // A temporary file is written and read once, by this process alone. While
  // a test arms a failure, every read goes to the system, so that an armed
  // read fails on the call it would fail on without the view.
  if (Temporary || OSFailureInjection::AnyArmed()) return false;
  return FView.Read(Handle, Offset, Buffer, Count);
}

void TPhysicalFile::AfterSystemRead(std::int64_t Offset, std::int32_t Done, std::int32_t Count) {
  if (FView.Mapped()) {
    // A short read ends at the end of the file (nothing read: the end lies
    // at Offset or before); a full one says only that the file reaches on.
    if (Done < Count) FView.HoldsAtMost(Offset + Done);
    if (Done > 0) FView.Holds(Offset + Done);
  } else if (!Temporary && ++FSystemReads >= SystemReadsBeforeView) {
    MakeView();
  }
}

void TPhysicalFile::Prefetch(std::int64_t Offset, std::int32_t Count) {
  // No lock: a reader hints at the block it is about to read on every
  // lookup, and the view reads its bounds safely beside any other call (a
  // view dropped or moved meanwhile makes the hint a wasted one, nothing
  // worse). The handle is closed only after its view is dropped.
  if (Temporary) return;
  FView.Prefetch(Offset, Count);
}

bool TPhysicalFile::ReadMappedStart(std::int64_t Offset, void* Bytes, std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  if (Handle == 0 || Offset < 0 || Count <= 0) return false;
  // Only bytes near the start, which others keep rewriting in place, are
  // asked for here.
  if (Offset + Count > 4096) return false;
  return MakeView() && FView.Read(Handle, Offset, Bytes, Count);
}

std::int64_t TPhysicalFile::GetFileSize() {
  TCriticalSectionGuard guard(FileSection);
  if (Handle == 0) return 0;
  // Moving the system handle's position is harmless: every transfer below
  // seeks to its own handle's position first.
  std::int64_t size = OSFileSeek(Handle, 0, 2);
  if (size < 0) return 0;
  FView.HoldsAtMost(size);
  FView.Holds(size);
  return size;
}

std::int32_t TPhysicalFile::CreateNew() {
  TCriticalSectionGuard guard(FileSection);
  // Creating empties the file: never under an opener of this object.
  if (OpenCount != 0) return -static_cast<std::int32_t>(VORLEX_OSEACCES);
  DropView();
  std::int32_t created = OSFileCreate(FileName, Temporary, Hidden, NameMatch, Links);
  if (created == -1) return OSFailure();
  {
    // Lock and Unlock read Handle under LockSection only.
    TCriticalSectionGuard locks(LockSection);
    Handle = created;
  }
  FHandleReadOnly = false;
  ReadOnly = false;
  ReadOnlyAttribute = false;
  return TBaseFile::CreateNew();
}

std::int32_t TPhysicalFile::Open() {
  TCriticalSectionGuard guard(FileSection);
  if (OpenCount == 0) {
    ReadOnlyAttribute = false;
    std::int8_t attributes = OSFileAttr(FileName);
    // A link that leads nowhere has no attributes: where links are refused,
    // the open below refuses it as what it is.
    if (attributes == -1 && Links == TLinkUse::Follow) return OSFailure();
    if (attributes == 1) {
      ReadOnly = true;
      ReadOnlyAttribute = true;
    }
    std::int32_t opened = OSFileOpen(FileName, ReadOnly, Exclusive, Temporary, Hidden, Links);
    if (opened == -1) {
      if (ReadOnly) return OSFailure();
      // No write access (permissions, a read-only mount): reading may still
      // do. Any other refusal — another opener holding the file exclusively
      // for a moment above all — is reported as it is: a read-only handle
      // taken in that moment would change how this opener may lock.
      const std::uint32_t Reason = OSLastError();
      if (Reason != EACCES && Reason != EPERM && Reason != EROFS) return OSFailure();
      opened = OSFileOpen(FileName, true, Exclusive, Temporary, Hidden, Links);
      if (opened == -1) return OSFailure();
      ReadOnly = true;
    }
    {
      // Lock and Unlock read Handle under LockSection only.
      TCriticalSectionGuard locks(LockSection);
      Handle = opened;
    }
    FHandleReadOnly = ReadOnly;
  } else if (FHandleReadOnly) {
    // Every opener shares the one system handle: a later opener that wished
    // to write gets read access all the same and must be told so.
    ReadOnly = true;
  }
  return TBaseFile::Open();
}

void TPhysicalFile::Close(std::int32_t AHandle) {
  TCriticalSectionGuard guard(FileSection);
  TBaseFile::Close(AHandle);
  if (OpenCount == 0 && Handle != 0) {
    // Closing the system handle releases every range it locked; the table
    // must forget them too, or they would block the next opener. Lock and
    // Unlock read Handle under LockSection, so it changes under it as well.
    TCriticalSectionGuard locks(LockSection);
    DropView();
    OSFileClose(Handle);
    Handle = 0;
    Locks.clear();
  }
}

std::int32_t TPhysicalFile::Rename(const std::string& NewName) {
  TCriticalSectionGuard guard(FileSection);
  if (!OSFileRename(FileName, NewName)) return OSFailure();
  return TBaseFile::Rename(NewName);
}

std::int32_t TPhysicalFile::Delete() {
  TCriticalSectionGuard guard(FileSection);
  const bool Deleted =
      NameMatch == TNameMatch::Exact ? OSFileDeleteExact(FileName) : OSFileDelete(FileName);
  return Deleted ? 0 : OSFailure();
}

std::int32_t TPhysicalFile::Read(std::int32_t AHandle, void* Buffer, std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(AHandle);
  if (index < 0 || Handle == 0) return 0;
  std::int64_t& position = Handles[static_cast<std::size_t>(index)].Position;
  if (ReadFromView(position, Buffer, Count)) {
    position += Count;
    return Count;
  }
  if (OSFileSeek(Handle, position, 0) == -1) {
    OSFailure();
    return -1;
  }
  std::int32_t done = OSFileRead(Handle, Buffer, Count);
  if (done == -1) {
    OSFailure();
    return -1;
  }
  AfterSystemRead(position, done, Count);
  position += done;
  return done;
}

std::int32_t TPhysicalFile::ReadAt(std::int32_t AHandle, std::int64_t Offset, void* Buffer,
                                   std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(AHandle);
  if (index < 0 || Handle == 0) return 0;
  std::int64_t& position = Handles[static_cast<std::size_t>(index)].Position;
  if (Offset < 0) return -1;
  if (ReadFromView(Offset, Buffer, Count)) {
    position = Offset + Count;
    return Count;
  }
  std::int32_t done = OSFileReadAt(Handle, Offset, Buffer, Count);
  if (done == -1) {
    OSFailure();
    return -1;
  }
  AfterSystemRead(Offset, done, Count);
  position = Offset + done;
  return done;
}

std::int32_t TPhysicalFile::ReadAtOffset(std::int32_t AHandle, std::int64_t Offset, void* Buffer,
                                         std::int32_t Count) {
  if (Offset < 0) return -1;
  // The page cache reads every block it misses here: a copy out of the view
  // takes no lock and looks no handle up. The view is dropped before the
  // system handle closes, so a view still mapped belongs to an open file.
  if (!Temporary && !OSFailureInjection::AnyArmed() && FView.ReadShared(Offset, Buffer, Count)) {
    return Count;
  }
  TCriticalSectionGuard guard(FileSection);
  if (GetHandlePos(AHandle) < 0 || Handle == 0) return 0;
  if (ReadFromView(Offset, Buffer, Count)) return Count;
  std::int32_t done = OSFileReadAt(Handle, Offset, Buffer, Count);
  if (done == -1) {
    OSFailure();
    return -1;
  }
  AfterSystemRead(Offset, done, Count);
  return done;
}

std::int32_t TPhysicalFile::Write(std::int32_t AHandle, const void* Buffer, std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(AHandle);
  if (index < 0 || Handle == 0) return 0;
  std::int64_t& position = Handles[static_cast<std::size_t>(index)].Position;
  if (OSFileSeek(Handle, position, 0) == -1) {
    OSFailure();
    return -1;
  }
  if (Count == 0) {
    // The cut may leave pages of the view past the end, where a look faults,
    // and bytes it takes as held gone.
    DropView();
    if (OSSetEndOfFile(Handle)) return 0;
    OSFailure();
    return -1;
  }
  std::int32_t done = OSFileWrite(Handle, Buffer, Count);
  if (done == -1) {
    OSFailure();
    return -1;
  }
  // The file holds the bytes written, and may now map where it was refused.
  FView.Holds(position + done);
  FViewRefused = false;
  position += done;
  return done;
}

bool TPhysicalFile::Flush(std::int32_t AHandle) {
  (void)AHandle;
  TCriticalSectionGuard guard(FileSection);
  if (Handle == 0) return false;
  if (OSFileFlush(Handle)) return true;
  OSFailure();
  return false;
}

std::int64_t TPhysicalFile::Seek(std::int32_t AHandle, std::int64_t Offset, std::uint16_t Origin) {
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(AHandle);
  if (index < 0) return 0;
  std::int64_t& position = Handles[static_cast<std::size_t>(index)].Position;
  std::int64_t base;
  if (!SeekBase(Origin, position, base)) return position;
  // As the system's seek: a position before the start fails (-1) and the
  // position stays where it was.
  std::int64_t moved;
  if (__builtin_add_overflow(base, Offset, &moved) || moved < 0) return -1;
  position = moved;
  return position;
}

bool TPhysicalFile::Lock(std::int64_t Offset, std::int64_t Length) {
  TCriticalSectionGuard guard(LockSection);
  if (Handle == 0) return false;
  // The table first: all openers of this process share the one system
  // handle, whose own locks never conflict with each other.
  if (!TBaseFile::Lock(Offset, Length)) return false;
  if (OSFileLock(Handle, Offset, Length)) return true;
  int index;
  if (FindLock(Offset, index)) Locks.erase(Locks.begin() + index);
  return false;
}

bool TPhysicalFile::Unlock(std::int64_t Offset, std::int64_t Length) {
  (void)Length;
  TCriticalSectionGuard guard(LockSection);
  int index;
  if (Handle == 0 || !FindLock(Offset, index)) return false;
  // The system lock is released with the length it was taken with: like the
  // table, an unlock names a lock by its start.
  const TLockRecord& held = Locks[static_cast<std::size_t>(index)];
  if (!OSFileUnlock(Handle, held.Start, held.Length)) return false;
  Locks.erase(Locks.begin() + index);
  return true;
}

bool TPhysicalFile::UnlockWithin(std::int64_t Offset, std::int64_t Length) {
  TCriticalSectionGuard guard(LockSection);
  int first;
  int end;
  if (Handle == 0 || !LocksWithin(Offset, Length, first, end)) return false;
  if (!OSFileUnlockWithin(Handle, Offset, Length)) return false;
  Locks.erase(Locks.begin() + first, Locks.begin() + end);
  return true;
}

}  // namespace vorlex
