// Several datasets of one remote session on the same table, against a server
// engine of the components in a process of its own on loopback ports: a
// live query beside a table, in either order, closed and opened again, a
// second table, a canned query and cached updates beside a live query. Each
// open must read the table's description where the server sends it, and
// every dataset reads the rows a local table reads over the files the
// server's table is a copy of. A server killed under open datasets is named
// by every failure that follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/dataset/vorlex_dataset.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/components/table/vorlex_table.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/components/query/far_database.h"
#include "tests/engine/components/query/query_fixture.h"
#include "tests/support/loopback/server_process.h"

namespace vorlex::testing {
namespace {

constexpr const char* User = "Ann";
constexpr const char* UserPassword = "ann secret";
constexpr int TaskCount = 40;

// The table every dataset reads, made in "Main": a primary and a secondary
// index, a memo, and enough fields that its description is a reply of
// several kilobytes.
void MakeTasks() {
  QueryTest::Exec(
      "CREATE TABLE Tasks (id INTEGER, name VARCHAR(30), hours FLOAT, minutes INTEGER, "
      "done BOOLEAN, note MEMO, PRIMARY KEY (id))");
  QueryTest::Exec("CREATE INDEX ByName ON Tasks (name)");
  for (int Id = 1; Id <= TaskCount; ++Id) {
    QueryTest::Exec("INSERT INTO Tasks VALUES (" + std::to_string(Id) + ", 'task " +
                    std::to_string(Id * 7 % TaskCount) + "', " + std::to_string(Id) + ".5, " +
                    std::to_string(Id * 13 % 60) + ", " + (Id % 2 == 0 ? "TRUE" : "FALSE") +
                    ", 'note of " + std::to_string(Id) + "')");
  }
}

// The datasets a case works with, by name: how each is made, the same way
// on the remote session and on the local table.
struct TDatasetKind {
  const char* Name;
  const char* SQL;  // null: a table component on Tasks
  bool Live = false;
  bool Prepared = false;  // prepared before it opens, so a close keeps it
};
const TDatasetKind Kinds[] = {
    {"table", nullptr},
    {"table2", nullptr},
    {"live", "SELECT * FROM Tasks", true},
    // A live result of some fields, which the server maps for the client.
    {"some", "SELECT name, id FROM Tasks WHERE id <= 12", true},
    {"prepared", "SELECT * FROM Tasks", true, true},
    {"canned", "SELECT * FROM Tasks", false},
};

class RemoteLiveTableTest : public QueryTest {
 public:
  void SetUp() override {
    std::filesystem::create_directories(Work);
    // The server's process starts without the engine components this one
    // is about to start.
    Server = std::make_unique<TServerProcess>(
        TServedDatabase{.User = User, .Password = UserPassword, .Name = "Work", .Folder = Work});
    ASSERT_GT(Server->MainPort(), 0);
    QueryTest::SetUp();
    // The server serves a copy of the files of the tasks in "Main", made
    // before any client may change them.
    MakeTasks();
    Database->Close();
    CopyTableFiles(Directory.Path(), {"Tasks"}, Work);
    Database->Open();
  }
  void TearDown() override {
    Datasets.clear();
    Databases.clear();
    QueryTest::TearDown();
    if (Server) {
      EXPECT_TRUE(Server->Stop());
    }
  }

  // A new remote session with the server's "Work" as its database; the
  // datasets made after it use it.
  void Connect(const std::string& Name, bool KeepTablesOpen = false) {
    // The server takes a few connections at a time: the case before ends
    // its session first.
    Datasets.clear();
    if (Remote != nullptr) {
      Databases.clear();
      Remote->Close();
    }
    Databases.push_back(OpenFarDatabase({.SessionName = Name,
                                         .Port = Server->MainPort(),
                                         .User = User,
                                         .Password = UserPassword,
                                         .KeepTablesOpen = KeepTablesOpen},
                                        &Remote));
  }
  // The dataset of that kind on the session connected last, made on first
  // use.
  TDataSet& Dataset(const TDatasetKind& Kind) {
    std::unique_ptr<TDataSet>& Found = Datasets[Kind.Name];
    if (Found == nullptr)
      Found = Make(Kind, Databases.back()->GetSessionName(), Databases.back()->GetDatabaseName());
    return *Found;
  }
  // The rows a dataset of that kind reads on the local table.
  static std::vector<std::string> Expected(const TDatasetKind& Kind) {
    std::unique_ptr<TDataSet> Copy = Make(Kind, "Default", "Main");
    Copy->Open();
    return Rows(*Copy);
  }
  static std::unique_ptr<TDataSet> Make(const TDatasetKind& Kind, const std::string& SessionName,
                                        const std::string& DatabaseName) {
    if (Kind.SQL == nullptr) {
      auto Table = std::make_unique<TVORLEXTable>(nullptr);
      Table->SetSessionName(SessionName);
      Table->SetDatabaseName(DatabaseName);
      Table->SetTableName("Tasks");
      return Table;
    }
    auto Query = std::make_unique<TVORLEXQuery>(nullptr);
    Query->SetSessionName(SessionName);
    Query->SetDatabaseName(DatabaseName);
    Query->SetRequestLive(Kind.Live);
    Query->SetSQLText(Kind.SQL);
    if (Kind.Prepared) Query->Prepare();
    return Query;
  }

