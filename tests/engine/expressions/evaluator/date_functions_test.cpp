// EXTRACT against python3's calendar (ordinal day numbers, ISO weeks), the
// split of millisecond counts, and the clock functions under a fixed clock.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/os/os_clock.h"
#include "tests/engine/expressions/evaluator/tree_fixture.h"

namespace vorlex {
namespace {

using namespace test;

constexpr TExpOperator kParts[] = {
    eoEXTRACTYEAR,      eoEXTRACTMONTH, eoEXTRACTWEEK,   eoEXTRACTDAY,    eoEXTRACTDAYOFWEEK,
    eoEXTRACTDAYOFYEAR, eoEXTRACTHOUR,  eoEXTRACTMINUTE, eoEXTRACTSECOND, eoEXTRACTMSECOND};

// Every part of the source: year, month, week, day, day of week, day of year,
// hour, minute, second, millisecond.
std::string Parts(TTree& T, TExpToken* Source) {
  std::string Row;
  for (TExpOperator Part : kParts) {
    TExpToken* Node = T.Func(Part, VORLEX_TYPE_INT32, 4, {Source});
    T.Evaluate(Node);
    EXPECT_FALSE(Node->ValueIsNull);
    Row += std::to_string(Read<std::int32_t>(Node)) + " ";
  }
  return Row;
}

TEST(Extract, DatesTimesAndTimestamps) {
  TTree T;
  // Day numbers are python's date.toordinal(); week, weekday and day of year
  // its isocalendar() and tm_yday.
  EXPECT_EQ(Parts(T, T.Date(739963)), "2026 12 50 13 7 347 0 0 0 0 ");  // a Sunday
  EXPECT_EQ(Parts(T, T.Date(738945)), "2024 2 9 29 4 60 0 0 0 0 ");
  EXPECT_EQ(Parts(T, T.Date(737793)), "2021 1 53 3 7 3 0 0 0 0 ");  // ISO week of 2020
  EXPECT_EQ(Parts(T, T.Date(3652059)), "9999 12 52 31 5 365 0 0 0 0 ");
  // 13:45:07.089 as a time: no date parts.
  EXPECT_EQ(Parts(T, T.Time(((13 * 60 + 45) * 60 + 7) * 1000 + 89)), "0 0 0 0 0 0 13 45 7 89 ");
  // 2024-02-29 13:45:07.4996 as timestamp milliseconds: rounded to .500.
  EXPECT_EQ(Parts(T, T.Stamp(63844897507499.6)), "2024 2 9 29 4 60 13 45 7 500 ");
  // Other types give 0 throughout.
  EXPECT_EQ(Parts(T, T.Int32(5)), "0 0 0 0 0 0 0 0 0 0 ");

  TExpToken* OfNull = T.Func(eoEXTRACTYEAR, VORLEX_TYPE_INT32, 4, {T.Null(VORLEX_TYPE_DATE, 4)});
  T.Evaluate(OfNull);
  EXPECT_TRUE(OfNull->ValueIsNull);
}

TEST(MillisecondSplit, EachPartIsWhatTheLargerUnitsLeave) {
  constexpr TExpOperator kSplits[] = {eoMSECSYEARS, eoMSECSDAYS, eoMSECSHOURS,
                                      eoMSECSMINS,  eoMSECSSECS, eoMSECSMSECS};
  auto Split = [&](TTree& T, TExpToken* Source) {
    std::string Row;
    for (TExpOperator Op : kSplits) {
      TExpToken* Node = T.Func(Op, VORLEX_TYPE_INT32, 4, {Source});
      T.Evaluate(Node);
      Row += Node->ValueIsNull ? std::string("N ") : std::to_string(Read<std::int32_t>(Node)) + " ";
    }
    return Row;
  };
  TTree T;
  // 400 days 5:06:07.089 = 1 year of 365 days and 35 days.
  const std::int64_t MSecs = ((400LL * 24 + 5) * 60 + 6) * 60000 + 7089;
  EXPECT_EQ(Split(T, T.Int64(MSecs)), "1 35 5 6 7 89 ");
  EXPECT_EQ(Split(T, T.Int32(-90061001)), "0 -1 -1 -1 -1 -1 ");
  EXPECT_EQ(Split(T, T.Float(1900.9)), "0 0 0 0 1 900 ");
  EXPECT_EQ(Split(T, T.Null(VORLEX_TYPE_INT32, 4)), "N N N N N N ");
}

TEST(ClockFunctions, ReadTheFixedClockAndAgree) {
  // 2026-12-12 19:53:02 UTC; python: date(2026, 12, 12).toordinal() = 739962.
  const auto Instant = std::chrono::sys_days{std::chrono::year{2026} / 12 / 12} +
                       std::chrono::hours{19} + std::chrono::minutes{53} + std::chrono::seconds{2};
  TFixedClockScope Fixed(Instant);
  TTree T;
  TExpToken* Date = T.Func(eoCURDATE, VORLEX_TYPE_DATE, 4, {});
  TExpToken* Time = T.Func(eoCURTIME, VORLEX_TYPE_TIME, 4, {});
  TExpToken* Stamp = T.Func(eoCURTIMESTAMP, VORLEX_TYPE_TIMESTAMP, 8, {});
  for (TExpToken* Node : {Date, Time, Stamp}) T.Evaluate(Node);
  const std::int32_t Day = Read<std::int32_t>(Date);
  EXPECT_GE(Day, 739961);  // the local zone is at most a day away
  EXPECT_LE(Day, 739963);
  const std::int32_t MSecs = Read<std::int32_t>(Time);
  EXPECT_EQ(MSecs % 1000, 0);
  EXPECT_EQ(Read<double>(Stamp), static_cast<double>(Day) * 86400000.0 + MSecs);

  TExpToken* Guid = T.Func(eoCURGUID, VORLEX_TYPE_ZSTRING, 39, {});
  T.Evaluate(Guid);
  const std::string First = TextValue(Guid);
  T.Evaluate(Guid);
  EXPECT_EQ(First.size(), 38u);
  EXPECT_EQ(First.front(), '{');
  EXPECT_NE(TextValue(Guid), First);
}

}  // namespace
}  // namespace vorlex
