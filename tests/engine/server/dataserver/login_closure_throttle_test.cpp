// The throttle on the log of connections that close before a login: the
// first few closures of an address in an interval are logged, the others
// counted and reported once the interval is over (by the address's next
// closure or by a flush), and the addresses tracked stay bounded.
#include "engine/server/log/login_closure_throttle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vorlex::testing {
namespace {

class LoginClosureThrottleTest : public ::testing::Test {
 protected:
  void Make(const TLoginClosureThrottleOptions& Options) {
    Throttle = std::make_unique<TLoginClosureThrottle>(
        Options, [this](const TLogEntry& Entry) { Written.push_back(Entry); });
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> Texts;
    for (const TLogEntry& Entry : Written) Texts.push_back(Entry.Message);
    return Texts;
  }

  std::unique_ptr<TLoginClosureThrottle> Throttle;
  std::vector<TLogEntry> Written;
};

TEST_F(LoginClosureThrottleTest, TheFirstClosuresAreLoggedTheOthersReportedWhenTheIntervalIsOver) {
  Make({.KeptPerAddress = 3, .IntervalMs = 1000, .MaxAddresses = 8});
  std::vector<bool> Logged, Held;
  for (std::uint32_t I = 0; I < 10; ++I) {
    Held.push_back(Throttle->Holding("10.0.0.1", 100 + I));
    Logged.push_back(Throttle->Admit("10.0.0.1", 100 + I));
  }
  EXPECT_EQ(Logged,
            (std::vector<bool>{true, true, true, false, false, false, false, false, false, false}));
  // Once its closures are only counted, the address's other lines before a
  // login are held back too.
  EXPECT_EQ(Held,
            (std::vector<bool>{false, false, false, true, true, true, true, true, true, true}));
  // Another address counts on its own.
  EXPECT_FALSE(Throttle->Holding("10.0.0.2", 600));
  EXPECT_TRUE(Throttle->Admit("10.0.0.2", 600));
  // The interval over, nothing is held back any more.
  EXPECT_TRUE(Throttle->Holding("10.0.0.1", 1099));
  EXPECT_FALSE(Throttle->Holding("10.0.0.1", 1100));

  Throttle->Flush(1099);
  EXPECT_TRUE(Written.empty());
  Throttle->Flush(1100);
  ASSERT_EQ(Written.size(), 1u);
  EXPECT_EQ(Written[0].Message, "7 more connections from 10.0.0.1 closed before login");
  EXPECT_EQ(Written[0].Address, "10.0.0.1");
  EXPECT_EQ(Written[0].Category, lcWarning);
  EXPECT_EQ(Written[0].EventType, leDisconnect);
  EXPECT_EQ(Throttle->AddressCount(), 1u);
  // A new interval logs its first closures again.
  EXPECT_TRUE(Throttle->Admit("10.0.0.1", 1200));
  // An interval over with nothing counted is forgotten without a report.
  Throttle->Flush(1600);
  EXPECT_EQ(Written.size(), 1u);
  EXPECT_EQ(Throttle->AddressCount(), 1u);
}

// The flood stops: its report comes with the address's next closure, with
// a flush, or with the flush of everything when the port stops, each once.
TEST_F(LoginClosureThrottleTest, EachCountIsReportedOnceByTheNextClosureOrAFlush) {
  Make({.KeptPerAddress = 1, .IntervalMs = 1000, .MaxAddresses = 8});
  for (std::uint32_t I = 0; I < 3; ++I) Throttle->Admit("10.0.0.1", I);
  EXPECT_TRUE(Throttle->Admit("10.0.0.1", 1000));
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"2 more connections from 10.0.0.1 closed before login"}));
  EXPECT_FALSE(Throttle->Admit("10.0.0.1", 1001));
  EXPECT_TRUE(Throttle->Admit("10.0.0.2", 1002));
  EXPECT_FALSE(Throttle->Admit("10.0.0.2", 1003));
  Throttle->Flush(1004, true);
  Throttle->Flush(5000, true);
  std::vector<std::string> Texts = Messages();
  std::sort(Texts.begin() + 1, Texts.end());
  EXPECT_EQ(Texts,
            (std::vector<std::string>{"2 more connections from 10.0.0.1 closed before login",
                                      "1 more connections from 10.0.0.1 closed before login",
                                      "1 more connections from 10.0.0.2 closed before login"}));
  EXPECT_EQ(Throttle->AddressCount(), 0u);
}

// The tick count wraps every 49 days; an interval across the wrap lasts as
// long as any other.
TEST_F(LoginClosureThrottleTest, AnIntervalAcrossTheTickCountsWrapLastsItsLength) {
  Make({.KeptPerAddress = 0, .IntervalMs = 1000, .MaxAddresses = 8});
  const std::uint32_t Start = 0xFFFFFF00u;
  EXPECT_FALSE(Throttle->Admit("10.0.0.1", Start));
  Throttle->Flush(Start + 999);
  EXPECT_TRUE(Written.empty());
  Throttle->Flush(Start + 1000);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"1 more connections from 10.0.0.1 closed before login"}));
}

// Many addresses: no more than MaxAddresses are kept; the one tracked
// longest makes room, with its report, so that no count is lost.
TEST_F(LoginClosureThrottleTest, TheAddressesTrackedStayBoundedAndNoCountIsLost) {
  Make({.KeptPerAddress = 0, .IntervalMs = 60000, .MaxAddresses = 4});
  for (std::uint32_t I = 0; I < 10; ++I) {
    EXPECT_FALSE(Throttle->Admit("10.0.1." + std::to_string(I), I));
    EXPECT_LE(Throttle->AddressCount(), 4u);
  }
  ASSERT_EQ(Written.size(), 6u);
  EXPECT_EQ(Written[0].Message, "1 more connections from 10.0.1.0 closed before login");
  EXPECT_EQ(Written[5].Message, "1 more connections from 10.0.1.5 closed before login");
  Throttle->Flush(10, true);
  EXPECT_EQ(Written.size(), 10u);
}

TEST_F(LoginClosureThrottleTest, OptionsOutsideTheirBoundsAreRefused) {
  EXPECT_THROW(Make({.KeptPerAddress = 1, .IntervalMs = 0, .MaxAddresses = 1}),
               std::invalid_argument);
  EXPECT_THROW(Make({.KeptPerAddress = 1, .IntervalMs = 1, .MaxAddresses = 0}),
               std::invalid_argument);
}

}  // namespace
}  // namespace vorlex::testing
