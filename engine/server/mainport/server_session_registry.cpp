/*
 * Keeps the list of client sessions and decides when one is created, reattached, detached or
 * freed. A session outlives its connection once it has a user: it stays listed as disconnected
 * until its client reconnects, it is removed, or the dead-session sweep takes it. The list and the
 * connected count change together under one lock. Requests that name a session by id come from
 * outside its thread, so for a connected session they close the connection and leave the rest to
 * that thread. The lock is recursive, so code called under it may re-enter the registry on the
 * same thread.
 */
#include "engine/server/mainport/server_session_registry.h"

#include <algorithm>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_guid.h"
#include "engine/server/config/config_name_list.h"
#include "engine/server/config/configuration.h"
#include "engine/server/log/server_log.h"
#include "engine/server/mainport/server_session.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// The callbacks get the thread as an integer owner, so they are valid only while that thread
// serves the session. ReconnectServerSession hands over the new thread through CheckCallbacks.
void RegisterCallbacks(TDataSession& Data, TServerThread& Thread) {
  const auto Owner = reinterpret_cast<std::intptr_t>(&Thread);
  Data.SetPasswordCallback(Owner, TServerThread::SessionPasswordCallback);
  Data.SetGetPathCallback(Owner, TServerThread::SessionGetPathCallback);
  Data.SetGetRightsCallback(Owner, TServerThread::SessionGetRightsCallback);
  Data.SetCheckRightsCallback(Owner, TServerThread::SessionCheckRightsCallback);
  Data.SetProcedureProgressCallback(Owner, TServerThread::SessionProcedureProgressCallback);
}

}  // namespace

TServerSessionRegistry::TServerSessionRegistry(TDataEngine& Engine, TConfiguration& Configuration,
                                               TServerLog& Log)
    : FEngine(Engine), FConfiguration(Configuration), FLog(Log) {}

TServerSessionRegistry::~TServerSessionRegistry() {
  FreeAllServerSessions();
}

std::int32_t TServerSessionRegistry::SessionCount() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  return static_cast<std::int32_t>(FSessions.size());
}

// Disconnected sessions are included, because their databases still exist for a reconnection. A
// session without a user is left out, as its path has no user to be keyed on.
std::vector<std::string> TServerSessionRegistry::MemoryPaths() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  std::vector<std::string> Paths;
  for (const auto& Session : FSessions)
    if (!Session->UserName().empty()) Paths.push_back(Session->MemoryPath());
  return Paths;
}

std::int32_t TServerSessionRegistry::ConnectedCount() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  return FConnectedCount;
}

std::int32_t TServerSessionRegistry::LoggedInConnectedCount() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  return CountLoggedInConnected();
}

// Takes no lock itself: the caller must hold FLock, as LoginServerSession does to count and record
// in one step.
std::int32_t TServerSessionRegistry::CountLoggedInConnected() const {
  return static_cast<std::int32_t>(std::count_if(
      FSessions.begin(), FSessions.end(),
      [](const auto& Entry) { return Entry->GetConnected() && !Entry->UserName().empty(); }));
}

// Compares addresses, not contents. Both forms return end() when nothing matches, and the iterator
// holds only while the caller keeps FLock and leaves the list unchanged.
auto TServerSessionRegistry::Find(const TServerSession& Session)
    -> std::vector<std::unique_ptr<TServerSession>>::iterator {
  return std::find_if(FSessions.begin(), FSessions.end(),
                      [&](const auto& Entry) { return Entry.get() == &Session; });
}

auto TServerSessionRegistry::Find(std::uint32_t SessionID)
    -> std::vector<std::unique_ptr<TServerSession>>::iterator {
  return std::find_if(FSessions.begin(), FSessions.end(),
                      [&](const auto& Entry) { return Entry->Id() == SessionID; });
}

std::uint32_t TServerSessionRegistry::NewSessionID() const {
  // Random, so that a client cannot guess another's session.
  for (;;) {
    // 0 is never given out, and an id in use is drawn again. Disconnected sessions count as in
    // use, since their clients may still reconnect by that id.
    const std::uint32_t Id = OSRandom32();
    if (Id == 0) continue;
    if (std::none_of(FSessions.begin(), FSessions.end(),
                     [&](const auto& Entry) { return Entry->Id() == Id; }))
      return Id;
  }
}

