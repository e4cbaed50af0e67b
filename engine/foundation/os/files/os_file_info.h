// What the engine asks about a file by name without opening it: its
// read-only attribute, its age, whether it exists, its size, its last-write
// time and what kind of entry stands under a name. Names may be given in any
// case; size and time also accept a wildcard pattern and answer for its first
// match.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// -1 when the attributes cannot be read (last error ENOENT for a missing
// name), 1 when the entry is read-only (no write permission bit is set, for
// any user), else 0.
std::int8_t OSFileAttr(const std::string& Name, bool Unused = false);

// The last-write time in local time as a packed DOS date and time (date in
// the high 16 bits, time in 2-second steps in the low 16); -1 for a missing
// file, a directory, or a time outside the DOS range (1980-2107).
std::int32_t OSFileAge(const std::string& Name, bool Unused = false);

// True when a file (not a directory) of that name, or matching that
// pattern, exists.
bool OSFileExists(const std::string& Name, bool Unused = false);

// True when a file (not a directory) of exactly that spelling exists: one
// stat, no pattern and no search of the directory.
bool OSFileExistsExact(const std::string& Name);

// The size of the first matching file, hidden ones included; 0 when none.
std::int64_t OSSizeOfFile(const std::string& Name);

// True when the file of exactly that name (the system's own spelling, not
// engine text) exists and its permission bits let users other than its
// owner read it: its group or everyone.
bool OSFileReadableByOthers(const std::string& NativeName);

// What stands under a name.
enum class TPathKind : std::uint8_t {
  Missing,    // nothing, or the name cannot be looked up (see OSPathKind)
  File,       // a regular file
  Directory,  // a directory
  Device,     // anything else: a pipe, a socket, a device
};

// What the name stands for, links followed, found as files are opened (the
// exact spelling, else an entry of any case); trailing "/" are ignored, so a
// file named with one is still a file. Nothing is opened, so a pipe never
// blocks the question. Missing leaves the reason in the last error: ENOENT,
// ENOTDIR when a part of the path above the name is a file, or the failing
// call's error (EACCES for a directory that may not be searched).
TPathKind OSPathKind(const std::string& Name);

// The first matching file's last-write time in local time, cut to the
// 2-second step of DOS times, as a date-time value (days since 1899-12-30
// with the time of day as the fraction); 0 when no file matches.
double OSTimeStampOfFile(const std::string& Name);

}  // namespace vorlex
