// How the engine object creates and frees the objects of subsystems that are
// built above it: engine sessions and the database server. Those subsystems
// install their functions here (the session module its session functions, the
// server module its server functions) before the engine needs them, normally
// when the engine component creates the engine. Hooks are process-wide.
//
// Without installed hooks: StartDataSession gives no session (null), a
// session or server held by the engine cannot be freed and is left alone,
// Trigger, Error and ServerProcedure call their callbacks without marking the
// session as running inside the engine, and a server engine gets no server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlex {

class TDataEngine;
class TDataSession;
class TDataServer;

// The password that keys the server's configuration file when none is set.
inline constexpr const char* DefaultServerConfigPassword = "quibmarzent";
// The administrator that a server's default configuration holds.
inline constexpr const char* DefaultServerAdministratorName = "Admin";
inline constexpr const char* DefaultServerAdministratorPassword = "KTVurlo";

// How much of the log the connections that close before a login may take
// (the server's TLoginClosureThrottle).
struct TLoginClosureThrottleOptions {
  // Closures per address and interval that are logged in full (0: none).
  std::uint32_t KeptPerAddress = 8;
  // Length of an address's interval, from its first closure; at least 1.
  std::uint32_t IntervalMs = 60000;
  // Addresses tracked at once; at least 1. The closures of addresses beyond
  // them are counted together.
  std::size_t MaxAddresses = 1024;
};

// The arguments with which a server engine's TDataServer is created.
struct TDataServerSettings {
  std::string Name, Description, MainAddress;
  int MainPort = 0, MainThreadCacheSize = 0;
  std::string AdminAddress;
  int AdminPort = 0, AdminThreadCacheSize = 0;
  bool EncryptedOnly = false;
  // An empty ConfigPassword keys the configuration file with
  // DefaultServerConfigPassword.
  std::string EncryptionPassword, ConfigFileName, ConfigPassword = DefaultServerConfigPassword;
  // The administrator that the default configuration adds: the one user of a
  // server without a readable configuration file.
  std::string AdministratorName = DefaultServerAdministratorName;
  std::string AdministratorPassword = DefaultServerAdministratorPassword;
  // The largest frame a logged-in client may send, before and after
  // inflating (frames before a login are held to 64 KiB).
  std::uint32_t FrameLimit = 256u << 20;
  // Connections the administration port serves at once; one more is
  // closed at once. (The main port serves the configuration's maximum of
  // connections and the connections waiting for a login.)
  std::uint32_t MaxAcceptedConnections = 1024;
  // Seconds a new connection has to log in, counted from its acceptance;
  // pings do not extend it.
  std::uint32_t LoginTimeout = 30;
  // Connections that have not logged in yet, allowed at once on each
  // listener in all and from one client address: one more closes the oldest
  // of them, so that strangers can never hold the places of sessions.
  std::uint32_t MaxWaitingLogins = 256;
  std::uint32_t MaxWaitingLoginsPerAddress = 64;
  TLoginClosureThrottleOptions ClosureLog;
};

// Installed by the session module.
struct TSessionHooks {
  // A new engine session of Engine.
  TDataSession* (*CreateSession)(TDataEngine& Engine) = nullptr;
  void (*FreeSession)(TDataSession* Session) = nullptr;
  // The session's InsideEngine flag: the session is running application code
  // that the engine called.
  bool (*GetInsideEngine)(const TDataSession* Session) = nullptr;
  void (*SetInsideEngine)(TDataSession* Session, bool Value) = nullptr;
};

// Installed by the server module.
struct TServerHooks {
  // A new server object for a server engine (not yet listening).
  TDataServer* (*CreateServer)(TDataEngine& Engine, const TDataServerSettings& Settings) = nullptr;
  void (*FreeServer)(TDataServer* Server) = nullptr;
};

// Replace the installed hooks of one kind; the previous ones are returned so
// that a test can put them back.
TSessionHooks InstallSessionHooks(const TSessionHooks& Hooks);
TServerHooks InstallServerHooks(const TServerHooks& Hooks);
// The installed hooks (all null until installed).
TSessionHooks SessionHooks();
TServerHooks ServerHooks();

}  // namespace vorlex
