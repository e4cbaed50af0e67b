// The session's callback pairs: dispatch only when set, what the engine's
// dispatchers do with InsideEngine, and moving callbacks to a new owner.
#include <cstring>
#include <stdexcept>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/parameters/parameter_block.h"
#include "tests/engine/storage/session/session_fixture.h"

namespace vorlex::testing {
namespace {

using CallbackTest = SessionTest;

// What the callbacks saw: the owner of each call, by callback.
struct TSeen {
  // Kept in call order, so tests can check the sequence as well as the owners.
  std::vector<std::pair<std::string, std::intptr_t>> Calls;
  bool PasswordAnswer = true;
};
// The callbacks are plain functions that receive only an owner number, so they reach the running
// test's record through this pointer. It is set only between the fixture's SetUp and TearDown, and
// Note uses it without a check.
TSeen* GSeen = nullptr;

void Note(const char* Name, std::intptr_t Owner) {
  GSeen->Calls.emplace_back(Name, Owner);
}

// Answers with a 400-character password although the limit passed in is 255, so that a test can
// see the dispatcher cut it.
bool OnLogin(std::intptr_t Owner, std::string& User, int UserMax, std::string& Password,
             int PasswordMax) {
  Note("login", Owner);
  EXPECT_EQ(UserMax, 255);
  EXPECT_EQ(PasswordMax, 255);
  User = "admin";
  Password = std::string(400, 'p');
  return true;
}
// The return value and KeepWaiting deliberately disagree. DoTimeout is expected to report true
// after this call, which shows that the false returned here is not what its caller gets.
bool OnTimeout(std::intptr_t Owner, bool& KeepWaiting) {
  Note("timeout", Owner);
  KeepWaiting = true;
  return false;
}
bool OnSend(std::intptr_t Owner, std::int32_t, std::uint16_t) {
  Note("send", Owner);
  return true;
}
bool OnReceive(std::intptr_t Owner, std::int32_t, std::uint16_t) {
  Note("receive", Owner);
  return true;
}
bool OnTrace(std::intptr_t Owner, const TDataTraceRecord& Record) {
  Note("trace", Owner);
  // The call is noted before the exception, so a test can tell a handler that raised from one that
  // never ran.
  if (Record.EventType == teReply) throw std::runtime_error("trace handler failed");
  return true;
}
bool OnReconnect(std::intptr_t Owner, bool&, bool&) {
  Note("reconnect", Owner);
  return true;
}
// Builds a path beyond the 255 limit the tests pass: for "sales" it is 11 characters of prefix
// plus 300, which makes 311.
bool OnGetPath(std::intptr_t Owner, const std::string& Name, std::string& Path, int) {
  Note("getpath", Owner);
  Path = "/srv/" + Name + "/" + std::string(300, 'x');
  return true;
}
bool OnGetRights(std::intptr_t Owner, const std::string&, std::uint32_t& Rights) {
  Note("getrights", Owner);
  Rights = 0x5;
  return true;
}
// Refuses by raising rather than by returning false, and only for right 3; other rights pass.
bool OnCheckRights(std::intptr_t Owner, TSafeObject*, std::uint8_t Right) {
  Note("checkrights", Owner);
  if (Right == 3) throw EVORLEXEngineError(11288);
  return true;
}
bool OnPassword(std::intptr_t Owner) {
  Note("password", Owner);
  // Read at each call, so a test can change the answer between two questions without setting the
  // callback again.
  return GSeen->PasswordAnswer;
}
bool OnProcedureProgress(std::intptr_t Owner, const std::string&, std::uint16_t, bool& Abort) {
  Note("procedure", Owner);
  Abort = true;
  return true;
}

// Adds the call record to the session fixture. No callback is set by default: a test calls SetAll,
// or sets single pairs, and then reads Seen to learn which functions ran and for which owner.
class CallbackFixture : public CallbackTest {
 protected:
  void SetUp() override {
    CallbackTest::SetUp();
    GSeen = &Seen;
  }
  void TearDown() override {
    GSeen = nullptr;
    CallbackTest::TearDown();
  }
  // Gives all eleven pairs the same owner, so one number is enough to check every recorded call.
  void SetAll(std::intptr_t Owner) {
    Session->SetLoginCallback(Owner, &OnLogin);
    Session->SetTimeoutCallback(Owner, &OnTimeout);
    Session->SetSendCallback(Owner, &OnSend);
    Session->SetReceiveCallback(Owner, &OnReceive);
    Session->SetTraceCallback(Owner, &OnTrace);
    Session->SetReconnectCallback(Owner, &OnReconnect);
    Session->SetGetPathCallback(Owner, &OnGetPath);
    Session->SetGetRightsCallback(Owner, &OnGetRights);
    Session->SetCheckRightsCallback(Owner, &OnCheckRights);
    Session->SetPasswordCallback(Owner, &OnPassword);
    Session->SetProcedureProgressCallback(Owner, &OnProcedureProgress);
  }
  TSeen Seen;
};

// The variables start with recognisable values instead of blanks, so a dispatcher that wrote to
// them without a callback would be noticed.
TEST_F(CallbackFixture, DispatchersWithoutFunctionsDoNothing) {
  std::string User = "u", Password = "p", Path = "keep";
  std::uint32_t Rights = 9;
  bool Wait = false, Abort = false;
  EXPECT_FALSE(Session->DoLogin(User, Password));
  EXPECT_FALSE(Session->DoTimeout(Wait));
  EXPECT_FALSE(Session->AskForPassword());
  Session->DoSendProgress(1, 2);
  Session->DoReceiveProgress(1, 2);
  Session->DoTrace(TDataTraceRecord{});
  Session->DoGetPath("db", Path, 255);
  Session->DoGetRights("db", Rights);
  // Right 3 is the one OnCheckRights refuses, yet with no function set the check passes without
  // raising.
  Session->DoCheckRights(nullptr, 3);
  Session->DoProcedureProgress("x", 5, Abort);
  EXPECT_EQ(User, "u");
  EXPECT_EQ(Path, "keep");
  EXPECT_EQ(Rights, 9u);
  EXPECT_FALSE(Wait);
  EXPECT_FALSE(Abort);
  EXPECT_TRUE(Seen.Calls.empty());
}

TEST_F(CallbackFixture, DispatchersPassOwnerAndResults) {
  SetAll(42);
  std::string User, Password, Path;
  std::uint32_t Rights = 0;
  bool Wait = false, Abort = false;

  EXPECT_TRUE(Session->DoLogin(User, Password));
  EXPECT_EQ(User, "admin");
  // The callback supplied 400 characters; the dispatcher hands on the first 255.
  EXPECT_EQ(Password.size(), 255u);
  EXPECT_TRUE(Session->DoTimeout(Wait));
  EXPECT_TRUE(Wait);
  EXPECT_TRUE(Session->AskForPassword());
  Seen.PasswordAnswer = false;
  EXPECT_FALSE(Session->AskForPassword());
  Session->DoGetPath("sales", Path, 255);
  EXPECT_EQ(Path.size(), 255u);
  EXPECT_EQ(Path.substr(0, 11), "/srv/sales/");
  Session->DoGetRights("sales", Rights);
  EXPECT_EQ(Rights, 0x5u);
  Session->DoCheckRights(nullptr, 1);
  // An exception from the rights callback reaches the caller with its code, unlike one from the
  // trace callback.
  EXPECT_EQ(ErrorCodeOf([&] { Session->DoCheckRights(nullptr, 3); }), 11288);
  Session->DoProcedureProgress("step", 50, Abort);
  EXPECT_TRUE(Abort);
  for (const auto& Call : Seen.Calls) EXPECT_EQ(Call.second, 42) << Call.first;
}

// Both progress dispatchers look at RequestInProgress before calling out. While it is true nothing
// is recorded; once it is false the same two calls leave exactly one "send" and one "receive".
TEST_F(CallbackFixture, TransferProgressIsSilentWhilePinging) {
  SetAll(1);
  Session->RequestInProgress = true;
  Session->DoSendProgress(10, 50);
  Session->DoReceiveProgress(10, 50);
  EXPECT_TRUE(Seen.Calls.empty());
  Session->RequestInProgress = false;
  Session->DoSendProgress(10, 50);
  Session->DoReceiveProgress(10, 50);
  ASSERT_EQ(Seen.Calls.size(), 2u);
  EXPECT_EQ(Seen.Calls[0].first, "send");
  EXPECT_EQ(Seen.Calls[1].first, "receive");
}

TEST_F(CallbackFixture, TraceSwallowsTheHandlersException) {
  SetAll(1);
  TDataTraceRecord Record;
  Record.EventType = teReply;
  EXPECT_NO_THROW(Session->DoTrace(Record));
  // One recorded call proves that the handler ran and raised, and was not merely skipped.
  EXPECT_EQ(Seen.Calls.size(), 1u);
}

// A null function counts as no callback, so the question is answered with false and the other
// pairs, still set, are not consulted.
TEST_F(CallbackFixture, ClearingAPairStopsItsCalls) {
  SetAll(1);
  Session->SetPasswordCallback(0, nullptr);
  EXPECT_FALSE(Session->AskForPassword());
  EXPECT_TRUE(Seen.Calls.empty());
}

// Going inside copies the application's password pair to SavedPasswordCallback, and leaving copies
// it back. The pair in use in between can therefore be replaced freely.
TEST_F(CallbackFixture, InsideEngineSavesAndRestoresThePasswordPair) {
  Session->SetPasswordCallback(7, &OnPassword);
  Session->SetInsideEngine(true);
  EXPECT_EQ(Session->SavedPasswordCallback.Owner, 7);
  EXPECT_EQ(Session->SavedPasswordCallback.Callback, &OnPassword);

  // The component replaces the pair while inside; switching off brings back
  // the application's pair and forgets the saved one.
  Session->SetPasswordCallback(8, nullptr);
  // Switching on a second time must not save again. By now the active pair is owner 8 with no
  // function, and saving that would lose the application's owner 7.
  Session->SetInsideEngine(true);
  EXPECT_EQ(Session->SavedPasswordCallback.Owner, 7);
  Session->SetInsideEngine(false);
  EXPECT_EQ(Session->PasswordCallback.Owner, 7);
  EXPECT_EQ(Session->PasswordCallback.Callback, &OnPassword);
  EXPECT_FALSE(Session->SavedPasswordCallback.Assigned());
}

// CheckCallbacks changes the owner only where a function is set. The cleared login pair therefore
// stays at 0, and the timeout pair keeps owner 1 although its function is set.
TEST_F(CallbackFixture, NewOwnerReachesEverySetPairButTheTimeout) {
  SetAll(1);
  Session->SetLoginCallback(0, nullptr);
  Session->CheckCallbacks(99);
  EXPECT_EQ(Session->TimeoutCallback.Owner, 1);
  EXPECT_EQ(Session->LoginCallback.Owner, 0);
  for (std::intptr_t Owner :
       {Session->SendCallback.Owner, Session->ReceiveCallback.Owner, Session->TraceCallback.Owner,
        Session->ReconnectCallback.Owner, Session->GetPathCallback.Owner,
        Session->GetRightsCallback.Owner, Session->CheckRightsCallback.Owner,
        Session->PasswordCallback.Owner, Session->ProcedureProgressCallback.Owner}) {
    EXPECT_EQ(Owner, 99);
  }
}

// While inside, the active password pair is the temporary one, so the new owner goes to the saved
// pair. Owner 2 stays active until the flag is switched off, when the saved pair returns with
// owner 99.
TEST_F(CallbackFixture, InsideEngineTheSavedPasswordPairGetsTheNewOwner) {
  Session->SetPasswordCallback(1, &OnPassword);
  Session->SetInsideEngine(true);
  Session->SetPasswordCallback(2, &OnPassword);
  Session->CheckCallbacks(99);
  EXPECT_EQ(Session->SavedPasswordCallback.Owner, 99);
  EXPECT_EQ(Session->PasswordCallback.Owner, 2);
  Session->SetInsideEngine(false);
  EXPECT_EQ(Session->PasswordCallback.Owner, 99);
}

// The engine's trigger dispatcher marks the session through the installed
// hooks and puts the flag back even when the application raises.
bool GInsideDuringTrigger = false;
bool RaisingTrigger(std::intptr_t, std::uint8_t, TDataSession* Session, TDataDirectory*,
                    TDataCursor*, int, char*, char*) {
  // Copied out before raising, because the flag has already been put back when the test regains
  // control.
  GInsideDuringTrigger = Session->InsideEngine;
  throw std::runtime_error("trigger failed");
}

TEST_F(CallbackFixture, EngineTriggerRunsInsideAndRestoresTheFlag) {
  Engine->Engine().SetTriggerCallback(0, &RaisingTrigger);
  // Both starting values are needed. Starting from false shows that the flag is raised and lowered
  // again; starting from true shows that the earlier value is restored and not simply cleared.
  for (bool Before : {false, true}) {
    Session->SetInsideEngine(Before);
    // Cleared for each round, so that a true left by the first round cannot satisfy the second.
    GInsideDuringTrigger = false;
    EXPECT_THROW(Engine->Engine().Trigger(0, Session, nullptr, nullptr, 0, nullptr, nullptr),
                 std::runtime_error);
    EXPECT_TRUE(GInsideDuringTrigger);
    EXPECT_EQ(Session->InsideEngine, Before);
  }
}

// GetIsServer needs three things together: a server engine, a session marked as serving a client,
// and InsideEngine being off. The test adds them one at a time and then takes the last away.
TEST_F(CallbackFixture, ServerSessionIsOneOutsideApplicationCode) {
  EXPECT_FALSE(Session->GetIsServer());
  Engine->Engine().SetServerEngine(true);
  // A session of a process that hosts a server is a local one until the
  // server makes it for a connection.
  EXPECT_FALSE(Session->GetIsServer());
  Session->MarkServesClient();
  EXPECT_TRUE(Session->GetIsServer());
  Session->SetInsideEngine(true);
  EXPECT_FALSE(Session->GetIsServer());
  Session->SetInsideEngine(false);
  Engine->Engine().SetServerEngine(false);
}

}  // namespace
}  // namespace vorlex::testing

