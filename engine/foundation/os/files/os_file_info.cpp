#include "engine/foundation/os/files/os_file_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "engine/foundation/os/files/directory_search.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/file_name_resolution.h"
#include "engine/foundation/os/files/os_path_kind.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {

namespace {

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t Year, unsigned Month, unsigned Day) {
  Year -= Month <= 2;
  const std::int64_t era = (Year >= 0 ? Year : Year - 399) / 400;
  const auto yoe = static_cast<unsigned>(Year - era * 400);
  const unsigned doy = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A file's modification time broken down in the process's time zone.
bool LocalModificationTime(const struct stat& Status, struct tm& Local) {
  time_t seconds = Status.st_mtim.tv_sec;
  return ::localtime_r(&seconds, &Local) != nullptr;
}

// The first regular file that a name or pattern denotes, hidden ones included.
bool FirstMatch(const std::string& Name, struct stat& Status) {
  auto entries = SearchDirectory(Name, true);
  if (entries.empty()) return false;
  Status = entries.front().Status;
  return true;
}

// The read-only attribute belongs to the entry, not to the reader (so root
// sees it too): an entry that nobody may write carries it.
bool NobodyMayWrite(const struct stat& Status) {
  return (Status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::int8_t OSFileAttr(const std::string& Name, bool Unused) {
  (void)Unused;
  if (OSFailureInjection::Fails("OSFileAttr")) return -1;
  std::string path;
  struct stat status;
  if (!ResolveExistingFileName(Name, path) || ::stat(path.c_str(), &status) != 0) {
    OSSetLastError(ENOENT);
    return -1;
  }
  return NobodyMayWrite(status) ? 1 : 0;
}

bool OSFileReplaceable(const std::string& Name) {
  std::string path;
  struct stat status;
  if (!ResolveExistingFileName(Name, path) || ::stat(path.c_str(), &status) != 0) return true;
  if (NobodyMayWrite(status)) return false;
  // Replacing or removing a file changes its folder's entries (the case of
  // the name is found within the folder, so the folder is spelt as given).
  return OSFolderTakesEntries(OSFolderOfName(Name));
}

std::int32_t OSFileAge(const std::string& Name, bool Unused) {
  (void)Unused;
  if (OSFailureInjection::Fails("OSFileAge")) return -1;
  struct stat status;
  if (!FirstMatch(Name, status)) return -1;
  struct tm local;
  if (!LocalModificationTime(status, local)) return -1;
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  auto date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  auto time =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return static_cast<std::int32_t>((date << 16) | time);
}

bool OSFileExists(const std::string& Name, bool Unused) {
  (void)Unused;
  if (OSFailureInjection::Fails("OSFileExists")) return false;
  // Existence does not depend on the age fitting a DOS time: a file stamped
  // before 1980 (archives, reproducible builds) exists all the same.
  struct stat status;
  return FirstMatch(Name, status);
}

bool OSFileExistsExact(const std::string& Name) {
  if (OSFailureInjection::Fails("OSFileExists")) return false;
  std::string path;
  if (!ExactFileName(Name, path)) return false;
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 &&
         (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
}

bool OSFileReadableByOthers(const std::string& NativeName) {
  struct stat status;
  return ::stat(NativeName.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

std::int64_t OSSizeOfFile(const std::string& Name) {
  if (OSFailureInjection::Fails("OSSizeOfFile")) return 0;
  struct stat status;
  if (!FirstMatch(Name, status)) return 0;
  return status.st_size;
}

double OSTimeStampOfFile(const std::string& Name) {
  if (OSFailureInjection::Fails("OSTimeStampOfFile")) return 0;
  struct stat status;
  struct tm local;
  if (!FirstMatch(Name, status) || !LocalModificationTime(status, local)) return 0;
  const std::int64_t days =
      DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) -
      DaysFromCivil(1899, 12, 30);
  const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + (local.tm_sec / 2) * 2;
  return static_cast<double>(days) + seconds / 86400.0;
}

}  // namespace vorlex
