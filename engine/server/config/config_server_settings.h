// The server settings that the configuration keeps beside its users,
// databases, procedures and events, as the administrator reads and sets
// them whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

struct TConfigServerSettings {
  // Refuse new main-port logins.
  bool DenyLogins = false;
  // Connected server sessions allowed at once.
  std::uint16_t MaxConnections = 5;
  // Seconds a connection thread waits for a request.
  std::uint16_t ConnectTimeout = 300;
  // Seconds between two sweeps for dead sessions.
  std::uint16_t DeadSessionInterval = 30;
  // Seconds after which a disconnected session is dead; 0 = no age limit.
  std::uint16_t DeadSessionExpiration = 43200;
  // Disconnected sessions kept.
  std::uint16_t MaxDeadSessions = 64;
  // The directory under which server sessions keep their private files.
  std::string TempDirectory;
  // Address patterns allowed to connect, and those refused, in their order.
  std::vector<std::string> AuthorizedAddresses;
  std::vector<std::string> BlockedAddresses;
};

}  // namespace vorlex
