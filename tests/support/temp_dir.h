// A fresh directory per test or benchmark run inside the engine's per-user
// temporary directory, removed afterwards, so that runs never see each
// other's files; and whole-file helpers that prepare and check files with the
// C++ library, outside the code under test.
#pragma once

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

class TempDir {
 public:
  // Raises std::runtime_error when no directory can be made.
  TempDir() {
    const std::string Base = OSGetTempDirectory();
    if (Base.empty()) throw std::runtime_error("no private temporary directory");
    std::string Pattern = Base + "test-XXXXXX";
    if (::mkdtemp(Pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a directory in " + Base);
    FPath = Pattern;
  }
  ~TempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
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
