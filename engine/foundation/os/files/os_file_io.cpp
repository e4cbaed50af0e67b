#include "engine/foundation/os/files/os_file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/file_handles.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

// Closes a descriptor without disturbing the error that made us give up.
void CloseKeepingError(int Descriptor) {
  int saved = errno;
  ::close(Descriptor);
  errno = saved;
}

// Takes the share lock that gives an open its share mode. flock locks belong to the open file
// description, so two opens in one process exclude each other exactly like two processes do, and
// they go away with the descriptor. LOCK_NB: an open never waits for another opener.
bool TakeShareLock(int Descriptor, bool Exclusive) {
  if (::flock(Descriptor, (Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
  return false;  // EWOULDBLOCK: a sharing violation
}

// Only regular files are engine files; a directory is refused as access
// denied, a device or FIFO as no device.
bool IsRegularFile(int Descriptor) {
  struct stat info;
  if (::fstat(Descriptor, &info) != 0) return false;
  if (S_ISREG(info.st_mode)) return true;
  errno = S_ISDIR(info.st_mode) ? EACCES : ENODEV;
  return false;
}

// Flags of every open: O_CLOEXEC so no engine file leaks into a child
// process (which would then hold its share and range locks); O_NOCTTY and
// O_NONBLOCK so a name that turns out to be a terminal or a FIFO can neither
// become our terminal nor block the open (regular files ignore O_NONBLOCK).
constexpr int CommonOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// O_NOFOLLOW makes a link at the name's last step fail the open (ELOOP), a
// dangling one included, instead of reaching the file it points at.
int LinkFlags(TLinkUse Links) {
  return Links == TLinkUse::Refuse ? O_NOFOLLOW : 0;
}

// How often a lock's open starts again when its file is made or removed by
// another at the same moment.
constexpr int LockOpenAttempts = 100;

// True when Path still leads to the file open on Descriptor.
bool StillNamed(int Descriptor, const std::string& Path) {
  struct stat open;
  struct stat named;
  return ::fstat(Descriptor, &open) == 0 && ::stat(Path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

std::int32_t OSFileOpen(const std::string& Name, bool ReadOnly, bool Exclusive, bool Temporary,
                        bool Hidden, TLinkUse Links) {
  (void)Temporary;
  (void)Hidden;
  if (OSFailureInjection::Fails("OSFileOpen")) return -1;
  std::string path;
  if (!ResolveExistingFileName(Name, path)) return -1;
  int descriptor =
      ::open(path.c_str(), (ReadOnly ? O_RDONLY : O_RDWR) | CommonOpenFlags | LinkFlags(Links));
  if (descriptor < 0) return -1;
  if (!IsRegularFile(descriptor) || !TakeShareLock(descriptor, Exclusive)) {
    CloseKeepingError(descriptor);
    return -1;
  }
  return RegisterFileHandle(descriptor, !ReadOnly);
}

std::int32_t OSFileCreate(const std::string& Name, bool Temporary, bool Hidden, TNameMatch Match,
                          TLinkUse Links) {
  (void)Hidden;
  if (OSFailureInjection::Fails("OSFileCreate")) return -1;
  std::string path;
  if (Match == TNameMatch::Exact) {
    if (!ExactFileName(Name, path)) return -1;
  } else if (!ResolveNewFileName(Name, path)) {
    return -1;
  }
  for (int attempt = 0; attempt < LockOpenAttempts; ++attempt) {
    int descriptor;
    if (Temporary) {
      // A temporary file must be new: O_EXCL refuses a name that appeared since
      // it was chosen (or a planted link), and 0600 keeps it private.
      descriptor = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | CommonOpenFlags | LinkFlags(Links), 0600);
    } else {
      // No O_TRUNC: an existing file is emptied only once the exclusive share
      // lock shows that nobody else has it open.
      descriptor =
          ::open(path.c_str(), O_RDWR | O_CREAT | CommonOpenFlags | LinkFlags(Links), 0666);
    }
    if (descriptor < 0) return -1;
    if (!IsRegularFile(descriptor) || !TakeShareLock(descriptor, true)) {
      CloseKeepingError(descriptor);
      return -1;
    }
    // Another process may have removed the file between the open and the
    // lock (its holder then, who found it not its own): a file without its
    // name is nobody's to find, and the name is made again.
    if (!Temporary && !StillNamed(descriptor, path)) {
      ::close(descriptor);
      continue;
    }
    // A file that is empty already is not cut: on ext4 a cut to zero marks the
    // file for a flush to disk at its close (the rewrite-in-place safeguard),
    // which would make every short-lived file the engine creates wait for I/O.
    // The size is read under the share lock, so no other opener can have
    // written since.
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || (info.st_size != 0 && ::ftruncate(descriptor, 0) != 0)) {
      CloseKeepingError(descriptor);
      return -1;
    }
    return RegisterFileHandle(descriptor, true);
  }
  OSSetLastError(EBUSY);
  return -1;
}

std::int32_t OSFileOpenLock(const std::string& Name, bool& HeldElsewhere, bool* Made) {
  HeldElsewhere = false;
  if (Made != nullptr) *Made = false;
  if (OSFailureInjection::Fails("OSFileOpenLock")) return -1;
  std::string path;
  if (!ResolveNewFileName(Name, path)) return -1;
  for (int attempt = 0; attempt < LockOpenAttempts; ++attempt) {
    // Read-only: a lock needs no write access, and a holder that cannot
    // write keeps the file as it is. A missing file is made private, so
    // that no other user of the machine can open it and take the lock
    // first; O_EXCL tells whether this call made it.
    bool created = false;
    int descriptor = ::open(path.c_str(), O_RDONLY | CommonOpenFlags);
    if (descriptor < 0 && errno == ENOENT) {
      descriptor = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | CommonOpenFlags, 0600);
      if (descriptor < 0 && errno == EEXIST) continue;  // made by another meanwhile
      created = descriptor >= 0;
    }
    if (descriptor < 0) return -1;
    if (!IsRegularFile(descriptor)) {
      CloseKeepingError(descriptor);
      return -1;
    }
    if (!TakeShareLock(descriptor, true)) {
      HeldElsewhere = errno == EWOULDBLOCK;
      CloseKeepingError(descriptor);
      return -1;
    }
    // A holder that made the file may remove it as it gives up (while it
    // still holds the lock); a lock taken on the file after its name went
    // keeps nobody out, so the name's file now is tried again.
    if (!StillNamed(descriptor, path)) {
      ::close(descriptor);
      continue;
    }
    if (Made != nullptr) *Made = created;
    return RegisterFileHandle(descriptor, false);
  }
  OSSetLastError(EBUSY);
  return -1;
}

bool OSFileClose(std::int32_t Handle) {
  // An injected failure behaves as a failing close() does on Linux: the
  // descriptor is released all the same and only the answer reports the error.
  const int injected = OSFailureInjection::Check("OSFileClose");
  auto state = UnregisterFileHandle(Handle);
  if (!state) return false;
  // Closing the last descriptor of the open file description drops its share
  // lock and every range lock it still holds.
  int descriptor = state->Descriptor;
  state->Descriptor = -1;
  const bool closed = ::close(descriptor) == 0;
  if (injected != 0) {
    OSSetLastError(static_cast<std::uint32_t>(injected));
    return false;
  }
  return closed;
}

std::int64_t OSFileSeek(std::int32_t Handle, std::int64_t Offset, std::uint32_t Origin) {
  if (OSFailureInjection::Fails("OSFileSeek")) return -1;
  auto state = FindFileHandle(Handle);
  if (!state) return -1;
  std::int64_t base;
  switch (Origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = state->Position.load();
      break;
    case 2: {
      struct stat info;
      if (::fstat(state->Descriptor, &info) != 0) return -1;
      base = info.st_size;
      break;
    }
    default:
      OSSetLastError(EINVAL);
      return -1;
  }
  std::int64_t position;
  if (__builtin_add_overflow(base, Offset, &position) || position < 0) {
    OSSetLastError(EINVAL);
    return -1;
  }
  state->Position.store(position);
  return position;
}

namespace {

// Up to Count bytes of the descriptor at Offset, read until the end of the
// file; -1 on failure.
std::int32_t ReadDescriptorAt(int Descriptor, std::int64_t Offset, void* Buffer,
                              std::int32_t Count) {
  char* out = static_cast<char*>(Buffer);
  std::int32_t done = 0;
  while (done < Count) {
    ssize_t got = ::pread(Descriptor, out + done, static_cast<std::size_t>(Count - done),
                          static_cast<off_t>(Offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::int32_t>(got);
  }
  return done;
}

}  // namespace

std::int32_t OSFileRead(std::int32_t Handle, void* Buffer, std::int32_t Count) {
  if (OSFailureInjection::Fails("OSFileRead")) return -1;
  auto state = FindFileHandle(Handle);
  if (!state) return -1;
  if (Count < 0) {
    OSSetLastError(EINVAL);
    return -1;
  }
  // pread at the handle's own position: handles never share a kernel file
  // offset, so one handle's seek cannot move another's read.
  std::int64_t position = state->Position.load();
  const std::int32_t done = ReadDescriptorAt(state->Descriptor, position, Buffer, Count);
  if (done < 0) return -1;
  state->Position.store(position + done);
  return done;
}

std::int32_t OSFileReadAt(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                          std::int32_t Count) {
  if (OSFailureInjection::Fails("OSFileRead")) return -1;
  auto state = FindFileHandle(Handle);
  if (!state) return -1;
  if (Count < 0 || Offset < 0) {
    OSSetLastError(EINVAL);
    return -1;
  }
  const std::int32_t done = ReadDescriptorAt(state->Descriptor, Offset, Buffer, Count);
  if (done < 0) return -1;
  state->Position.store(Offset + done);
  return done;
}

std::int32_t OSFileWrite(std::int32_t Handle, const void* Buffer, std::int32_t Count) {
  if (OSFailureInjection::Fails("OSFileWrite")) return -1;
  auto state = FindFileHandle(Handle);
  if (!state) return -1;
  if (Count < 0) {
    OSSetLastError(EINVAL);
    return -1;
  }
  if (!state->Writable) {
    OSSetLastError(EACCES);
    return -1;
  }
  // An armed write may be cut short, fail after its first bytes or end the
  // process around it; unarmed the plan is the whole write.
  const OSFailureInjection::TWritePlan plan = OSFailureInjection::PlanWrite(Count);
  std::int64_t position = state->Position.load();
  const char* in = static_cast<const char*>(Buffer);
  std::int32_t done = 0;
  while (done < plan.Bytes) {
    ssize_t put =
        ::pwrite(state->Descriptor, in + done, static_cast<std::size_t>(plan.Bytes - done),
                 static_cast<off_t>(position + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (put == 0) break;  // nothing more can be written: report the short count
    done += static_cast<std::int32_t>(put);
  }
  OSFailureInjection::FinishWrite(plan);
  state->Position.store(position + done);
  if (plan.Error != 0) {
    OSSetLastError(static_cast<std::uint32_t>(plan.Error));
    return -1;
  }
  return done;
}

bool OSSetEndOfFile(std::int32_t Handle) {
  if (OSFailureInjection::Fails("OSSetEndOfFile")) return false;
  auto state = FindFileHandle(Handle);
  if (!state) return false;
  if (!state->Writable) {
    OSSetLastError(EACCES);
    return false;
  }
  return ::ftruncate(state->Descriptor, static_cast<off_t>(state->Position.load())) == 0;
}

bool OSFileFlush(std::int32_t Handle) {
  if (OSFailureInjection::Fails("OSFileFlush")) return false;
  auto state = FindFileHandle(Handle);
  if (!state) return false;
  // fsync: the file's data and its metadata reach the disk, as the engine's
  // flush expects before it reports a change as done.
  return ::fsync(state->Descriptor) == 0;
}

}  // namespace vorlex
