/*
 * Speaks to the main port through a raw client and checks, down to single bytes, how frames are
 * read and answered. The tests share one view of the header: the total size at byte 16, the
 * compression code at byte 20, the payload size at byte 23 and the payload from byte 27. Some read
 * these fields from a reply, others build a good frame and then damage it or send only part of it.
 * The outcome is a reply, a closed connection or, for the fuzzed frames, another client that is
 * still served.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

using R = TRawClient;

// Both frames have no payload. If the server waited for payload bytes, no reply would come; if it
// answered the ping, that answer would be received first, in place of the error for the connection
// request.
TEST_F(ServerTest, APingGetsNoReplyAndAnEmptyPayloadIsAWholeFrame) {
  TRawClient Raw(Port());
  Raw.Send(REQUEST_PING, {});
  // The connection request has no items: reading the first raises 15002,
  // which is answered, and the refused connection is closed.
  std::uint16_t Code = 0;
  std::vector<std::string> Items;
  Raw.Send(REQUEST_CONNECTPARAMS, {});
  ASSERT_TRUE(Raw.Receive(Code, Items));
  EXPECT_EQ(Code, VORLEX_UNCOMPRESS);
  EXPECT_TRUE(Raw.Closed());
}

TEST_F(ServerTest, RepliesToClientsFrom411OnAreCompressedByTheirSize) {
  TRawClient Raw(Port());
  // A connection reply of 38 bytes goes at level 1 and tells level 5.
  Raw.Send(REQUEST_CONNECTPARAMS,
           {R::Item<std::int64_t>(42500), R::Item<std::uint8_t>(0), "raw-client",
            R::Item<std::uint32_t>(7)},
           5);
  std::uint16_t Code = 0xFFFF;
  std::uint8_t CompressionCode = 0;
  std::vector<std::string> Items;
  ASSERT_TRUE(Raw.Receive(Code, Items, &CompressionCode));
  EXPECT_EQ(Code, 0);
  // The code byte holds two digits: the tens are the level the client asked for, the units how
  // this payload went. 51 is 5 * 10 + 1; the empty reply below gives 5 * 10 + 0 = 50.
  EXPECT_EQ(CompressionCode, 51);
  ASSERT_EQ(Raw.Login("Tester", "Secret"), 0);
  // An empty reply goes uncompressed and still tells level 5.
  Raw.Send(REQUEST_SESSIONPARAMS,
           {R::Item<std::uint8_t>(0), R::Item<std::uint8_t>(0), R::Item<std::uint8_t>(3),
            R::Item<std::uint16_t>(100), R::Item<std::uint8_t>(0), R::Item<std::uint16_t>(20)},
           5);
  ASSERT_TRUE(Raw.Receive(Code, Items, &CompressionCode));
  EXPECT_EQ(Code, 0);
  EXPECT_TRUE(Items.empty());
  EXPECT_EQ(CompressionCode, 50);
}

// A reply of 17 to 1,024 bytes tells level 1 in its code byte but is
// deflated at the level the client asked for: zlib's header says which
// (its two level bits: 0 fastest, 1 fast, 2 default, 3 best).
TEST_F(ServerTest, AMidSizedReplyIsDeflatedAtTheAskedLevel) {
  struct TCase {
    std::uint8_t Asked;
    std::uint8_t Code;
    int LevelBits;
  };
  // The four levels are picked so that each value of zlib's two level bits occurs once. Asking for
  // level 1 gives the plain code 1, not 11.
  for (const TCase& Case : {TCase{1, 1, 0}, TCase{5, 51, 1}, TCase{6, 61, 2}, TCase{9, 91, 3}}) {
    SCOPED_TRACE(static_cast<int>(Case.Asked));
    TRawClient Raw(Port());
    Raw.Send(REQUEST_CONNECTPARAMS,
             {R::Item<std::int64_t>(42500), R::Item<std::uint8_t>(0), "raw-client",
              R::Item<std::uint32_t>(7)},
             Case.Asked);
    std::vector<std::uint8_t> Frame;
    ASSERT_TRUE(Raw.ReceiveFrame(Frame));
    EXPECT_EQ(Frame[20], Case.Code);
    std::uint32_t PayloadSize = 0;
    // Copied rather than read through a pointer, as byte 23 is not aligned for a 32-bit value.
    std::memcpy(&PayloadSize, Frame.data() + 23, 4);
    // The two zlib header bytes, 27 and 28, are read below, so the payload must hold at least
    // these; the next check keeps uncompress from reading past the end of the frame.
    ASSERT_GE(PayloadSize, 2u);
    ASSERT_LE(27 + PayloadSize, Frame.size());
    EXPECT_EQ(Frame[27] & 0x0F, 8) << "deflate";
    EXPECT_EQ(Frame[28] >> 6, Case.LevelBits);
    std::vector<std::uint8_t> Payload(1024);
    // Holds the buffer's capacity going in and the unpacked size coming out. A reply of more than
    // 1,024 bytes would not fit and would fail the Z_OK check.
    uLongf Length = Payload.size();
    ASSERT_EQ(::uncompress(Payload.data(), &Length, Frame.data() + 27, PayloadSize), Z_OK);
    EXPECT_GT(Length, 16u);
    EXPECT_LE(Length, 1024u);
  }
}

// The version is given in the connection request, so each one needs its own connection. A logout
// before any login is refused, which yields an error reply to count: 8 items for 40800, and 10 for
// 40900 with the line and column added.
TEST_F(ServerTest, ErrorRepliesCarryTheLineAndColumnFrom409On) {
  for (const auto& [Version, Count] : {std::pair{40800, 8u}, std::pair{40900, 10u}}) {
    SCOPED_TRACE(Version);
    TRawClient Raw(Port());
    std::vector<std::string> Items;
    ASSERT_EQ(Raw.Connect(Version, Items), 0);
    EXPECT_EQ(Raw.Request(REQUEST_LOGOUT, {}, &Items), VORLEX_REMOTEINVREQUEST);
    EXPECT_EQ(Items.size(), Count);
  }
}

TEST_F(ServerTest, BadFramesCloseTheConnectionWithoutAReply) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
  };
  // A ping is the base for the bad frames: each copy below gets one wrong field, so the closure
  // can be put down to that field.
  TFramePacker Good;
  Good.BeginPack();
  Good.EndPack({.Code = REQUEST_PING});
  std::vector<std::uint8_t> Foreign(Good.Data(), Good.Data() + Good.Total());
  Foreign[0] ^= 0xFF;
  // Only the signature and the total are sent, 20 bytes, so the server has to refuse on the
  // announced size alone. 1,048,576 is a multiple of 8 and thus does not break that rule as well.
  std::vector<std::uint8_t> Huge(Good.Data(), Good.Data() + 20);
  const std::uint32_t HugeTotal = 1u << 20;  // beyond 64 KiB before a login
  std::memcpy(Huge.data() + 16, &HugeTotal, 4);
  std::vector<std::uint8_t> Odd(Good.Data(), Good.Data() + Good.Total());
  // 33 is 4 * 8 + 1 and far below the size limit, so the remainder is what is wrong with it.
  const std::uint32_t OddTotal = 33;
  std::memcpy(Odd.data() + 16, &OddTotal, 4);
  std::vector<std::uint8_t> Overlong(Good.Data(), Good.Data() + Good.Total());
  const std::uint32_t Payload = 1000;  // beyond the frame
  // The total keeps its old value, so the two sizes contradict each other: 27 + 1000 bytes cannot
  // fit in the frame.
  std::memcpy(Overlong.data() + 23, &Payload, 4);
  for (const TCase& Case :
       {TCase{"foreign signature", Foreign}, TCase{"huge before login", Huge},
        TCase{"total not a multiple of 8", Odd}, TCase{"payload beyond the frame", Overlong}}) {
    SCOPED_TRACE(Case.Name);
    TRawClient Raw(Port());
    Raw.SendBytes(Case.Bytes);
    EXPECT_TRUE(Raw.Closed());
  }
}

TEST_F(ServerTest, FuzzedFramesBeforeAndAfterLoginLeaveOtherClientsServed) {
  TDataSession* Good = NewClient();
  Good->Connect();
  Good->Login();
  // The fixed seed gives the same sequence of numbers in each run, so a failing round can be
  // repeated.
  std::mt19937 Random(76);
  TFramePacker Frame;
  for (int Round = 0; Round < 60; ++Round) {
    TRawClient Raw(Port());
    // Odd rounds log in first and even rounds do not, so the damaged frames meet the server in
    // both states.
    if (Round % 2 == 1) {
      std::vector<std::string> Items;
      ASSERT_EQ(Raw.Connect(42500, Items), 0);
      ASSERT_EQ(Raw.Login("Tester", "Secret"), 0);
    }
    Frame.BeginPack();
    std::string Junk(Random() % 64, '\0');
    for (char& C : Junk) C = static_cast<char>(Random());
    Frame.PackText(Junk);
    Frame.EndPack({.Code = static_cast<std::uint16_t>(Random() % 1400)});
    std::vector<std::uint8_t> Bytes(Frame.Data(), Frame.Data() + Frame.Total());
    // Flip a few bytes past the signature and the total.
    for (int Flip = 0; Flip < 3; ++Flip)
      Bytes[20 + Random() % (Bytes.size() - 20)] ^= 1 << (Random() % 8);
    // The signature and total are intact, so the frame is taken in whole and the damage is met by
    // the later steps: the rest of the header, the payload and the handler.
    Raw.SendBytes(Bytes);
    std::uint16_t Code = 0;
    std::vector<std::string> Reply;
    // The result is not checked, since a damaged frame may be answered or may end the connection.
    // What counts is the other client's call after it.
    Raw.Receive(Code, Reply);
    Good->SetLockWait(static_cast<std::uint16_t>(100 + Round));
  }
  // Each round sets another value, from 100 up to 100 + 59 = 159, so this shows that the call of
  // the last round took effect.
  EXPECT_EQ(Good->LockWaitTime, 159);
}

TEST_F(ServerTest, StoppingTheServerInTheMiddleOfAFrameEndsEveryConnection) {
  TRawClient Raw(Port());
  std::vector<std::string> Items;
  ASSERT_EQ(Raw.Connect(42500, Items), 0);
  // Half a frame: the thread waits in the middle of it.
  TFramePacker Frame;
  Frame.BeginPack();
  Frame.PackText(std::string(100, 'x'));
  Frame.EndPack({.Code = REQUEST_SESSIONPARAMS});
  // 60 bytes are the 27 of the header and 33 of the payload, so the server knows the total and is
  // still owed the rest.
  Raw.SendBytes(std::vector<std::uint8_t>(Frame.Data(), Frame.Data() + 60));
  Server().StopMainServer();
  EXPECT_TRUE(Raw.Closed());
  // A stopped server reports -1, which sets it apart from one that has just started and has been
  // up for 0.
  EXPECT_EQ(Server().GetUpTime(), -1);
  EXPECT_EQ(Server().GetServerSessionCount(), 0);
}

}  // namespace
}  // namespace vorlex::testing
