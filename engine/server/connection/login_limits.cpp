/*
 * Checks the settings in a fixed order and returns at the first one out of range; each later bound
 * builds on a value already checked.
 */
#include "engine/server/connection/login_limits.h"

#include <algorithm>

#include "engine/foundation/engine/engine_object_hooks.h"

namespace vorlex {

namespace {

std::string OutOfBounds(const char* Name, std::uint32_t Value, std::uint32_t Floor,
                        std::uint32_t Ceiling) {
  return std::string(Name) + " " + std::to_string(Value) + " is outside " + std::to_string(Floor) +
         " to " + std::to_string(Ceiling);
}

}  // namespace

// With 100 accepted connections the ceiling for waiting logins is 99. With 1 or 0 it is 0, below
// the floor of 1, so every value is refused.
std::string CheckLoginLimits(const TDataServerSettings& Settings) {
  if (Settings.LoginTimeout < MinLoginTimeout || Settings.LoginTimeout > MaxLoginTimeout)
    return OutOfBounds("login time-out (seconds)", Settings.LoginTimeout, MinLoginTimeout,
                       MaxLoginTimeout);
  // At least one place is left for a session.
  const std::uint32_t Ceiling =
      std::min(MaxWaitingLoginsCeiling,
               Settings.MaxAcceptedConnections > 1 ? Settings.MaxAcceptedConnections - 1 : 0);
  if (Settings.MaxWaitingLogins < MinWaitingLogins || Settings.MaxWaitingLogins > Ceiling)
    return OutOfBounds("connections waiting for a login", Settings.MaxWaitingLogins,
                       MinWaitingLogins, Ceiling);
  // The total has passed its own check by now, so it can serve as the ceiling here: a total of 20
  // allows 1 to 20.
  if (Settings.MaxWaitingLoginsPerAddress < MinWaitingLogins ||
      Settings.MaxWaitingLoginsPerAddress > Settings.MaxWaitingLogins)
    return OutOfBounds("connections waiting for a login from one address",
                       Settings.MaxWaitingLoginsPerAddress, MinWaitingLogins,
                       Settings.MaxWaitingLogins);
  return {};
}

}  // namespace vorlex
