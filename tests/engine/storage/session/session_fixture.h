// A fresh initialised engine with a session made through it, a scratch
// directory, and a stand-in for the remote road that records what a session
// asks of the server.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

// Records every request; a request whose name is in FailOn raises
// the server error 11288 instead.
class TRecordingRemote : public TRemoteSessionRequests {
 public:
  void Connect(TDataSession&) override { Record("connect"); }
  void Login(TDataSession&) override { Record("login"); }
  void Logout(TDataSession&) override { Record("logout"); }
  void RemoveAllRemoteMemoryTables(TDataSession&) override { Record("delallmemtables"); }
  void Disconnect(TDataSession& Session) override {
    Record("disconnect");
    Session.Connected = false;
  }
  void SetSessionParams(TDataSession& Session) override {
    Record("params");
    LastParams = {Session.ForceBufferFlush, Session.StrictChangeDetection, Session.LockRetryCount,
                  Session.LockWaitTime,     Session.LockProtocol,          Session.ProgressSteps};
  }
  void StartPinging(TDataSession&) override { Record("startping"); }
  void StopPinging(TDataSession&) override { Record("stopping"); }
  void AddPassword(TDataSession&, const std::string& Password) override {
    Record("addpassword:" + Password);
  }
  void DeletePassword(TDataSession&, const std::string& Password) override {
    Record("delpassword:" + Password);
  }
  void DeleteAllPasswords(TDataSession&) override { Record("delallpasswords"); }
  void OpenDataDirectory(TDataSession& Session, const std::string& Name, bool KeepTablesOpen,
                         std::uint32_t& RemoteHandle, bool& ReadOnly) override {
    HeldRequestLock = Session.RequestLock.Mutex.try_lock();
    if (HeldRequestLock) Session.RequestLock.Mutex.unlock();
    Record("open:" + Name + (KeepTablesOpen ? ":keep" : ""));
    RemoteHandle = NextHandle++;
    ReadOnly = OpenReadOnly;
  }
  void CloseDataDirectory(TDataSession&, std::uint32_t RemoteHandle) override {
    Record("close:" + std::to_string(RemoteHandle));
  }

  struct TParams {
    bool ForceBufferFlush, StrictChangeDetection;
    std::uint8_t LockRetryCount;
    std::uint16_t LockWaitTime;
    std::uint8_t LockProtocol;
    std::uint16_t ProgressSteps;
  };

  std::vector<std::string> Calls;
  std::vector<std::string> FailOn;
  TParams LastParams{};
  std::uint32_t NextHandle = 7;
  bool OpenReadOnly = false;
  // Whether the request lock was held (by the session's thread, so the
  // recursive lock could be taken again) when the open request ran.
  bool HeldRequestLock = false;

 private:
  void Record(const std::string& Call) {
    Calls.push_back(Call);
    const std::string Kind = Call.substr(0, Call.find(':'));
    for (const auto& Failing : FailOn) {
      if (Failing == Kind) throw EVORLEXEngineError(11288);
    }
  }
};

// Makes Path the process's current directory for one scope, so that a
// database opened without a path writes its lock file there and never into
// the directory the tests were started from.
class TScopedCurrentDirectory {
 public:
  explicit TScopedCurrentDirectory(const std::string& Path)
      : FSaved(std::filesystem::current_path()) {
    std::filesystem::current_path(Path);
  }
  ~TScopedCurrentDirectory() {
    std::error_code Ignored;
    std::filesystem::current_path(FSaved, Ignored);
  }
  TScopedCurrentDirectory(const TScopedCurrentDirectory&) = delete;
  TScopedCurrentDirectory& operator=(const TScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path FSaved;
};

class SessionTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    InstallDataSessionHooks();
    Engine->Engine().StartDataSession(Session);
    ASSERT_NE(Session, nullptr);
  }
  void TearDown() override {
    if (Session != nullptr) Engine->Engine().CloseDataSession(Session);
    InstallRemoteSessionRequests(PreviousRemote);
    TFreshEngineTest::TearDown();
  }

  // Installs the recording road and makes the session remote.
  void GoRemote(bool LoggedIn = false) {
    PreviousRemote = InstallRemoteSessionRequests(&Remote);
    Session->SetIsRemote(true);
    Session->Connected = LoggedIn;
    Session->LoggedIn = LoggedIn;
  }

  TDataSession* Session = nullptr;
  TRecordingRemote Remote;
  TRemoteSessionRequests* PreviousRemote = nullptr;
};

}  // namespace vorlex::testing
