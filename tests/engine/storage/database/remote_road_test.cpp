// A database of a remote session: no lock file, and listing, existence and
// transaction calls go to the installed remote road before the local
// bookkeeping runs.
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/database/remote_database.h"
#include "tests/engine/storage/database/database_fixture.h"

namespace vorlex::testing {
namespace {

// Records every request as a line of text.
class TRecordingRequests : public TRemoteDatabaseRequests {
 public:
  // The handle goes into the log, so "names 9" proves that the request carried the handle given in
  // SetUp.
  void GetTableNames(TDataDirectory& Directory, std::vector<std::string>& List) override {
    Log.push_back("names " + std::to_string(Directory.RemoteHandle));
    List = {"remote1", "remote2"};
  }
  bool TableExists(TDataDirectory&, const std::string& Name) override {
    Log.push_back("exists " + Name);
    return Name == "there";
  }
  // A null list logs a bare "start"; a list of orders and people logs "start orders people",
  // keeping the caller's order.
  void StartTransaction(TDataDirectory&, const std::vector<std::string>* Tables) override {
    std::string Line = "start";
    if (Tables != nullptr) {
      for (const std::string& Name : *Tables) Line += " " + Name;
    }
    Log.push_back(Line);
  }
  // Both flags are logged as digits, End before ForceFlush, so "commit 11" means that both were
  // set.
  void CommitTransaction(TDataDirectory&, const TCommitOptions& Options) override {
    Log.push_back("commit " + std::to_string(Options.End) + std::to_string(Options.ForceFlush));
  }
  void RollbackTransaction(TDataDirectory&) override { Log.push_back("rollback"); }

  std::vector<std::string> Log;
};

class RemoteDatabaseTest : public DatabaseTest {
 protected:
  // The session must be remote before the database is made, because the database takes its kind at
  // construction.
  void SetUp() override {
    DatabaseTest::SetUp();
    Session->SetIsRemote(true);
    // The recorder replaces whatever was installed; the returned pointer is kept so that TearDown
    // can put it back.
    FPrevious = InstallRemoteDatabaseRequests(&Requests);
    Database = std::make_unique<TDataDirectory>(Session.get(), "Sales", "");
    Database->RemoteHandle = 9;
  }
  void TearDown() override {
    // The database goes while the recorder is still installed and the session still exists; only
    // then is the earlier road put back.
    Database.reset();
    InstallRemoteDatabaseRequests(FPrevious);
    DatabaseTest::TearDown();
  }

  TRecordingRequests Requests;
  std::unique_ptr<TDataDirectory> Database;

 private:
  TRemoteDatabaseRequests* FPrevious = nullptr;
};

TEST_F(RemoteDatabaseTest, ListingAndExistenceAskTheServer) {
  EXPECT_EQ(Database->Locks, nullptr);
  EXPECT_FALSE(Database->ReadOnly);
  // A remote database is named by its own name, where a local one is named by its directory.
  EXPECT_EQ(Database->GetProperDataDirectoryName(), "Sales");
  std::vector<std::string> Names;
  Database->ListTableNames(Names, false);
  EXPECT_EQ(Names, (std::vector<std::string>{"remote1", "remote2"}));
  EXPECT_TRUE(Database->DataTableExists("there", false, false));
  EXPECT_FALSE(Database->DataTableExists("gone", false, false));
  // Asking for registered tables only is answered from the local list: the server would say yes to
  // "there", yet the answer is false and the log gains no line.
  EXPECT_FALSE(Database->DataTableExists("there", true, false));
  EXPECT_EQ(Requests.Log, (std::vector<std::string>{"names 9", "exists there", "exists gone"}));
}

TEST_F(RemoteDatabaseTest, TransactionsSendTheirRequestsThenKeepTheirState) {
  const std::vector<std::string> List{"orders", "people"};
  Database->StartTransaction(false, &List);
  // The recorder only logs, so the state checked here is kept by the database object itself.
  EXPECT_TRUE(Database->InTransaction);
  EXPECT_TRUE(Database->RestrictedTransaction);
  EXPECT_EQ(Database->TransactionTables.size(), 2u);
  Database->StartTransaction(false);  // running already: no request
  // Only ForceFlush is given, yet the log shows "commit 11": End is true by default.
  Database->CommitTransaction({.ForceFlush = true});
  EXPECT_FALSE(Database->InTransaction);
  Database->CommitTransaction({.ForceFlush = true});  // none running: no request

  Database->StartTransaction(false);
  Database->RollbackTransaction(false);
  // The local-only calls send nothing.
  Database->StartTransaction(true);
  // NoServerRequest ends the transaction begun by the local-only start, so neither call adds a
  // line after "rollback".
  Database->CommitTransaction({.NoServerRequest = true});
  EXPECT_EQ(Requests.Log,
            (std::vector<std::string>{"start orders people", "commit 11", "start", "rollback"}));
}

TEST_F(RemoteDatabaseTest, WithoutARemoteRoadOperationsFailAsUnconnected) {
  // A null pointer leaves no road installed; TearDown still puts the earlier one back.
  InstallRemoteDatabaseRequests(nullptr);
  std::vector<std::string> Names;
  EXPECT_EQ(ErrorCodeOf([&] { Database->ListTableNames(Names, false); }), VORLEX_REMOTECONNECT);
  EXPECT_EQ(ErrorCodeOf([&] { Database->StartTransaction(false); }), VORLEX_REMOTECONNECT);
  // The request fails before the local state changes, so a failed start leaves no transaction
  // marked as running.
  EXPECT_FALSE(Database->InTransaction);

  // The error names the server, as every remote error does.
  Session->RemoteHost = "ledger.example";
  // The exception is caught by hand because ErrorCodeOf gives only the code, and this check needs
  // the server address and the message.
  try {
    Database->DataTableExists("orders", false, false);
    ADD_FAILURE() << "no error raised";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorServerAddress, "ledger.example");
    EXPECT_NE(std::string(E.what()).find("ledger.example"), std::string::npos) << E.what();
  }
}

}  // namespace
}  // namespace vorlex::testing
