// The query tests' setting run twice: once on the local database "Main",
// once on a database server's, reached over the loopback from a remote
// session (GetParam() tells which). The server runs in a second process and
// serves the folder Work; a test makes its tables locally, in "Main", and
// Serve() hands copies of them to the server before the case's work starts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "tests/engine/components/query/far_database.h"
#include "tests/engine/components/query/query_fixture.h"
#include "tests/support/loopback/server_process.h"

namespace vorlex::testing {

struct TPlaceOptions {
  // The databases keep their tables open from one statement to the next.
  bool KeepTablesOpen = false;
};

class PlaceTest : public QueryTest, public ::testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    if (OnServer()) {
      std::filesystem::create_directories(Work);
      // The server's process starts without the engine components this one
      // is about to start.
      Server = std::make_unique<TServerProcess>(
          TServedDatabase{.User = "Ann", .Password = "Secret", .Name = "Work", .Folder = Work});
      ASSERT_GT(Server->MainPort(), 0);
    }
    QueryTest::SetUp();
  }
  void TearDown() override {
    Remote.reset();
    QueryTest::TearDown();
    if (Server) {
      EXPECT_TRUE(Server->Stop());
    }
  }

  bool OnServer() const { return GetParam(); }
  // The names the components reach the case's database by.
  std::string SessionName() const { return OnServer() ? "Far" : "Default"; }
  std::string PlaceDatabase() const { return OnServer() ? "FarWork" : "Main"; }

  // From here on the case works on its database: on a server, the tables
  // Names made in "Main" are copied to the server's folder first.
  void Serve(const std::vector<std::string>& Names, const TPlaceOptions& Options = {}) {
    Database->Close();
    Database->SetKeepTablesOpen(Options.KeepTablesOpen);
    if (!OnServer()) return;
    CopyTableFiles(Directory.Path(), Names, Work);
    Remote = OpenFarDatabase({.Port = Server->MainPort(),
                              .User = "Ann",
                              .Password = "Secret",
                              .KeepTablesOpen = Options.KeepTablesOpen});
  }

  // A query on the case's database (not opened).
  std::unique_ptr<TVORLEXQuery> On(const std::string& SQL, bool Live = false) const {
    auto Query = std::make_unique<TVORLEXQuery>(nullptr);
    Query->SetSessionName(SessionName());
    Query->SetDatabaseName(PlaceDatabase());
    Query->SetRequestLive(Live);
    Query->SetSQLText(SQL);
    return Query;
  }
  void Run(const std::string& SQL) const { On(SQL)->ExecSQL(); }
  // Every row of a table of the case's database in id order.
  std::vector<std::string> Read(const std::string& Table) const {
    auto Query = On("SELECT * FROM " + Table + " ORDER BY id");
    Query->Open();
    return Rows(*Query);
  }

  // The names of the two runs, for INSTANTIATE_TEST_SUITE_P.
  static std::string PlaceName(const ::testing::TestParamInfo<bool>& Info) {
    return Info.param ? "OnAServer" : "Local";
  }

  const std::string Work = Directory.Path() + "/work";
  std::unique_ptr<TServerProcess> Server;
  std::unique_ptr<TVORLEXDatabase> Remote;
};

}  // namespace vorlex::testing
