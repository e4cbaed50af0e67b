// A server's cached-update questions that a remote cursor cannot answer as
// asked. A handler that fails is answered for with "abort", the request's
// reply is read to its end and the handler's failure raised, and the
// connection stays in step for the next request. A question cut short (an
// image shorter than a record) raises 15002 and closes the connection
// rather than leave the server waiting for an answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/wire/cursor_peer.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

class CacheQuestionTest : public CursorPeerTest {
 protected:
  void SetUp() override {
    CursorPeerTest::SetUp();
    // SetToBegin's request gets the question of Ask (when set) first.
    Peer.SetScript([this](TPeerLink& Link, const TPeerRequest& Request) {
      if (Request.Code == REQUEST_SETTOBEGIN && Ask) {
        const auto Asking = std::move(Ask);
        Ask = nullptr;
        return Asking(Link, Request);
      }
      return Answer(Link, Request);
    });
  }

  // A cached-update question about an update that met another's change,
  // with record images of ImageSize bytes.
  static std::vector<std::string> Question(std::size_t ImageSize) {
    std::vector<std::string> Items = {PeerItem<std::uint16_t>(8),   std::string(ImageSize, '\0'),
                                      std::string(ImageSize, '\0'), PeerItem<std::int32_t>(2),
                                      PeerItem<std::uint8_t>(1),    PeerItem<std::uint8_t>(0)};
    for (int Text = 0; Text < 8; ++Text) Items.emplace_back();
    Items.push_back(PeerItem<std::int32_t>(0));
    Items.push_back(PeerItem<std::int32_t>(0));
    Items.push_back(PeerItem<std::uint16_t>(VORLEX_KEYORRECDELETED));
    return Items;
  }

  std::function<bool(TPeerLink&, const TPeerRequest&)> Ask;
};

TEST_F(CacheQuestionTest, AFailingHandlerIsAnsweredForAndItsFailureRaisedAfterTheReply) {
  Fill(3);
  Connect();
  TDataCursor& Remote = OpenRemote();
  Remote.CacheState().SetCacheErrorCallback(
      0,
      [](std::intptr_t, std::int32_t, std::uint16_t, std::uint8_t*, std::uint8_t*,
         const std::exception&, std::uint8_t, bool,
         std::uint8_t&) -> bool { throw std::runtime_error("handler gave up"); });
  std::atomic<int> Answered{-1};
  Ask = [&](TPeerLink& Link, const TPeerRequest& Request) {
    Link.Reply({.Code = VORLEX_REMOTECALLBACK, .Items = Question(Remote.GetRecordSize())});
    TPeerRequest Response;
    if (Link.Next(Response) && Response.Code == REQUEST_CALLBACKRESPONSE &&
        Response.Items.size() == 1)
      Answered = PeerValue<std::uint8_t>(Response.Items[0]);
    return Answer(Link, Request);
  };
  try {
    Remote.SetToBegin();
    ADD_FAILURE() << "the handler's failure was not raised";
  } catch (const std::runtime_error& Failure) {
    EXPECT_STREQ(Failure.what(), "handler gave up");
  }
  EXPECT_EQ(Answered.load(), 1);
  // The reply was read whole: the next request gets its own.
  Remote.SetToEnd();
  EXPECT_TRUE(Remote.GetAtEOF());
  EXPECT_EQ(Remote.GetRecordCount(), 3);
}

TEST_F(CacheQuestionTest, AQuestionCutShortClosesTheConnection) {
  Fill(3);
  Connect();
  TDataCursor& Remote = OpenRemote();
  bool Asked = false;
  Remote.CacheState().SetCacheErrorCallback(
      reinterpret_cast<std::intptr_t>(&Asked),
      [](std::intptr_t Owner, std::int32_t, std::uint16_t, std::uint8_t*, std::uint8_t*,
         const std::exception&, std::uint8_t, bool, std::uint8_t&) {
        *reinterpret_cast<bool*>(Owner) = true;
        return true;
      });
  // The peer learns whether an answer came on its own thread, after the
  // client has raised and closed: the test waits for it.
  std::promise<bool> GotAnswer;
  Ask = [&](TPeerLink& Link, const TPeerRequest&) {
    Link.Reply({.Code = VORLEX_REMOTECALLBACK, .Items = Question(Remote.GetRecordSize() - 1u)});
    TPeerRequest Response;
    GotAnswer.set_value(Link.Next(Response));
    Link.Close();
    return true;
  };
  EXPECT_EQ(ErrorCodeOf([&] { Remote.SetToBegin(); }), VORLEX_UNCOMPRESS);
  auto Answered = GotAnswer.get_future();
  ASSERT_EQ(Answered.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(Answered.get());
  EXPECT_FALSE(Asked);
}

}  // namespace
}  // namespace vorlex::testing
