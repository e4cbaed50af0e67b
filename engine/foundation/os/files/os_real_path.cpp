/*
 * Finds where an engine file name leads on disk: one function gives the fully resolved path, the
 * other follows symbolic links to the name a write lands on. Both work on the native path from
 * ResolveNewFileName. The first asks realpath and turns to the parent directory when the entry
 * does not exist yet; the second walks the links one by one, so its result may still have links
 * among its folders.
 */
#include "engine/foundation/os/files/os_real_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

namespace {

bool NativeRealPath(const std::string& Native, std::string& Resolved) {
  char* Result = ::realpath(Native.c_str(), nullptr);
  if (Result == nullptr) return false;
  Resolved = Result;
  std::free(Result);
  return true;
}

// As many links as the system itself follows before it calls a name a loop.
constexpr int MaxLinkHops = 40;

}  // namespace

bool OSRealPath(const std::string& Name, std::string& Resolved) {
  std::string Native;
  if (!ResolveNewFileName(Name, Native)) return false;
  if (NativeRealPath(Native, Resolved)) return true;
  // Kept now, because the lstat below can overwrite errno.
  const int Reason = errno;
  struct stat Info;
  if (Reason != ENOENT || ::lstat(Native.c_str(), &Info) == 0) {
    // An entry that exists but does not resolve is a dangling link or a
    // loop; opening it could create a file wherever it points.
    OSSetLastError(Reason == ENOENT ? ELOOP : Reason);
    return false;
  }
  // "/data/new.db" splits into "/data" and "new.db", "/new.db" into "/" and "new.db"; a bare name
  // is looked up in ".".
  const std::size_t Slash = Native.rfind('/');
  const std::string Directory = Slash == std::string::npos ? std::string(".")
                                : Slash == 0               ? std::string("/")
                                                           : Native.substr(0, Slash);
  const std::string Entry = Slash == std::string::npos ? Native : Native.substr(Slash + 1);
  if (Entry.empty() || Entry == "." || Entry == "..") {
    OSSetLastError(ENOENT);
    return false;
  }
  std::string Parent;
  if (!NativeRealPath(Directory, Parent)) {
    OSSetLastError(errno);
    return false;
  }
  Resolved = Parent == "/" ? "/" + Entry : Parent + "/" + Entry;
  return true;
}

bool OSLinkTarget(const std::string& Name, std::string& Target) {
  std::string Native;
  if (!ResolveNewFileName(Name, Native)) return false;
  const std::string Given = Native;
  for (int Hop = 0;; ++Hop) {
    struct stat Info;
    if (::lstat(Native.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode)) break;
    // 40 links are followed; finding a 41st ends in ELOOP.
    if (Hop == MaxLinkHops) {
      OSSetLastError(ELOOP);
      return false;
    }
    // A link whose size is reported as 0 still gets a buffer; readlink adds no terminator, so its
    // count sets the final length.
    std::string Link(static_cast<std::size_t>(Info.st_size > 0 ? Info.st_size : PATH_MAX), '\0');
    const ssize_t Length = ::readlink(Native.c_str(), Link.data(), Link.size());
    if (Length < 0) {
      OSSetLastError(static_cast<std::uint32_t>(errno));
      return false;
    }
    Link.resize(static_cast<std::size_t>(Length));
    if (Link.empty()) {
      OSSetLastError(ENOENT);
      return false;
    }
    // From "/a/link", the target "b" becomes "/a/b"; a root folder is emptied first to avoid
    // "//b".
    if (Link.front() != '/') {
      const std::string Folder = NativeDirectoryOf(Native);
      Link = (Folder == "/" ? std::string() : Folder) + "/" + Link;
    }
    Native = std::move(Link);
  }
  // With no link followed, the caller gets back its own spelling, not the resolved one.
  if (Native == Given) {
    Target = Name;
    return true;
  }
  std::string Spelt;
  if (!OSFromNativeTextWhole(Native, Spelt)) {
    OSSetLastError(EILSEQ);
    return false;
  }
  Target = std::move(Spelt);
  return true;
}

}  // namespace vorlex
