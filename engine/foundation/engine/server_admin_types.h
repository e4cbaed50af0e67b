// The values that the engine object's server administration reads and sets
// whole: a scheduled event's plan, the server's settings and one server
// session's information.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

// When a scheduled event runs (see the server configuration's events).
struct TServerEventPlan {
  std::string Description;
  // TEventRunType: 0 once, 1 hourly, 2 daily, 3 weekly, 4 monthly.
  std::uint8_t RunType = 0;
  double StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  std::uint16_t Interval = 0;
  // Weekdays (Sunday first) and months (January first).
  std::array<bool, 7> Days{};
  std::uint8_t DayOfMonth = 0;
  std::uint8_t DayOfWeek = 0;
  std::array<bool, 12> Months{};
};

struct TServerConfigValues {
  bool DenyLogins = false;
  std::uint16_t MaxConnections = 0;
  std::uint16_t ConnectTimeout = 0;
  std::uint16_t DeadSessionInterval = 0;
  std::uint16_t DeadSessionExpiration = 0;
  std::uint16_t MaxDeadSessions = 0;
  std::string TempDirectory;
  std::vector<std::string> AuthorizedAddresses;
  std::vector<std::string> BlockedAddresses;
};

// One registered server session as administrators see it.
struct TServerSessionInfo {
  std::uint32_t Handle = 0;
  double CreatedOn = 0;
  double LastConnectedOn = 0;
  std::string UserName;
  std::string Address;
  bool Encrypted = false;
  std::string LastAddress;
};

}  // namespace vorlex
