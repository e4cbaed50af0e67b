// The configuration store's operations: checks, rights, lists and changes.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/sql/model/sql_enums.h"
#include "tests/engine/server/config/config_fixture.h"

namespace vorlex::testing {
namespace {

using ConfigurationTest = ConfigTest;

// Starts from the defaults of the settings record and sets four fields, so a call with just a
// password gives an ordinary user with room for 100 connections. The cases then name only the
// values they depend on.
TConfigUserSettings UserWith(const std::string& Password, bool Administrator = false,
                             std::uint16_t MaxConnections = 100) {
  TConfigUserSettings Settings;
  Settings.Password = Password;
  Settings.Description = "user";
  Settings.Administrator = Administrator;
  Settings.MaxConnections = MaxConnections;
  return Settings;
}

// Mask for a single right; callers join several with |. Right must lie in 0..31, as shifting a
// 32-bit value by more is undefined. The full set checked below, 0x7FF, is bits 0 to 10.
constexpr std::uint32_t Bit(int Right) {
  return std::uint32_t{1} << Right;
}

// Local time is the process's time zone: fix it for the event's run times.
class UtcZone {
 public:
  UtcZone() {
    // The old value is copied into FOld before setenv runs, because the pointer from getenv may
    // not survive a change of the variable. UTC0 names a zone with no offset, and tzset makes the
    // C library take it up.
    const char* Old = std::getenv("TZ");
    FHad = Old != nullptr;
    if (FHad) FOld = Old;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  // Puts the zone back for the tests that run later in the same process. A variable that was
  // absent is removed again, not set to an empty text, and tzset must follow in either case.
  ~UtcZone() {
    if (FHad) {
      ::setenv("TZ", FOld.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Tells a TZ that was absent from one that was set but empty; FOld is empty in both cases and
  // cannot tell them apart.
  bool FHad = false;
  std::string FOld;
};

// 2024-03-10 in date-time days (from 1899-12-30).
constexpr double March10 = 45361;

// One row of the table below. Name labels a failure through SCOPED_TRACE; Check gets a store and a
// directory made for this row alone, so it may change both without disturbing its neighbours.
struct EdgeCase {
  const char* Name;
  std::function<void(TConfiguration&, const TempDir&)> Check;
};

// The rows do not depend on each other or on their order. An ASSERT_ that fails inside a row
// leaves just that lambda, so the loop at the end still runs the rows after it.
TEST_F(ConfigurationTest, EdgeCasesOfTheStore) {
  const std::vector<EdgeCase> Cases = {
      {"no authorized address refuses every address",
       [](TConfiguration& Config, const TempDir&) {
         // The settings are edited in a local record and handed back through ModifyServer, so the
         // fields a row leaves alone keep the values the store had.
         TConfigServerSettings Settings = Config.GetServer();
         Settings.AuthorizedAddresses.clear();
         Config.ModifyServer(Settings);
         EXPECT_FALSE(Config.CheckIPAddress("127.0.0.1"));
         // With an empty list there is no pattern to match, and that means refusal, not free
         // entry. An empty address gets the same answer.
         EXPECT_FALSE(Config.CheckIPAddress(""));
       }},
      {"a blocked pattern wins over an authorized one",
       [](TConfiguration& Config, const TempDir&) {
         TConfigServerSettings Settings = Config.GetServer();
         Settings.AuthorizedAddresses = {"*"};
         Settings.BlockedAddresses = {"192.168.1.*"};
         Config.ModifyServer(Settings);
         EXPECT_FALSE(Config.CheckIPAddress("192.168.1.20"));
         EXPECT_TRUE(Config.CheckIPAddress("10.0.0.1"));
         EXPECT_TRUE(Config.CheckIPAddress("192.168.10.1"));
       }},
      {"authorized patterns match whole addresses",
       [](TConfiguration& Config, const TempDir&) {
         TConfigServerSettings Settings = Config.GetServer();
         Settings.AuthorizedAddresses = {"10.0.*.1", "172.16.0.5"};
         Settings.BlockedAddresses.clear();
         Config.ModifyServer(Settings);
         EXPECT_TRUE(Config.CheckIPAddress("10.0.77.1"));
         EXPECT_FALSE(Config.CheckIPAddress("10.0.77.12"));
         EXPECT_TRUE(Config.CheckIPAddress("172.16.0.5"));
         EXPECT_FALSE(Config.CheckIPAddress("172.16.0.50"));
       }},
      {"login: the name in any case, the password byte for byte",
       [](TConfiguration& Config, const TempDir&) {
         ASSERT_TRUE(Config.AddUser("Carol", UserWith("Secret")));
         EXPECT_TRUE(Config.LoginUser("cAROL", "Secret"));
         EXPECT_FALSE(Config.LoginUser("Carol", "secret"));
         EXPECT_FALSE(Config.LoginUser("Carol", "Secret "));
         EXPECT_FALSE(Config.LoginUser("Carl", "Secret"));
       }},
      {"a user's connection limit, and no count below zero",
       [](TConfiguration& Config, const TempDir&) {
         ASSERT_TRUE(Config.AddUser("Solo", UserWith("pw", false, 1)));
         // A disconnection without a connection leaves the count at 0. Were it to reach -1, the
         // user with a limit of 1 could then hold two connections.
         Config.DisconnectUser("Solo");
         EXPECT_EQ(Config.ConnectionCount("Solo"), 0);
         // This call does more than check: when it answers true it has also counted the
         // connection. The second call, with the name in another case, meets the same count of 1,
         // is refused and leaves the count as it is.
         EXPECT_TRUE(Config.CheckUserMaxConnections("Solo"));
         EXPECT_FALSE(Config.CheckUserMaxConnections("solo"));
         EXPECT_EQ(Config.ConnectionCount("Solo"), 1);
         Config.DisconnectUser("SOLO");
         EXPECT_TRUE(Config.CheckUserMaxConnections("Solo"));
         // A name that is no user is refused, and its count has no value at all, which keeps it
         // apart from a user who has 0 connections.
         EXPECT_FALSE(Config.CheckUserMaxConnections("Nobody"));
         EXPECT_FALSE(Config.ConnectionCount("Nobody").has_value());
       }},
      {"the first matching pattern in sorted order gives the rights",
       [](TConfiguration& Config, const TempDir&) {
         // Starts as a question mark so that the empty text afterwards proves that AddDatabase
         // cleared it, and not that it was left untouched.
         std::string Invalid = "?";
         ASSERT_TRUE(Config.AddDatabase("Sales", "", "", Invalid));
         EXPECT_EQ(Invalid, "");
         // The patterns are added out of order on purpose of the check: the rights must follow the
         // sorted order, not the order of adding, and they are taken from one pattern, not joined
         // from several.
         ASSERT_TRUE(Config.AddDatabaseUser("Sales", "Admin", TConfiguration::GetAdminRights()));
         ASSERT_TRUE(Config.AddDatabaseUser("Sales", "*", Bit(drRead)));
         ASSERT_TRUE(Config.AddDatabaseUser("Sales", "b*", Bit(drInsert)));
         ASSERT_TRUE(Config.AddDatabaseUser("Sales", "Dave", TConfiguration::GetAdminRights()));
         ASSERT_TRUE(Config.AddUser("Dave", UserWith("pw")));
         // "*" sorts before "Admin", "b*" and "Dave": its rights win.
         EXPECT_EQ(Config.GetDatabaseRights("Dave", "Sales"), Bit(drRead));
         // No user of this name was added in this row. The rights come from matching the name
         // against the patterns, and neither the user nor the database has to be spelled as it was
         // stored.
         EXPECT_EQ(Config.GetDatabaseRights("bob", "sales"), Bit(drRead));
         ASSERT_TRUE(Config.DeleteDatabaseUser("Sales", "*"));
         // With the star gone, b* is the first pattern that fits Bob. Dave now reaches his own
         // entry, and Zoe, whom no pattern fits, gets 0.
         EXPECT_EQ(Config.GetDatabaseRights("Bob", "Sales"), Bit(drInsert));
         EXPECT_EQ(Config.GetDatabaseRights("dave", "Sales"), TConfiguration::GetAdminRights());
         EXPECT_EQ(Config.GetDatabaseRights("Zoe", "Sales"), 0u);
         std::vector<std::string> Patterns;
         ASSERT_TRUE(Config.GetDatabaseUserList("SALES", Patterns));
         // The order ignores case: by plain byte values Dave would come before b*, because
         // capitals have the lower codes.
         EXPECT_EQ(Patterns, (std::vector<std::string>{"Admin", "b*", "Dave"}));
       }},
      {"an administrator holds every right, on every database",
       [](TConfiguration& Config, const TempDir&) {
         std::string Invalid;
         ASSERT_TRUE(Config.AddDatabase("Closed", "", "", Invalid));
         EXPECT_EQ(Config.GetDatabaseRights("admin", "Closed"), 0x7FFu);
         // The administrator's rights are answered without regard to the database, so even a name
         // that does not exist gives the full set of eleven bits.
         EXPECT_EQ(Config.GetDatabaseRights("admin", "Missing"), 0x7FFu);
         ASSERT_TRUE(Config.AddUser("Eve", UserWith("pw")));
         EXPECT_EQ(Config.GetDatabaseRights("Eve", "Closed"), 0u);
         std::string Path;
         EXPECT_TRUE(Config.CheckForDatabase("Admin", "Closed", Path));
         EXPECT_FALSE(Config.CheckForDatabase("Eve", "Closed", Path));
         // The right to insert does not open the database; Eve still is refused. Only when the
         // read bit joins it, through the change below, does CheckForDatabase answer true.
         ASSERT_TRUE(Config.AddDatabaseUser("Closed", "E*", Bit(drInsert)));
         EXPECT_FALSE(Config.CheckForDatabase("Eve", "Closed", Path));
         // The pattern itself is looked up without regard to case, so e* changes the entry added
         // as E*.
         ASSERT_TRUE(Config.ModifyDatabaseUser("Closed", "e*", Bit(drInsert) | Bit(drRead)));
         EXPECT_TRUE(Config.CheckForDatabase("Eve", "Closed", Path));
         std::vector<std::string> Visible;
         Config.GetDatabaseList("Eve", true, Visible);
         // The list is added to and not cleared, so the two calls leave the name twice. Eve sees
         // the database with either value of the flag, since her rights now include reading.
         Config.GetDatabaseList("Eve", false, Visible);
         EXPECT_EQ(Visible, (std::vector<std::string>{"Closed", "Closed"}));
       }},
      {"procedures: execute through a pattern or as administrator",
       [](TConfiguration& Config, const TempDir&) {
         ASSERT_TRUE(Config.AddProcedure("Nightly", "runs at night"));
         ASSERT_TRUE(Config.AddProcedure("Other", ""));
         EXPECT_FALSE(Config.AddProcedure("NIGHTLY", ""));
         ASSERT_TRUE(Config.AddUser("Fred", UserWith("pw")));
         EXPECT_FALSE(Config.CheckForProcedure("Fred", "Nightly"));
         ASSERT_TRUE(Config.AddProcedureUser("Nightly", "F*", Bit(prExecute)));
         // The pattern F* is already there and differs only in case, so this is a duplicate; its
         // rights of 0 must not replace those of the first entry, as the checks below show.
         EXPECT_FALSE(Config.AddProcedureUser("Nightly", "f*", 0));
         EXPECT_TRUE(Config.CheckForProcedure("Fred", "nightly"));
         // Nobody was given a right to this procedure; the administrator needs no entry. Fred has
         // none either, so his list further down holds just the other procedure.
         EXPECT_TRUE(Config.CheckForProcedure("Admin", "Other"));
         std::vector<std::string> List;
         Config.GetProcedureList("Fred", true, List);
         EXPECT_EQ(List, std::vector<std::string>{"Nightly"});
         std::string Description;
         ASSERT_TRUE(Config.GetProcedure("nightly", Description));
         EXPECT_EQ(Description, "runs at night");
         std::uint32_t Rights = 0;
         EXPECT_TRUE(Config.GetProcedureUser("Nightly", "F*", Rights));
         EXPECT_EQ(Rights, Bit(prExecute));
         EXPECT_FALSE(Config.ModifyProcedureUser("Missing", "F*", 0));
         EXPECT_TRUE(Config.DeleteProcedure("Nightly"));
         EXPECT_FALSE(Config.CheckForProcedure("Fred", "Nightly"));
       }},
      {"an empty path touches no disk; a file in the way is named and changes nothing",
       [](TConfiguration& Config, const TempDir& Directory) {
         std::string Invalid = "?";
         EXPECT_TRUE(Config.AddDatabase("Empty", "", "", Invalid));
         EXPECT_EQ(Invalid, "");
         const std::string Blocker = Directory / "file";
         WriteText(Blocker, "not a directory");
         // The folder cannot be made because a part of its path is a file. The message names both
         // the path asked for and the part that stands in the way.
         EXPECT_FALSE(Config.AddDatabase("Bad", "", Blocker + "/sub/dir", Invalid));
         EXPECT_EQ(Invalid, "the database folder " + Blocker + "/sub/dir lies below " + Blocker +
                                ", which is not a folder");
         // The refused database must not have been entered in the list before its folder was
         // tried.
         std::vector<std::string> Names;
         Config.GetAllDatabaseList(Names);
         EXPECT_EQ(Names, std::vector<std::string>{"Empty"});
         // The new description comes with a path that is refused, so neither may be stored: the
         // read below still finds both empty. The question marks there prove that GetDatabase
         // wrote its results.
         EXPECT_FALSE(Config.ModifyDatabase("Empty", "d", Blocker, Invalid));
         EXPECT_EQ(Invalid, "the database folder " + Blocker + " is a file, not a folder");
         std::string Description = "?", Path = "?";
         ASSERT_TRUE(Config.GetDatabase("Empty", Description, Path));
         EXPECT_EQ(Description, "");
         EXPECT_EQ(Path, "");
         EXPECT_FALSE(Config.ModifyDatabase("Missing", "d", "", Invalid));
         // A missing database also answers false, but with an empty text, so a caller can tell it
         // from a problem with the folder. The message of the earlier call does not linger.
         EXPECT_EQ(Invalid, "");
       }},
      {"paths are created, stored with '/' and handed out absolute",
       [](TConfiguration& Config, const TempDir& Directory) {
         std::string Invalid;
         // Both data and one are missing at this point, so the check with stat shows that the
         // backslashes were taken as separators and that each level was created.
         const std::string Windows = Directory.Path() + "\\data\\one";
         ASSERT_TRUE(Config.AddDatabase("One", "first", Windows, Invalid));
         struct stat Info {};
         EXPECT_EQ(::stat((Directory / "data/one").c_str(), &Info), 0);
         std::string Description, Path;
         ASSERT_TRUE(Config.GetDatabase("ONE", Description, Path));
         EXPECT_EQ(Path, Directory / "data/one");
         std::string Expanded;
         ASSERT_TRUE(Config.CheckForDatabase("Admin", "one", Expanded));
         EXPECT_EQ(Expanded, Directory / "data/one");
         // A relative path is resolved against the current directory of the process, and the part
         // that goes up is folded away: rel/../here becomes here below that directory.
         ASSERT_TRUE(Config.ModifyDatabase("One", "first", "rel/../here", Invalid));
         ASSERT_TRUE(Config.CheckForDatabase("Admin", "one", Expanded));
         EXPECT_EQ(Expanded, OSGetCurrentDirectory() + "/here");
         ASSERT_TRUE(Config.ModifyDatabase("One", "first", "", Invalid));
       }},
      {"a daily event begun at 01:00 for 22:00 runs for yesterday's 22:00",
       [](TConfiguration& Config, const TempDir&) {
         // Must come before the first use of local time in this row, since the start times of
         // events are read in the zone of the process.
         UtcZone Zone;
         TConfigEventSettings Daily;
         Daily.RunType = rtDaily;
         // Times of day are fractions of a day: 22/24 is about 0.9167. The hourly event copies
         // this start time, which lets the row show that its last run does not follow it.
         Daily.StartTime = 22.0 / 24;
         ASSERT_TRUE(Config.AddEvent("Daily", Daily));
         TConfigEventSettings Hourly = Daily;
         Hourly.RunType = rtHourly;
         ASSERT_TRUE(Config.AddEvent("Hourly", Hourly));
         // 2024-03-10 01:00 UTC.
         const auto At = std::chrono::system_clock::time_point{} + std::chrono::seconds(1710032400);
         TFixedClockScope Clock(At);
         // Checks the premise before the events use it: 01:00 is 1/24 of a day, so the clock must
         // read about 45361.0417. A wrong zone fails at this line and not in the results below.
         ASSERT_DOUBLE_EQ(OSLocalDateTime(), March10 + 1.0 / 24);
         const bool WasModified = Config.Modified();
         ASSERT_TRUE(Config.ModifyEventInProgress("daily", true));
         ASSERT_TRUE(Config.ModifyEventInProgress("Hourly", true));
         // Marking an event as running is a passing state of the server and does not count as a
         // change of the configuration.
         EXPECT_EQ(Config.Modified(), WasModified);
         TConfigEventSettings Read;
         double LastRun = -1;
         bool InProgress = false;
         ASSERT_TRUE(Config.GetEvent("Daily", Read, LastRun, InProgress));
         EXPECT_TRUE(InProgress);
         // Beginning a run does not record it: the last run stays 0 until ModifyEventLastRun is
         // called. The -1 it started from shows that the value was read.
         EXPECT_EQ(LastRun, 0);
         ASSERT_TRUE(Config.ModifyEventLastRun("Daily"));
         ASSERT_TRUE(Config.ModifyEventLastRun("Hourly"));
         ASSERT_TRUE(Config.ModifyEventInProgress("Daily", false));
         ASSERT_TRUE(Config.GetEvent("Daily", Read, LastRun, InProgress));
         EXPECT_FALSE(InProgress);
         // At 01:00 today's 22:00 has not come yet, so the run belongs to the day before: 45361 -
         // 1 + 0.9167 gives 45360.9167. Ending the run has not altered it.
         EXPECT_NEAR(LastRun, March10 - 1 + 22.0 / 24, 1e-9);
         ASSERT_TRUE(Config.GetEvent("Hourly", Read, LastRun, InProgress));
         // An hourly event records the time of the clock, 45361.0417, and not its start time.
         EXPECT_NEAR(LastRun, March10 + 1.0 / 24, 1e-9);
         // At 23:00 the same day's 22:00.
         TFixedClockScope Later(At + std::chrono::hours(22));
         ASSERT_TRUE(Config.ModifyEventInProgress("Daily", true));
         ASSERT_TRUE(Config.ModifyEventLastRun("Daily"));
         ASSERT_TRUE(Config.GetEvent("Daily", Read, LastRun, InProgress));
         EXPECT_NEAR(LastRun, March10 + 22.0 / 24, 1e-9);
         // Neither a run's state nor its time can be set for an event that is not in the list.
         EXPECT_FALSE(Config.ModifyEventInProgress("Missing", true));
       }},
  };
  for (const EdgeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Declared before the store, so the store is destroyed first and the directory it writes to
    // still exists at that moment.
    TempDir Place;
    auto Config = Open(DefaultServerConfigPassword, Place / "dbsrvr.scf");
    Case.Check(*Config, Place);
    // Refusals in the rows are reported through results and messages to the caller; none of them
    // may reach the log.
    EXPECT_TRUE(TakeLog().empty());
  }
}

// Goes through the changes by name and checks what they answer for a name that is missing or
// already taken, in any case of letters, and that such an answer leaves the store as it was.
TEST_F(ConfigurationTest, ChangesAnswerFalseForMissingOrPresentNames) {
  auto Config = Open();
  EXPECT_FALSE(Config->AddUser("ADMIN", UserWith("x")));
  EXPECT_FALSE(Config->ModifyUser("Nobody", UserWith("x")));
  EXPECT_FALSE(Config->ModifyUserPassword("Nobody", "x"));
  EXPECT_FALSE(Config->DeleteUser("Nobody"));
  TConfigUserSettings Read;
  EXPECT_FALSE(Config->GetUser("Nobody", Read));
  // None of the refused calls may mark the store as changed or write it. The file does not exist
  // yet because opening a store without one does not create it.
  EXPECT_FALSE(Config->Modified());
  EXPECT_FALSE(std::filesystem::exists(FileName()));

  ASSERT_TRUE(Config->AddUser("zed", UserWith("one", true, 7)));
  // Replaces the password alone. The read below finds the administrator flag and the limit of 7 as
  // they were, in contrast to ModifyUser, which replaces the whole record and so takes the flag
  // away.
  ASSERT_TRUE(Config->ModifyUserPassword("ZED", "two"));
  ASSERT_TRUE(Config->GetUser("Zed", Read));
  EXPECT_EQ(Read.Password, "two");
  EXPECT_TRUE(Read.Administrator);
  EXPECT_EQ(Read.MaxConnections, 7);
  EXPECT_TRUE(Config->CheckForAdministrator("zed"));
  ASSERT_TRUE(Config->ModifyUser("zed", UserWith("three")));
  EXPECT_FALSE(Config->CheckForAdministrator("zed"));
  // The name keeps the spelling it was added with, although later calls used ZED and Zed.
  EXPECT_EQ(Users(*Config), (std::vector<std::string>{"Admin", "zed"}));

  std::string Invalid;
  EXPECT_FALSE(Config->AddDatabaseUser("Nowhere", "*", 1));
  ASSERT_TRUE(Config->AddDatabase("Db", "", "", Invalid));
  EXPECT_FALSE(Config->AddDatabase("DB", "", "", Invalid));
  // Changing a pattern does not add it: the read and the deletion that follow still find nothing.
  EXPECT_FALSE(Config->ModifyDatabaseUser("Db", "*", 1));
  std::uint32_t Rights = 0;
  EXPECT_FALSE(Config->GetDatabaseUser("Db", "*", Rights));
  EXPECT_FALSE(Config->DeleteDatabaseUser("Db", "*"));
  std::vector<std::string> List;
  EXPECT_FALSE(Config->GetDatabaseUserList("Nowhere", List));
  EXPECT_FALSE(Config->GetProcedureUserList("Nowhere", List));
  EXPECT_TRUE(Config->DeleteDatabase("db"));
  EXPECT_FALSE(Config->DeleteDatabase("db"));

  TConfigEventSettings Event;
  Event.Description = "weekly";
  Event.RunType = rtWeekly;
  ASSERT_TRUE(Config->AddEvent("Week", Event));
  EXPECT_FALSE(Config->AddEvent("WEEK", Event));
  Event.Interval = 2;
  ASSERT_TRUE(Config->ModifyEvent("week", Event));
  TConfigEventSettings Read2;
  double LastRun = 0;
  // Starts as true so that the false read below must have come from GetEvent.
  bool InProgress = true;
  ASSERT_TRUE(Config->GetEvent("Week", Read2, LastRun, InProgress));
  EXPECT_EQ(Read2.Interval, 2);
  EXPECT_FALSE(InProgress);
  EXPECT_FALSE(Config->ModifyEventLastRun("Missing"));
  EXPECT_TRUE(Config->DeleteEvent("Week"));
  EXPECT_FALSE(Config->DeleteEvent("Week"));
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ConfigurationTest, TemporaryDirectoryIsCreatedOrFallsBack) {
  auto Config = Open();
  EXPECT_EQ(Config->GetServer().TempDirectory, OSGetTempDirectory());
  TConfigServerSettings Settings = Config->GetServer();
  Settings.TempDirectory = Directory() / "tmp/a/b";
  Config->ModifyServer(Settings);
  // Makes the missing levels of the folder where it can and then keeps the setting; otherwise it
  // replaces the setting in the store with the system's temporary folder and logs the reason.
  Config->CheckTemporaryDirectory();
  EXPECT_EQ(Config->GetServer().TempDirectory, Directory() / "tmp/a/b");
  struct stat Info {};
  EXPECT_EQ(::stat((Directory() / "tmp/a/b").c_str(), &Info), 0);

  WriteText(Directory() / "plain", "x");
  Settings.TempDirectory = Directory() / "plain/sub";
  Config->ModifyServer(Settings);
  // Empties the log so that the comparison below sees the message of this one check and nothing
  // from earlier steps.
  TakeLog();
  Config->CheckTemporaryDirectory();
  EXPECT_EQ(Config->GetServer().TempDirectory, OSGetTempDirectory());
  EXPECT_EQ(TakeLog(), std::vector<std::string>{
                           "the temporary folder " + Directory() / "plain/sub" + " lies below " +
                           Directory() / "plain" + ", which is not a folder; the sessions use " +
                           OSGetTempDirectory() + " instead"});

  // A folder without a write permission bit takes no session's folder,
  // whoever runs the server.
  Settings.TempDirectory = Directory() / "tmp/a";
  Config->ModifyServer(Settings);
  // The folder exists since the first part of the test, so the refusal can only come from its
  // missing write permission. The mode is put back right after the check, before the expectations,
  // so the directory can be removed even if they fail.
  ASSERT_EQ(::chmod((Directory() / "tmp/a").c_str(), 0555), 0);
  TakeLog();
  Config->CheckTemporaryDirectory();
  ::chmod((Directory() / "tmp/a").c_str(), 0755);
  EXPECT_EQ(Config->GetServer().TempDirectory, OSGetTempDirectory());
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"the temporary folder " + Directory() / "tmp/a" +
                                                " cannot be written: Permission denied; the "
                                                "sessions use " +
                                                OSGetTempDirectory() + " instead"});
}

// The folders of the databases as the configuration keeps them: one that
// has become a file or gone is warned of, naming the database and the path.
TEST_F(ConfigurationTest, DatabaseFoldersThatAreNoFoldersAreWarnedOf) {
  auto Config = Open();
  std::string Problem;
  // AddDatabase creates the folders; the steps below then spoil two of them behind the store's
  // back.
  for (const char* Name : {"kept", "filed", "gone"})
    ASSERT_TRUE(Config->AddDatabase(Name, "", Directory() / Name, Problem));
  // A database with an empty path has no folder to look for, so it must cause no warning, just
  // like the one whose folder is intact.
  ASSERT_TRUE(Config->AddDatabase("here", "", "", Problem));
  // The folder is still empty, which this call needs in order to remove it; a file then takes its
  // name.
  std::filesystem::remove(Directory() / "filed");
  WriteText(Directory() / "filed", "x");
  std::filesystem::remove(Directory() / "gone");
  TakeLog();
  Config->CheckDatabaseFolders();
  EXPECT_EQ(TakeLog(),
            (std::vector<std::string>{
                "Database filed: the database folder " + Directory() / "filed" +
                    " is a file, not a folder",
                "Database gone: the database folder " + Directory() / "gone" + " does not exist"}));
}

}  // namespace
}  // namespace vorlex::testing
