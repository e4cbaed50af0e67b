// Threads logging in, counting connections and changing users at once:
// every count is exact, and the file written last reads back whole.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/server/config/config_fixture.h"

namespace vorlex::testing {
namespace {

class ConfigurationThreadsTest : public ConfigTest {
 protected:
  ConfigurationThreadsTest() : ConfigTest(TTempPlace::Tmpfs) {}
};

// Eight workers share one store. Their own users show that no count is lost, the shared user that
// the limit holds under contention, and the passing users that the list may change meanwhile.
TEST_F(ConfigurationThreadsTest, LoginsCountsAndChangesAtOnceStayExact) {
  if (Directory().Path().empty()) GTEST_SKIP() << "no private directory on tmpfs";
  constexpr int Threads = 8;
  constexpr int Rounds = 150;
  constexpr std::uint16_t SharedLimit = 100;
  auto Config = Open();
  for (int T = 0; T < Threads; ++T) {
    // The limit of 1000 lies far above the 150 connections each worker makes, so a refusal here
    // would be an error.
    ASSERT_TRUE(Config->AddUser("user" + std::to_string(T), {"pw", "", false, 1000}));
  }
  ASSERT_TRUE(Config->AddUser("shared", {"pw", "", false, SharedLimit}));

  std::atomic<int> SharedGranted{0};
  std::atomic<bool> Failed{false};
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T) {
    Workers.emplace_back([&, T] {
      const std::string Own = "USER" + std::to_string(T);
      for (int Round = 0; Round < Rounds; ++Round) {
        // Workers report through a flag that is checked after the join. A failed login also skips
        // the count, so it would show again in the totals.
        if (!Config->LoginUser(Own, "pw") || !Config->CheckUserMaxConnections(Own)) {
          Failed = true;
        }
        if (Config->CheckUserMaxConnections("shared")) ++SharedGranted;
        // Users come and go beside the ones logging in.
        if (Round % 10 == 0) {
          const std::string Passing = "passing" + std::to_string(T);
          if (!Config->AddUser(Passing, {}) || !Config->DeleteUser(Passing)) Failed = true;
        }
      }
    });
  }
  for (std::thread& Worker : Workers) Worker.join();
  EXPECT_FALSE(Failed);
  // The workers ask 8 * 150 = 1200 times and nobody disconnects yet, so exactly 100 are granted.
  EXPECT_EQ(SharedGranted, SharedLimit);
  EXPECT_EQ(Config->ConnectionCount("shared"), SharedLimit);
  for (int T = 0; T < Threads; ++T) {
    EXPECT_EQ(Config->ConnectionCount("user" + std::to_string(T)), Rounds);
  }

  // Disconnections at once bring every count back to zero, and no further.
  Workers.clear();
  for (int T = 0; T < Threads; ++T) {
    Workers.emplace_back([&, T] {
      // Five more rounds than there were connections: 155 against 150, and 1240 against 100 for
      // the shared user.
      for (int Round = 0; Round < Rounds + 5; ++Round) {
        Config->DisconnectUser("user" + std::to_string(T));
        Config->DisconnectUser("shared");
      }
    });
  }
  for (std::thread& Worker : Workers) Worker.join();
  EXPECT_EQ(Config->ConnectionCount("shared"), 0);
  for (int T = 0; T < Threads; ++T) {
    EXPECT_EQ(Config->ConnectionCount("user" + std::to_string(T)), 0);
  }
  EXPECT_TRUE(TakeLog().empty());

  auto Reader = Open();
  EXPECT_TRUE(TakeLog().empty());
  // The eight users, the shared one and the default administrator make ten; no passing user is
  // left in the file.
  EXPECT_EQ(Users(*Reader).size(), static_cast<std::size_t>(Threads + 2));
}

}  // namespace
}  // namespace vorlex::testing
