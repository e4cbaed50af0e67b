// Server procedures and the requests about the server itself, spoken by the
// engine's own remote sessions and by raw connections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

// Builds the definition for one parameter or result. The name is the same each time because these
// tests address values by index, so only the type and the size matter.
TFieldDefinition Definition(std::uint8_t DataType, std::uint16_t PhysicalSize) {
  TFieldDefinition D;
  D.Name = "P";
  D.DataType = DataType;
  D.PhysicalSize = PhysicalSize;
  return D;
}

// "Echo" answers twice its integer, its string and its BLOB reversed, with
// a progress report on the way; "Silent" answers nothing.
bool Procedures(std::intptr_t, TDataSession* Session, const std::string& Name,
                const TParameterBlock& Params, TParameterBlock& Results) {
  // Any other name, such as "Silent", succeeds without adding a result, which gives the tests
  // their empty answer.
  if (Name != "Echo") return true;
  bool Abort = false;
  Session->DoProcedureProgress("halfway", 50, Abort);
  std::int32_t Number = 0;
  // Copied through memcpy because Value() gives raw bytes. The 4 matches the size declared for the
  // INT32 parameter, so 21 arrives here and 42 goes back.
  std::memcpy(&Number, Params.Value(0), 4);
  Number *= 2;
  Results.SetValue(Results.Add(Definition(VORLEX_TYPE_INT32, 4)), &Number, 4);
  // Copies the full declared width of 16 bytes, not just the text, so the parameter must have been
  // defined with the same width.
  Results.SetValue(Results.Add(Definition(VORLEX_TYPE_ZSTRING, 16)), Params.Value(1), 16);
  std::string Bytes;
  EXPECT_TRUE(Params.GetBlob(2, Bytes));
  // Reversing by iterators works on the whole length, so a zero byte inside the BLOB survives:
  // "ab\0c" becomes "c\0ba".
  Results.SetBlob(Results.Add(Definition(VORLEX_TYPE_BLOB, 8)),
                  std::string(Bytes.rbegin(), Bytes.rend()));
  return true;
}

struct TProgressSeen {
  std::string Status;
  std::uint16_t Percent = 0;
  // Owner is the address of a TProgressSeen passed as an integer, so that object must outlive the
  // calls made with the hook installed. A later report overwrites an earlier one.
  static bool Hook(std::intptr_t Owner, const std::string& Status, std::uint16_t Percent, bool&) {
    auto& Seen = *reinterpret_cast<TProgressSeen*>(Owner);
    Seen.Status = Status;
    Seen.Percent = Percent;
    return true;
  }
};

class ProcedureTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it is checked again here before
    // Engine is used.
    if (IsSkipped()) return;
    TDataEngine& E = Engine->Engine();
    E.SetServerProcedureCallback(0, Procedures);
    // "Forbidden" is registered like the others but gets no user below, so it exists on the server
    // and yet Tester may not run it.
    for (const char* Name : {"Echo", "Silent", "Forbidden"}) E.AddServerProcedure(Name, "");
    E.AddServerProcedureUser("Echo", "Tester", 1);
    E.AddServerProcedureUser("Silent", "Tester", 1);
  }
};

