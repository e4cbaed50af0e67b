// A fresh directory per test or benchmark run inside the engine's per-user
// temporary directory (or this user's private directory on tmpfs), removed
// afterwards, so that runs never see each other's files; and whole-file
// helpers that prepare and check files with the C++ library, outside the code
// under test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/os/os_identity.h"

namespace vorlex::testing {

// Where a test directory lives: the engine's per-user temporary directory
// (usually a disk), or the memory file system /dev/shm (tmpfs), where
// creating, sizing and flushing files take other times and paths.
enum class TTempPlace { Disk, Tmpfs };

inline const char* TempPlaceName(TTempPlace Place) {
  return Place == TTempPlace::Disk ? "Disk" : "Tmpfs";
}

// This user's private directory on tmpfs, made as the engine makes its own
// temporary directory ("vorlex-<uid>", mode 0700, owned by the user); empty
// when there is no tmpfs or the name is taken by someone else.
inline std::string TmpfsUserDirectory() {
  const std::string Path = "/dev/shm/vorlex-" + std::to_string(::geteuid());
  ::mkdir(Path.c_str(), 0700);
  struct stat Info {};
  if (::lstat(Path.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != ::geteuid() ||
      (Info.st_mode & 077) != 0) {
    return {};
  }
  return Path + "/";
}

class TempDir {
 public:
  // On disk, raises std::runtime_error when no directory can be made. On
  // tmpfs, Path() is empty when there is none to be had (tests skip then).
  explicit TempDir(TTempPlace Place = TTempPlace::Disk) {
    const std::string Base =
        Place == TTempPlace::Disk ? OSGetTempDirectory() : TmpfsUserDirectory();
    if (Base.empty()) {
      if (Place == TTempPlace::Tmpfs) return;
      throw std::runtime_error("no private temporary directory");
    }
    std::string Pattern = Base + "test-XXXXXX";
    if (::mkdtemp(Pattern.data()) == nullptr) {
      if (Place == TTempPlace::Tmpfs) return;
      throw std::runtime_error("cannot make a directory in " + Base);
    }
    FPath = Pattern;
  }
  ~TempDir() {
    std::error_code Ignored;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, Ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing separator.
  const std::string& Path() const { return FPath; }
  // The full name of an entry of the directory.
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

// Writes a whole file.
inline void WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

// Reads a whole file; empty when it cannot be read.
inline std::string ReadText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()),
            static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace vorlex::testing
