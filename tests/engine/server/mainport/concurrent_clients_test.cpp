// Several clients at once on one table, each on its own connection thread:
// appends with locks between them, locates and reads of what the others
// wrote. Every row arrives once, no request fails, and the sessions go with
// their logouts.
#include <thread>

#include "tests/engine/server/mainport/main_port_fixture.h"

namespace vorlex::testing {
namespace {

using C = TMainClient;

// Eight client threads each log in, open the same table and append 60 rows, locating a row of the
// group after each append; trouble goes only into the thread's own string. The main thread joins
// them all before it looks at those strings. It then logs in as one more client and reads the
// table in ByCount order, so a lost or repeated row shows as a wrong reply size or a count out of
// sequence.
TEST_F(MainPortTest, ClientsAppendingAndReadingAtOnceSeeEveryRowOnce) {
  constexpr int ClientCount = 8;
  constexpr int Rows = 60;
  // Sized before the threads start, so the elements do not move, and each thread writes only its
  // own, which needs no lock. An empty string means success.
  std::vector<std::string> Failures(ClientCount);
  auto Work = [&](int Number) {
    std::string& Failure = Failures[static_cast<std::size_t>(Number)];
    C Client(Port(), "Tester");
    if (!Client.Connected) {
      Failure = "no login";
      return;
    }
    std::vector<std::string> Open;
    const std::uint32_t Cursor = Client.OpenCursor(Client.OpenDatabase("Work"), "Tasks", &Open);
    if (Cursor == 0 || Open.size() < CursorInfoItems + 1) {
      Failure = "no cursor";
      return;
    }
    // Each client has its own database object: its open brings the table info.
    const std::uint16_t Size = RecordSizeOf(Open);
    // The cursor info stands just before the last item; the size check above keeps this
    // subtraction from wrapping.
    TCursorInfo Info = ReadInfo(Open, Open.size() - CursorInfoItems - 1);
    std::vector<std::string> Reply;
    for (int Row = 0; Row < Rows; ++Row) {
      const std::int32_t Count = Number * 1000 + Row;
      if (Client.Request(
              REQUEST_APPENDRECORD,
              With(With({C::I(Cursor)}, Position(Info)),
                   {TaskRecord(Size, "row", Count), C::I<std::uint8_t>(1), C::I<std::int32_t>(0)}),
              &Reply) != 0) {
        Failure = "append " + std::to_string(Count);
        return;
      }
      Info = ReadInfo(Reply, 0);
      // Locate a row another client wrote earlier (or this one's own).
      const std::int32_t Wanted = ((Number + Row) % ClientCount) * 1000 + Row / 2;
      const std::uint16_t Code = Client.Request(
          REQUEST_LOCATE,
          With(With({C::I(Cursor)}, Position(Info)),
               {C::I<std::uint16_t>(1), std::string("\2", 1) + std::string(255, '\0'),
                TaskRecord(Size, "", Wanted), C::I<std::uint8_t>(0), C::I<std::uint16_t>(0),
                C::I<std::uint8_t>(1)}),
          &Reply);
      if (Code != 0 || Reply.size() != 2 + CursorInfoItems) {
        Failure = "locate " + std::to_string(Wanted) + " code " + std::to_string(Code);
        return;
      }
      Info = ReadInfo(Reply, 1);
      // A miss is no failure, as the other thread may not have got that far; only a hit with
      // another count is.
      if (Reply[0] == std::string(1, '\1') && CountOf(Reply.back()) != Wanted) {
        Failure = "locate found another row";
        return;
      }
    }
    Client.Send(REQUEST_LOGOUT, {});
    if (!Client.Closed()) Failure = "logout left the connection open";
  };
  std::vector<std::thread> Threads;
  for (int Number = 0; Number < ClientCount; ++Number) Threads.emplace_back(Work, Number);
  for (std::thread& T : Threads) T.join();
  for (int Number = 0; Number < ClientCount; ++Number)
    EXPECT_EQ(Failures[static_cast<std::size_t>(Number)], "") << "client " << Number;

  // Every row once, in ByCount order.
  C Reader(Port(), "Reader");
  std::vector<std::string> Open;
  const std::uint32_t Cursor = Reader.OpenCursor(Reader.OpenDatabase("Work"), "Tasks", &Open);
  std::vector<std::string> Reply;
  ASSERT_EQ(Reader.Request(
                REQUEST_SETINDEXNAME,
                With(With({C::I(Cursor)}, Position(ReadInfo(Open, Open.size() - 11))), {"ByCount"}),
                &Reply),
            0);
  ASSERT_EQ(Reader.Request(REQUEST_SETTOBEGIN, {C::I(Cursor)}, &Reply), 0);
  // Asks for 481 records where 480 exist, so the read has to run into the end of the table.
  ASSERT_EQ(Reader.Request(REQUEST_GETNEXTRECORD,
                           With(With({C::I(Cursor)}, Position(ReadInfo(Reply, 0))),
                                {C::I<std::int32_t>(ClientCount * Rows + 1)}),
                           &Reply),
            0);
  const std::size_t Group = 1 + CursorInfoItems + 1;
  ASSERT_EQ(Reply.size(), (ClientCount * Rows + 1) * Group);
  int Index = 0;
  // Client 1, row 0 is Index 60: its record is item 60 * 12 + 11 = 731 and its count 1000. Count
  // order equals client and row order because Rows stays below 1000.
  for (int Number = 0; Number < ClientCount; ++Number)
    for (int Row = 0; Row < Rows; ++Row, ++Index)
      ASSERT_EQ(CountOf(Reply[static_cast<std::size_t>(Index) * Group + Group - 1]),
                Number * 1000 + Row);
  EXPECT_EQ(Server().GetServerSessionCount(), 1) << "only the reader's session is left";
}

}  // namespace
}  // namespace vorlex::testing
