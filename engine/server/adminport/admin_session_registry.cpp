/*
 * Holds the administration sessions as owning pointers in one vector, under a recursive mutex that
 * each public operation keeps for its whole run. Connecting adds a session with a fresh id, and
 * login gives it a user name. That name decides what a lost connection means: a named session
 * stays, detached, for a reconnection to find by id, while a nameless one is freed. Logout clears
 * the name and frees the session at once. Both of these ends go through FreeEntry, which logs a
 * failing teardown instead of passing it on.
 */
#include "engine/server/adminport/admin_session_registry.h"

#include <algorithm>

#include "engine/foundation/os/os_guid.h"
#include "engine/server/adminport/admin_session.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/connection/base_thread.h"
#include "engine/server/log/server_log.h"

namespace vorlex {

TAdminSessionRegistry::TAdminSessionRegistry(TServerLog& Log) : FLog(Log) {}

TAdminSessionRegistry::~TAdminSessionRegistry() {
  FreeAllAdminSessions();
}

std::int32_t TAdminSessionRegistry::SessionCount() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  return static_cast<std::int32_t>(FSessions.size());
}

auto TAdminSessionRegistry::Find(const TAdminSession& Session) -> TEntries::iterator {
  return std::find_if(FSessions.begin(), FSessions.end(),
                      [&](const auto& Entry) { return Entry.get() == &Session; });
}

// Takes no lock, so the caller must hold it until the new id is in the list. Zero and ids in use
// are drawn again, which keeps a search by id down to one possible match.
std::uint32_t TAdminSessionRegistry::NewSessionID() const {
  // Random, so that a client cannot guess another's session.
  for (;;) {
    const std::uint32_t Id = OSRandom32();
    if (Id != 0 && std::none_of(FSessions.begin(), FSessions.end(),
                                [&](const auto& Entry) { return Entry->Id() == Id; }))
      return Id;
  }
}

TAdminSession& TAdminSessionRegistry::ConnectAdminSession(TBaseThread& Thread) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  FSessions.push_back(std::make_unique<TAdminSession>(NewSessionID()));
  // The reference stays good when the vector grows or loses other entries, because only the owning
  // pointers move, not the sessions.
  TAdminSession& Session = *FSessions.back();
  Session.Connect(Thread);
  return Session;
}

void TAdminSessionRegistry::LoginAdminSession(TAdminSession& Session, const std::string& UserName) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  Session.SetUserName(UserName);
}

bool TAdminSessionRegistry::ReconnectAdminSession(TBaseThread& Thread, std::uint32_t SessionID,
                                                  const TOwnerProof& Proof, bool& StaleClosed,
                                                  TAdminSession*& Session) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  StaleClosed = false;
  const auto It = std::find_if(FSessions.begin(), FSessions.end(),
                               [&](const auto& Entry) { return Entry->Id() == SessionID; });
  if (It == FSessions.end()) return false;
  TAdminSession& Found = **It;
  // Identity and proof come before the connected test, so a client that fails them cannot get the
  // present connection closed. It gets the same false as for an unknown id.
  if (!SameConfigName(Thread.ClientID(), Found.ClientID()) ||
      Thread.ClientThreadValue() != Found.ClientThreadValue() || !Proof(Found))
    return false;
  if (Found.GetConnected()) {
    // A session already attached to the asking thread is refused without a close, which would end
    // the caller's own connection.
    if (Found.Thread() != &Thread) {
      Found.Thread()->CloseConnection();
      StaleClosed = true;
    }
    return false;
  }
  Found.Connect(Thread);
  Session = &Found;
  return true;
}

void TAdminSessionRegistry::FreeEntry(TEntries::iterator It) {
  // The entry leaves the list before the teardown, so it is gone even if Disconnect throws. Name,
  // address and id are copied first because the log call must not depend on a session that may be
  // half torn down.
  std::unique_ptr<TAdminSession> Entry = std::move(*It);
  FSessions.erase(It);
  const std::string UserName = Entry->UserName();
  const std::string Address = Entry->LastAddress();
  const std::uint32_t Id = Entry->Id();
  try {
    Entry->Disconnect();
    Entry.reset();
  } catch (const std::exception& E) {
    FLog.LogEvent(
        {.Category = lcError,
         .EventType = leDisconnect,
         .Message = "Internal error removing admin session [" + std::string(E.what()) + "]",
         .Address = Address,
         .UserName = UserName,
         .SessionID = Id});
  }
}

bool TAdminSessionRegistry::DisconnectAdminSession(TAdminSession& Session) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  const auto It = Find(Session);
  if (It == FSessions.end()) return false;
  Session.Disconnect();
  // For a session without a user the reference is dead after this call, although the answer is
  // still true.
  if (Session.UserName().empty()) FreeEntry(It);
  return true;
}

bool TAdminSessionRegistry::RemoveAdminSession(TAdminSession& Session) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  const auto It = Find(Session);
  if (It == FSessions.end()) return false;
  Session.SetUserName("");
  FreeEntry(It);
  return true;
}

void TAdminSessionRegistry::FreeAllAdminSessions() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  // The destructor runs this too, so nothing may be thrown out of it. The pop stands outside the
  // try, so the loop moves on even after a failure.
  while (!FSessions.empty()) {
    try {
      FSessions.back().reset();
    } catch (...) {
    }
    FSessions.pop_back();
  }
}

}  // namespace vorlex
