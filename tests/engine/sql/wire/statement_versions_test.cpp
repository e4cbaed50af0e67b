// What a remote statement sends and reads by its server's version: a
// scripted server of an old and of the current version answers the
// statement requests and keeps what it was sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/errors/request_codes.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/wire/statement_wire.h"
#include "engine/storage/database/data_directory.h"
#include "tests/engine/storage/remote/remote_fixture.h"

namespace vorlex::testing {
namespace {

class StatementVersionsTest : public RemoteSessionTest {
 protected:
  void SetUp() override {
    RemoteSessionTest::SetUp();
    InstallRemoteStatementWire();
    // The script captures this fixture, so TearDown removes it before the base class takes the
    // rest down.
    Peer.SetScript(
        [this](TPeerLink& Link, const TPeerRequest& Request) { return Answer(Link, Request); });
  }
  void TearDown() override {
    Peer.SetScript(nullptr);
    RemoteSessionTest::TearDown();
  }

  // A server of Peer.Version: every statement is an INSERT into t with
  // three parameters, but for START TRANSACTION, which lists table t.
  bool Answer(TPeerLink& Link, const TPeerRequest& R) {
    // Read anew for each request, because the test changes Peer.Version between its cases. Codes
    // without a case return false with no reply sent from here.
    const std::int64_t Version = Peer.Version;
    std::vector<std::string> Items;
    switch (R.Code) {
      case REQUEST_OPENDATADIR:
        Items = {PeerItem<std::uint32_t>(1), PeerItem<std::uint8_t>(0)};
        break;
      case REQUEST_CREATESTMT:
        Items = {PeerItem<std::uint32_t>(5)};
        break;
      case REQUEST_PREPARESTMT:
        Prepared = R.Items;
        // Item 2 is the statement's text, and rfind with position 0 tests only its beginning. The
        // kind is kept in a member because the later execute reply depends on it.
        Kind = R.Items.at(2).rfind("START", 0) == 0 ? 18 : 2;
        Items = {PeerItem<std::uint8_t>(Kind), PeerItem<std::uint8_t>(0), PeerItem<std::uint8_t>(0),
                 PeerItem<std::uint8_t>(0)};
        // The optional items are appended in a fixed order, the parameter count before the table
        // name. Version 40000 gets neither, 40800 and 42500 get both.
        if (Version > 40300) Items.push_back(PeerItem<std::int32_t>(3));
        if (Version >= 40100) Items.push_back("t");
        break;
      case REQUEST_EXECUTESTMT: {
        Executed = R.Items;
        Items = {PeerItem<double>(0.25), PeerItem<std::int32_t>(7)};
        // The version is tested first because only newer requests carry the plan wish as item 2;
        // in an older request that place holds the first of the three other wishes. The 9 sent
        // ahead of the plan is the length of its text.
        if (Version >= 41100 && PeerValue<std::uint8_t>(R.Items.at(2)) != 0) {
          Items.push_back(PeerItem<std::int32_t>(9));
          Items.push_back("the plan.");
        }
        // The table list is a count followed by the names, here one table, t.
        if (Kind == 18 && Version >= 40600) {
          Items.push_back(PeerItem<std::int32_t>(1));
          Items.push_back("t");
        }
        break;
      }
      case REQUEST_FREESTMT:
      case REQUEST_CLOSEDATADIR:
        break;
      default:
        return false;
    }
    Link.Reply({.Code = 0, .Items = Items});
    return true;
  }

  std::uint8_t Kind = 0;
  std::vector<std::string> Prepared;
  std::vector<std::string> Executed;
};

TEST_F(StatementVersionsTest, OptionalItemsFollowTheServersVersion) {
  struct TCase {
    std::int64_t Version;
    std::size_t PrepareItems;  // handle, length, text, live, rows [, line, column]
    std::size_t ExecuteItems;  // handle, empty block [, plan], three wishes
    std::int32_t Parameters;
    std::string Target;
    std::string Plan;
  };
  // Version 40000 lies below each threshold in Answer, so the client is left with 0 parameters and
  // no target. 40800 passes those for count and table but not 41100 for the plan; 42500 passes
  // them all.
  const TCase Cases[] = {
      {40000, 5, 5, 0, "", ""},
      {40800, 5, 5, 3, "t", ""},
      {42500, 7, 6, 3, "t", "the plan."},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Version);
    // Set before the login, so that the whole session meets a server of one version.
    Peer.Version = Case.Version;
    LogIn();
    TDataDirectory* Database = Session->OpenDataDirectory("Remote", "", false, false, false);
    {
      // The inner block ends the statement's life before its database is closed below.
      TQueryStatement Statement(Database);
      Statement.PrepareStatement("INSERT INTO t VALUES (?, ?, ?)", 3, 9);
      EXPECT_EQ(Prepared.size(), Case.PrepareItems);
      // The line and column given to PrepareStatement travel only in the longer request, as its
      // last two items.
      if (Prepared.size() == 7) {
        EXPECT_EQ(PeerValue<std::int32_t>(Prepared[5]), 3);
        EXPECT_EQ(PeerValue<std::int32_t>(Prepared[6]), 9);
      }
      EXPECT_EQ(Statement.GetStatementKind(), 2);
      EXPECT_EQ(Statement.GetParameterCount(), Case.Parameters);
      EXPECT_EQ(Statement.GetTargetTableName(), Case.Target);
      std::string Plan;
      Statement.ExecuteStatement({}, {.GeneratePlan = true, .WantLog = true}, Plan);
      EXPECT_EQ(Executed.size(), Case.ExecuteItems);
      EXPECT_EQ(PeerValue<std::uint8_t>(Executed.back()), 1) << "the log is wished for";
      EXPECT_EQ(Plan, Case.Plan);
      EXPECT_EQ(Statement.GetRowsAffected(), 7);
      EXPECT_DOUBLE_EQ(Statement.GetExecutionTime(), 0.25);

      // A transaction's table list comes from servers that send it.
      Statement.PrepareStatement("START TRANSACTION", 1, 1);
      Statement.ExecuteStatement({}, {}, Plan);
      EXPECT_TRUE(Database->InTransaction);
      // The transaction starts with each version, but it is restricted to listed tables only where
      // the reply carried a list: not for 40000, but for 40800 and 42500.
      EXPECT_EQ(Database->RestrictedTransaction, Case.Version >= 40600);
      Database->RollbackTransaction(true);
    }
    // Closing and logging out ends the session, so the next case logs in anew under its own
    // version.
    Session->CloseDataDirectory(Database, false);
    Session->Logout();
  }
}

}  // namespace
}  // namespace vorlex::testing
