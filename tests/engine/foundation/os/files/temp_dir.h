// A fresh directory per test, removed afterwards, so file tests never see
// each other's files, on disk or on tmpfs; and whole-file helpers to prepare
// and check them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vorlex::testing {

// Where a test directory lives: below the system's temporary directory
// (usually a disk), or on the memory file system /dev/shm (tmpfs), where
// creating, sizing and flushing files take other times and paths.
enum class TTempPlace { Disk, Tmpfs };

inline const char* TempPlaceName(TTempPlace Place) {
  return Place == TTempPlace::Disk ? "Disk" : "Tmpfs";
}

// Both places, for tests parametrised over them, and their name suffixes.
inline const auto AllTempPlaces = ::testing::Values(TTempPlace::Disk, TTempPlace::Tmpfs);
inline std::string TempPlaceTestName(const ::testing::TestParamInfo<TTempPlace>& Info) {
  return TempPlaceName(Info.param);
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
  return Path;
}

class TempDir {
 public:
  explicit TempDir(TTempPlace Place = TTempPlace::Disk) {
    const std::string Base = Place == TTempPlace::Disk
                                 ? std::filesystem::temp_directory_path().string()
                                 : TmpfsUserDirectory();
    if (Base.empty()) return;
    // A directory of its own per test run: never a fixed shared path.
    std::string pattern = Base + "/vorlex-files-XXXXXX";
    char* made = ::mkdtemp(pattern.data());
    FPath = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // The full name of an entry of the directory.
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

// Writes a whole file with the C++ library, outside the code under test.
inline void WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// Reads a whole file with the C++ library; empty when it cannot be read.
inline std::string ReadText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vorlex::testing
