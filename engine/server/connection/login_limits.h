// The bounds on connections that have not logged in yet: how long one may
// wait for its login and how many may wait at once. Each setting has a floor
// and a ceiling; CheckLoginLimits names the first setting outside them.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

struct TDataServerSettings;

inline constexpr std::uint32_t MinLoginTimeout = 1;
inline constexpr std::uint32_t MaxLoginTimeout = 3600;
inline constexpr std::uint32_t MinWaitingLogins = 1;
inline constexpr std::uint32_t MaxWaitingLoginsCeiling = 65536;

// Empty when the settings are usable, else a text that names the setting,
// its value and its bounds. The waiting connections must leave room for
// sessions: fewer of them in all than a listener accepts, and no more from
// one address than in all.
std::string CheckLoginLimits(const TDataServerSettings& Settings);

}  // namespace vorlex
