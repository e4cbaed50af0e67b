// The OS layer's table of open file handles. An engine file handle is a
// 32-bit id, not a descriptor: it carries its own position (reads and writes
// use pread/pwrite at it) and the byte ranges it has locked, which the kernel
// cannot report back for an unlock. Internal to the OS layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace vorlex {

struct OSFileState {
  int Descriptor = -1;
  bool Writable = false;
  std::atomic<std::int64_t> Position{0};
  // Locked ranges of this handle: start -> last byte. Guarded by LockMutex.
  std::mutex LockMutex;
  std::map<std::int64_t, std::int64_t> HeldLocks;
};

// Registers an open descriptor; returns its handle id (never 0 or -1).
std::int32_t RegisterFileHandle(int Descriptor, bool Writable);

// The state of a handle, or null (errno = EBADF) when the id is not open.
std::shared_ptr<OSFileState> FindFileHandle(std::int32_t Handle);

// Removes a handle and hands its state back for closing; null when unknown.
std::shared_ptr<OSFileState> UnregisterFileHandle(std::int32_t Handle);

}  // namespace vorlex
