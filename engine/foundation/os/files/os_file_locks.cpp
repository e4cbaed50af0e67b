#include "engine/foundation/os/files/os_file_locks.h"

#include <fcntl.h>

#include <cerrno>
#include <iterator>
#include <memory>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/file_handles.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

// Open-file-description locks (F_OFD_SETLK), never the classic process-wide
// POSIX record locks: those never conflict inside one process, and every one
// of them vanishes when the process closes any descriptor of the file, which
// would silently drop a session's record locks when another session opens and
// closes the same table. OFD locks belong to this handle's own open and live
// until it closes. F_OFD_SETLK (not ...SETLKW): a lock never waits.
bool SetRange(int Descriptor, short Type, std::int64_t Offset, std::int64_t Length) {
  struct flock range = {};
  range.l_type = Type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(Offset);
  range.l_len = static_cast<off_t>(Length);  // never 0: that would mean "to the end, forever"
  range.l_pid = 0;                           // required by OFD locks
  while (::fcntl(Descriptor, F_OFD_SETLK, &range) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The last byte of a range, or false when the range is empty, negative or
// does not fit in a file offset.
bool LastByteOf(std::int64_t Offset, std::int64_t Length, std::int64_t& Last) {
  if (Offset < 0 || Length < 1 || __builtin_add_overflow(Offset, Length - 1, &Last)) {
    OSSetLastError(EINVAL);
    return false;
  }
  return true;
}

// The state of Handle for a lock call named Call over Length bytes from
// Offset, with the range's last byte in Last; null (the error set) when the
// call is made to fail, the handle is unknown or the range is invalid.
std::shared_ptr<OSFileState> RangeCallState(const char* Call, std::int32_t Handle,
                                            std::int64_t Offset, std::int64_t Length,
                                            std::int64_t& Last) {
  if (OSFailureInjection::Fails(Call)) return nullptr;
  auto state = FindFileHandle(Handle);
  if (!state || !LastByteOf(Offset, Length, Last)) return nullptr;
  return state;
}

}  // namespace

bool OSFileLock(std::int32_t Handle, std::int64_t Offset, std::int64_t Length) {
  std::int64_t last;
  const auto state = RangeCallState("OSFileLock", Handle, Offset, Length, last);
  if (!state) return false;
  std::lock_guard guard(state->LockMutex);
  // The kernel merges overlapping ranges of one open file description, so a
  // second lock over bytes this handle holds would succeed there and a later
  // unlock of either would free both. Refuse it here, as a lock through the
  // same handle is refused: the engine counts on it.
  auto next = state->HeldLocks.upper_bound(Offset);
  if (next != state->HeldLocks.end() && next->first <= last) {
    OSSetLastError(EAGAIN);
    return false;
  }
  if (next != state->HeldLocks.begin() && std::prev(next)->second >= Offset) {
    OSSetLastError(EAGAIN);
    return false;
  }
  // A write lock needs a descriptor open for writing; a read-only handle
  // takes a read lock, which still excludes every writer's lock.
  if (!SetRange(state->Descriptor, state->Writable ? F_WRLCK : F_RDLCK, Offset, Length)) {
    return false;  // EAGAIN: another handle holds a byte of the range
  }
  state->HeldLocks.emplace(Offset, last);
  return true;
}

bool OSFileUnlock(std::int32_t Handle, std::int64_t Offset, std::int64_t Length) {
  std::int64_t last;
  const auto state = RangeCallState("OSFileUnlock", Handle, Offset, Length, last);
  if (!state) return false;
  std::lock_guard guard(state->LockMutex);
  // The kernel would accept an unlock of any range, held or not; only the
  // handle's own record can answer whether this exact range was locked.
  auto held = state->HeldLocks.find(Offset);
  if (held == state->HeldLocks.end() || held->second != last) {
    OSSetLastError(ENOLCK);
    return false;
  }
  if (!SetRange(state->Descriptor, F_UNLCK, Offset, Length)) return false;
  state->HeldLocks.erase(held);
  return true;
}

bool OSFileUnlockWithin(std::int32_t Handle, std::int64_t Offset, std::int64_t Length) {
  std::int64_t last;
  const auto state = RangeCallState("OSFileUnlock", Handle, Offset, Length, last);
  if (!state) return false;
  std::lock_guard guard(state->LockMutex);
  // Only whole ranges of this handle's own lie in the range: the bytes
  // between them are held by no lock of this handle, and releasing them
  // changes nothing.
  const auto first = state->HeldLocks.lower_bound(Offset);
  if (first != state->HeldLocks.begin() && std::prev(first)->second >= Offset) {
    OSSetLastError(ENOLCK);
    return false;
  }
  auto end = first;
  while (end != state->HeldLocks.end() && end->first <= last) {
    if (end->second > last) {
      OSSetLastError(ENOLCK);
      return false;
    }
    ++end;
  }
  if (end == first) {
    OSSetLastError(ENOLCK);
    return false;
  }
  if (!SetRange(state->Descriptor, F_UNLCK, Offset, Length)) return false;
  state->HeldLocks.erase(first, end);
  return true;
}

}  // namespace vorlex
