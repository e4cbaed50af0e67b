#include "engine/foundation/os/files/file_name_resolution.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "engine/foundation/locale/collation_table.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

namespace {

// Splits a native path into its directory (with the trailing '/', empty for
// the current directory) and its last component.
void SplitNativePath(const std::string& Path, std::string& Directory, std::string& Entry) {
  std::size_t slash = Path.rfind('/');
  if (slash == std::string::npos) {
    Directory.clear();
    Entry = Path;
  } else {
    Directory = Path.substr(0, slash + 1);
    Entry = Path.substr(slash + 1);
  }
}

}  // namespace

std::string NativeDirectoryOf(const std::string& NativePath) {
  const auto Separator = NativePath.find_last_of('/');
  if (Separator == std::string::npos) return ".";
  if (Separator == 0) return "/";
  return NativePath.substr(0, Separator);
}

char FoldFileNameChar(char C) {
  return static_cast<char>(kUpperCaseMap[static_cast<unsigned char>(C)]);
}

bool SameFileName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    if (FoldFileNameChar(A[i]) != FoldFileNameChar(B[i])) return false;
  }
  return true;
}

bool ResolveExistingFileName(const std::string& Name, std::string& NativePath) {
  if (Name.empty()) {
    OSSetLastError(ENOENT);
    return false;
  }
  if (Name.find('\0') != std::string::npos) {
    // The system would see only the text before the NUL: another file.
    OSSetLastError(EINVAL);
    return false;
  }
  std::string native = OSToNativeText(Name);
  struct stat info;
  if (::lstat(native.c_str(), &info) == 0) {
    NativePath = native;
    return true;
  }
  int reason = errno;
  if (reason != ENOENT) {
    OSSetLastError(static_cast<std::uint32_t>(reason));
    return false;
  }
  std::string directory, entry;
  SplitNativePath(native, directory, entry);
  if (entry.empty()) {
    OSSetLastError(ENOENT);
    return false;
  }
  std::string wanted = OSFromNativeText(entry);
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    OSSetLastError(static_cast<std::uint32_t>(errno == ENOTDIR ? ENOENT : errno));
    return false;
  }
  std::string best;
  bool found = false;
  while (struct dirent* item = ::readdir(dir)) {
    std::string candidate = item->d_name;
    if (candidate == "." || candidate == "..") continue;
    // A name that cp1252 cannot spell comes back with '?' in it; it must not
    // match a requested name that holds a real '?'.
    std::string spelled = OSFromNativeText(candidate);
    if (OSToNativeText(spelled) != candidate) continue;
    if (!SameFileName(spelled, wanted)) continue;
    // Several spellings may match; the smallest in byte order wins so that
    // every process picks the same one.
    if (!found || candidate < best) best = candidate;
    found = true;
  }
  ::closedir(dir);
  if (!found) {
    OSSetLastError(ENOENT);
    return false;
  }
  NativePath = directory + best;
  return true;
}

bool ExactFileName(const std::string& Name, std::string& NativePath) {
  if (Name.empty() || Name.find('\0') != std::string::npos) {
    OSSetLastError(Name.empty() ? ENOENT : EINVAL);
    return false;
  }
  NativePath = OSToNativeText(Name);
  return true;
}

bool ResolveNewFileName(const std::string& Name, std::string& NativePath) {
  if (ResolveExistingFileName(Name, NativePath)) return true;
  return ExactFileName(Name, NativePath);
}

bool OSValidTableName(const std::string& Name) {
  if (Name.empty()) return false;
  if (Name.find('/') != std::string::npos || Name.find('\\') != std::string::npos) return false;
  return Name.find("..") == std::string::npos;
}

}  // namespace vorlex
