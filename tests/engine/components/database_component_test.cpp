// The database component: names and places, connecting by path, committed
// and rolled-back rows, and backup and restore with their events.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/database/data_directory.h"
#include "tests/engine/components/components_fixture.h"

namespace vorlex::testing {
namespace {

using DatabaseComponentTest = ComponentsTest;

// Drives a database component through naming, connecting, transactions, backup and restore,
// against engine components the fixture starts afresh for the test. The components are built
// without an owner, join the default session, and are given a name and directory before Open,
// since the directory is locked while the database is open. Rows then go in and out through Run
// and Count, which work on the open handle. Failures are compared by message text, where an empty
// string from DatabaseErrorOf means that nothing was raised.
TEST_F(DatabaseComponentTest, PlacesAreStoredWithForwardSlashesAndNoTrailingOne) {
  TVORLEXDatabase Database(nullptr);
  EXPECT_EQ(Database.GetSession(), Session());
  EXPECT_EQ(Database.GetSessionName(), "Default");
  struct TCase {
    std::string Given;
    std::string Directory;
    std::string Remote;
  } Cases[] = {
      {"/data/app/", "/data/app", "data/app"},
      {"\\data\\app\\\\", "/data/app", "data/app"},
      {"data/app", "data/app", "data/app"},
      {"//shared//", "//shared", "shared"},
  };
  for (const TCase& Case : Cases) {
    Database.SetDirectory(Case.Given);
    Database.SetRemoteDatabase(Case.Given);
    EXPECT_EQ(Database.GetDirectory(), Case.Directory) << Case.Given;
    EXPECT_EQ(Database.GetRemoteDatabase(), Case.Remote) << Case.Given;
  }
  // One slash and 300 letters make 301 characters, past the limit of 255. The message quotes the
  // path in full, so a shortened path would fail the comparison.
  const std::string Long = "/" + std::string(300, 'd');
  EXPECT_EQ(DatabaseErrorOf([&] { Database.SetDirectory(Long); }),
            "The path '" + Long + "' is longer than 255 characters and cannot be used");
}

TEST_F(DatabaseComponentTest, NamesAreCheckedInTheirSession) {
  TVORLEXDatabase Main(nullptr);
  Main.SetDatabaseName("Main");
  TVORLEXDatabase Second(nullptr);
  // Main is still alive and holds its name, and MAIN collides with it because case is ignored.
  // Names with a path separator are refused for an ordinary database; the backslash shows up as a
  // forward slash in the message, so it is converted before the check.
  const std::vector<std::pair<std::string, std::string>> Refused = {
      {"MAIN", "Database name 'MAIN' already exists"},
      {"/data/app", "Database name '/data/app' is not valid"},
      {"data\\app", "Database name 'data/app' is not valid"},
  };
  for (const auto& [Name, Message] : Refused) {
    EXPECT_EQ(DatabaseErrorOf([&] { Second.SetDatabaseName(Name); }), Message);
  }
  // The refusals above leave Second able to take a valid name.
  Second.SetDatabaseName("Memory");
  EXPECT_EQ(DatabaseErrorOf([&] {
              TVORLEXDatabase Unnamed(nullptr);
              Unnamed.Open();
            }),
            SDatabaseNameMissing);

  // A temporary database nobody uses gives its name up.
  TVORLEXDatabase* Temporary = Session()->OpenDatabase(Directory.Path());
  // Closing does not remove the temporary database from the session while connections are kept, so
  // its path is still taken as a name. The assertion that follows secures this starting point for
  // the takeover.
  Session()->CloseDatabase(Temporary);
  ASSERT_EQ(Session()->FindDatabase(Directory.Path()), Temporary);
  Session()->SetKeepConnections(false);
  TVORLEXDatabase Third(nullptr);
  // The temporary flag has to come before the name: a path is refused as the name of an ordinary
  // database, as the cases above show.
  Third.SetTemporary(true);
  Third.SetDatabaseName(Directory.Path());
  EXPECT_EQ(Session()->FindDatabase(Directory.Path()), &Third);

  TVORLEXDatabase Bound(nullptr);
  // An unknown session name is accepted when assigned and reported at Open, so components can be
  // set up before their session exists.
  EXPECT_EQ(DatabaseErrorOf([&] { Bound.SetSessionName("Nobody"); }), "");
  Bound.SetDatabaseName("B");
  EXPECT_EQ(DatabaseErrorOf([&] { Bound.Open(); }), "Session name 'Nobody' is not valid");
}

TEST_F(DatabaseComponentTest, TransactionsNeedAConnectionAndAreChecked) {
  TVORLEXDatabase Database(nullptr);
  Database.SetDatabaseName("Main");
  Database.SetDirectory(Directory.Path());
  EXPECT_EQ(DatabaseErrorOf([&] { Database.Commit(); }), SDatabaseClosed);
  EXPECT_EQ(DatabaseErrorOf([&] { Database.StartTransaction(); }), SDatabaseClosed);
  Database.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { Database.Commit(); }),
            "Database 'Main' has no active transaction");
  EXPECT_EQ(DatabaseErrorOf([&] { Database.Rollback(); }),
            "Database 'Main' has no active transaction");
  Database.StartTransaction();
  EXPECT_TRUE(Database.GetInTransaction());
  EXPECT_EQ(DatabaseErrorOf([&] { Database.StartTransaction(); }),
            "Database 'Main' already has an active transaction");
  // Connection settings are refused while the database is open, and the refusal leaves the running
  // transaction intact for the rollback below.
  EXPECT_EQ(DatabaseErrorOf([&] { Database.SetDirectory("/elsewhere"); }), SDatabaseOpen);
  EXPECT_EQ(DatabaseErrorOf([&] { Database.SetKeepTablesOpen(false); }), SDatabaseOpen);
  Database.Rollback();
  EXPECT_FALSE(Database.GetInTransaction());
}

