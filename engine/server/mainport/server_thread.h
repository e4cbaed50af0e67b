// TServerThread: a connection of the main port. It serves the session
// requests (connect 0, reconnect 10, login 20, logout 30, session
// parameters 40), checks the rights on the databases a client opened, and
// answers the engine session's callbacks (table passwords and procedure
// progress go to the client; paths and rights are answered here). Request
// codes it does not serve are answered with 11308.
//
// Dispatch order: ping; reconnect; connect; then a live session is needed
// (login); then a logged-in one. A second connect or reconnect, and a login
// on a session that has a user, are refused with 11308.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/objects/safe_object.h"
#include "engine/server/connection/base_thread.h"
#include "engine/server/mainport/session_handles.h"

namespace vorlex {

class TDataDirectory;

class TServerSession;
class TServerSessionRegistry;

struct TMainPortServices {
  TConnectionServices& Connection;
  TServerSessionRegistry& Sessions;
};

// Bits of a database's Rights mask (TDatabaseRight).
enum TServerRight : std::uint8_t {
  srRead,
  srInsert,
  srUpdate,
  srDelete,
  srCreate,
  srAlter,
  srDrop,
  srRename,
  srMaintain,
  srBackup,
  srRestore
};

// A connection gives up after this many refused logins.
inline constexpr int MaxFailedLogins = 3;
// How long a reconnection waits for the old connection to let go.
inline constexpr std::uint32_t ReconnectAttachWaitMs = 10000;

class TServerThread : public TBaseThread {
 public:
  TServerThread(TMainPortServices& Services, int Socket, std::string PeerAddress);
  ~TServerThread() override;

  TServerSession* ServerSession() const;

  // --- Handles on the wire ---
  // Hands Object's id to the client as a handle of Kind.
  std::uint32_t HandOut(const TSafeObject& Object, THandleKind Kind);
  // The handle is no longer the client's (its object is freed).
  void Forget(std::uint32_t Handle);
  // The live object of Kind that this session handed out as Handle; 11308
  // for a handle of another session, of another kind, freed or made up.
  template <typename T>
  T& Resolve(std::uint32_t Handle, THandleKind Kind) {
    T* Object = dynamic_cast<T*>(ResolveObject(Handle, Kind));
    if (Object == nullptr) RefuseHandle();
    return *Object;
  }

  // Rights checks: raise 11288 with the user and database names when the
  // database's Rights lack the bit.
  void CheckRead(const std::string& UserName, const TDataDirectory& Database);
  void CheckInsert(const std::string& UserName, const TDataDirectory& Database);
  void CheckUpdate(const std::string& UserName, const TDataDirectory& Database);
  void CheckDelete(const std::string& UserName, const TDataDirectory& Database);
  void CheckCreate(const std::string& UserName, const TDataDirectory& Database);
  void CheckAlter(const std::string& UserName, const TDataDirectory& Database);
  void CheckDrop(const std::string& UserName, const TDataDirectory& Database);
  void CheckRename(const std::string& UserName, const TDataDirectory& Database);
  void CheckMaintain(const std::string& UserName, const TDataDirectory& Database);
  void CheckBackup(const std::string& UserName, const TDataDirectory& Database);
  void CheckRestore(const std::string& UserName, const TDataDirectory& Database);
  void CheckRight(const std::string& UserName, const TDataDirectory& Database, std::uint8_t Right);

  // The engine session's callbacks, with the thread as their owner value.
  static bool SessionPasswordCallback(std::intptr_t Owner);
  static bool SessionGetPathCallback(std::intptr_t Owner, const std::string& DatabaseName,
                                     std::string& Path, int PathMax);
  static bool SessionGetRightsCallback(std::intptr_t Owner, const std::string& DatabaseName,
                                       std::uint32_t& Rights);
  static bool SessionCheckRightsCallback(std::intptr_t Owner, TSafeObject* Object,
                                         std::uint8_t Right);
  static bool SessionProcedureProgressCallback(std::intptr_t Owner, const std::string& Status,
                                               std::uint16_t Percent, bool& Abort);

 protected:
  void Reset() override;
  void HandleReceive(std::uint16_t Code) override;
  bool AllowedDuringCallback(std::uint16_t Code) const override;

 private:
  TSafeObject* ResolveObject(std::uint32_t Handle, THandleKind Kind);
  [[noreturn]] static void RefuseHandle();
  bool DoConnectionParams();
  bool DoReconnect();
  void DoLogin();
  void DoLogout();
  void DoSessionParams();
  // Reads a login block (deciphered with the thread's cipher): false when
  // its lengths run past it.
  bool ReadLoginBlock(std::string& UserName, std::string& Password);
  void ReplyEmpty(std::uint16_t Code);
  // Counts the user's connection once; DropUserConnection undoes it once.
  bool CountUserConnection(const std::string& UserName);
  void DropUserConnection();

  TMainPortServices& FMain;
  bool FAnsweredConnect = false;
  int FFailedLogins = 0;
  // The user whose connection count this connection raised.
  std::string FCountedUser;
  bool FUserCounted = false;
};

}  // namespace vorlex
