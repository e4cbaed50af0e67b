// A logged-in client that sends damaged requests: wrong codes, items of any
// size, made-up and real handles of any kind, and frames that are no frames.
// The server answers each with a reply or closes the connection, and serves
// a well-behaved client afterwards as before.
#include <random>

#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {
namespace {

using C = TMainClient;

TEST_F(MainPortTest, DamagedRequestsGetAnErrorReplyOrAClosedConnection) {
  // Sessions the fuzzer leaves behind keep their transactions and locks until
  // they are swept: the others wait for them only briefly.
  UseQuickRetries(Engine->Engine());
  std::mt19937 Random(77);
  auto Pick = [&](std::size_t N) { return static_cast<std::size_t>(Random() % N); };
  std::vector<std::uint16_t> Codes;
  // Session parameters stay as set below: a lock wait the fuzzer sets could
  // outlast the client's patience.
  for (std::uint16_t Code = 50; Code <= 1360; Code += 10) Codes.push_back(Code);
  for (std::uint16_t Code : {41, 131, 132, 133, 451, 840, 901, 65535}) Codes.push_back(Code);

  auto Connect = [&](std::unique_ptr<C>& Client, std::vector<std::string>& Handles) {
    Client = std::make_unique<C>(Port(), "Tester");
    ASSERT_TRUE(Client->Connected);
    ASSERT_EQ(
        Client->Request(REQUEST_SESSIONPARAMS,
                        {C::I<std::uint8_t>(0), C::I<std::uint8_t>(0), C::I<std::uint8_t>(1),
                         C::I<std::uint16_t>(10), C::I<std::uint8_t>(0), C::I<std::uint16_t>(20)}),
        0);
    Handles.clear();
    const std::uint32_t Work = Client->OpenDatabase("Work");
    std::vector<std::string> Open;
    const std::uint32_t Cursor = Client->OpenCursor(Work, "Tasks", &Open);
    Handles = {C::I(Work), C::I(Cursor), C::I<std::uint32_t>(0), C::I<std::uint32_t>(0xFFFFFFFF)};
    if (!Open.empty()) Handles.push_back(Open[Open.size() - 4]);  // a bookmark
  };
  std::unique_ptr<C> Client;
  std::vector<std::string> Handles;
  Connect(Client, Handles);
  int Replies = 0;
  int Closed = 0;
  for (int Round = 0; Round < 4000; ++Round) {
    if (Pick(50) == 0) {
      // Bytes that are no frame (a whole header of them): the connection
      // must end.
      std::vector<std::uint8_t> Junk(20 + Pick(64));
      for (auto& B : Junk) B = static_cast<std::uint8_t>(Random());
      Client->SendBytes(Junk);
      EXPECT_TRUE(Client->Closed());
      ++Closed;
      Connect(Client, Handles);
      continue;
    }
    const std::uint16_t Code = Codes[Pick(Codes.size())];
    std::vector<std::string> Items;
    const std::size_t Count = Pick(12);
    // Most requests name a real object first, so that the handlers get as
    // far as the items after the handle.
    if (Pick(4) != 0) Items.push_back(Handles[Pick(2)]);
    for (std::size_t I = 0; I < Count; ++I) {
      switch (Pick(6)) {
        case 0:
          Items.push_back(Handles[Pick(Handles.size())]);
          break;
        case 1:
          Items.push_back(C::I(static_cast<std::int32_t>(Random())));
          break;
        case 2:
          Items.push_back(C::I<std::int32_t>(static_cast<std::int32_t>(Pick(4)) - 1));
          break;
        case 3:
          Items.push_back(std::string(Pick(3), '\1'));
          break;
        case 4:
          Items.push_back(std::string(Pick(300), static_cast<char>(Random())));
          break;
        default:
          Items.push_back("");
          break;
      }
    }
    std::vector<std::string> Reply;
    const std::uint16_t Result = Client->Request(Code, Items, &Reply);
    if (Result != 0xFFFF) {
      ++Replies;
      continue;
    }
    // No reply: the server must have closed the connection (a logout does).
    EXPECT_TRUE(Client->Closed()) << "code " << Code;
    ++Closed;
    Connect(Client, Handles);
  }
  EXPECT_GT(Replies, 3000);

  // The server still serves: a new client reads the table.
  C Fresh(Port(), "Tester");
  ASSERT_TRUE(Fresh.Connected);
  std::vector<std::string> Open;
  EXPECT_NE(Fresh.OpenCursor(Fresh.OpenDatabase("Work"), "Tasks", &Open), 0u);
  EXPECT_FALSE(Open.empty());
}

}  // namespace
}  // namespace vorlex::testing
