/*
 * Turns one pattern into the sorted regular files it denotes. SearchDirectory splits off the
 * directory part at the last slash, then either resolves a plain name to a single entry or reads
 * the directory and filters it through MatchFileMask. Names are compared as engine text while the
 * system is handed native paths, so each entry carries both.
 */
#include "engine/foundation/os/files/directory_search.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_text.h"

namespace vorlex {

namespace {

bool MatchFrom(const std::string& Name, std::size_t N, const std::string& Mask, std::size_t M) {
  // Iterative matching with one backtrack point for the last '*': linear in
  // practice and never recursive, whatever the mask.
  std::size_t starMask = std::string::npos, starName = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && Mask[M] == '*') {
      starMask = M++;
      starName = N;
    } else if (M < Mask.size() &&
               (Mask[M] == '?' || FoldFileNameChar(Mask[M]) == FoldFileNameChar(Name[N]))) {
      ++M;
      ++N;
    } else if (starMask != std::string::npos) {
      // Lets the last '*' take one more character and tries again. Name "aab" against "*ab" first
      // fails at the second 'a'; restarting there, with the '*' holding "a", matches "ab".
      M = starMask + 1;
      N = ++starName;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == '*') ++M;
  return M == Mask.size();
}

bool EntryOrder(const TDirectoryEntry& A, const TDirectoryEntry& B) {
  std::size_t common = std::min(A.Name.size(), B.Name.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Unsigned, so bytes above 127 sort after ASCII whether or not plain char is signed.
    auto a = static_cast<unsigned char>(FoldFileNameChar(A.Name[i]));
    auto b = static_cast<unsigned char>(FoldFileNameChar(B.Name[i]));
    if (a != b) return a < b;
  }
  if (A.Name.size() != B.Name.size()) return A.Name.size() < B.Name.size();
  // Names that differ only in case, such as "A" and "a", need this tie-break: std::sort is not
  // stable and readdir promises no order.
  return A.NativePath < B.NativePath;
}

}  // namespace

bool HasWildcards(const std::string& Pattern) {
  return Pattern.find_first_of("*?") != std::string::npos;
}

bool MatchFileMask(const std::string& Name, const std::string& Mask) {
  if (Mask == "*.*") return true;
  return MatchFrom(Name, 0, Mask, 0);
}

std::vector<TDirectoryEntry> SearchDirectory(const std::string& Pattern, bool IncludeHidden) {
  std::vector<TDirectoryEntry> found;
  std::size_t slash = Pattern.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : Pattern.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? Pattern : Pattern.substr(slash + 1);
  if (mask.empty()) {
    OSSetLastError(ENOENT);
    return found;
  }
  if (!HasWildcards(mask)) {
    TDirectoryEntry entry;
    if (!ResolveExistingFileName(Pattern, entry.NativePath)) return found;
    if (::stat(entry.NativePath.c_str(), &entry.Status) != 0) return found;
    // The lookup accepts another case, so Name is taken from the path found, not from Pattern.
    std::size_t nativeSlash = entry.NativePath.rfind('/');
    entry.Name = OSFromNativeText(nativeSlash == std::string::npos
                                      ? entry.NativePath
                                      : entry.NativePath.substr(nativeSlash + 1));
    if (!S_ISREG(entry.Status.st_mode)) {
      OSSetLastError(ENOENT);
      return found;
    }
    if (!IncludeHidden && entry.Name.front() == '.') {
      OSSetLastError(ENOENT);
      return found;
    }
    found.push_back(std::move(entry));
    return found;
  }
  // The directory is opened as spelt; a wildcard in this part has no special meaning.
  std::string nativeDirectory = OSToNativeText(directory);
  DIR* dir = ::opendir(nativeDirectory.empty() ? "." : nativeDirectory.c_str());
  if (dir == nullptr) return found;
  while (struct dirent* item = ::readdir(dir)) {
    std::string native = item->d_name;
    if (native.front() == '.' && !IncludeHidden) continue;
    if (native == "." || native == "..") continue;
    TDirectoryEntry entry;
    entry.Name = OSFromNativeText(native);
    if (!MatchFileMask(entry.Name, mask)) continue;
    entry.NativePath = nativeDirectory + native;
    // An entry removed since readdir, or a link to nothing, is left out without ending the search.
    if (::stat(entry.NativePath.c_str(), &entry.Status) != 0) continue;
    if (!S_ISREG(entry.Status.st_mode)) continue;
    found.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), EntryOrder);
  if (found.empty()) OSSetLastError(ENOENT);
  return found;
}

}  // namespace vorlex
