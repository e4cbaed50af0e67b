// The server's registry of main-port sessions: it creates a session for an
// accepted connection, records its login, reattaches it to a reconnecting
// client that proves it owns it, detaches it when a connection ends (a
// logged-in session stays for a reconnection), removes it on logout or on
// an administrator's request, and sweeps out dead sessions. It keeps the
// number of sessions and of sessions holding a connection.
//
// Every operation holds the registry's lock for its whole run, host hooks
// included. A session that a connection thread serves is freed only by that
// thread (when its connection ends), so no thread ever finds its session
// freed under it; the sweep frees only detached sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/engine/server_admin_types.h"

namespace vorlex {

class TDataEngine;
class TConfiguration;
class TServerLog;
class TServerSession;
class TServerThread;

class TServerSessionRegistry {
 public:
  TServerSessionRegistry(TDataEngine& Engine, TConfiguration& Configuration, TServerLog& Log);
  // Frees every session left (FreeAllServerSessions). REQUIRES: no
  // connection thread runs.
  ~TServerSessionRegistry();
  TServerSessionRegistry(const TServerSessionRegistry&) = delete;
  TServerSessionRegistry& operator=(const TServerSessionRegistry&) = delete;

  std::int32_t SessionCount();
  std::int32_t ConnectedCount();
  // The connected sessions that have logged in: the ones MaxConnections
  // bounds (connections still waiting for a login have limits of their own).
  std::int32_t LoggedInConnectedCount();

  // A new session attached to Thread, with the thread's callbacks on its
  // engine session; the host is told. Raises when no session can be made.
  TServerSession& ConnectServerSession(TServerThread& Thread);
  // Records UserName's login on Session unless MaxConnections logged-in
  // sessions hold a connection already (false, nothing changed).
  bool LoginServerSession(TServerSession& Session, const std::string& UserName,
                          std::int32_t MaxConnections);
  // What a reconnection must prove about the session it names.
  using TOwnerProof = std::function<bool(const TServerSession& Session)>;
  // Attaches the session with id SessionID to Thread when the client's
  // identity matches and Proof holds. When another thread still holds it,
  // that thread's connection is closed, StaleClosed set and false answered
  // (the caller retries). Callbacks move to Thread; the host is told.
  bool ReconnectServerSession(TServerThread& Thread, std::uint32_t SessionID,
                              const TOwnerProof& Proof, bool& StaleClosed,
                              TServerSession*& Session);
  // The end of Session's connection: a logged-in session is detached and
  // kept; any other (or one whose removal was asked for) is freed.
  bool DisconnectServerSession(TServerSession& Session);
  // The session's end (logout): detached and freed.
  bool RemoveServerSession(TServerSession& Session);
  // An administrator's request by id: a detached session is freed at once,
  // a connected one closed and freed by its own thread.
  bool DisconnectServerSession(std::uint32_t SessionID);
  bool RemoveServerSession(std::uint32_t SessionID);
  void FreeAllServerSessions();
  bool GetServerSessionInfo(std::int32_t Number, TServerSessionInfo& Info);
  // The in-memory database paths of the registered sessions that have a
  // user (connected or waiting for a reconnection).
  std::vector<std::string> MemoryPaths();
  // Removes the disconnected sessions beyond MaxDeadSessions and those older
  // than DeadSessionExpiration seconds.
  void CheckForDeadServerSessions();

 private:
  std::vector<std::unique_ptr<TServerSession>>::iterator Find(const TServerSession& Session);
  std::vector<std::unique_ptr<TServerSession>>::iterator Find(std::uint32_t SessionID);
  std::uint32_t NewSessionID() const;
  std::int32_t CountLoggedInConnected() const;
  // Detaches and frees the entry at It, logging a failure as Failure says.
  void FreeEntry(std::vector<std::unique_ptr<TServerSession>>::iterator It,
                 const std::string& Failure);

  TDataEngine& FEngine;
  TConfiguration& FConfiguration;
  TServerLog& FLog;
  std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TServerSession>> FSessions;
  std::int32_t FConnectedCount = 0;
};

}  // namespace vorlex