TEST_F(ProcedureTest, ARemoteSessionRunsAProcedureOnTheServer) {
  TDataSession* S = NewClient();
  S->Connect();
  S->Login();
  TProgressSeen Progress;
  S->SetProcedureProgressCallback(reinterpret_cast<std::intptr_t>(&Progress), TProgressSeen::Hook);
  TParameterBlock Params, Results;
  const std::int32_t Number = 21;
  Params.SetValue(Params.Add(Definition(VORLEX_TYPE_INT32, 4)), &Number, 4);
  // The length 6 covers the five letters and the terminating zero, which the later comparison as a
  // C string relies on.
  Params.SetValue(Params.Add(Definition(VORLEX_TYPE_ZSTRING, 16)), "hello", 6);
  // The explicit length of 4 keeps the bytes after the embedded zero, where a plain literal would
  // stop at "ab".
  Params.SetBlob(Params.Add(Definition(VORLEX_TYPE_BLOB, 8)), std::string("ab\0c", 4));
  S->CallRemoteProcedure("Echo", Params, Results);
  ASSERT_EQ(Results.Count(), 3);
  std::int32_t Doubled = 0;
  std::memcpy(&Doubled, Results.Value(0), 4);
  EXPECT_EQ(Doubled, 42);
  EXPECT_EQ(std::string(Results.Value(1)), "hello");
  std::string Bytes;
  EXPECT_TRUE(Results.GetBlob(2, Bytes));
  EXPECT_EQ(Bytes, std::string("c\0ba", 4));
  EXPECT_EQ(Progress.Status, "halfway");
  EXPECT_EQ(Progress.Percent, 50);

  // A procedure that sets nothing leaves the results empty.
  S->CallRemoteProcedure("Silent", Params, Results);
  // Results still held Echo's three values before this call, so a count of 0 also shows that old
  // results are cleared.
  EXPECT_EQ(Results.Count(), 0);
  EXPECT_TRUE(Results.Values().empty());
  // Not the user's to run, or not there at all.
  EXPECT_EQ(ErrorCodeOf([&] { S->CallRemoteProcedure("Forbidden", Params, Results); }),
            VORLEX_REMOTENOPROC);
  // A missing procedure gives the same code as a forbidden one, so the caller cannot tell from it
  // whether the name exists.
  EXPECT_EQ(ErrorCodeOf([&] { S->CallRemoteProcedure("Missing", Params, Results); }),
            VORLEX_REMOTENOPROC);
  // The session still works after the refusals.
  S->CallRemoteProcedure("Silent", Params, Results);
}

TEST_F(ProcedureTest, ALocalSessionCallsNoServer) {
  TDataSession* S = nullptr;
  InstallDataSessionHooks();
  Engine->Engine().StartDataSession(S);
  Clients.push_back(S);
  TParameterBlock Params, Results;
  // One result is added beforehand so that the count of 0 below proves the call emptied the block.
  // Had Echo's handler run, there would be three results.
  Results.Add(Definition(VORLEX_TYPE_INT16, 2));
  S->CallRemoteProcedure("Echo", Params, Results);
  EXPECT_EQ(Results.Count(), 0);
}

TEST_F(ProcedureTest, RawRequestsGetTheServersAnswers) {
  TRawClient Raw(Port());
  std::vector<std::string> Items;
  ASSERT_EQ(Raw.Connect(42500, Items), 0);
  ASSERT_EQ(Raw.Login("Tester", "Secret"), 0);
  // A parameter block with no parameters is just its 16-bit count of zero.
  const std::string NoParams = TRawClient::Item<std::uint16_t>(0);
  // A procedure without outputs answers a block of its count alone.
  EXPECT_EQ(Raw.Request(REQUEST_PROCEDURE, {"Silent", NoParams}, &Items), 0);
  EXPECT_EQ(Items, std::vector<std::string>{NoParams});
  // A malformed block is refused, and the connection serves on.
  EXPECT_EQ(Raw.Request(REQUEST_PROCEDURE, {"Silent", TRawClient::Item<std::uint16_t>(1)}),
            VORLEX_UNCOMPRESS);
  // Sent on the same connection as the refused block, whose count promised one parameter that did
  // not follow, so this answer shows the connection survived.
  EXPECT_EQ(Raw.Request(REQUEST_GETSERVERNAME, {}, &Items), 0);
  EXPECT_EQ(Items, std::vector<std::string>{"TestServer"});
  EXPECT_EQ(Raw.Request(REQUEST_GETSERVERDESC, {}, &Items), 0);
  ASSERT_EQ(Items.size(), 1u);
  for (const std::uint16_t Code : {REQUEST_GETDATETIME, REQUEST_GETUTCDATETIME}) {
    // The reference time comes from the same kind of clock as the request, local or UTC, since the
    // two can differ by hours.
    const double Before = Code == REQUEST_GETDATETIME ? OSLocalDateTime() : OSUTCDateTime();
    ASSERT_EQ(Raw.Request(Code, {}, &Items), 0);
    ASSERT_EQ(Items.size(), 1u);
    double Now = 0;
    std::memcpy(&Now, Items[0].data(), 8);
    // Times are in days, so 1.0 / 24 / 60 is one minute, about 0.00069. That leaves room for a
    // slow reply but not for a mix-up of time zones.
    EXPECT_NEAR(Now, Before, 1.0 / 24 / 60) << Code;
  }
}

}  // namespace
}  // namespace vorlex::testing
