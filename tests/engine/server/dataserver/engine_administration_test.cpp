/*
 * Calls the administration methods on the engine object itself, with no client connection, and
 * checks what they refuse, adjust or ignore. A table pairs calls that must fail with the error
 * code each one raises; its calls run in order on one engine, so what the setup or an earlier case
 * added is still there for the later ones. Two shorter tests read a stored setting back and take
 * the engine out of its server role, where such calls give empty or zero results instead of
 * raising.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(ServerTest, AdministrationErrorsNameWhatIsMissingEmptyOrTaken) {
  TDataEngine& E = Engine->Engine();
  // Output arguments for the getters in the table. Those calls are expected to raise, so the
  // values are not looked at; only List is used again, for the check at the end.
  std::string Text, Text2;
  bool Flag = false;
  std::uint16_t Number = 0;
  std::uint32_t Rights = 0;
  std::vector<std::string> List;
  TServerEventPlan Plan;
  double LastRun = 0;
  // These three entries must exist before the table runs: the taken cases collide with them, and
  // the cases for a missing user of a database or procedure need the owner to be found first.
  E.AddServerDatabase("Data", "", PathOf("data"));
  E.AddServerProcedure("Proc", "");
  E.AddServerEvent("Nightly", Plan);
  struct TCase {
    const char* Name;
    // Runs in the loop below, not when the table is built. The lambdas capture by reference, so
    // the variables they use have to be declared before the table and outlive it.
    std::function<void()> Call;
    std::uint16_t Code;
  };
  // Names match whatever their case: "DATA" collides with "Data", "proc" with "Proc" and "NIGHTLY"
  // with "Nightly", and the lower-case "memory" and "remote_query" are refused as invalid rather
  // than taken.
  const TCase Cases[] = {
      {"get missing user", [&] { E.GetServerUser("Nobody", Text, Text2, Flag, Number); },
       VORLEX_REMOTENOUSER},
      {"add empty user", [&] { E.AddServerUser("", "p", "", false, 1); }, VORLEX_REMOTEINVUSER},
      {"add taken user", [&] { E.AddServerUser("tester", "p", "", false, 1); },
       VORLEX_REMOTEDUPUSER},
      {"modify missing user", [&] { E.ModifyServerUser("Nobody", "p", "", false, 1); },
       VORLEX_REMOTENOUSER},
      {"password of missing user", [&] { E.ModifyServerUserPassword("Nobody", "p"); },
       VORLEX_REMOTENOUSER},
      {"delete missing user", [&] { E.DeleteServerUser("Nobody"); }, VORLEX_REMOTENOUSER},
      {"get missing database", [&] { E.GetServerDatabase("None", Text, Text2); },
       VORLEX_REMOTENODB},
      {"add empty database", [&] { E.AddServerDatabase("", "", PathOf("x")); }, VORLEX_REMOTEINVDB},
      {"add Memory", [&] { E.AddServerDatabase("memory", "", PathOf("x")); }, VORLEX_REMOTEINVDB},
      {"add Remote_Query", [&] { E.AddServerDatabase("remote_query", "", PathOf("x")); },
       VORLEX_REMOTEINVDB},
      {"add database where no directory can be",
       [&] { E.AddServerDatabase("Bad", "", "/proc/no/such/place"); }, VORLEX_REMOTEINVDB},
      {"add taken database", [&] { E.AddServerDatabase("DATA", "", PathOf("data")); },
       VORLEX_REMOTEDUPDB},
      {"modify missing database", [&] { E.ModifyServerDatabase("None", "", PathOf("y")); },
       VORLEX_REMOTENODB},
      {"delete missing database", [&] { E.DeleteServerDatabase("None"); }, VORLEX_REMOTENODB},
      {"users of missing database", [&] { E.GetServerDatabaseUserNames("None", List); },
       VORLEX_REMOTENODB},
      {"user of missing database", [&] { E.GetServerDatabaseUser("None", "*", Rights); },
       VORLEX_REMOTENODB},
      {"missing database user", [&] { E.GetServerDatabaseUser("Data", "x*", Rights); },
       VORLEX_REMOTENODBUSER},
      {"taken database user",
       [&] {
         // The first add has to succeed so that the second, which differs only in case, is the one
         // that raises. The "t*" entry stays in "Data", so the cases after it ask for "q" to find
         // nothing.
         E.AddServerDatabaseUser("Data", "t*", 1);
         E.AddServerDatabaseUser("Data", "T*", 1);
       },
       VORLEX_REMOTEDUPDBUSER},
      {"modify missing database user", [&] { E.ModifyServerDatabaseUser("Data", "q", 1); },
       VORLEX_REMOTENODBUSER},
      {"delete missing database user", [&] { E.DeleteServerDatabaseUser("Data", "q"); },
       VORLEX_REMOTENODBUSER},
      {"get missing procedure", [&] { E.GetServerProcedure("None", Text); }, VORLEX_REMOTENOPROC},
      {"add empty procedure", [&] { E.AddServerProcedure("", ""); }, VORLEX_REMOTEINVPROC},
      {"add taken procedure", [&] { E.AddServerProcedure("proc", ""); }, VORLEX_REMOTEDUPPROC},
      {"modify missing procedure", [&] { E.ModifyServerProcedure("None", ""); },
       VORLEX_REMOTENOPROC},
      {"delete missing procedure", [&] { E.DeleteServerProcedure("None"); }, VORLEX_REMOTENOPROC},
      {"users of missing procedure", [&] { E.GetServerProcedureUserNames("None", List); },
       VORLEX_REMOTENOPROC},
      {"missing procedure user", [&] { E.GetServerProcedureUser("Proc", "q", Rights); },
       VORLEX_REMOTENOPROCUSER},
      {"taken procedure user",
       [&] {
         // The same pairing as for the database user, but with identical text, so this case says
         // nothing about case.
         E.AddServerProcedureUser("Proc", "t*", 1);
         E.AddServerProcedureUser("Proc", "t*", 1);
       },
       VORLEX_REMOTEDUPPROCUSER},
      {"user of missing procedure", [&] { E.ModifyServerProcedureUser("None", "q", 1); },
       VORLEX_REMOTENOPROC},
      {"get missing event", [&] { E.GetServerEvent("None", Plan, LastRun); }, VORLEX_REMOTENOEVENT},
      {"add empty event", [&] { E.AddServerEvent("", Plan); }, VORLEX_REMOTEINVEVENT},
      {"add taken event", [&] { E.AddServerEvent("NIGHTLY", Plan); }, VORLEX_REMOTEDUPEVENT},
      {"modify missing event", [&] { E.ModifyServerEvent("None", Plan); }, VORLEX_REMOTENOEVENT},
      {"delete missing event", [&] { E.DeleteServerEvent("None"); }, VORLEX_REMOTENOEVENT},
  };
  // A case passes only by raising. An exception of another type is not caught here and would end
  // the test with the remaining cases not run.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      Case.Call();
      ADD_FAILURE() << "nothing raised";
    } catch (const EVORLEXEngineError& Error) {
      EXPECT_EQ(Error.ErrorCode, Case.Code);
      // The error also carries the server's name, so a caller that works with several servers can
      // tell which one refused.
      EXPECT_EQ(Error.ErrorServerAddress, "TestServer");
    }
  }
  // None of the refused calls may leave a trace: the adds of "", "memory", "remote_query", "Bad"
  // and "DATA" all failed, so "Data" from the setup is still the one database.
  E.GetServerDatabaseNames(List);
  EXPECT_EQ(List, std::vector<std::string>{"Data"});
}

// Two values show that sixty is a floor and not a fixed setting: 30 is raised to 60 without an
// error, while 90 is stored as given. Reading back through the engine shows the stored value, not
// the one passed in.
TEST_F(ServerTest, AConnectTimeOutBelowSixtyIsStoredAsSixty) {
  SetConfig([](TServerConfigValues& C) { C.ConnectTimeout = 30; });
  TServerConfigValues C;
  Engine->Engine().GetServerConfig(C);
  EXPECT_EQ(C.ConnectTimeout, 60);
  SetConfig([](TServerConfigValues& Values) { Values.ConnectTimeout = 90; });
  Engine->Engine().GetServerConfig(C);
  EXPECT_EQ(C.ConnectTimeout, 90);
}

TEST_F(ServerTest, AdministrationOnAClientEngineDoesNothing) {
  TDataEngine& E = Engine->Engine();
  // The role is changed between Reset and Initialize, so the engine starts again as a client
  // engine.
  E.Reset();
  E.SetServerEngine(false);
  E.Initialize(TestLockFileName);
  // Filled beforehand, as is the record's message below, so that an empty result proves the call
  // cleared its output and did not just return early.
  std::vector<std::string> List = {"stale"};
  E.GetServerUserNames(List);
  EXPECT_TRUE(List.empty());
  // Nothing is read back here: the check is that the call returns without raising.
  E.AddServerUser("Someone", "p", "", false, 1);
  EXPECT_EQ(E.GetServerUpTime(), 0);
  EXPECT_EQ(E.GetServerSessionCount(), 0);
  TServerSessionInfo Info;
  EXPECT_FALSE(E.GetServerSessionInfo(1, Info));
  EXPECT_FALSE(E.RemoveServerSession(1));
  TDataLogRecord Record;
  Record.Message = "x";
  E.GetServerLogRecord(1, Record);
  EXPECT_TRUE(Record.Message.empty());
  EXPECT_EQ(E.GetServerLogCount(), 0);
  EXPECT_EQ(E.ServerConnect(false, "1.2.3.4"), nullptr);
}

}  // namespace
}  // namespace vorlex::testing
