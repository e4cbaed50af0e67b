// The main port's dispatcher: every code it serves reaches a handler, every
// other code (responses outside a callback wait among them) is refused.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

// The codes the main port serves, but those that end or make a session.
std::vector<std::uint16_t> ServedCodes() {
  std::vector<std::uint16_t> Codes = {40,  41,  50,  60,  70,   80,   90,   100,  110,
                                      120, 130, 131, 132, 133,  840,  900,  901,  990,
                                      451, 710, 580, 590, 1090, 1100, 1240, 1250, 1251};
  for (std::uint16_t Code = 140; Code <= 450; Code += 10) Codes.push_back(Code);
  for (std::uint16_t Code = 470; Code <= 570; Code += 10) Codes.push_back(Code);
  for (std::uint16_t Code = 600; Code <= 700; Code += 10) Codes.push_back(Code);
  for (std::uint16_t Code = 720; Code <= 760; Code += 10) Codes.push_back(Code);
  for (std::uint16_t Code = 790; Code <= 830; Code += 10) Codes.push_back(Code);
  return Codes;
}

TEST_F(ServerTest, EveryServedCodeReachesItsHandler) {
  const std::vector<std::uint16_t> Served = ServedCodes();
  TRawClient Raw(Port());
  std::vector<std::string> Items;
  ASSERT_EQ(Raw.Connect(42500, Items), 0);
  ASSERT_EQ(Raw.Login("Tester", "Secret"), 0);
  // Without its items a handler fails reading them (15002), or answers
  // when it needs none; an unserved code is refused before any reading.
  for (const std::uint16_t Code : Served) {
    const std::uint16_t Result = Raw.Request(Code, {});
    EXPECT_NE(Result, VORLEX_REMOTEINVREQUEST) << Code;
    EXPECT_NE(Result, 0xFFFF) << Code;
  }
  const std::set<std::uint16_t> ServedSet(Served.begin(), Served.end());
  for (std::uint16_t Code = 2; Code < 1400; ++Code) {
    if (ServedSet.count(Code) != 0 || Code == 10 || Code == 20 || Code == 30) continue;
    // Record blocks have tests of their own.
    if (Code >= 1270 && Code <= 1360) continue;
    if (Code % 10 != 0 && Code % 10 != 1) continue;
    EXPECT_EQ(Raw.Request(Code, {}), VORLEX_REMOTEINVREQUEST) << Code;
  }
  // Responses that no callback waits for, among them.
  EXPECT_EQ(Raw.Request(770, {}), VORLEX_REMOTEINVREQUEST);
  EXPECT_EQ(Raw.Request(780, {TRawClient::Item<std::uint8_t>(1)}), VORLEX_REMOTEINVREQUEST);
  // The session still serves.
  EXPECT_EQ(Raw.Request(1090, {}), 0);
}

}  // namespace
}  // namespace vorlex::testing