TServerSession& TServerSessionRegistry::ConnectServerSession(TServerThread& Thread) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  FSessions.push_back(std::make_unique<TServerSession>(NewSessionID(), FEngine,
                                                       FConfiguration.GetServer().TempDirectory));
  // The list holds pointers, so this reference stays good when the vector grows; it ends when the
  // session is freed.
  TServerSession& Session = *FSessions.back();
  Session.SetUserName("");
  RegisterCallbacks(Session.DataSession(), Thread);
  Session.Connect(Thread);
  ++FConnectedCount;
  Session.DisplayConnect();
  return Session;
}

bool TServerSessionRegistry::LoginServerSession(TServerSession& Session,
                                                const std::string& UserName,
                                                std::int32_t MaxConnections) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  // Counted and recorded under one lock: two logins cannot both take the
  // last place.
  if (CountLoggedInConnected() >= MaxConnections) return false;
  Session.SetUserName(UserName);
  // The id keeps names of one user's sessions apart: user "bob" on session 17 becomes "bob_17".
  Session.DataSession().SessionName = UserName + "_" + std::to_string(Session.Id());
  Session.DataSession().RemoteUser = UserName;
  Session.DisplayLogin();
  return true;
}

// Session is set only when the result is true. On false, StaleClosed tells whether an old
// connection was closed on the way, in which case a later attempt can succeed once that thread has
// detached.
bool TServerSessionRegistry::ReconnectServerSession(TServerThread& Thread, std::uint32_t SessionID,
                                                    const TOwnerProof& Proof, bool& StaleClosed,
                                                    TServerSession*& Session) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  StaleClosed = false;
  const auto It = Find(SessionID);
  if (It == FSessions.end()) return false;
  TServerSession& Found = **It;
  if (!SameConfigName(Thread.ClientID(), Found.ClientID()) ||
      Thread.ClientThreadValue() != Found.ClientThreadValue())
    return false;
  // Nothing of the session is touched before the client proves it owns it.
  if (!Proof(Found)) return false;
  // A session still attached is not taken over. Its thread is told to close, and this attempt
  // fails, because that thread may still be using the session.
  if (Found.GetConnected()) {
    if (Found.Thread() != &Thread) {
      Found.Thread()->CloseConnection();
      StaleClosed = true;
    }
    return false;
  }
  // The engine session learns of the new thread before the session is attached to it, so that its
  // callbacks do not go to the former one.
  Found.DataSession().CheckCallbacks(reinterpret_cast<std::intptr_t>(&Thread));
  Found.Connect(Thread);
  ++FConnectedCount;
  Found.DisplayReconnect();
  Session = &Found;
  return true;
}

// Callers hold FLock and have already adjusted FConnectedCount. The entry leaves the list before
// anything can fail, so the list never shows a half-freed session; if Disconnect raises, the local
// pointer still frees it on return.
void TServerSessionRegistry::FreeEntry(std::vector<std::unique_ptr<TServerSession>>::iterator It,
                                       const std::string& Failure) {
  std::unique_ptr<TServerSession> Entry = std::move(*It);
  FSessions.erase(It);
  // Copied now because the log entry may be written after the session is gone.
  const std::string UserName = Entry->UserName();
  const std::string Address = Entry->LastAddress();
  const std::uint32_t Id = Entry->Id();
  try {
    Entry->Disconnect();
    Entry.reset();
  } catch (const std::exception& E) {
    FLog.LogEvent({.Category = lcError,
                   .EventType = leDisconnect,
                   .Message = Failure + " [" + E.what() + "]",
                   .Address = Address,
                   .UserName = UserName,
                   .SessionID = Id});
  }
}

// Called when a connection ends. A session with a user is only detached and stays listed; one
// without a user, or marked by RequestRemove, is freed, and the caller's reference is then dead.
bool TServerSessionRegistry::DisconnectServerSession(TServerSession& Session) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  const auto It = Find(Session);
  if (It == FSessions.end()) return false;
  // Counted before detaching, while GetConnected still gives the old state.
  if (Session.GetConnected()) --FConnectedCount;
  if (!Session.UserName().empty() && !Session.RemoveRequested()) {
    Session.Disconnect();
    return true;
  }
  Session.SetUserName("");
  FreeEntry(It, "Internal error removing session");
  return true;
}

// Frees the session at once even if it is connected, unlike the form that takes an id. The caller
// must therefore be sure that no other thread is using it, and must drop its reference afterwards.
bool TServerSessionRegistry::RemoveServerSession(TServerSession& Session) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  const auto It = Find(Session);
  if (It == FSessions.end()) return false;
  Session.SetUserName("");
  if (Session.GetConnected()) --FConnectedCount;
  FreeEntry(It, "Internal error removing session");
  return true;
}

