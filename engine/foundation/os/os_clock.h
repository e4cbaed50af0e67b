// Time: the wrapping millisecond tick count for measuring durations, and
// "now" from one replaceable clock so that tests can fix the date and time.
// Date-time values count days from 1899-12-30 with the time of day as the
// fraction.
#pragma once

#include <chrono>
#include <cstdint>

namespace vorlex {

// Milliseconds of a monotonic clock as of its last timer tick (it moves in
// steps of 1-4 ms), wrapping at 2^32.
std::uint32_t OSGetTickCount();
// End minus Start modulo 2^32: right across one wrap of the tick count.
std::uint32_t OSCalcElapsedTime(std::uint32_t Start, std::uint32_t End);

// The current instant: the system clock, or the fixed time while one is set.
std::chrono::system_clock::time_point OSClockNow();
// Fixes "now" at Instant for every thread until OSRestoreClock.
void OSSetFixedTime(std::chrono::system_clock::time_point Instant);
// Returns "now" to the system clock.
void OSRestoreClock();

// Fixes "now" for the lifetime of a scope and restores the previous clock.
class TFixedClockScope {
 public:
  explicit TFixedClockScope(std::chrono::system_clock::time_point Instant);
  ~TFixedClockScope();
  TFixedClockScope(const TFixedClockScope&) = delete;
  TFixedClockScope& operator=(const TFixedClockScope&) = delete;

 private:
  bool FWasFixed;
  std::chrono::system_clock::time_point FPrevious;
};

// An instant as a date-time value in UTC.
double OSInstantToDateTime(std::chrono::system_clock::time_point Instant);
// The current UTC time as a date-time value.
double OSUTCDateTime();
// The current local time (the process's time zone) as a date-time value.
double OSLocalDateTime();
// Whole seconds (truncated) from one date-time value to another, counted
// from milliseconds so that a value's rounding does not take a second off.
std::int64_t OSWholeSecondsBetween(double From, double To);

}  // namespace vorlex
