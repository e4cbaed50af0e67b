// The test fixture over a fresh engine: each test gets an engine of its own,
// installed from SetUp to TearDown in the file-size mode the derived fixture
// chose, and a private directory with helpers for the bytes of its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/engine_owner.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

class TFreshEngineTest : public ::testing::Test {
 protected:
  // The directory is made on disk, or on tmpfs for tests of both places;
  // a test skips where tmpfs cannot be had.
  explicit TFreshEngineTest(TTempPlace Place = TTempPlace::Disk) : Directory(Place) {}

  void SetUp() override {
    if (Directory.Path().empty()) GTEST_SKIP() << "no such temporary directory";
    Engine = std::make_unique<TScopedDataEngine>();
    PrepareOtherEngine(Engine->Engine());
  }
  void TearDown() override { Engine.reset(); }

  // Prepares an engine the test makes elsewhere (in a second process) as
  // this test's engine was prepared.
  void PrepareOtherEngine(TDataEngine& Other) const {
    PrepareTestEngine(Other, LargeFiles ? TFileSizeMode::Large : TFileSizeMode::Standard);
  }

  // The directory with its trailing separator, as databases hold a path.
  std::string Path() const { return Directory.Path() + "/"; }
  std::string PathOf(const std::string& Name) const { return Directory / Name; }

  std::vector<std::uint8_t> FileBytes(const std::string& Name) const {
    return ReadFileBytes(PathOf(Name));
  }
  void WriteFileBytes(const std::string& Name, const std::vector<std::uint8_t>& Bytes) const {
    testing::WriteFileBytes(PathOf(Name), Bytes);
  }

  bool LargeFiles = false;  // set by a derived fixture before SetUp
  std::unique_ptr<TScopedDataEngine> Engine;
  TempDir Directory;
};

}  // namespace vorlex::testing
