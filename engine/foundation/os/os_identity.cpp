/*
 * Asks the system who and where this process is: its directories, host and user names, and process
 * and thread IDs, with nothing cached between calls. Names and paths pass through EngineName,
 * which converts them to engine text and limits their length, except for the native current
 * directory, which is returned as the system gives it. A text that cannot be obtained comes back
 * empty.
 */
#include "engine/foundation/os/os_identity.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/os/os_text.h"
#include "engine/foundation/os/short_string.h"

namespace vorlex {

namespace {

constexpr std::size_t MaxComputerName = 15;

// The limit applies after conversion and cuts without notice: a 20-character host name keeps its
// first 15.
std::string EngineName(const std::string& Native, std::size_t Limit = MaxShortStringLength) {
  std::string Text = OSFromNativeText(Native);
  if (Text.size() > Limit) Text.resize(Limit);
  return Text;
}

// True when Path is a directory of this user, not a symbolic link, that no
// other user can reach; a directory of ours with wider rights is narrowed.
bool IsPrivateDirectory(const std::string& Path) {
  // lstat looks at the entry itself, so a link to a private directory is refused too.
  struct stat Info {};
  if (lstat(Path.c_str(), &Info) != 0) return false;
  if (!S_ISDIR(Info.st_mode) || Info.st_uid != geteuid()) return false;
  // Mode 0755 leaves 055 under the mask, so the directory is narrowed to 0700 or rejected if that
  // fails.
  if ((Info.st_mode & 077) != 0 && chmod(Path.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string OSGetNativeCurrentDirectory() {
  std::vector<char> Buffer(4096);
  while (getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    // The buffer doubles from 4096 bytes; 2 MiB is the last size tried.
    if (errno != ERANGE || Buffer.size() > (1u << 20)) return {};
    Buffer.resize(Buffer.size() * 2);
  }
  return Buffer.data();
}

std::string OSGetCurrentDirectory() {
  return EngineName(OSGetNativeCurrentDirectory());
}

std::string OSGetTempDirectory() {
  const int SavedErrno = errno;
  std::string Base = "/tmp";
  // A relative TMPDIR is ignored, since its meaning would change with the current directory.
  if (const char* Env = std::getenv("TMPDIR"); Env != nullptr && Env[0] == '/') Base = Env;
  while (Base.size() > 1 && Base.back() == '/') Base.pop_back();
  const std::string Stem =
      (Base == "/" ? "" : Base) + "/vorlex-" + std::to_string(static_cast<unsigned>(geteuid()));
  std::string Result;
  // The first name that is, or can be made, this user's private directory;
  // a name taken by someone else is passed over.
  for (int Attempt = 0; Attempt < 100 && Result.empty(); ++Attempt) {
    const std::string Path = Attempt == 0 ? Stem : Stem + "-" + std::to_string(Attempt);
    // An existing name may be this user's directory from an earlier call, so it goes on to the
    // check; any other failure ends the search.
    if (mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST) break;
    if (IsPrivateDirectory(Path)) Result = EngineName(Path + "/");
  }
  errno = SavedErrno;
  return Result;
}

std::string OSGetComputerName() {
  char Buffer[256] = {};
  // The last byte is held back so that the zeroed buffer stays terminated.
  if (gethostname(Buffer, sizeof(Buffer) - 1) != 0) return {};
  return EngineName(Buffer, MaxComputerName);
}

std::string OSGetUserName() {
  long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> Buffer(Size > 0 ? static_cast<std::size_t>(Size) : 16384);
  struct passwd Entry {};
  struct passwd* Found = nullptr;
  // A user without an entry yields 0 with Found null, hence both tests; the name points into
  // Buffer and is copied before returning.
  if (getpwuid_r(geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 &&
      Found != nullptr && Found->pw_name != nullptr) {
    return EngineName(Found->pw_name);
  }
  if (const char* Env = std::getenv("USER"); Env != nullptr) return EngineName(Env);
  return {};
}

std::uint32_t OSGetProcessID() {
  return static_cast<std::uint32_t>(getpid());
}

std::uint32_t OSGetThreadID() {
  return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

}  // namespace vorlex
