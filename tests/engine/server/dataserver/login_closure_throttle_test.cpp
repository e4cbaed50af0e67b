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

// More addresses than the table holds: the tracked ones keep their places
// (and their counts) while their interval runs; the others are counted
// together and reported in one line, with how many of them there were.
TEST_F(LoginClosureThrottleTest, AddressesBeyondTheTableAreCountedTogetherAndNoCountIsLost) {
  Make({.KeptPerAddress = 1, .IntervalMs = 60000, .MaxAddresses = 4});
  std::vector<bool> Logged;
  for (int Round = 0; Round < 2; ++Round) {
    for (std::uint32_t I = 0; I < 7; ++I) {
      Logged.push_back(Throttle->Admit("10.0.1." + std::to_string(I), 10 * Round + I));
      EXPECT_LE(Throttle->AddressCount(), 4u);
    }
  }
  // The table's four, then the first of the others, in full; nothing more.
  EXPECT_EQ(std::count(Logged.begin(), Logged.end(), true), 5);
  EXPECT_TRUE(std::all_of(Logged.begin(), Logged.begin() + 5, [](bool B) { return B; }));
  EXPECT_TRUE(Written.empty());
  // While the others are only counted, their lines before a login are held
  // back too, also for an address not seen yet; an address of the table is
  // held on its own count.
  EXPECT_TRUE(Throttle->Holding("10.0.9.9", 100));
  EXPECT_TRUE(Throttle->Holding("10.0.1.0", 100));
  Throttle->Flush(100, true);
  std::vector<std::string> Texts = Messages();
  std::sort(Texts.begin(), Texts.end());
  EXPECT_EQ(Texts, (std::vector<std::string>{
                       "1 more connections from 10.0.1.0 closed before login",
                       "1 more connections from 10.0.1.1 closed before login",
                       "1 more connections from 10.0.1.2 closed before login",
                       "1 more connections from 10.0.1.3 closed before login",
                       "5 more connections from 3 other addresses closed before login"}));
  for (const TLogEntry& Entry : Written) {
    if (Entry.Message.find("other addresses") != std::string::npos) {
      EXPECT_EQ(Entry.Address, "");
    }
  }
  EXPECT_FALSE(Throttle->Holding("10.0.9.9", 100));
}

// Addresses beyond the table have an interval of their own: once it is
// over it is reported by the flush or by their next closure, and their next
// closures are logged in full again; an address of the table whose interval
// is over makes room for a new one.
TEST_F(LoginClosureThrottleTest, TheOthersIntervalIsReportedWhenOverAndTheTableMakesRoom) {
  Make({.KeptPerAddress = 0, .IntervalMs = 1000, .MaxAddresses = 2});
  EXPECT_FALSE(Throttle->Admit("10.0.2.1", 0));
  EXPECT_FALSE(Throttle->Admit("10.0.2.2", 500));
  EXPECT_FALSE(Throttle->Admit("10.0.2.3", 600));
  EXPECT_FALSE(Throttle->Admit("10.0.2.4", 700));
  Throttle->Flush(999);
  EXPECT_TRUE(Written.empty());
  // 10.0.2.1's interval is over: it is reported, and 10.0.2.5 takes its place.
  EXPECT_FALSE(Throttle->Admit("10.0.2.5", 1000));
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"1 more connections from 10.0.2.1 closed before login"}));
  EXPECT_EQ(Throttle->AddressCount(), 2u);
  Throttle->Flush(1599);
  EXPECT_EQ(Written.size(), 2u);
  Throttle->Flush(1600);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "1 more connections from 10.0.2.1 closed before login",
                            "1 more connections from 10.0.2.2 closed before login",
                            "2 more connections from 2 other addresses closed before login"}));
}

// 1,100 addresses take turns, 30 rounds, against the default table of 1,024:
// the lines logged in full stay within eight per tracked address and eight
// for the others, and every closure is logged or counted exactly once.
TEST_F(LoginClosureThrottleTest, AddressesTakingTurnsBeyondTheTableStayBounded) {
  const TLoginClosureThrottleOptions Defaults;
  Make(Defaults);
  constexpr int Addresses = 1100;
  constexpr int Rounds = 30;
  std::uint64_t Full = 0, HeldBack = 0;
  std::uint32_t Now = 5;
  for (int Round = 0; Round < Rounds; ++Round) {
    for (int I = 0; I < Addresses; ++I) {
      const std::string Address =
          "127.0." + std::to_string(I / 250) + "." + std::to_string(I % 250);
      HeldBack += Throttle->Holding(Address, Now) ? 1 : 0;
      Full += Throttle->Admit(Address, Now) ? 1 : 0;
    }
    Now += 1000;  // 30 rounds in 30 seconds: one interval
  }
  const std::uint64_t Bound = Defaults.KeptPerAddress * (Defaults.MaxAddresses + 1);
  EXPECT_EQ(Full, Bound);
  // The lines before a login are left out for every closure only counted.
  EXPECT_EQ(HeldBack, Addresses * Rounds - Full);
  EXPECT_TRUE(Written.empty());
  Throttle->Flush(Now, true);
  std::uint64_t Reported = 0;
  for (const TLogEntry& Entry : Written) {
    const std::size_t At = Entry.Message.find(" more connections from ");
    ASSERT_NE(At, std::string::npos) << Entry.Message;
    Reported += std::stoull(Entry.Message.substr(0, At));
  }
  EXPECT_EQ(Full + Reported, static_cast<std::uint64_t>(Addresses * Rounds));
  // One report for each tracked address, and one for the 76 others.
  EXPECT_EQ(Written.size(), Defaults.MaxAddresses + 1);
  const std::uint64_t Others =
      Addresses * Rounds - Full - Defaults.MaxAddresses * (Rounds - Defaults.KeptPerAddress);
  const std::vector<std::string> Texts = Messages();
  EXPECT_EQ(std::count(Texts.begin(), Texts.end(),
                       std::to_string(Others) +
                           " more connections from 76 other addresses closed before login"),
            1);
}

// The distinct addresses beyond the table are counted up to the table's
// size; past it the report says "more than".
TEST_F(LoginClosureThrottleTest, TheOthersAddressesAreCountedUpToTheTablesSize) {
  Make({.KeptPerAddress = 0, .IntervalMs = 1000, .MaxAddresses = 2});
  for (std::uint32_t I = 0; I < 7; ++I) Throttle->Admit("10.0.3." + std::to_string(I), I);
  Throttle->Admit("10.0.3.6", 7);
  Throttle->Flush(8, true);
  std::vector<std::string> Texts = Messages();
  EXPECT_EQ(Texts.back(),
            "6 more connections from more than 2 other addresses closed before login");
}

TEST_F(LoginClosureThrottleTest, OptionsOutsideTheirBoundsAreRefused) {
  EXPECT_THROW(Make({.KeptPerAddress = 1, .IntervalMs = 0, .MaxAddresses = 1}),
               std::invalid_argument);
  EXPECT_THROW(Make({.KeptPerAddress = 1, .IntervalMs = 1, .MaxAddresses = 0}),
               std::invalid_argument);
}

}  // namespace
}  // namespace vorlex::testing
