// A fresh engine and directory for configuration tests, configurations over
// the directory's "dbsrvr.scf", and the log records they report.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/server/config/config_file_store.h"
#include "engine/server/config/configuration.h"
#include "tests/support/fresh_engine.h"

namespace vorlex::testing {

class ConfigTest : public ::testing::Test {
 protected:
  explicit ConfigTest(TTempPlace Place = TTempPlace::Disk) : FDirectory(Place) {}

  std::string FileName() const { return FDirectory / "dbsrvr.scf"; }
  std::string PreviousName() const { return FDirectory / "dbsrvr.scb"; }
  const TempDir& Directory() const { return FDirectory; }

  // A configuration over the test file, keyed with Password, read; with
  // Lock, saved under it. Its log records come to TakeLog, those that only
  // inform with "INFO " before them.
  std::unique_ptr<TConfiguration> Open(const std::string& Password = DefaultServerConfigPassword,
                                       const std::string& Name = {},
                                       TConfigFileLock* Lock = nullptr) {
    TConfigurationOptions Options;
    Options.FileName = Name.empty() ? FileName() : Name;
    Options.Lock = Lock;
    Options.Log = [this](TLogCategory Category, TLogEventType EventType,
                         const std::string& Message) {
      std::lock_guard<std::mutex> Guard(FLogLock);
      EXPECT_EQ(EventType, leConfiguration);
      FLog.push_back(Category == lcInformation ? "INFO " + Message : Message);
    };
    auto Config = std::make_unique<TConfiguration>(std::move(Options));
    Config->SetPassword(Password);
    Config->ReadFromFile();
    return Config;
  }

  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> Guard(FLogLock);
    return std::exchange(FLog, {});
  }

  static std::vector<std::string> Users(TConfiguration& Config) {
    std::vector<std::string> List;
    Config.GetUserList(List);
    return List;
  }

 private:
  TFreshEngine FEngine;
  TempDir FDirectory;
  std::mutex FLogLock;
  std::vector<std::string> FLog;
};

inline constexpr const char* ReadFailure =
    "Configuration file corrupted or invalid, server starting using default settings";
inline constexpr const char* WriteFailurePrefix =
    "Server could not save configuration file to disk - ";

}  // namespace vorlex::testing
