// A fresh engine and a private directory for each test of the table files
// working together, with helpers for file bytes, error codes and test rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "tests/engine/foundation/os/files/temp_dir.h"
#include "tests/engine/storage/tablefiles/test_table.h"

namespace vorlex::testing {

class TTableFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine = std::make_unique<TScopedDataEngine>();
    Engine->Engine().LargeFileSupport = LargeFiles;
    Engine->Engine().Initialize("vorlex.lck");
    const std::string Base = Place == TTempPlace::Disk ? "/tmp" : TmpfsUserDirectory();
    if (Base.empty()) GTEST_SKIP() << "no such temporary directory";
    std::string Pattern = Base + "/vorlex_tablefiles_XXXXXX";
    const char* Made = ::mkdtemp(Pattern.data());
    Directory = Made != nullptr ? Made : "";
  }
  void TearDown() override {
    if (!Directory.empty()) std::filesystem::remove_all(Directory);
    Engine.reset();
  }

  std::string PathOf(const std::string& Name) const { return Directory + "/" + Name; }

  std::vector<std::uint8_t> FileBytes(const std::string& Name) const {
    std::ifstream In(PathOf(Name), std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }

  bool LargeFiles = false;              // the engine's file-size mode, which moves the lock regions
  TTempPlace Place = TTempPlace::Disk;  // where Directory is made
  std::unique_ptr<TScopedDataEngine> Engine;
  std::string Directory;
};

// A varied value that compresses well: a repeating sentence with a counter.
inline std::vector<char> TextValue(std::size_t Size, char Salt = 0) {
  std::vector<char> Value(Size);
  const std::string Text = "Hourloom keeps the time spent on each activity. ";
  for (std::size_t i = 0; i < Size; ++i)
    Value[i] = static_cast<char>(Text[i % Text.size()] + Salt + (i / 997) % 3);
  return Value;
}

inline std::vector<char> CharsOf(const std::string& Text) {
  return {Text.begin(), Text.end()};
}

// True when Needle occurs in Haystack.
inline bool Contains(const std::vector<std::uint8_t>& Haystack, const std::string& Needle) {
  return std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end()) !=
         Haystack.end();
}

// What an engine error raised by an action said; Code 0 when none was raised.
struct TRaised {
  int Code = 0;
  std::string TableName;
  std::string Text;
};

template <class TAction>
TRaised ErrorOf(TAction&& Action) {
  try {
    Action();
  } catch (const EVORLEXEngineError& E) {
    return {E.ErrorCode, E.ErrorTableName, E.what()};
  }
  return {};
}

}  // namespace vorlex::testing
