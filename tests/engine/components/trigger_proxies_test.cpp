// The components that trigger handlers receive for engine objects no
// component made: none is made while no trigger event is assigned; then one
// session and one database component per engine object, made on first use,
// kept and freed by the engine objects themselves (in either order), never
// registered as sessions of the application and never taking the engine
// session's password callback.

#include <string>
#include <vector>

#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/component_session.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/components/components_fixture.h"

namespace vorlex::testing {
namespace {

bool AskNobody(std::intptr_t) {
  return false;
}

class TriggerProxies : public ComponentsTest {
 public:
  void TearDown() override {
    Engine()->AfterInsertTrigger = nullptr;
    if (Plain != nullptr) Engine()->DataEngine().CloseDataSession(Plain);
    ComponentsTest::TearDown();
  }
  // An engine session that no component started, with its own password
  // callback.
  TDataSession& StartPlain() {
    Engine()->SetActive(true);
    Engine()->DataEngine().StartDataSession(Plain);
    Plain->SetPasswordCallback(PasswordOwner, AskNobody);
    return *Plain;
  }
  static void Sql(TDataDirectory& Target, const std::string& Text) {
    TQueryStatement Statement(&Target);
    Statement.PrepareStatement(Text, 1, 1);
    std::string Plan;
    Statement.ExecuteStatement({}, {}, Plan);
  }
  void Record(TVORLEXSession* S, TVORLEXDatabase* D) {
    Sessions.push_back(S);
    Databases.push_back(D);
  }

  static constexpr std::intptr_t PasswordOwner = 4242;
  TDataSession* Plain = nullptr;
  std::vector<TVORLEXSession*> Sessions;
  std::vector<TVORLEXDatabase*> Databases;
};

TEST_F(TriggerProxies, AreMadeOnlyForTriggerEventsAndKeptByTheirEngineObjects) {
  TDataSession& S = StartPlain();
  const int Registered = Engine()->GetSessionCount();
  TDataDirectory* Opened =
      S.OpenDataDirectory("Plain", Directory.Path() + "/", false, false, false);
  Sql(*Opened, "CREATE TABLE t (v INTEGER)");
  Sql(*Opened, "INSERT INTO t VALUES (1)");
  EXPECT_EQ(S.ComponentSession, nullptr);
  EXPECT_EQ(Opened->ComponentDatabase, nullptr);

  Engine()->AfterInsertTrigger = [&](TVORLEXEngine*, TVORLEXSession* Session,
                                     TVORLEXDatabase* Database, const std::string& Table,
                                     TVORLEXRecord* Current) {
    EXPECT_EQ(Table, "t");
    EXPECT_NE(Current, nullptr);
    Record(Session, Database);
  };
  Sql(*Opened, "INSERT INTO t VALUES (2)");
  Sql(*Opened, "INSERT INTO t VALUES (3)");
  ASSERT_EQ(Sessions.size(), 2u);
  EXPECT_EQ(Sessions[0], Sessions[1]);
  EXPECT_EQ(Databases[0], Databases[1]);
  EXPECT_NE(S.ComponentSession, nullptr);
  EXPECT_NE(Opened->ComponentDatabase, nullptr);
  EXPECT_EQ(Sessions[0]->GetHandle(), &S);
  EXPECT_EQ(Databases[0]->GetHandle(), Opened);
  EXPECT_EQ(Databases[0]->GetSession(), Sessions[0]);
  EXPECT_EQ(Engine()->GetSessionCount(), Registered);
  EXPECT_EQ(S.PasswordCallback.Owner, PasswordOwner);
  EXPECT_EQ(S.PasswordCallback.Callback, AskNobody);

  // The database goes first: its component with it, the session's stays.
  S.CloseDataDirectory(Opened, false);
  EXPECT_EQ(Sessions[0]->GetDatabaseCount(), 0);
  Opened = S.OpenDataDirectory("Plain", Directory.Path() + "/", false, false, false);
  Sql(*Opened, "INSERT INTO t VALUES (4)");
  ASSERT_EQ(Sessions.size(), 3u);
  EXPECT_EQ(Sessions[2], Sessions[0]);
  EXPECT_EQ(Databases[2]->GetHandle(), Opened);
  // Then the session goes with its database still open: the session's
  // component frees the database's first (the sanitizer watches both).
  Engine()->DataEngine().CloseDataSession(Plain);
  Plain = nullptr;
}

TEST_F(TriggerProxies, ASessionStartedByAComponentIsShownThroughThatComponent) {
  auto Work = std::make_unique<TVORLEXSession>(nullptr);
  Work->SetSessionName("Work");
  auto Database = std::make_unique<TVORLEXDatabase>(Work.get());
  Database->SetDatabaseName("WorkDB");
  Database->SetDirectory(Directory.Path());
  Database->Open();
  Run(*Database, "CREATE TABLE t (v INTEGER)");
  Engine()->AfterInsertTrigger = [&](TVORLEXEngine*, TVORLEXSession* Session, TVORLEXDatabase* Db,
                                     const std::string&, TVORLEXRecord*) { Record(Session, Db); };
  Run(*Database, "INSERT INTO t VALUES (1)");
  ASSERT_EQ(Sessions.size(), 1u);
  EXPECT_EQ(Sessions[0], Work.get());
  EXPECT_EQ(Databases[0], Database.get());
  EXPECT_EQ(Work->GetHandle()->ComponentSession, nullptr);
  Database.reset();
  Work.reset();
}

}  // namespace
}  // namespace vorlex::testing