namespace vorlex::testing {
namespace {

bool GInsideDuringProcedure = false;
// Returns one 32-bit result, the number of parameters plus the length of the name, so the answer
// shows that both arguments arrived. The name "fails" makes it raise after the result is stored.
bool Procedure(std::intptr_t, TDataSession* Session, const std::string& Name,
               const TParameterBlock& Params, TParameterBlock& Results) {
  GInsideDuringProcedure = Session->InsideEngine;
  // Checks from within the callback that the results were emptied before it was called.
  EXPECT_EQ(Results.Count(), 0);
  TFieldDefinition Definition;
  Definition.DataType = VORLEX_TYPE_INT32;
  Definition.PhysicalSize = 4;
  const auto Count = static_cast<std::int32_t>(Params.Count() + Name.size());
  Results.SetValue(Results.Add(Definition), &Count, sizeof Count);
  if (Name == "fails") throw std::runtime_error("procedure failed");
  return true;
}

TEST_F(CallbackFixture, ServerProcedureRunsForTheSessionOnAServerEngine) {
  TParameterBlock Params, Results;
  Engine->Engine().SetServerProcedureCallback(0, &Procedure);
  TFieldDefinition Stale;
  Stale.DataType = VORLEX_TYPE_INT16;
  Stale.PhysicalSize = 2;
  // A leftover result from an earlier call, there to show that ServerProcedure clears the block
  // even when it does not run the procedure.
  Results.Add(Stale);

  // Not a server engine: only the results are cleared.
  Session->ServerProcedure("calc", Params, Results);
  EXPECT_EQ(Results.Count(), 0);

  Engine->Engine().SetServerEngine(true);
  Session->ServerProcedure("calc", Params, Results);
  ASSERT_EQ(Results.Count(), 1);
  std::int32_t Answer = 0;
  std::memcpy(&Answer, Results.Value(0), 4);
  // No parameters plus the four letters of "calc" gives 0 + 4 = 4.
  EXPECT_EQ(Answer, 4);
  EXPECT_TRUE(GInsideDuringProcedure);
  EXPECT_FALSE(Session->InsideEngine);
  // The procedure's exception passes through to the caller, and InsideEngine is switched off again
  // on that way out too.
  EXPECT_THROW(Session->ServerProcedure("fails", Params, Results), std::runtime_error);
  EXPECT_FALSE(Session->InsideEngine);
  Engine->Engine().SetServerEngine(false);
}

}  // namespace
}  // namespace vorlex::testing
