// A fresh directory per test, removed afterwards, so file tests never see
// each other's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorlex::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlex-files-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    FPath = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // The full name of an entry of the directory.
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

}  // namespace vorlex::testing