// For a connected session true means that closing was asked for, not that it has finished. A
// disconnected session that has a user is left listed, also with true.
bool TServerSessionRegistry::DisconnectServerSession(std::uint32_t SessionID) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  const auto It = Find(SessionID);
  if (It == FSessions.end()) return false;
  TServerSession& Session = **It;
  if (Session.GetConnected()) {
    // Its thread detaches it (and frees one without a user) as it ends.
    Session.Thread()->CloseConnection();
    return true;
  }
  if (Session.UserName().empty()) FreeEntry(It, "Internal error removing session");
  return true;
}

bool TServerSessionRegistry::RemoveServerSession(std::uint32_t SessionID) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  const auto It = Find(SessionID);
  if (It == FSessions.end()) return false;
  TServerSession& Session = **It;
  if (Session.GetConnected()) {
    // Freed by its own thread, which may be inside an engine operation.
    Session.RequestRemove();
    Session.Thread()->CloseConnection();
    return true;
  }
  Session.SetUserName("");
  FreeEntry(It, "Internal error removing session");
  return true;
}

// Sessions are freed without detaching them or telling their threads, so no thread may still be
// serving one.
void TServerSessionRegistry::FreeAllServerSessions() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  while (!FSessions.empty()) {
    try {
      FSessions.back().reset();
    } catch (...) {
      // Freeing the rest matters more than one failure.
    }
    FSessions.pop_back();
  }
  FConnectedCount = 0;
}

bool TServerSessionRegistry::GetServerSessionInfo(std::int32_t Number, TServerSessionInfo& Info) {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  // Numbers run from 1, so 1 reads index 0. They are positions, not ids, and shift when an earlier
  // session is removed; Info is untouched on false.
  if (Number < 1 || Number > static_cast<std::int32_t>(FSessions.size())) return false;
  const TServerSession& Session = *FSessions[static_cast<std::size_t>(Number - 1)];
  Info.Handle = Session.Id();
  Info.CreatedOn = Session.CreatedOn();
  Info.LastConnectedOn = Session.LastConnectedOn();
  Info.UserName = Session.UserName();
  Info.Address = Session.Address();
  Info.Encrypted = Session.Encrypted();
  Info.LastAddress = Session.LastAddress();
  return true;
}

void TServerSessionRegistry::CheckForDeadServerSessions() {
  std::lock_guard<std::recursive_mutex> Lock(FLock);
  // One copy of the settings serves the whole sweep, so a configuration change takes effect at the
  // next one.
  const TConfigServerSettings Settings = FConfiguration.GetServer();
  bool Removed = true;
  // Each pass removes at most one session and then starts over, because erasing invalidates the
  // iterator and the count of disconnected sessions has to be taken anew. A pass that removes
  // nothing ends the sweep.
  while (Removed) {
    Removed = false;
    const double Now = OSLocalDateTime();
    int Disconnected = 0;
    for (auto It = FSessions.begin(); It != FSessions.end(); ++It) {
      TServerSession& Session = **It;
      if (Session.GetConnected()) continue;
      ++Disconnected;
      const std::int64_t Age = OSWholeSecondsBetween(Session.LastConnectedOn(), Now);
      // Either limit is enough. With MaxDeadSessions 2, the third disconnected session in list
      // order goes. With DeadSessionExpiration 300, an age of 300 seconds stays and 301 goes; 0
      // turns the age test off.
      const bool Dead =
          Disconnected > Settings.MaxDeadSessions ||
          (Settings.DeadSessionExpiration > 0 && Age > Settings.DeadSessionExpiration);
      if (!Dead) continue;
      const std::string UserName = Session.UserName();
      const std::string Address = Session.LastAddress();
      const std::uint32_t Id = Session.Id();
      // FConnectedCount stays as it is, since connected sessions were skipped above.
      std::unique_ptr<TServerSession> Entry = std::move(*It);
      FSessions.erase(It);
      try {
        Entry->DisplayLogout();
        Entry.reset();
        FLog.LogEvent({.Category = lcWarning,
                       .EventType = leDeadSession,
                       .Message = "Dead session removed",
                       .Address = Address,
                       .UserName = UserName,
                       .SessionID = Id});
      } catch (const std::exception& E) {
        FLog.LogEvent(
            {.Category = lcError,
             .EventType = leDeadSession,
             .Message = "Internal error removing dead session [" + std::string(E.what()) + "]",
             .Address = Address,
             .UserName = UserName,
             .SessionID = Id});
      }
      Removed = true;
      break;
    }
  }
}

}  // namespace vorlex
