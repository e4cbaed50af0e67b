#include "engine/foundation/files/base_file.h"

#include <cerrno>
#include <cstdint>

#include "engine/foundation/errors/raise.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

TBaseFile::TBaseFile(TDataEngine* AEngine) : Engine(AEngine) {
  Handles.reserve(64);
}

TBaseFile::~TBaseFile() {
  FreeLocks();
  FreeHandles();
}

std::int64_t TBaseFile::GetFileSize() {
  // Writes of other openers change the size under FileSection.
  TCriticalSectionGuard guard(FileSection);
  return FileSize;
}

std::int32_t TBaseFile::AddHandle() {
  // The 16-bit count must not wrap to 0: the registry would take the file for
  // closed while its openers still use it.
  if (OpenCount == UINT16_MAX) {
    OSSetLastError(EMFILE);  // too many open files: -11012
    return OSFailure();
  }
  // Ids rise for the object's lifetime; an in-memory file may outlive every
  // positive id, and then numbering starts again at the smallest id not in use.
  // Until then every new id is above all ids in use and needs no search.
  do {
    if (LastHandle == INT32_MAX) {
      LastHandle = 0;
      FHandleIdsWrapped = true;
    }
    ++LastHandle;
  } while (FHandleIdsWrapped && GetHandlePos(LastHandle) >= 0);
  Handles.push_back(THandleRecord{LastHandle, 0});
  ++OpenCount;
  return LastHandle;
}

std::int32_t TBaseFile::CreateNew() {
  TCriticalSectionGuard guard(FileSection);
  FileSize = 0;
  return AddHandle();
}

std::int32_t TBaseFile::Open() {
  TCriticalSectionGuard guard(FileSection);
  return AddHandle();
}

void TBaseFile::Close(std::int32_t Handle) {
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(Handle);
  if (index < 0) return;
  Handles.erase(Handles.begin() + index);
  --OpenCount;
}

std::int32_t TBaseFile::Rename(const std::string& NewName) {
  FileName = NewName;
  return 0;
}

std::int32_t TBaseFile::Delete() {
  return 0;
}

std::int32_t TBaseFile::Read(std::int32_t Handle, void* Buffer, std::int32_t Count) {
  (void)Buffer;
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(Handle);
  if (index < 0 || Count <= 0) return 0;
  std::int64_t& position = Handles[static_cast<std::size_t>(index)].Position;
  if (position < 0 || position > FileSize) return 0;
  if (Count > FileSize - position) {
    Count = static_cast<std::int32_t>(FileSize - position);
    position = FileSize;
  } else {
    position += Count;
  }
  return Count;
}

std::int32_t TBaseFile::ReadAt(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                               std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  if (Seek(Handle, Offset, 0) != Offset) return -1;
  return Read(Handle, Buffer, Count);
}

std::int32_t TBaseFile::ReadAtOffset(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                                     std::int32_t Count) {
  TCriticalSectionGuard guard(FileSection);
  const int index = GetHandlePos(Handle);
  const std::int64_t position = index < 0 ? 0 : Handles[static_cast<std::size_t>(index)].Position;
  const std::int32_t done = ReadAt(Handle, Offset, Buffer, Count);
  if (index >= 0) Handles[static_cast<std::size_t>(index)].Position = position;
  return done;
}

std::int32_t TBaseFile::Write(std::int32_t Handle, const void* Buffer, std::int32_t Count) {
  (void)Buffer;
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(Handle);
  if (index < 0 || Count < 0) return 0;
  std::int64_t& position = Handles[static_cast<std::size_t>(index)].Position;
  // A position before the start has no bytes to write to (a seek may put it
  // there); nothing is written and the caller sees a short write.
  if (position < 0) return 0;
  if (Count == 0) {
    FileSize = position;
    return 0;
  }
  // A seek may put the position where the end of the write would pass the
  // largest 64-bit position; such a write has nowhere to go.
  std::int64_t end;
  if (__builtin_add_overflow(position, Count, &end)) return 0;
  if (end > FileSize) FileSize = end;
  position = end;
  return Count;
}

bool TBaseFile::Flush(std::int32_t Handle) {
  (void)Handle;
  return true;
}

std::int64_t TBaseFile::Seek(std::int32_t Handle, std::int64_t Offset, std::uint16_t Origin) {
  TCriticalSectionGuard guard(FileSection);
  int index = GetHandlePos(Handle);
  if (index < 0) return 0;
  std::int64_t& position = Handles[static_cast<std::size_t>(index)].Position;
  std::int64_t base;
  if (!SeekBase(Origin, position, base)) return position;
  std::int64_t moved;
  if (!__builtin_add_overflow(base, Offset, &moved)) position = moved;
  return position;
}

