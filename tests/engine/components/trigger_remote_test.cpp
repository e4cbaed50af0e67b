// Trigger and error events of a server engine: a client's writes over the
// loopback reach the server engine's handlers on the server's thread for
// that client, with components made for the server's session and database;
// a before trigger's change is what the client reads back, a failing
// handler's error is what the client gets, and an error handler's retry
// repeats the client's write with the handler's change.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_record.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/components/remote_writer.h"
#include "tests/support/loopback/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

class RemoteTriggers : public ::testing::Test {
 public:
  void SetUp() override {
    StartEngineComponents();
    StartLoopbackServer("TriggerServer", Directory.Path());
    ServeDatabaseTo("Ann", "Secret", "Work", Directory.Path());
    RunLocalSql(Directory.Path(),
                "CREATE TABLE jobs (id INTEGER, name VARCHAR(20), PRIMARY KEY (id))");
  }
  void TearDown() override {
    TVORLEXEngine& E = *Engine();
    E.BeforeInsertTrigger = nullptr;
    E.BeforeUpdateTrigger = nullptr;
    E.OnInsertError = nullptr;
    StopLoopbackServer();
    StopEngineComponents();
  }
  static std::string Name(TVORLEXRecord& Record) { return Record.FieldValues("name").AsString(); }

  TempDir Directory;
};

TEST_F(RemoteTriggers, ServerHandlersChangeRefuseAndRetryAClientsWrites) {
  TVORLEXEngine& E = *Engine();
  std::vector<TVORLEXSession*> Sessions;
  E.BeforeInsertTrigger = [&](TVORLEXEngine*, TVORLEXSession* S, TVORLEXDatabase* D,
                              const std::string& Table, TVORLEXRecord* Record) {
    // The server's session for the client, shown through a component of
    // its own that holds the server's database for it.
    Sessions.push_back(S);
    EXPECT_NE(S, Session());
    EXPECT_TRUE(S->GetActive());
    EXPECT_EQ(D->GetSession(), S);
    EXPECT_EQ(Table, "jobs");
    if (Name(*Record) == "refused") throw std::runtime_error("no refusals here");
    Record->SetFieldValues("name", Variant(Name(*Record) + " (seen)"));
  };
  E.BeforeUpdateTrigger = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*, const std::string&,
                              TVORLEXRecord* Record) {
    Record->SetFieldValues("name", Variant(Name(*Record) + " (renamed)"));
  };
  E.OnInsertError = [&](TVORLEXEngine*, TVORLEXSession*, TVORLEXDatabase*, const std::string&,
                        TVORLEXRecord* Record, const std::exception&, TDataAction& Action) {
    // A taken id: the record gets a free one and the write is repeated.
    if (Record->FieldValues("id").AsInteger() != 1) return;
    Record->SetFieldValues("id", Variant(3));
    Action = daRetry;
  };

  TRemoteWriter Client(ServerMainPort(), "Ann", "Secret", "Work", "jobs");
  EXPECT_EQ(Client.Append(1, "first"), 0);
  EXPECT_EQ(Client.Append(2, "refused"), VORLEX_TRIGGERERROR);
  EXPECT_EQ(Client.Append(1, "again"), 0);
  EXPECT_EQ(Client.RenameFirst("one"), 0);
  EXPECT_EQ(Client.Rows(), (std::vector<std::string>{"1|one (renamed)", "3|again (seen) (seen)"}));
  // One component for the server's session, made on first use and kept.
  ASSERT_EQ(Sessions.size(), 4u);
  for (TVORLEXSession* S : Sessions) EXPECT_EQ(S, Sessions[0]);
}

}  // namespace
}  // namespace vorlex::testing