  const std::string Work = Directory.Path() + "/work";
  std::unique_ptr<TServerProcess> Server;
  TVORLEXSession* Remote = nullptr;
  std::vector<std::unique_ptr<TVORLEXDatabase>> Databases;
  std::map<std::string, std::unique_ptr<TDataSet>> Datasets;
};

TEST_F(RemoteLiveTableTest, DatasetsOnOneTableOpenAndCloseInAnyOrderBesideEachOther) {
  // Each case runs on a session of its own: "+name" opens that dataset,
  // "-name" closes it; after every step each open dataset reads the rows
  // its twin on the local table reads.
  struct TCase {
    const char* What;
    std::vector<std::string> Steps;
    bool KeepTablesOpen = false;
  };
  const TCase Cases[] = {
      {"a table beside a live query", {"+live", "+table"}},
      {"a live query beside a table", {"+table", "+live"}},
      {"the live query closed and opened again",
       {"+live", "+table", "-live", "+live", "-table", "+table"}},
      {"the table closed and opened again",
       {"+table", "+live", "-table", "+table", "-live", "-table", "+table", "+live"}},
      {"everything closed, then a table", {"+live", "+table", "-table", "-live", "+table"}},
      {"tables kept open by the database",
       {"+table", "-table", "+live", "+table", "-live", "-table", "+table"},
       true},
      {"a second table", {"+live", "+table", "+table2", "-table", "+table", "-live", "+live"}},
      {"a live query of some fields",
       {"+some", "+table", "-some", "+some", "-table", "+table", "+live"}},
      {"a live query kept prepared while closed",
       {"+prepared", "+table", "-prepared", "-table", "+table", "+prepared", "-table", "+table"}},
      {"a canned query first", {"+canned", "+table", "+live", "-canned", "+table2"}},
  };

  std::map<std::string, std::vector<std::string>> Want;
  for (const TDatasetKind& Kind : Kinds) Want[Kind.Name] = Expected(Kind);
  ASSERT_EQ(Want["table"].size(), std::size_t{TaskCount});
  ASSERT_EQ(Want["some"].size(), 12u);
  int Made = 0;
  for (const auto& [What, Steps, KeepTablesOpen] : Cases) {
    SCOPED_TRACE(What);
    Connect("Case" + std::to_string(++Made), KeepTablesOpen);
    std::set<std::string> Open;
    for (const std::string& Step : Steps) {
      SCOPED_TRACE(Step);
      const std::string Name = Step.substr(1);
      const auto Kind = std::find_if(std::begin(Kinds), std::end(Kinds),
                                     [&](const TDatasetKind& K) { return Name == K.Name; });
      ASSERT_NE(Kind, std::end(Kinds));
      TDataSet& D = Dataset(*Kind);
      try {
        if (Step[0] == '+') {
          D.Open();
          Open.insert(Name);
        } else {
          D.Close();
          Open.erase(Name);
        }
        for (const std::string& Reading : Open) {
          SCOPED_TRACE(Reading);
          EXPECT_EQ(Rows(*Datasets[Reading]), Want[Reading]);
        }
      } catch (const std::exception& Failure) {
        // The case ends here; the next one starts on a session of its own.
        ADD_FAILURE() << Failure.what();
        break;
      }
    }
    Datasets.clear();
  }
}

// Cached changes to the tasks, applied: the row of id First renamed, the
// next one deleted, and a new row of id First + 100.
void ChangeThroughCache(TVORLEXDataSet& Tasks, int First, const std::string& Mark) {
  Tasks.BeginCachedUpdates();
  ASSERT_TRUE(Tasks.Locate("id", Variant(First), {}));
  Tasks.Edit();
  Tasks.FieldByName("name")->SetAsString("renamed by " + Mark);
  Tasks.Post();
  ASSERT_TRUE(Tasks.Locate("id", Variant(First + 1), {}));
  Tasks.Delete();
  Tasks.Append();
  Tasks.FieldByName("id")->SetAsInteger(First + 100);
  Tasks.FieldByName("name")->SetAsString("added by " + Mark);
  Tasks.Post();
  Tasks.ApplyCachedUpdates();
}

TEST_F(RemoteLiveTableTest, CachedChangesBesideALiveQueryReachTheTableAndTheQuery) {
  const TDatasetKind& TableKind = Kinds[0];
  const TDatasetKind& LiveKind = Kinds[2];
  ASSERT_STREQ(TableKind.Name, "table");
  ASSERT_STREQ(LiveKind.Name, "live");
  const std::vector<std::string> Before = Expected(TableKind);
  Connect("Cached");
  auto& Live = static_cast<TVORLEXDataSet&>(Dataset(LiveKind));
  auto& Tasks = static_cast<TVORLEXDataSet&>(Dataset(TableKind));
  Live.Open();
  Tasks.Open();
  // Through the table, then through the live query itself; each time the
  // same changes go through the local table.
  for (TVORLEXDataSet* Changing : {&Tasks, &Live}) {
    const bool ByTable = Changing == &Tasks;
    const std::string Mark = ByTable ? "table" : "query";
    const int First = ByTable ? 3 : 6;
    SCOPED_TRACE(Mark);
    {
      std::unique_ptr<TDataSet> Copy = Make(TableKind, "Default", "Main");
      Copy->Open();
      ChangeThroughCache(static_cast<TVORLEXDataSet&>(*Copy), First, Mark);
    }
    ChangeThroughCache(*Changing, First, Mark);
    const std::vector<std::string> After = Expected(TableKind);
    ASSERT_NE(After, Before);
    EXPECT_EQ(Rows(Tasks), After);
    Live.Refresh();
    EXPECT_EQ(Rows(Live), After);
    // A table opened after the changes reads them too.
    TDataSet& Second = Dataset(Kinds[1]);
    Second.Open();
    EXPECT_EQ(Rows(Second), After);
    Second.Close();
  }
}

// A server that dies under open datasets: the first failure, met by a read
// that finds the connection gone, names the server as every later one does,
// whichever operation meets it.
TEST_F(RemoteLiveTableTest, EveryFailureAfterTheServerIsKilledNamesTheServer) {
  Connect("Killed");
  TDataSet& Tasks = Dataset(Kinds[0]);
  TDataSet& Live = Dataset(Kinds[2]);
  Tasks.Open();
  Live.Open();
  Tasks.First();
  Live.First();
  // Killed and gone: its sockets are closed before the first step.
  Server->Kill();
  Server.reset();
  struct TStep {
    const char* What;
    std::function<void()> Run;
  };
  const TStep Steps[] = {
      {"read next", [&] { Tasks.Next(); }},
      {"read next again", [&] { Tasks.Next(); }},
      {"read next of a live query", [&] { Live.Next(); }},
      {"refresh", [&] { Tasks.Refresh(); }},
      {"edit and post",
       [&] {
         Tasks.Edit();
         Tasks.FieldByName("name")->SetAsString("lost");
         Tasks.Post();
       }},
      {"open another table", [&] { Dataset(Kinds[1]).Open(); }},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.What);
    try {
      Step.Run();
      ADD_FAILURE() << "no failure";
    } catch (const EVORLEXEngineError& E) {
      // The connection cannot be made again; a request that went out before
      // the close was seen finds it lost.
      EXPECT_TRUE(E.ErrorCode == VORLEX_REMOTECONNECT || E.ErrorCode == VORLEX_REMOTECOMMLOST)
          << E.what();
      EXPECT_EQ(E.ErrorServerAddress, "127.0.0.1");
      EXPECT_NE(std::string(E.what()).find("database server at '127.0.0.1'"), std::string::npos)
          << E.what();
    }
    if (Tasks.State() == dsEdit) Tasks.Cancel();
  }
}

}  // namespace
}  // namespace vorlex::testing
