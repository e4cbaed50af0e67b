// TLoginClosureThrottle: keeps connections that end before a login from
// flooding the log. A stranger can open connections as fast as the network
// carries them, and each one that closes without a login (at the login
// time-out, crowded out by newer ones, or dropped by the stranger) would
// write its lines. So per client address only the first KeptPerAddress such
// closures of an interval are logged in full; the others are counted, and
// the count is reported in one warning when the interval is over:
// "N more connections from ADDR closed before login". While an address is
// held so, the lines its new connections write before a login (accepted or
// refused) are left out as well (Holding).
//
// A report never waits for the address's next connection: Flush writes the
// reports of the intervals that are over (the server calls it from a timer)
// or of all of them (when a listener stops). At most MaxAddresses addresses
// are tracked; a new one beyond them first drops those whose interval is
// over, then the one tracked longest, each with its report. Only these
// closures pass through here: what a connection logs otherwise, and every
// record of one that logged in, is never held back.
//
// Times are tick counts in milliseconds (OSGetTickCount), given by the
// caller, so that the intervals can be tried without waiting for them.
// Threads: any; reports are written outside the throttle's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/server/log/server_log.h"

namespace vorlex {

struct TLoginClosureThrottleOptions {
  // Closures per address and interval that are logged in full (0: none).
  std::uint32_t KeptPerAddress = 8;
  // Length of an address's interval, from its first closure; at least 1.
  std::uint32_t IntervalMs = 60000;
  // Addresses tracked at once; at least 1.
  std::size_t MaxAddresses = 1024;
};

class TLoginClosureThrottle {
 public:
  using TWrite = std::function<void(const TLogEntry& Entry)>;

  // Raises std::invalid_argument for options outside their bounds.
  TLoginClosureThrottle(const TLoginClosureThrottleOptions& Options, TWrite Write);
  TLoginClosureThrottle(const TLoginClosureThrottle&) = delete;
  TLoginClosureThrottle& operator=(const TLoginClosureThrottle&) = delete;

  // A connection from Address closed before its login at Now: true when its
  // closure is to be logged in full, false when it is counted for the
  // address's report. An interval of the address that is over is reported
  // first.
  bool Admit(const std::string& Address, std::uint32_t Now);
  // True while Address's closures are only counted: its interval runs at
  // Now and its first KeptPerAddress closures are logged. The lines such an
  // address's next connections would write before their login (accepted,
  // refused) are then held back too.
  bool Holding(const std::string& Address, std::uint32_t Now);
  // Reports and forgets the addresses whose interval is over at Now, or
  // every address with Everything.
  void Flush(std::uint32_t Now, bool Everything = false);
  // Addresses tracked now.
  std::size_t AddressCount();

  // The report's text.
  static std::string ReportText(std::uint64_t Count, const std::string& Address);

 private:
  struct TAddressCount {
    std::uint32_t Since = 0;
    std::uint32_t Kept = 0;
    std::uint64_t Counted = 0;
  };
  using TMap = std::unordered_map<std::string, TAddressCount>;

  bool Over(const TAddressCount& Count, std::uint32_t Now) const;
  // Takes Entry out of the map, with its report when it counted closures.
  // REQUIRES: FLock held.
  TMap::iterator Forget(TMap::iterator Entry, std::vector<TLogEntry>& Reports);
  void WriteAll(const std::vector<TLogEntry>& Reports);

  const TLoginClosureThrottleOptions FOptions;
  const TWrite FWrite;
  std::mutex FLock;
  TMap FAddresses;  // guarded by FLock
};

}  // namespace vorlex
