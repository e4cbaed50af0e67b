#include "engine/foundation/strings/path_utils.h"

#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/os/os_directories.h"
#include "engine/foundation/os/os_errors.h"
#include "engine/foundation/os/os_paths.h"
#include "engine/foundation/strings/locale_calls.h"

namespace vorlex {

namespace {

bool IsSeparator(char C) {
  return OSIsPathSeparator(C);
}

char NativeSeparator() {
  return OSPathSeparator()[0];
}

// Removes leading and trailing blanks and control characters.
std::string TrimBlanks(const std::string& Text) {
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ') --last;
  return Text.substr(first, last - first);
}

// Position of the last separator, npos without one.
std::size_t LastSeparator(const std::string& Path) {
  for (std::size_t i = Path.size(); i > 0; --i) {
    if (IsSeparator(Path[i - 1])) return i - 1;
  }
  return std::string::npos;
}

// Position of the "." that starts the name's extension, npos without one.
std::size_t ExtensionStart(const std::string& Name) {
  const std::size_t dot = Name.rfind(OSExtSeparator()[0]);
  if (dot == std::string::npos) return dot;
  const std::size_t separator = LastSeparator(Name);
  if (separator != std::string::npos && separator > dot) return std::string::npos;
  return dot;
}

// Creates one directory; true as well when another process made it between
// the caller's test and this call. A failure keeps the reason of the failed
// creation as the last error.
bool MakeDirectory(const std::string& Path) {
  if (OSCreateDirectory(Path)) return true;
  const std::uint32_t reason = OSLastError();
  if (OSDirectoryExists(Path)) return true;
  OSSetLastError(reason);
  return false;
}

}  // namespace

std::string AddBS(const std::string& Path) {
  std::string result = TrimBlanks(Path);
  if (!result.empty() && !IsSeparator(result.back())) result += NativeSeparator();
  return result;
}

std::string RemoveBS(const std::string& Path) {
  std::string result = TrimBlanks(Path);
  if (!result.empty() && IsSeparator(result.back())) result.pop_back();
  return result;
}

std::string RemoveLeadingBS(const std::string& Path) {
  std::string result = TrimBlanks(Path);
  if (!result.empty() && IsSeparator(result.front())) result.erase(0, 1);
  return result;
}

std::string RemoveAllTrailingBS(const std::string& Path) {
  std::string result = Path;
  while (!result.empty() && IsSeparator(result.back())) result.pop_back();
  return result;
}

std::string RemoveAllLeadingBS(const std::string& Path) {
  std::size_t first = 0;
  while (first < Path.size() && IsSeparator(Path[first])) ++first;
  return Path.substr(first);
}

std::string RemoveAllBS(const std::string& Path) {
  return RemoveAllLeadingBS(RemoveAllTrailingBS(Path));
}

std::string AddFS(const std::string& Path) {
  std::string result = TrimBlanks(Path);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string RemoveFS(const std::string& Path) {
  std::string result = TrimBlanks(Path);
  if (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

std::string StripSlash(const std::string& Path) {
  std::string result;
  result.reserve(Path.size());
  for (const char c : Path) {
    if (c != '/') result += c;
  }
  return result;
}

std::string ConvertSlashes(const std::string& Path) {
  std::string result = Path;
  for (char& c : result) {
    if (IsSeparator(c)) c = NativeSeparator();
  }
  return result;
}

std::string Escape(const std::string& Text) {
  std::string result;
  result.reserve(Text.size());
  for (const char c : Text) {
    result += c;
    if (c == '\\') result += c;
  }
  return result;
}

std::string RemoveLastDir(const std::string& Path) {
  const std::size_t separator = LastSeparator(Path);
  return separator == std::string::npos ? Path : Path.substr(0, separator);
}

std::string RemoveDriveRoot(const std::string& Path) {
  const std::size_t colon = Path.find(':');
  if (colon != std::string::npos) {
    for (std::size_t i = colon; i + 1 < Path.size(); ++i) {
      if (Path[i] == ':' && IsSeparator(Path[i + 1])) return Path.substr(i + 2);
    }
    return Path.substr(colon + 1);
  }
  for (std::size_t i = 0; i < Path.size(); ++i) {
    if (IsSeparator(Path[i])) return Path.substr(i + 1);
  }
  return Path;
}

std::string ExtractFileRoot(const std::string& Name, const std::string& Extension) {
  const std::size_t dot = ExtensionStart(Name);
  if (dot == std::string::npos) return Name;
  if (!Extension.empty() && OSCompareFileNames(Name.substr(dot), Extension) != 0) return Name;
  return Name.substr(0, dot);
}

std::string StripFilePathAndExtension(const std::string& Name, const std::string& Extension) {
  const std::size_t separator = LastSeparator(Name);
  const std::string fileName = separator == std::string::npos ? Name : Name.substr(separator + 1);
  return ExtractFileRoot(fileName, Extension);
}

std::string EnsureFileExt(const std::string& Name, const std::string& Extension,
                          const std::string& NewExtension) {
  std::string result = TrimBlanks(Name);
  const std::size_t dot = ExtensionStart(result);
  if (dot != std::string::npos && OSCompareFileNames(result.substr(dot), Extension) == 0) {
    result.erase(dot);
  }
  return result + NewExtension;
}

bool ContainsDirectory(const std::string& Name) {
  for (const char c : Name) {
    if (c == ':' || IsSeparator(c)) return true;
  }
  return false;
}

bool MemoryDirectory(const std::string& Name) {
  return OSCompareFileNames(RemoveAllBS(Name), "Memory") == 0;
}

bool DirectoryExists(const std::string& Path) {
  return OSDirectoryExists(ConvertSlashes(TrimBlanks(Path)));
}

bool ForceDirectories(const std::string& Path) {
  std::string path = ConvertSlashes(TrimBlanks(Path));
  if (path.empty()) return false;
  // Trailing separators are ignored, but the root stays the root.
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  if (path.size() == 1 && IsSeparator(path[0])) return true;
  if (OSDirectoryExists(path)) return true;
  // Each missing level from the top down, deepest last: a loop rather than a
  // recursion per level, so that a name of any depth cannot exhaust the stack,
  // and the first level that cannot be made ends the work. The root and the
  // empty levels of doubled separators are not levels; a relative name starts
  // below the current directory.
  for (std::size_t end = 1; end < path.size(); ++end) {
    if (!IsSeparator(path[end]) || IsSeparator(path[end - 1])) continue;
    const std::string level = path.substr(0, end);
    if (!OSDirectoryExists(level) && !MakeDirectory(level)) return false;
  }
  return MakeDirectory(path);
}

}  // namespace vorlex
