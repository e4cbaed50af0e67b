/*
 * Checks elapsed-tick arithmetic, the conversion of instants to day numbers, local time,
 * whole-second differences and the text form of generated GUIDs. Most date cases pin the clock to
 * an instant built by Instant and compare the resulting double with a value worked out by hand,
 * where the whole part is the day and the fraction the time of day. TZ belongs to the whole
 * process, so the case that changes it also puts it back.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_guid.h"

namespace vorlex {
namespace {

using std::chrono::system_clock;

TEST(OSClock, ElapsedTimeAcrossTheTickCountersWrap) {
  // The start lies 256 ticks before the wrap and the end 256 after it, so subtraction modulo 2^32
  // gives 512.
  EXPECT_EQ(OSCalcElapsedTime(0xFFFFFF00, 0x100), 512u);
  EXPECT_EQ(OSCalcElapsedTime(100, 350), 250u);
  EXPECT_EQ(OSCalcElapsedTime(0xFFFFFFFF, 0), 1u);
  EXPECT_EQ(OSCalcElapsedTime(7, 7), 0u);
  const std::uint32_t Start = OSGetTickCount();
  EXPECT_LT(OSCalcElapsedTime(Start, OSGetTickCount()), 10'000u);
}

TEST(OSClock, TickCountFollowsAPauseToWithinATick) {
  // The count moves per timer tick, so either end may lag by one tick (at
  // most 4 ms); a pause of 50 ms shows as no less than 40.
  const std::uint32_t Start = OSGetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // There is no upper bound, since sleep_for may last longer than asked on a busy machine.
  EXPECT_GE(OSCalcElapsedTime(Start, OSGetTickCount()), 40u);
}

// The day count is widened before multiplying: 19782 days are about 1.7e12 ms, far beyond 32 bits.
// Milliseconds count forward from midnight for negative days too.
system_clock::time_point Instant(int DaysSinceEpoch, int Milliseconds) {
  return system_clock::time_point(std::chrono::milliseconds(
      static_cast<std::int64_t>(DaysSinceEpoch) * 86'400'000 + Milliseconds));
}

TEST(OSClock, FixedTimeGivesTheDateTimeValue) {
  // 2024-02-29 12:00 UTC: day 45351 after 1899-12-30, day 19782 after 1970-01-01.
  {
    TFixedClockScope Fixed(Instant(19782, 12 * 3'600'000));
    EXPECT_DOUBLE_EQ(OSUTCDateTime(), 45351.5);
    EXPECT_EQ(OSClockNow(), Instant(19782, 12 * 3'600'000));
    {
      TFixedClockScope Inner(Instant(0, 6 * 3'600'000));
      EXPECT_DOUBLE_EQ(OSUTCDateTime(), 25569.25);
    }
    // Leaving the inner scope brings back the outer scope's instant, not the system clock.
    EXPECT_DOUBLE_EQ(OSUTCDateTime(), 45351.5);
  }
  // Restored: the system clock again.
  const double Now = OSUTCDateTime();
  const double System = OSInstantToDateTime(system_clock::now());
  EXPECT_NEAR(Now, System, 1.0 / 86400);

  // Before 1899-12-30 the fraction still counts forward from midnight.
  EXPECT_DOUBLE_EQ(OSInstantToDateTime(Instant(-25570, 6 * 3'600'000)), -1.25);

  OSSetFixedTime(Instant(1, 0));
  EXPECT_DOUBLE_EQ(OSUTCDateTime(), 25570.0);
  OSRestoreClock();
  EXPECT_GT(OSUTCDateTime(), 45000.0);
}

TEST(OSClock, LocalTimeFollowsTheTimeZone) {
  const char* Saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string SavedValue = Saved != nullptr ? Saved : "";
  TFixedClockScope Fixed(Instant(19782, 12 * 3'600'000));
  setenv("TZ", "UTC", 1);
  // Makes the C library read the changed TZ; needed after each change.
  tzset();
  EXPECT_DOUBLE_EQ(OSLocalDateTime(), 45351.5);
  setenv("TZ", "EST5", 1);  // five hours behind UTC, no daylight saving
  tzset();
  EXPECT_DOUBLE_EQ(OSLocalDateTime(), 45351.5 - 5.0 / 24);
  if (Saved != nullptr) {
    setenv("TZ", SavedValue.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// "{8-4-4-4-12}" upper-case hexadecimal, version 4, RFC 4122 variant.
bool IsRegistryFormGuid(const std::string& Text) {
  // 38 characters: 32 digits, 4 hyphens and 2 braces.
  if (Text.size() != 38 || Text.front() != '{' || Text.back() != '}') return false;
  for (std::size_t I = 1; I < 37; ++I) {
    const char C = Text[I];
    if (I == 9 || I == 14 || I == 19 || I == 24) {
      if (C != '-') return false;
    } else if (!((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'))) {
      return false;
    }
  }
  // Index 15 opens the third group and holds the version; index 20 opens the fourth, where variant
  // bits 10 allow only 8, 9, A or B.
  return Text[15] == '4' && std::string("89AB").find(Text[20]) != std::string::npos;
}

TEST(OSGuid, RegistryFormVersion4) {
  EXPECT_TRUE(IsRegistryFormGuid("{6BA7B810-9DAD-41D1-80B4-00C04FD430C8}"));
  EXPECT_FALSE(IsRegistryFormGuid("{6ba7b810-9dad-41d1-80b4-00c04fd430c8}"));
  std::set<std::string> Seen;
  for (int I = 0; I < 100; ++I) {
    const std::string Guid = OSCreateGUIDString();
    EXPECT_TRUE(IsRegistryFormGuid(Guid)) << Guid;
    Seen.insert(Guid);
  }
  // The set drops duplicates, so 100 entries mean 100 different GUIDs.
  EXPECT_EQ(Seen.size(), 100u);
}

}  // namespace
}  // namespace vorlex

namespace vorlex {
namespace {

// Near day 45000 a double resolves about 0.6 microseconds, so a difference of 59 seconds may come
// out slightly below 59 and plain truncation would give 58.
TEST(OSWholeSecondsBetweenTest, CountsWholeSecondsWithoutLosingOneToRounding) {
  using namespace std::chrono;
  const auto Start = system_clock::now();
  for (const int Seconds : {0, 1, 59, 43199, 43200, 43201, 86400 * 400 + 1}) {
    SCOPED_TRACE(Seconds);
    const double From = OSInstantToDateTime(Start);
    const double To = OSInstantToDateTime(Start + seconds(Seconds));
    EXPECT_EQ(OSWholeSecondsBetween(From, To), Seconds);
    // A further 999 ms must not round up to the next second.
    EXPECT_EQ(OSWholeSecondsBetween(
                  From, OSInstantToDateTime(Start + seconds(Seconds) + milliseconds(999))),
              Seconds);
  }
}

}  // namespace
}  // namespace vorlex
