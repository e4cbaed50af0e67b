#include "engine/server/log/login_closure_throttle.h"

#include <stdexcept>

#include "engine/foundation/os/os_clock.h"

namespace vorlex {

TLoginClosureThrottle::TLoginClosureThrottle(const TLoginClosureThrottleOptions& Options,
                                             TWrite Write)
    : FOptions(Options), FWrite(std::move(Write)) {
  if (Options.IntervalMs == 0 || Options.MaxAddresses == 0)
    throw std::invalid_argument("closure log interval and address count must be at least 1");
}

std::string TLoginClosureThrottle::ReportText(std::uint64_t Count, const std::string& Address) {
  return std::to_string(Count) + " more connections from " + Address + " closed before login";
}

bool TLoginClosureThrottle::Over(const TAddressCount& Count, std::uint32_t Now) const {
  return OSCalcElapsedTime(Count.Since, Now) >= FOptions.IntervalMs;
}

TLoginClosureThrottle::TMap::iterator TLoginClosureThrottle::Forget(
    TMap::iterator Entry, std::vector<TLogEntry>& Reports) {
  if (Entry->second.Counted > 0)
    Reports.push_back({.Category = lcWarning,
                       .EventType = leDisconnect,
                       .Message = ReportText(Entry->second.Counted, Entry->first),
                       .Address = Entry->first});
  return FAddresses.erase(Entry);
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
      Forget(Entry, Reports);
      Entry = FAddresses.end();
    }
    if (Entry == FAddresses.end()) {
      if (FAddresses.size() >= FOptions.MaxAddresses) {
        for (auto It = FAddresses.begin(); It != FAddresses.end();)
          It = Over(It->second, Now) ? Forget(It, Reports) : std::next(It);
      }
      if (FAddresses.size() >= FOptions.MaxAddresses) {
        auto Oldest = FAddresses.begin();
        for (auto It = FAddresses.begin(); It != FAddresses.end(); ++It)
          if (OSCalcElapsedTime(It->second.Since, Now) >
              OSCalcElapsedTime(Oldest->second.Since, Now))
            Oldest = It;
        Forget(Oldest, Reports);
      }
      Entry = FAddresses.emplace(Address, TAddressCount{.Since = Now}).first;
    }
    TAddressCount& Count = Entry->second;
    Logged = Count.Kept < FOptions.KeptPerAddress;
    if (Logged)
      ++Count.Kept;
    else
      ++Count.Counted;
  }
  WriteAll(Reports);
  return Logged;
}

bool TLoginClosureThrottle::Holding(const std::string& Address, std::uint32_t Now) {
  std::lock_guard<std::mutex> Guard(FLock);
  const auto Entry = FAddresses.find(Address);
  return Entry != FAddresses.end() && !Over(Entry->second, Now) &&
         Entry->second.Kept >= FOptions.KeptPerAddress;
}

void TLoginClosureThrottle::Flush(std::uint32_t Now, bool Everything) {
  std::vector<TLogEntry> Reports;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    for (auto It = FAddresses.begin(); It != FAddresses.end();)
      It = Everything || Over(It->second, Now) ? Forget(It, Reports) : std::next(It);
  }
  WriteAll(Reports);
}

std::size_t TLoginClosureThrottle::AddressCount() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FAddresses.size();
}

}  // namespace vorlex
