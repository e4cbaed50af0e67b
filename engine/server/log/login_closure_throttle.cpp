/*
 * Decides for each closure before login whether it is logged in full or only counted, and turns
 * the counts into warnings. The state is one TCount per tracked address and one shared TOthers for
 * those that found the table full. Admit and Flush collect reports in a local vector under FLock
 * and write them after releasing it. No timer runs here: an interval is ended only by a call that
 * brings a later tick count.
 */
#include "engine/server/log/login_closure_throttle.h"

#include <algorithm>
#include <stdexcept>

#include "engine/foundation/os/os_clock.h"

namespace vorlex {

TLoginClosureThrottle::TLoginClosureThrottle(const TLoginClosureThrottleOptions& Options,
                                             TWrite Write)
    : FOptions(Options), FWrite(std::move(Write)) {
  // An interval of 0 would be over as soon as it began, so nothing would be held back; a table of
  // 0 addresses would always be full.
  if (Options.IntervalMs == 0 || Options.MaxAddresses == 0)
    throw std::invalid_argument("closure log interval and address count must be at least 1");
}

std::string TLoginClosureThrottle::ReportText(std::uint64_t Count, const std::string& Address) {
  return std::to_string(Count) + " more connections from " + Address + " closed before login";
}

std::string TLoginClosureThrottle::OthersReportText(std::uint64_t Count, std::size_t Addresses,
                                                    bool More) {
  return std::to_string(Count) + " more connections from " + (More ? "more than " : "") +
         std::to_string(Addresses) + " other addresses closed before login";
}

bool TLoginClosureThrottle::Over(const TCount& Count, std::uint32_t Now) const {
  // The end is inclusive: with an interval of 60000, a count begun at 1000 is over at 61000.
  return OSCalcElapsedTime(Count.Since, Now) >= FOptions.IntervalMs;
}

bool TLoginClosureThrottle::Held(const TCount& Count, std::uint32_t Now) const {
  return !Over(Count, Now) && Count.Kept >= FOptions.KeptPerAddress;
}

TLoginClosureThrottle::TMap::iterator TLoginClosureThrottle::Forget(
    TMap::iterator Entry, std::vector<TLogEntry>& Reports) {
  // An address whose closures were all logged in full leaves without a report.
  if (Entry->second.Counted > 0)
    Reports.push_back({.Category = lcWarning,
                       .EventType = leDisconnect,
                       .Message = ReportText(Entry->second.Counted, Entry->first),
                       .Address = Entry->first});
  return FAddresses.erase(Entry);
}

void TLoginClosureThrottle::Sweep(std::uint32_t Now, bool Everything,
                                  std::vector<TLogEntry>& Reports) {
  std::uint32_t Wait = FOptions.IntervalMs;
  for (auto It = FAddresses.begin(); It != FAddresses.end();) {
    if (Everything || Over(It->second, Now)) {
      It = Forget(It, Reports);
      continue;
    }
    // Over has ruled out an elapsed time of IntervalMs or more, so the subtraction cannot wrap.
    // With an interval of 60000 and entries 10000 and 45000 old, Wait ends at 15000. An address
    // added after the sweep has a whole interval to run, so it cannot be over sooner.
    Wait = std::min(Wait, FOptions.IntervalMs - OSCalcElapsedTime(It->second.Since, Now));
    ++It;
  }
  FSweptAt = Now;
  FSweepWaitMs = Wait;
}

void TLoginClosureThrottle::ForgetOthers(std::vector<TLogEntry>& Reports) {
  if (FOthers.Count.Counted > 0)
    Reports.push_back({.Category = lcWarning,
                       .EventType = leDisconnect,
                       .Message = OthersReportText(FOthers.Count.Counted, FOthers.Addresses.size(),
                                                   FOthers.More)});
  // Resets Running too, so the next closure beyond the table begins a new interval.
  FOthers = TOthers{};
}

void TLoginClosureThrottle::WriteAll(const std::vector<TLogEntry>& Reports) {
  for (const TLogEntry& Report : Reports) FWrite(Report);
}

bool TLoginClosureThrottle::Admit(const std::string& Address, std::uint32_t Now) {
  std::vector<TLogEntry> Reports;
  bool Logged = false;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    auto Entry = FAddresses.find(Address);
    if (Entry != FAddresses.end() && Over(Entry->second, Now)) {
      // The entry is removed rather than reset, and the address is added again below with Since at
      // Now, so this closure is the first of its new interval.
      Forget(Entry, Reports);
      Entry = FAddresses.end();
    }
    if (Entry == FAddresses.end() && FAddresses.size() >= FOptions.MaxAddresses &&
        OSCalcElapsedTime(FSweptAt, Now) >= FSweepWaitMs)
      Sweep(Now, false, Reports);
    if (Entry == FAddresses.end() && FAddresses.size() < FOptions.MaxAddresses)
      Entry = FAddresses.emplace(Address, TCount{.Since = Now}).first;
    TCount* Count = nullptr;
    if (Entry != FAddresses.end()) {
      Count = &Entry->second;
    } else {
      // No room: counted with the other addresses beyond the table.
      if (FOthers.Running && Over(FOthers.Count, Now)) ForgetOthers(Reports);
      if (!FOthers.Running) {
        FOthers.Running = true;
        FOthers.Count.Since = Now;
      }
      Count = &FOthers.Count;
    }
    // With KeptPerAddress 3, the first three closures raise Kept and return true; ten closures in
    // one interval leave Counted at 7, the number the report gives.
    Logged = Count->Kept < FOptions.KeptPerAddress;
    if (Logged) {
      ++Count->Kept;
    } else {
      ++Count->Counted;
      if (Count == &FOthers.Count && !FOthers.Addresses.contains(Address)) {
        // The set stops growing at MaxAddresses, which bounds its memory; a further new address
        // only sets More, and the report then says "more than".
        if (FOthers.Addresses.size() < FOptions.MaxAddresses)
          FOthers.Addresses.insert(Address);
        else
          FOthers.More = true;
      }
    }
  }
  WriteAll(Reports);
  return Logged;
}

bool TLoginClosureThrottle::Holding(const std::string& Address, std::uint32_t Now) {
  std::lock_guard<std::mutex> Guard(FLock);
  const auto Entry = FAddresses.find(Address);
  // Only looks: an entry whose interval is over gives false but stays in the table until Admit or
  // Flush reports it.
  if (Entry != FAddresses.end()) return Held(Entry->second, Now);
  // An address the full table cannot take is one of the others.
  return FAddresses.size() >= FOptions.MaxAddresses && FOthers.Running && Held(FOthers.Count, Now);
}

void TLoginClosureThrottle::Flush(std::uint32_t Now, bool Everything) {
  std::vector<TLogEntry> Reports;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    Sweep(Now, Everything, Reports);
    if (FOthers.Running && (Everything || Over(FOthers.Count, Now))) ForgetOthers(Reports);
  }
  WriteAll(Reports);
}

std::size_t TLoginClosureThrottle::AddressCount() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FAddresses.size();
}

}  // namespace vorlex
