#include "engine/foundation/os/os_clock.h"

#include <cmath>

#include <time.h>

#include <mutex>

namespace vorlex {

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double UnixEpochDays = 25569.0;
constexpr std::int64_t MsPerDay = 86'400'000;

std::mutex ClockMutex;
bool ClockFixed = false;
std::chrono::system_clock::time_point FixedInstant;

double MillisecondsToDateTime(std::int64_t Milliseconds) {
  std::int64_t Days = Milliseconds / MsPerDay;
  std::int64_t OfDay = Milliseconds % MsPerDay;
  if (OfDay < 0) {
    OfDay += MsPerDay;
    --Days;
  }
  // Before 1899-12-30 the fraction still counts forward from midnight.
  const double WholeDays = UnixEpochDays + static_cast<double>(Days);
  const double Fraction = static_cast<double>(OfDay) / static_cast<double>(MsPerDay);
  return WholeDays >= 0 ? WholeDays + Fraction : WholeDays - Fraction;
}

std::int64_t ToMilliseconds(std::chrono::system_clock::time_point Instant) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Instant.time_since_epoch()).count();
}

}  // namespace

std::uint32_t OSGetTickCount() {
  // The monotonic clock as of the last timer tick: a millisecond count that
  // moves once per tick (1-4 ms) costs a few nanoseconds to read, where the
  // precise clock costs five times that and more under a hypervisor. Every
  // statement execution reads it twice to time itself, so a prepared INSERT
  // reads it twice per row; the pauses and turns it times are far longer
  // than a tick. It cannot fail for this clock and a valid address.
  struct timespec Now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &Now);
  const auto Milliseconds = static_cast<std::uint64_t>(Now.tv_sec) * 1000u +
                            static_cast<std::uint64_t>(Now.tv_nsec) / 1'000'000u;
  return static_cast<std::uint32_t>(Milliseconds);
}

std::uint32_t OSCalcElapsedTime(std::uint32_t Start, std::uint32_t End) {
  return End - Start;
}

std::chrono::system_clock::time_point OSClockNow() {
  {
    std::lock_guard<std::mutex> Lock(ClockMutex);
    if (ClockFixed) return FixedInstant;
  }
  return std::chrono::system_clock::now();
}

void OSSetFixedTime(std::chrono::system_clock::time_point Instant) {
  std::lock_guard<std::mutex> Lock(ClockMutex);
  ClockFixed = true;
  FixedInstant = Instant;
}

void OSRestoreClock() {
  std::lock_guard<std::mutex> Lock(ClockMutex);
  ClockFixed = false;
}

TFixedClockScope::TFixedClockScope(std::chrono::system_clock::time_point Instant) {
  std::lock_guard<std::mutex> Lock(ClockMutex);
  FWasFixed = ClockFixed;
  FPrevious = FixedInstant;
  ClockFixed = true;
  FixedInstant = Instant;
}

TFixedClockScope::~TFixedClockScope() {
  std::lock_guard<std::mutex> Lock(ClockMutex);
  ClockFixed = FWasFixed;
  FixedInstant = FPrevious;
}

double OSInstantToDateTime(std::chrono::system_clock::time_point Instant) {
  return MillisecondsToDateTime(ToMilliseconds(Instant));
}

double OSUTCDateTime() {
  return OSInstantToDateTime(OSClockNow());
}

double OSLocalDateTime() {
  const std::int64_t Milliseconds = ToMilliseconds(OSClockNow());
  std::int64_t Seconds = Milliseconds / 1000;
  std::int64_t Remainder = Milliseconds % 1000;
  if (Remainder < 0) {
    Remainder += 1000;
    --Seconds;
  }
  const time_t Time = static_cast<time_t>(Seconds);
  struct tm Local {};
  if (localtime_r(&Time, &Local) == nullptr) return MillisecondsToDateTime(Milliseconds);
  return MillisecondsToDateTime((Seconds + Local.tm_gmtoff) * 1000 + Remainder);
}

std::int64_t OSWholeSecondsBetween(double From, double To) {
  return std::llround((To - From) * 86400000.0) / 1000;
}

}  // namespace vorlex
