// Texts from the wire reach the server log escaped: whatever bytes a client
// puts into a name, each logged request makes one record whose texts hold
// no control character, so the host writes it as one line.
#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_text.h"
#include "engine/server/log/log_text.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

using R = TRawClient;

// Bytes that would start a new line, hide text or drive a terminal.
bool HasControlByte(const std::string& Text) {
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte < 0x20 || Byte == 0x7F || Byte == 0x81 || Byte == 0x8D || Byte == 0x8F ||
        Byte == 0x90 || Byte == 0x9D)
      return true;
  }
  return false;
}

TEST(LogTextTest, ControlBytesAreEscapedAndPrintableOnesKept) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Escaped;
  };
  const TCase Cases[] = {
      {"plain", "Invalid login", "Invalid login"},
      {"line break", "ab\ncd", "ab\\ncd"},
      {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
      {"NUL", std::string("ab\0cd", 5), "ab\\x00cd"},
      {"other controls and delete", "\x01\x1b[2J\x7f", "\\x01\\x1b[2J\\x7f"},
      {"letters above 0x7F", "caf\xe9 \x80 \xff", "caf\xe9 \x80 \xff"},
      {"bytes Windows-1252 leaves undefined", "\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},
      {"backslash", "a\\nb", "a\\\\nb"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(EscapeLogText(Case.Text, 255), Case.Escaped);
    // The program's own messages are UTF-8, escaped alike.
    EXPECT_EQ(EscapeNativeLogText(OSToNativeText(Case.Text)), OSToNativeText(Case.Escaped));
  }
  // What only UTF-8 holds: a character Windows-1252 lacks stays, another
  // C1 control and the bytes of no well-formed character are escaped.
  EXPECT_EQ(EscapeNativeLogText("\xE6\xBC\xA2 \xC2\x85 caf\xC3 \xC0\xAF"),
            "\xE6\xBC\xA2 \\x85 caf\\xc3 \\xc0\\xaf");
}

TEST(LogTextTest, TheCutKeepsEveryEscapeWhole) {
  EXPECT_EQ(EscapeLogText(std::string(300, 'x'), 255), std::string(255, 'x'));
  // 253 letters and a NUL: its four-character escape does not fit.
  EXPECT_EQ(EscapeLogText(std::string(253, 'x') + '\0' + "y", 255), std::string(253, 'x'));
  EXPECT_EQ(EscapeLogText("ab\ncd", 3), "ab");
  EXPECT_EQ(EscapeLogText("ab\ncd", 4), "ab\\n");
}

// Each request carries a text from the wire into a log record.
TEST_F(ServerTest, EveryWireTextALoggedRequestCarriesIsEscaped) {
  struct TText {
    const char* Name;
    std::string Text;
  };
  const TText Texts[] = {
      {"line break", "Data\n2026-01-01 00:00:00 INFO forged"},
      {"carriage return", "Data\rforged"},
      {"NUL", std::string("Da\0ta", 5)},
      {"bytes over 0x7F", "D\xe9j\xe0\x81\x9d"},
  };
  // Opens a connection (logged in as Tester unless the request is the
  // login itself) and sends the request with Text in it.
  struct TRequest {
    const char* Name;
    std::function<void(TRawClient&, const std::string&)> Send;
  };
  auto Connected = [](TRawClient& Raw) {
    std::vector<std::string> Items;
    ASSERT_EQ(Raw.Connect(42500, Items), 0);
  };
  auto LoggedIn = [&](TRawClient& Raw) {
    Connected(Raw);
    ASSERT_EQ(Raw.Login("Tester", "Secret"), 0);
  };
  const TRequest Requests[] = {
      {"login",
       [&](TRawClient& Raw, const std::string& Text) {
         Connected(Raw);
         EXPECT_EQ(Raw.Login(Text, "wrong"), VORLEX_REMOTEINVLOGIN);
       }},
      {"open database",
       [&](TRawClient& Raw, const std::string& Text) {
         LoggedIn(Raw);
         EXPECT_EQ(Raw.Request(REQUEST_OPENDATADIR, {Text}), VORLEX_REMOTENODB);
       }},
      {"server procedure",
       [&](TRawClient& Raw, const std::string& Text) {
         LoggedIn(Raw);
         EXPECT_EQ(Raw.Request(REQUEST_PROCEDURE, {Text, R::Item<std::uint16_t>(0)}),
                   VORLEX_REMOTENOPROC);
       }},
  };
  for (const TRequest& Request : Requests) {
    for (const TText& Text : Texts) {
      SCOPED_TRACE(std::string(Request.Name) + ", " + Text.Name);
      std::size_t Before = 0;
      {
        std::lock_guard<std::mutex> Guard(Log.Lock);
        Before = Log.Records.size();
      }
      {
        TRawClient Raw(Port());
        Request.Send(Raw, Text.Text);
      }
      const std::string Quoted = "'" + EscapeLogText(Text.Text, LogMessageCapacity) + "'";
      const std::string EscapedUser = EscapeLogText(Text.Text, LogUserNameCapacity);
      std::lock_guard<std::mutex> Guard(Log.Lock);
      int Carrying = 0;
      for (std::size_t I = Before; I < Log.Records.size(); ++I) {
        const TDataLogRecord& Record = Log.Records[I];
        EXPECT_FALSE(HasControlByte(Record.Message)) << Record.Message;
        EXPECT_FALSE(HasControlByte(Record.UserName)) << Record.UserName;
        EXPECT_FALSE(HasControlByte(Record.Address)) << Record.Address;
        if (Record.Message.find(Quoted) != std::string::npos || Record.UserName == EscapedUser)
          ++Carrying;
      }
      EXPECT_EQ(Carrying, 1) << [&] {
        std::string All;
        for (std::size_t I = Before; I < Log.Records.size(); ++I)
          All += Log.Records[I].Message + "\n";
        return All;
      }();
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
