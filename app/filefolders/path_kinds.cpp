#include "app/filefolders/path_kinds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vorlex {

namespace {

std::string SystemReason(int Error) {
  return std::error_code(Error, std::generic_category()).message();
}

// Why Folder does not take new files; empty when it does. Owner: how the
// clause names the folder ("it" for the path itself, "its folder X" for
// the folder of a file).
std::string FolderReason(const std::string& Folder, const std::string& Owner) {
  struct stat Status {};
  if (::stat(Folder.c_str(), &Status) != 0)
    return errno == ENOENT ? Owner + " does not exist"
                           : Owner + " cannot be reached: " + SystemReason(errno);
  if (!S_ISDIR(Status.st_mode)) return Owner + " is not a folder";
  // Without a write permission bit nobody may add to it, root neither: it
  // is told what any other user is told.
  if ((Status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return Owner + " cannot be written: " + SystemReason(EACCES);
  // Beyond the bits, the system's answer for this user (another user's
  // folder, a read-only file system, an immutable folder).
  if (::access(Folder.c_str(), W_OK | X_OK) != 0)
    return Owner + " cannot be written: " + SystemReason(errno);
  return {};
}

}  // namespace

std::string PathUnusableReason(const std::string& Path, TPathUse Use) {
  if (Path.empty()) return "no name is given";
  if (Use == TPathUse::puWriteFolder) return FolderReason(Path, "it");
  struct stat Status {};
  const bool Exists = ::stat(Path.c_str(), &Status) == 0;
  // ENOTDIR: a file stands where a folder above should be; said of its folder.
  if (!Exists && errno != ENOENT && errno != ENOTDIR) return SystemReason(errno);
  if (Exists && S_ISDIR(Status.st_mode)) return "it is a folder";
  if (Exists && !S_ISREG(Status.st_mode)) return "it is not a regular file";
  if (Use == TPathUse::puReadFile) {
    if (!Exists) return "it does not exist";
    if ((Status.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0)
      return "it cannot be read: " + SystemReason(EACCES);
    if (::access(Path.c_str(), R_OK) != 0) return "it cannot be read: " + SystemReason(errno);
    return {};
  }
  if (Exists) {
    if ((Status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "it is read-only";
    if (::access(Path.c_str(), W_OK) != 0) return "it cannot be written: " + SystemReason(errno);
  }
  std::string Folder = std::filesystem::path(Path).parent_path().string();
  if (Folder.empty()) Folder = ".";
  return FolderReason(Folder, "its folder " + Folder);
}

std::string MakeMissingFolder(const std::string& Path) {
  if (Path.empty()) return "no name is given";
  struct stat Status {};
  if (::stat(Path.c_str(), &Status) == 0) return {};
  std::string Trimmed = Path;
  while (Trimmed.size() > 1 && Trimmed.back() == '/') Trimmed.pop_back();
  // The nearest folder above that stands decides whether the missing ones
  // can be made in it.
  const std::filesystem::path Parent = std::filesystem::path(Trimmed).parent_path();
  std::filesystem::path Above = Parent;
  while (!Above.empty() && ::stat(Above.c_str(), &Status) != 0 &&
         (errno == ENOENT || errno == ENOTDIR) && Above != Above.parent_path())
    Above = Above.parent_path();
  if (Above.empty()) Above = ".";
  const std::string Owner = Above == Parent || (Parent.empty() && Above == ".")
                                ? "its folder " + Above.string()
                                : "the folder " + Above.string() + " above it";
  if (const std::string Reason = FolderReason(Above.string(), Owner); !Reason.empty())
    return "it cannot be created (" + Reason + ")";
  std::error_code Error;
  std::filesystem::create_directories(Trimmed, Error);
  if (Error) return "it cannot be created (" + Error.message() + ")";
  return {};
}

std::string PathRefusedText(const std::string& Head, const std::string& Path,
                            const std::string& Reason) {
  return Head + " " + Path + ": " + Reason + ".";
}

}  // namespace vorlex