TEST_F(DatabaseComponentTest, CommittedRowsStayAfterReopeningAndRolledBackOnesDoNot) {
  {
    TVORLEXDatabase Database(nullptr);
    Database.SetDatabaseName("Main");
    // The trailing backslash is there to be normalised: the directory is stored without it, and
    // the engine's data directory path ends in exactly one forward slash.
    Database.SetDirectory(Directory.Path() + "\\");
    std::vector<std::string> Events;
    Database.BeforeConnect = [&](TObject*) { Events.push_back("before"); };
    Database.AfterConnect = [&](TObject*) { Events.push_back("after"); };
    Database.Open();
    EXPECT_EQ(Events, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(Database.GetHandle()->DataDirectoryPath, Directory.Path() + "/");
    Run(Database, "CREATE TABLE items (n INTEGER)");

    Database.StartTransaction();
    EXPECT_EQ(Run(Database, "INSERT INTO items VALUES (1)"), 1);
    EXPECT_EQ(Run(Database, "INSERT INTO items VALUES (2)"), 1);
    Database.Commit();
    Database.StartTransaction();
    Run(Database, "INSERT INTO items VALUES (3)");
    // The uncommitted third row is visible inside its own transaction, so the count is 3 here and
    // falls back to the 2 committed rows after the rollback.
    EXPECT_EQ(Count(Database, "items"), 3);
    Database.Rollback();
    EXPECT_EQ(Count(Database, "items"), 2);

    // A restricted transaction over the listed table.
    const std::vector<std::string> Tables = {"items"};
    Database.StartTransaction(&Tables);
    Run(Database, "INSERT INTO items VALUES (4)");
    Database.Rollback();
    Database.Close();
    EXPECT_EQ(Database.GetHandle(), nullptr);
  }
  // The inner block has already destroyed the component, so nothing holds an engine handle when
  // the engine stops. Starting again means that the rows counted below come from the files on
  // disk. The private directory must be set again because SetUp did so for the earlier session.
  StopEngineComponents();
  StartEngineComponents();
  Session()->SetPrivateDir(Directory.Path());
  TVORLEXDatabase* Reopened = Session()->OpenDatabase(Directory.Path());
  EXPECT_EQ(Count(*Reopened, "items"), 2);
  // Two affected rows show that the survivors are 1 and 2; the count alone could not tell them
  // from the rolled-back 3 and 4.
  EXPECT_EQ(Run(*Reopened, "DELETE FROM items WHERE n IN (1, 2)"), 2);
}

TEST_F(DatabaseComponentTest, ARestoreIntoAFreshDirectoryReadsTheSameRowsBack) {
  TempDir Target;
  const std::string BackupFile = Directory / "data.bkp";
  {
    TVORLEXDatabase Source(nullptr);
    Source.SetDatabaseName("Source");
    Source.SetDirectory(Directory.Path());
    Source.Open();
    Run(Source, "CREATE TABLE items (n INTEGER, name VARCHAR(20))");
    for (int N = 1; N <= 25; ++N) {
      Run(Source,
          "INSERT INTO items VALUES (" + std::to_string(N) + ", 'item " + std::to_string(N) + "')");
    }
    // A table without rows checks that a restore recreates it, rather than skipping it for having
    // nothing to copy.
    Run(Source, "CREATE TABLE empty (n INTEGER)");

    // Without events the engine reports nothing, and nothing fails.
    EXPECT_TRUE(Source.Backup(Directory / "quiet.bkp", "quiet", 0, {"items"}));

    std::vector<std::string> Log;
    int Progress = 0;
    Source.OnBackupLog = [&](TObject* Sender, const std::string& Line) {
      EXPECT_EQ(Sender, &Source);
      Log.push_back(Line);
    };
    Source.OnBackupProgress = [&](TObject*, const std::string&, std::uint16_t) { ++Progress; };
    EXPECT_TRUE(Source.Backup(BackupFile, "nightly", 6, {"items", "empty"}));
    EXPECT_FALSE(Log.empty());
    EXPECT_GT(Progress, 0);

    std::string Description;
    // Starting from zero lets the check below prove that BackupInfo filled in the time.
    TDateTime When = 0;
    std::vector<std::string> Tables;
    EXPECT_TRUE(Source.BackupInfo(BackupFile, Description, When, Tables));
    EXPECT_EQ(Description, "nightly");
    EXPECT_GT(When, 0);
    EXPECT_EQ(Tables.size(), 2u);
  }

  TVORLEXDatabase Fresh(nullptr);
  Fresh.SetDatabaseName("Fresh");
  Fresh.SetDirectory(Target.Path());
  Fresh.Open();
  int Progress = 0;
  std::vector<std::string> Log;
  Fresh.OnRestoreProgress = [&](TObject*, const std::string&, std::uint16_t) { ++Progress; };
  EXPECT_TRUE(Fresh.Restore(BackupFile, {"items", "empty"}));
  EXPECT_GT(Progress, 0);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Count(Fresh, "items"), 25);
  EXPECT_EQ(Count(Fresh, "empty"), 0);
  // Matching both columns in one condition shows that number and name came back in the same row.
  EXPECT_EQ(Run(Fresh, "DELETE FROM items WHERE name = 'item 17' AND n = 17"), 1);

  // Backup and restore must both refuse the path before touching a file. The later look at its
  // first 255 characters makes sure that no backup was written under a cut-off name.
  const std::string Long = Target.Path() + "/" + std::string(260, 'b') + ".bkp";
  const std::string Message =
      "The path '" + Long + "' is longer than 255 characters and cannot be used";
  EXPECT_EQ(DatabaseErrorOf([&] { Fresh.Backup(Long, "", 0, {"items"}); }), Message);
  EXPECT_EQ(DatabaseErrorOf([&] { Fresh.Restore(Long, {"items"}); }), Message);
  EXPECT_FALSE(std::filesystem::exists(Long.substr(0, 255)));
  Fresh.Close();
  EXPECT_EQ(DatabaseErrorOf([&] { Fresh.Restore(BackupFile, {"items"}); }), SDatabaseClosed);
}

}  // namespace
}  // namespace vorlex::testing
