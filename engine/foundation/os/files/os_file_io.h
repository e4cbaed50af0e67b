// Opening, creating, positioning, reading, writing, truncating, flushing and
// closing files through the engine's 32-bit file handles. None of these
// raises: failures return -1 or false and leave the reason for
// OSLastError / OSLastNativeError.
//
// Sharing works as the engine expects of its files: an exclusive open
// excludes every other opener, in this process or another,
// and a shared open excludes only exclusive ones. Names may be given in any
// case (see file_name_resolution.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/os/files/file_name_resolution.h"

namespace vorlex {

// Opens an existing file. Read-only gives read access only; exclusive refuses
// any other opener (a conflict is a sharing violation, 11013). Temporary and
// hidden have no meaning for an existing file on Linux. Links: see TLinkUse.
// -1 on failure.
std::int32_t OSFileOpen(const std::string& Name, bool ReadOnly, bool Exclusive, bool Temporary,
                        bool Hidden, TLinkUse Links = TLinkUse::Follow);

// Creates the file anew for exclusive read-write use: an existing file is
// emptied, unless another opener holds it (sharing violation). A temporary
// file must not exist yet and is created private to the user (0600).
// Match Exact creates the name as given, even beside another spelling of it.
// Links: see TLinkUse. -1 on failure.
std::int32_t OSFileCreate(const std::string& Name, bool Temporary, bool Hidden,
                          TNameMatch Match = TNameMatch::AnyCase,
                          TLinkUse Links = TLinkUse::Follow);

// Takes the lock of a place, held for as long as the handle stays open: the
// file Name (found in any case, as OSFileCreate finds it), made empty and
// private to the user (0600) when it is missing, opened and locked whole for
// this handle alone. The file's content is never read or written. The lock
// is the kernel's, so it goes with the handle's close or with the process,
// however the process ends (killed included): it never outlives its holder.
// -1 on failure; HeldElsewhere then tells whether another handle, in this
// process or another, holds the lock, as opposed to the file not being
// opened or made (OSLastError says why). Made, when given, tells whether
// this call made the file. A holder that made the file may delete it while
// it still holds the lock (OSFileDeleteExact) and then close the handle: an
// opener that reached the file before it went finds its name gone once it
// has the lock, and starts again on the name.
std::int32_t OSFileOpenLock(const std::string& Name, bool& HeldElsewhere, bool* Made = nullptr);

bool OSFileClose(std::int32_t Handle);

// Moves the handle's position: Origin 0 from the start, 1 from the current
// position, 2 from the end. Returns the new position, -1 on failure (unknown
// handle or origin, or a position before the start).
std::int64_t OSFileSeek(std::int32_t Handle, std::int64_t Offset, std::uint32_t Origin);

// Reads up to Count bytes at the handle's position and advances it. Fewer
// bytes than asked means the end of the file. -1 on failure.
std::int32_t OSFileRead(std::int32_t Handle, void* Buffer, std::int32_t Count);

// Reads up to Count bytes at Offset, one call instead of a seek and a read,
// and leaves the handle's position after them. Fails as OSFileRead does (and
// counts as one for failure injection); -1 also for a negative Offset.
std::int32_t OSFileReadAt(std::int32_t Handle, std::int64_t Offset, void* Buffer,
                          std::int32_t Count);

// Writes Count bytes at the handle's position and advances it. -1 on failure.
std::int32_t OSFileWrite(std::int32_t Handle, const void* Buffer, std::int32_t Count);

// Cuts (or extends) the file at the handle's position.
bool OSSetEndOfFile(std::int32_t Handle);

// Forces the file's data and metadata to the disk.
bool OSFileFlush(std::int32_t Handle);

}  // namespace vorlex
