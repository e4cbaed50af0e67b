// The long load: 64 clients of 10,000 mixed requests each on one server.
#include "tests/engine/cursor/wire/server/server_cursor_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(ServerCursorTest, SixtyFourClientsKeepExactlyTheirRows) {
  RunLoad(64, 10000, std::chrono::seconds(6000));
}

}  // namespace
}  // namespace vorlex::testing
