// The update check against a web server on this machine that answers one
// canned response: newer, same, garbage, missing, refused, redirected and
// over-long files, and addresses that are never fetched.

#include "app/update/update_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/app/update/canned_server.h"

namespace vorlex {
namespace {

using testing::Answer;
using testing::TCannedServer;

// Runs the update check against a local server in the same process and thread, with 1.4.2 as the
// running version. Check is one blocking call, yet TCannedServer answers through Qt signals, so
// the answer depends on events being processed during that call. That is why the suite creates a
// QCoreApplication once, before its first test. The version comparison at the end is plain
// computation and uses no fixture.
class UpdateCheckTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int Argc = 1;
      static char Name[] = "update-test";
      static char* Argv[] = {Name, nullptr};
      new QCoreApplication(Argc, Argv);
    }
  }
  static TUpdateResult Check(const std::string& Url) {
    return CheckForUpdate({Url, "1.4.2", 5000});
  }
};

TEST_F(UpdateCheckTest, ComparesTheServedVersionWithTheRunningOne) {
  struct Case {
    QByteArray Response;
    TUpdateState State;
    const char* Latest;
  };
  // 1.10.0 is newer because 10 is more than 4, and only the first line of the body counts as the
  // version. An older 1.4 is reported as the same, not as a failure. The 404 and the over-long
  // body both carry a valid 9.9.9, so status and length alone must make them fail; the latter has
  // 6 + 4096 = 4102 bytes.
  const Case Cases[] = {
      {Answer("200 OK", "1.10.0\n"), TUpdateState::usNewer, "1.10.0"},
      {Answer("200 OK", "2\r\nnotes\r\n"), TUpdateState::usNewer, "2"},
      {Answer("200 OK", "1.4.2"), TUpdateState::usSame, "1.4.2"},
      {Answer("200 OK", "1.4"), TUpdateState::usSame, "1.4"},
      {Answer("200 OK", "<html>garbage</html>"), TUpdateState::usFailed, ""},
      {Answer("200 OK", ""), TUpdateState::usFailed, ""},
      {Answer("404 Not Found", "9.9.9"), TUpdateState::usFailed, ""},
      {Answer("302 Found", "", "Location: http://127.0.0.1:1/evil\r\n"), TUpdateState::usFailed,
       ""},
      {Answer("200 OK", "9.9.9\n" + QByteArray(4096, 'x')), TUpdateState::usFailed, ""},
  };
  for (const Case& C : Cases) {
    TCannedServer Server(C.Response);
    const TUpdateResult Result = Check(Server.Url());
    EXPECT_EQ(Result.State, C.State) << C.Response.left(40).toStdString() << " " << Result.Error;
    EXPECT_EQ(Result.Latest, C.Latest);
    // Shows that the failing cases failed on the answer and not before a request was sent.
    EXPECT_TRUE(Server.Request().startsWith("GET /version.txt HTTP/1.1"));
    if (C.State == TUpdateState::usFailed) {
      EXPECT_FALSE(Result.Error.empty());
    }
  }
}

TEST_F(UpdateCheckTest, RefusedConnectionsAndUnsafeAddressesFail) {
  std::string Closed;
  {
    // Listening for a moment yields a free port number; the server closes at the end of the block,
    // so connecting there is refused.
    QTcpServer Server;
    ASSERT_TRUE(Server.listen(QHostAddress::LocalHost));
    Closed = "http://127.0.0.1:" + std::to_string(Server.serverPort()) + "/version.txt";
  }
  // Plain http works for the local server in the test above, but must fail for another host.
  for (const std::string& Url :
       {Closed, std::string("http://example.com/version.txt"), std::string("file:///etc/passwd"),
        std::string("ftp://127.0.0.1/v"), std::string("")}) {
    const TUpdateResult Result = Check(Url);
    EXPECT_EQ(Result.State, TUpdateState::usFailed) << Url;
    EXPECT_FALSE(Result.Error.empty()) << Url;
  }
}

TEST(UpdateVersions, CompareByNumberNotByText) {
  // As text, 1.10 would sort before 1.9.
  EXPECT_LT(CompareVersions("1.9", "1.10"), 0);
  // Missing parts count as zero.
  EXPECT_EQ(CompareVersions("2.1", "2.1.0.0"), 0);
  EXPECT_GT(CompareVersions("3", "2.99.99"), 0);
  // Every part needs digits, and five parts are too many.
  for (const char* Bad : {"", "1.", ".1", "1..2", "v1.2", "1.2.3.4.5", "1 2", "1.2-beta"})
    EXPECT_FALSE(IsVersionText(Bad)) << Bad;
}

}  // namespace
}  // namespace vorlex
