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
// At most MaxAddresses addresses are tracked, each until its interval is
// over. An address that finds the table full is never given the place of
// one whose interval runs (that would start its count anew, and addresses
// taking turns would then be logged in full for ever): the closures of all
// such addresses are counted together, as if they came from one address,
// with an interval of their own, and reported in one warning: "N more
// connections from M other addresses closed before login" (M the distinct
// addresses counted; "more than M" once as many as MaxAddresses were seen).
// So the lines logged in full in an interval are at most KeptPerAddress for
// each address of the table and KeptPerAddress for all the others, however
// many addresses take part, and every closure is either logged in full or
// counted in exactly one report.
//
// A report never waits for the next closure: Flush writes the reports of
// the intervals that are over (the server calls it from a timer) or of all
// of them (when a listener stops). Only these closures pass through here:
// what a connection logs otherwise, and every record of one that logged in,
// is never held back.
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
#include <unordered_set>
#include <vector>

#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/server/log/server_log.h"

namespace vorlex {

class TLoginClosureThrottle {
 public:
  using TWrite = std::function<void(const TLogEntry& Entry)>;

  // Raises std::invalid_argument for options outside their bounds.
  TLoginClosureThrottle(const TLoginClosureThrottleOptions& Options, TWrite Write);
  TLoginClosureThrottle(const TLoginClosureThrottle&) = delete;
  TLoginClosureThrottle& operator=(const TLoginClosureThrottle&) = delete;

  // A connection from Address closed before its login at Now: true when its
  // closure is to be logged in full, false when it is counted for a report.
  // An interval that is over is reported first.
  bool Admit(const std::string& Address, std::uint32_t Now);
  // True while Address's closures are only counted at Now (its interval,
  // or that of the addresses beyond the table, runs and has logged its
  // first KeptPerAddress closures). The lines such an address's next
  // connections would write before their login (accepted, refused) are
  // then held back too.
  bool Holding(const std::string& Address, std::uint32_t Now);
  // Reports and forgets the intervals that are over at Now, or every
  // interval with Everything.
  void Flush(std::uint32_t Now, bool Everything = false);
  // Addresses tracked now, those counted together beyond the table aside.
  std::size_t AddressCount();

  // The reports' texts: of one address, and of the addresses beyond the
  // table (More: at least as many as the table holds were seen, so
  // Addresses is a floor).
  static std::string ReportText(std::uint64_t Count, const std::string& Address);
  static std::string OthersReportText(std::uint64_t Count, std::size_t Addresses, bool More);

 private:
  struct TCount {
    std::uint32_t Since = 0;
    std::uint32_t Kept = 0;
    std::uint64_t Counted = 0;
  };
  using TMap = std::unordered_map<std::string, TCount>;
  // The closures of the addresses the table had no room for.
  struct TOthers {
    bool Running = false;
    TCount Count;
    // The distinct addresses counted, at most MaxAddresses of them.
    std::unordered_set<std::string> Addresses;
    bool More = false;
  };

  bool Over(const TCount& Count, std::uint32_t Now) const;
  bool Held(const TCount& Count, std::uint32_t Now) const;
  // Takes Entry out of the map, with its report when it counted closures.
  // REQUIRES: FLock held.
  TMap::iterator Forget(TMap::iterator Entry, std::vector<TLogEntry>& Reports);
  // Forgets the addresses whose interval is over at Now (all of them with
  // Everything), and notes when the next one can be over.
  // REQUIRES: FLock held.
  void Sweep(std::uint32_t Now, bool Everything, std::vector<TLogEntry>& Reports);
  // Ends the others' interval, with its report when it counted closures.
  // REQUIRES: FLock held.
  void ForgetOthers(std::vector<TLogEntry>& Reports);
  void WriteAll(const std::vector<TLogEntry>& Reports);

  const TLoginClosureThrottleOptions FOptions;
  const TWrite FWrite;
  std::mutex FLock;
  TMap FAddresses;  // guarded by FLock
  TOthers FOthers;  // guarded by FLock
  // No tracked address's interval is over before FSweepWaitMs after
  // FSweptAt: a full table is not searched for room again until then.
  std::uint32_t FSweptAt = 0;      // guarded by FLock
  std::uint32_t FSweepWaitMs = 0;  // guarded by FLock
};

}  // namespace vorlex
