// TServerSession: a client's session on the main port. It owns the engine
// session in which every database, cursor and statement of the client lives,
// with a private directory of its own (a new subdirectory of the
// configuration's TempDirectory, mode 0700, removed with the session), the
// handles handed out to the client, and the host's object for the session,
// which the display hooks hand to the engine's server hooks.
#pragma once

#include <cstdint>
#include <string>

#include "engine/server/connection/base_session.h"
#include "engine/server/mainport/session_handles.h"

namespace vorlex {

class TDataEngine;
class TDataSession;

// The in-memory database's path: MemoryUserKey of the user, "@", and the
// client identifier (replaced by its digest when longer than
// MaxMemoryClientLength, so that the path stays a short string).
inline constexpr std::size_t MemoryUserKeyBytes = 8;
inline constexpr std::size_t MaxMemoryClientLength = 200;
std::string MemoryUserKey(const std::string& UserName);
std::string MemoryPathOf(const std::string& UserName, const std::string& ClientID);

class TServerSession : public TBaseSession {
 public:
  // Raises when the engine gives no session or the private directory
  // cannot be made.
  TServerSession(std::uint32_t Id, TDataEngine& Engine, const std::string& TempDirectory);
  ~TServerSession() override;

  void DisplayConnect() override;
  void DisplayReconnect() override;
  void DisplayLogin() override;
  void DisplayLogout() override;
  void DisplayDisconnect() override;

  TDataSession& DataSession() const { return *FDataSession; }
  TSessionHandles& Handles() { return FHandles; }
  void* UserData() const { return FUserData; }
  const std::string& PrivateDirectory() const { return FPrivateDirectory; }
  // The path of the client's in-memory database: a key of the user (names
  // compare ignoring case), "@" and the client identifier. Two processes of
  // one user have two databases; a client that claims another's identifier
  // under another user name reaches neither the other's tables nor its own
  // old ones.
  std::string MemoryPath() const;
  // Whether the login that gave the session its user was enciphered: a
  // reconnection must match it.
  bool LoginEncrypted() const { return FLoginEncrypted; }
  void SetLoginEncrypted(bool Value) { FLoginEncrypted = Value; }
  // An administrator asked for the session's end while a thread served it:
  // that thread frees it when its connection ends.
  bool RemoveRequested() const { return FRemoveRequested; }
  void RequestRemove() { FRemoveRequested = true; }

 private:
  TDataEngine& FEngine;
  TDataSession* FDataSession = nullptr;
  std::string FPrivateDirectory;
  TSessionHandles FHandles;
  void* FUserData = nullptr;
  bool FLoginEncrypted = false;
  bool FRemoveRequested = false;
};

}  // namespace vorlex
