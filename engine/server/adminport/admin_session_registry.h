// The server's registry of administration sessions: a session for each
// accepted administration connection, its login, its reattachment to a
// reconnecting client that proves it owns it, and its end. A logged-in
// session whose connection is lost stays until it is reconnected, logged out
// or the registry is freed; one without a user goes with its connection.
//
// Every operation holds the registry's lock for its whole run. A session
// served by a connection thread is freed only by that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlex {

class TAdminSession;
class TBaseThread;
class TServerLog;

class TAdminSessionRegistry {
 public:
  explicit TAdminSessionRegistry(TServerLog& Log);
  // Frees every session left. REQUIRES: no connection thread runs.
  ~TAdminSessionRegistry();
  TAdminSessionRegistry(const TAdminSessionRegistry&) = delete;
  TAdminSessionRegistry& operator=(const TAdminSessionRegistry&) = delete;

  std::int32_t SessionCount();
  // A new session without a user, attached to Thread.
  TAdminSession& ConnectAdminSession(TBaseThread& Thread);
  void LoginAdminSession(TAdminSession& Session, const std::string& UserName);
  // What a reconnection must prove about the session it names.
  using TOwnerProof = std::function<bool(const TAdminSession& Session)>;
  // Attaches the session with id SessionID to Thread when the client's
  // identity matches and Proof holds. When another thread still holds it,
  // that thread's connection is closed, StaleClosed set and false answered
  // (the caller retries).
  bool ReconnectAdminSession(TBaseThread& Thread, std::uint32_t SessionID, const TOwnerProof& Proof,
                             bool& StaleClosed, TAdminSession*& Session);
  // The end of the session's connection: detached; freed unless logged in.
  bool DisconnectAdminSession(TAdminSession& Session);
  // The session's end (logout): detached and freed.
  bool RemoveAdminSession(TAdminSession& Session);
  void FreeAllAdminSessions();

 private:
  using TEntries = std::vector<std::unique_ptr<TAdminSession>>;
  TEntries::iterator Find(const TAdminSession& Session);
  std::uint32_t NewSessionID() const;
  void FreeEntry(TEntries::iterator It);

  TServerLog& FLog;
  std::recursive_mutex FLock;
  TEntries FSessions;
};

}  // namespace vorlex
