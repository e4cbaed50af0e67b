// How engine file names find files on a case-sensitive file system. Tables
// are created with lower-case names, but a name may arrive in any case (from
// a query, a stored definition, an older copy): the exact spelling is tried
// first, then a case-insensitive match in the same directory, judged by the
// fixed cp1252 case table so every process resolves a name alike.
#pragma once

#include <string>

namespace vorlex {

// How a file name finds its file. AnyCase: as described above. Exact: the
// spelling given only, with no search of the directory; for names the engine
// makes itself, in one spelling, for files private to one opener (rollback
// journals), whose existence is asked at every table lock.
enum class TNameMatch { AnyCase, Exact };

// Whether a symbolic link standing at a name's last step leads an open or a
// create to the file it points at. Follow: for the names a user gives and
// for tables' own files, which a user may have linked elsewhere on purpose.
// Refuse: for the names the engine chooses for its own work (journals, swap
// records, staging files, the lock file, temporary tables): a link there is
// nobody's to follow, so it is never written through, never cut, and
// nothing is made where a dangling one points; the open or create fails
// with ELOOP instead.
enum class TLinkUse : unsigned char { Follow, Refuse };

// The native (UTF-8) path of the existing entry that `Name` (engine text)
// denotes: the exact spelling when it exists, else the first entry of its
// directory, in byte order, whose name matches case-insensitively. False,
// with the last error set to ENOENT (or the failing call's error), when no
// entry matches.
bool ResolveExistingFileName(const std::string& Name, std::string& NativePath);

// The native path to create `Name` at: an existing entry of any case when
// there is one (so a second spelling of one table never appears), else the
// name as given. False for an empty name or one holding a NUL byte.
bool ResolveNewFileName(const std::string& Name, std::string& NativePath);

// The native path of `Name` spelt as given (no search); false for an empty
// name or one holding a NUL byte.
bool ExactFileName(const std::string& Name, std::string& NativePath);

// The native path of the directory that holds the native path NativePath:
// "." for a bare name, "/" for an entry of the root.
std::string NativeDirectoryOf(const std::string& NativePath);

// True when `Name` may be used as a table name: not empty, and without a
// path separator ("/" or "\") or "..", so it cannot leave its database's
// directory.
bool OSValidTableName(const std::string& Name);

// Case-insensitive comparison of two engine file names (cp1252 case table).
bool SameFileName(const std::string& A, const std::string& B);

// The upper-case form of one cp1252 character of a file name.
char FoldFileNameChar(char C);

}  // namespace vorlex
