// What the engine asks about a file by name without opening it: its read-only
// attribute, whether it may be replaced or removed, its age, whether it exists,
// its size and its last-write time. Names may be given in any case; size and
// time also accept a wildcard pattern and answer for its first match. What
// kind of entry stands under a name: os_path_kind.h.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// -1 when the attributes cannot be read (last error ENOENT for a missing
// name), 1 when the entry is read-only (no write permission bit is set, for
// any user), else 0.
std::int8_t OSFileAttr(const std::string& Name, bool Unused = false);

// False when the existing file Name may not be replaced or removed, as on a
// system where a read-only file or folder cannot be: the file is read-only
// (as OSFileAttr judges it, by its permission bits alone, so root sees it
// too), or its folder is (no write permission bit, for any user), or this
// process may not change the folder's entries (another user's folder, a
// read-only mount). True for a missing file: nothing of it is kept.
bool OSFileReplaceable(const std::string& Name);

// The last-write time in local time as a packed DOS date and time (date in
// the high 16 bits, time in 2-second steps in the low 16); -1 for a missing
// file, a directory, or a time outside the DOS range (1980-2107).
std::int32_t OSFileAge(const std::string& Name, bool Unused = false);

// True when a file (not a directory) of that name, or matching that
// pattern, exists.
bool OSFileExists(const std::string& Name, bool Unused = false);

// True when a file (not a directory) of exactly that spelling exists: one
// lstat, no pattern and no search of the directory. A symbolic link there
// counts as a file, wherever it points (nowhere included), and is not
// followed: the names asked so are the engine's own, and a link standing at
// one must be met as such (an open or create that refuses links), never
// taken for the file it leads to or for a free name.
bool OSFileExistsExact(const std::string& Name);

// The size of the first matching file, hidden ones included; 0 when none.
std::int64_t OSSizeOfFile(const std::string& Name);

// True when the file of exactly that name (the system's own spelling, not
// engine text) exists and its permission bits let users other than its
// owner read it: its group or everyone.
bool OSFileReadableByOthers(const std::string& NativeName);

// The first matching file's last-write time in local time, cut to the
// 2-second step of DOS times, as a date-time value (days since 1899-12-30
// with the time of day as the fraction); 0 when no file matches.
double OSTimeStampOfFile(const std::string& Name);

}  // namespace vorlex