bool TBaseFile::SeekBase(std::uint16_t Origin, std::int64_t Position, std::int64_t& Base) {
  switch (Origin) {
    case 0:
      Base = 0;
      return true;
    case 1:
      Base = Position;
      return true;
    case 2:
      Base = GetFileSize();
      return true;
    default:
      return false;
  }
}

bool TBaseFile::FindLock(std::int64_t Offset, int& Index) const {
  int low = 0;
  int high = static_cast<int>(Locks.size()) - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    std::int64_t start = Locks[static_cast<std::size_t>(middle)].Start;
    if (start < Offset) {
      low = middle + 1;
    } else if (start > Offset) {
      high = middle - 1;
    } else {
      Index = middle;
      return true;
    }
  }
  Index = low;
  return false;
}

bool TBaseFile::Lock(std::int64_t Offset, std::int64_t Length) {
  // An empty or negative range has no bytes to own, and a range past the
  // largest offset cannot be ordered; both are refused rather than stored
  // with an End before their Start.
  std::int64_t last;
  if (Length < 1 || __builtin_add_overflow(Offset, Length - 1, &last)) return false;
  TCriticalSectionGuard guard(LockSection);
  int index;
  if (FindLock(Offset, index)) return false;
  if (index > 0 && Locks[static_cast<std::size_t>(index - 1)].End >= Offset) return false;
  if (index < static_cast<int>(Locks.size()) &&
      Locks[static_cast<std::size_t>(index)].Start <= last) {
    return false;
  }
  Locks.insert(Locks.begin() + index, TLockRecord{Offset, last, Length});
  return true;
}

bool TBaseFile::Unlock(std::int64_t Offset, std::int64_t Length) {
  (void)Length;
  TCriticalSectionGuard guard(LockSection);
  int index;
  if (!FindLock(Offset, index)) return false;
  Locks.erase(Locks.begin() + index);
  return true;
}

bool TBaseFile::LocksWithin(std::int64_t Offset, std::int64_t Length, int& First, int& End) const {
  std::int64_t last;
  if (Length < 1 || __builtin_add_overflow(Offset, Length - 1, &last)) return false;
  FindLock(Offset, First);
  if (First > 0 && Locks[static_cast<std::size_t>(First - 1)].End >= Offset) return false;
  End = First;
  while (End < static_cast<int>(Locks.size()) &&
         Locks[static_cast<std::size_t>(End)].Start <= last) {
    if (Locks[static_cast<std::size_t>(End)].End > last) return false;
    ++End;
  }
  return End > First;
}

bool TBaseFile::UnlockWithin(std::int64_t Offset, std::int64_t Length) {
  TCriticalSectionGuard guard(LockSection);
  int first;
  int end;
  if (!LocksWithin(Offset, Length, first, end)) return false;
  Locks.erase(Locks.begin() + first, Locks.begin() + end);
  return true;
}

bool TBaseFile::ReadMappedStart(std::int64_t Offset, void* Bytes, std::int32_t Count) {
  (void)Offset;
  (void)Bytes;
  (void)Count;
  return false;
}

void TBaseFile::LockFileSection() {
  OSEnterCriticalSection(&FileSection);
}
void TBaseFile::UnlockFileSection() {
  OSLeaveCriticalSection(&FileSection);
}
void TBaseFile::LockLockSection() {
  OSEnterCriticalSection(&LockSection);
}
void TBaseFile::UnlockLockSection() {
  OSLeaveCriticalSection(&LockSection);
}

int TBaseFile::GetHandlePos(std::int32_t Handle) const {
  for (std::size_t i = 0; i < Handles.size(); ++i) {
    if (Handles[i].Handle == Handle) return static_cast<int>(i);
  }
  return -1;
}

void TBaseFile::FreeLocks() {
  Locks.clear();
  Locks.shrink_to_fit();
}

void TBaseFile::FreeHandles() {
  Handles.clear();
  Handles.shrink_to_fit();
  OpenCount = 0;
}

std::int32_t TBaseFile::OSFailure() {
  // A file of an engine keeps the reason for the error that its caller raises.
  const std::int32_t Code = OSLastNativeError();
  if (Engine != nullptr) PendingOSError() = Code;
  return -Code;
}

}  // namespace vorlex
