// What a server log record says about itself: its category and the kind of
// event it reports. Both travel as single bytes in the log record handed to
// the host and sent to administrators, so they are persistent: never
// renumber them.
#pragma once

#include <cstdint>

namespace vorlex {

enum TLogCategory : std::uint8_t { lcInformation, lcWarning, lcError };

enum TLogEventType : std::uint8_t {
  leNone,
  leServerStart,
  leServerStop,
  leConnect,
  leReconnect,
  leDisconnect,
  leLogin,
  leLogout,
  leDeadSession,
  leNoSession,
  leAddressBlock,
  leMaxConnect,
  leInvalidLogin,
  leLoginDenied,
  leConfiguration,
  leScheduledEvent
};

}  // namespace vorlex
