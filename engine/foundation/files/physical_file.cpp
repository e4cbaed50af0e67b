#include "engine/foundation/files/physical_file.h"

#include <cerrno>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/os_file_entries.h"
#include "engine/foundation/os/files/os_file_info.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_locks.h"
#include "engine/foundation/os/files/os_file_view.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

TPhysicalFile::TPhysicalFile(TDataEngine* AEngine) : TBaseFile(AEngine) {}

TPhysicalFile::~TPhysicalFile() {
  DropStartView();
  if (Handle != 0) OSFileClose(Handle);
}

void TPhysicalFile::DropStartView() {
  OSUnmapFileStart(FStartView, FStartViewLength);
  FStartView = nullptr;
  FStartViewLength = 0;
  FStartViewRefused = false;
}

bool TPhysicalFile::ReadMappedStart(std::int64_t Offset, void* Bytes, std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  if (Handle == 0 || Offset < 0 || Count <= 0) return false;
  const std::int64_t End = Offset + Count;
  // Only the start of a file is viewed: one system page.
  if (End > 4096) return false;
  if (End > FStartViewLength) {
    // A refused view is not asked for again until this object writes, cuts,
    // closes or creates the file: each attempt costs more than the read it
    // would spare.
    if (FStartViewRefused) return false;
    const std::uint8_t* View = OSMapFileStart(Handle, static_cast<std::int32_t>(End));
    if (View == nullptr) {
      FStartViewRefused = true;
      return false;
    }
    OSUnmapFileStart(FStartView, FStartViewLength);
    FStartView = View;
    FStartViewLength = static_cast<std::int32_t>(End);
  }
  // Other openers change these bytes behind the compiler's back.
  const volatile std::uint8_t* From = FStartView + Offset;
  auto* To = static_cast<std::uint8_t*>(Bytes);
  for (std::int32_t i = 0; i < Count; ++i) To[i] = From[i];
  return true;
}

std::int64_t TPhysicalFile::GetFileSize() {
  TCriticalSectionGuard guard(FileSection);
  if (Handle == 0) return 0;
  // Moving the system handle's position is harmless: every transfer below
  // seeks to its own handle's position first.
  std::int64_t size = OSFileSeek(Handle, 0, 2);
  return size < 0 ? 0 : size;
}

std::int32_t TPhysicalFile::CreateNew() {
  TCriticalSectionGuard guard(FileSection);
  // Creating empties the file: never under an opener of this object.
  if (OpenCount != 0) return -static_cast<std::int32_t>(VORLEX_OSEACCES);
  DropStartView();
  std::int32_t created = OSFileCreate(FileName, Temporary, Hidden, NameMatch);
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
    if (attributes == -1) return OSFailure();
    if (attributes == 1) {
      ReadOnly = true;
      ReadOnlyAttribute = true;
    }
    std::int32_t opened = OSFileOpen(FileName, ReadOnly, Exclusive, Temporary, Hidden);
    if (opened == -1) {
      if (ReadOnly) return OSFailure();
      // No write access (permissions, a read-only mount): reading may still
      // do. Any other refusal — another opener holding the file exclusively
      // for a moment above all — is reported as it is: a read-only handle
      // taken in that moment would change how this opener may lock.
      const std::uint32_t Reason = OSLastError();
      if (Reason != EACCES && Reason != EPERM && Reason != EROFS) return OSFailure();
      opened = OSFileOpen(FileName, true, Exclusive, Temporary, Hidden);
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
    DropStartView();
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
  if (OSFileSeek(Handle, position, 0) == -1) {
    OSFailure();
    return -1;
  }
  std::int32_t done = OSFileRead(Handle, Buffer, Count);
  if (done == -1) {
    OSFailure();
    return -1;
  }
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
  std::int32_t done = OSFileReadAt(Handle, Offset, Buffer, Count);
  if (done == -1) {
    OSFailure();
    return -1;
  }
  position = Offset + done;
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
    // The cut may leave the view's pages past the end, where a look faults.
    DropStartView();
    if (OSSetEndOfFile(Handle)) return 0;
    OSFailure();
    return -1;
  }
  std::int32_t done = OSFileWrite(Handle, Buffer, Count);
  if (done == -1) {
    OSFailure();
    return -1;
  }
  position += done;
  // The file may now hold what a refused view lacked.
  FStartViewRefused = false;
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

}  // namespace vorlex
