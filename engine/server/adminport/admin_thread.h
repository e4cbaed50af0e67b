// TAdminThread: a connection of the administration port. Only users with
// the administrator flag log in here, always over an enciphered connection,
// and every request after the login runs with full rights: users,
// databases, procedures and their user patterns, scheduled events, the
// server's settings and log, starting and stopping the main listener, and
// listing, disconnecting and removing server sessions.
//
// Dispatch order: ping; reconnect; connect; then a live session is needed
// (login); then a logged-in one. A second connect or reconnect, a login on
// a session that has a user, and codes without a handler are refused with
// 11308. Three refused logins close the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/server/connection/base_thread.h"

namespace vorlex {

class TAdminSession;
class TAdminSessionRegistry;
class TDataEngine;

// What the administration port uses of its server.
struct TAdminPortServices {
  TConnectionServices& Connection;
  TAdminSessionRegistry& Sessions;
  // The server's engine: its server administration carries out the
  // requests on the configuration, the listeners and the server sessions.
  TDataEngine& Engine;
  std::string ServerName;
  std::string ServerDescription;
  std::string MainAddress;
  std::string AdminAddress;
  // The ports the listeners are bound to.
  std::function<std::int32_t()> MainPort;
  std::function<std::int32_t()> AdminPort;
};

class TAdminThread : public TBaseThread {
 public:
  TAdminThread(TAdminPortServices& Services, int Socket, std::string PeerAddress);
  ~TAdminThread() override;

  TAdminSession* AdminSession() const;

 protected:
  void Reset() override;
  void HandleReceive(std::uint16_t Code) override;

 private:
  bool DoConnectionParams() override;
  bool DoReconnect() override;
  void DoLogin() override;
  void DoLogout();
  // The administration requests (850 to 1250); false for a code without a
  // handler.
  bool DoAdministration(std::uint16_t Code);
  bool DoUserRequest(std::uint16_t Code);
  bool DoDatabaseRequest(std::uint16_t Code);
  bool DoProcedureRequest(std::uint16_t Code);
  // The user patterns of databases and procedures.
  bool DoPatternRequest(std::uint16_t Code);
  bool DoEventRequest(std::uint16_t Code);
  bool DoServerRequest(std::uint16_t Code);
  // Starts the success reply (result 0); EndPack sends it.
  void BeginReply();

  TAdminPortServices& FAdmin;
  int FFailedLogins = 0;
};

}  // namespace vorlex
