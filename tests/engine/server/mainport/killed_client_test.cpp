// A client process killed in the middle of a transaction and of a request:
// the other clients go on, and once its session is swept its transaction is
// rolled back and its locks are gone.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/engine/server/mainport/main_port_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

using C = TMainClient;

TEST_F(MainPortTest, AKilledClientsTransactionIsRolledBackWhenItsSessionIsSwept) {
  UseQuickRetries(Engine->Engine());
  SecondProcess Child([&](SecondProcess& Self) {
    C Client(Port(), "Tester");
    if (!Client.Connected) return false;
    const std::uint32_t Work = Client.OpenDatabase("Work");
    std::vector<std::string> Open;
    const std::uint32_t Cursor = Client.OpenCursor(Work, "Tasks", &Open);
    if (Cursor == 0 || Client.Request(REQUEST_STARTTRANS, {C::I(Work), C::I<std::int32_t>(0)}) != 0)
      return false;
    const std::uint16_t Size = RecordSizeOf(Open);
    TCursorInfo Info = ReadInfo(Open, Open.size() - CursorInfoItems - 1);
    std::vector<std::string> Reply;
    if (Client.Request(
            REQUEST_APPENDRECORD,
            With(With({C::I(Cursor)}, Position(Info)),
                 {TaskRecord(Size, "doomed", 1), C::I<std::uint8_t>(1), C::I<std::int32_t>(0)}),
            &Reply) != 0)
      return false;
    Info = ReadInfo(Reply, 0);
    Self.Ready();
    Self.WaitRelease();
    // A request on its way, and no process left to read the reply.
    Client.Send(REQUEST_APPENDRECORD,
                With(With({C::I(Cursor)}, Position(Info)),
                     {TaskRecord(Size, "half", 2), C::I<std::uint8_t>(1), C::I<std::int32_t>(0)}));
    ::raise(SIGKILL);
    return true;
  });
  ASSERT_TRUE(Child.WaitReady());
  EXPECT_EQ(Child.Finish(), 128) << "killed";

  // The others go on reading while the dead session still holds its
  // transaction.
  C Other(Port(), "Tester");
  ASSERT_TRUE(Other.Connected);
  const std::uint32_t Work = Other.OpenDatabase("Work");
  std::vector<std::string> Open;
  const std::uint32_t Cursor = Other.OpenCursor(Work, "Tasks", &Open);
  ASSERT_NE(Cursor, 0u);
  std::vector<std::string> Reply;
  EXPECT_EQ(Other.Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}, &Reply), 0);

  // The server notices the dropped connection; the sweep takes the session.
  for (int Wait = 0; Wait < 100 && Server().GetServerConnectedSessionCount() > 1; ++Wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(Server().GetServerConnectedSessionCount(), 1);
  EXPECT_EQ(Server().GetServerSessionCount(), 2) << "kept for a reconnection";
  SetConfig([](TServerConfigValues& Config) { Config.MaxDeadSessions = 0; });
  Server().CheckForDeadServerSessions();
  EXPECT_EQ(Server().GetServerSessionCount(), 1);

  // Nothing of the transaction is left, and the table takes writes again.
  TCursorInfo Info = ReadInfo(Reply, 0);
  ASSERT_EQ(Other.Request(REQUEST_STARTTRANS, {C::I(Work), C::I<std::int32_t>(0)}), 0);
  Info = Append(Other, Cursor, RecordSizeOf(Open), Info, {{"after", 3}});
  ASSERT_EQ(Other.Request(REQUEST_COMMITTRANS,
                          {C::I(Work), C::I<std::uint8_t>(1), C::I<std::uint8_t>(0)}),
            0);
  EXPECT_EQ(Info.TotalCount, 1);
  ASSERT_EQ(Other.Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}, &Reply), 0);
  ASSERT_EQ(Other.Request(
                REQUEST_GETNEXTRECORD,
                With(With({C::I(Cursor)}, Position(ReadInfo(Reply, 0))), {C::I<std::int32_t>(5)}),
                &Reply),
            0);
  ASSERT_EQ(Reply.size(), 2 * (CursorInfoItems + 2));
  EXPECT_EQ(CountOf(Reply[CursorInfoItems + 1]), 3);
}

}  // namespace
}  // namespace vorlex::testing
