// The configuration file: its bytes against bodies built by hand from the
// format's tables, the older versions, the fall-back to the defaults, the
// previous copy, the password, and writes that fail or are cut off.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/os_identity.h"
#include "tests/engine/server/config/config_file_image.h"
#include "tests/engine/server/config/config_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

using ConfigurationFileTest = ConfigTest;

constexpr const char* AdminDescription =
    "Default Administrator - For security reasons please remove after establishing existing "
    "users and administrators";

TConfigEventSettings NightlyEvent() {
  TConfigEventSettings Event;
  Event.Description = "n";
  Event.RunType = rtWeekly;
  Event.StartDate = 45000;
  Event.EndDate = 46000;
  Event.StartTime = 0.5;
  Event.EndTime = 0.75;
  Event.Interval = 1;
  Event.Days = {false, true, false, false, false, false, true};
  Event.DayOfMonth = 33;
  Event.DayOfWeek = 2;
  Event.Months = {true, false, false, false, false, false, false, false, false, false, false, true};
  return Event;
}

// The configuration that FillConfiguration makes, as the format lays it out.
std::string ExpectedBody() {
  TBodyImage Body;
  Body.LongWord(2).Str("10.*").Str("*").LongWord(1).Str("10.9.*");
  Body.Byte(1).Word(9).Word(120).Word(15).Word(600).Word(3).Str("/var/tmp/x");
  Body.LongWord(2);
  Body.Str("Admin")
      .Str("Server Administrator")
      .Str("KTVurlo")
      .Str(AdminDescription)
      .Byte(1)
      .Word(100);
  Body.Str("bob").Str("").Str("pw-b").Str("Bob").Byte(0).Word(4);
  Body.LongWord(1).Str("sales").Str("Sales data").Str("").LongWord(2);
  Body.Str("*").LongWord(1).Str("Bob").LongWord(3);
  Body.LongWord(1).Str("Purge").Str("Purges").LongWord(1).Str("A*").LongWord(1);
  Body.LongWord(1).Str("Nightly").Str("n").Byte(3).Float(45000).Float(46000).Float(0.5).Float(0.75);
  Body.Word(1).Flags({false, true}).Flags({false, true, false, false, false, false, true});
  Body.Byte(33).Byte(2);
  Body.Flags({true, false, false, false, false, false, false, false, false, false, false, true});
  Body.Float(0);
  return Body.Bytes();
}

void FillConfiguration(TConfiguration& Config) {
  TConfigServerSettings Settings;
  Settings.DenyLogins = true;
  Settings.MaxConnections = 9;
  Settings.ConnectTimeout = 120;
  Settings.DeadSessionInterval = 15;
  Settings.DeadSessionExpiration = 600;
  Settings.MaxDeadSessions = 3;
  Settings.TempDirectory = "/var/tmp/x";
  Settings.AuthorizedAddresses = {"10.*", "*"};
  Settings.BlockedAddresses = {"10.9.*"};
  Config.ModifyServer(Settings);
  ASSERT_TRUE(Config.AddUser("bob", {"pw-b", "Bob", false, 4}));
  std::string Invalid;
  ASSERT_TRUE(Config.AddDatabase("sales", "Sales data", "", Invalid));
  ASSERT_TRUE(Config.AddDatabaseUser("sales", "Bob", 3));
  ASSERT_TRUE(Config.AddDatabaseUser("sales", "*", 1));
  ASSERT_TRUE(Config.AddProcedure("Purge", "Purges"));
  ASSERT_TRUE(Config.AddProcedureUser("Purge", "A*", 1));
  ASSERT_TRUE(Config.AddEvent("Nightly", NightlyEvent()));
}

TEST_F(ConfigurationFileTest, WrittenFileIsTheHandBuiltBodyCompressedAndEnciphered) {
  auto Config = Open("s3cret");
  FillConfiguration(*Config);
  const std::string File = ReadText(FileName());
  EXPECT_EQ(FileVersionOf(File), 42500);
  EXPECT_EQ(PlainBody(File, "s3cret"), ExpectedBody());
  EXPECT_THROW(PlainBody(File, DefaultServerConfigPassword), std::runtime_error);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ConfigurationFileTest, HandBuiltFileReadsBackTheSame) {
  WriteText(FileName(), EncipheredFile(ExpectedBody(), "s3cret"));
  auto Config = Open("s3cret");
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_FALSE(Config->Modified());
  EXPECT_EQ(Config->FileVersion(), 42500);
  const TConfigServerSettings Settings = Config->GetServer();
  EXPECT_TRUE(Settings.DenyLogins);
  EXPECT_EQ(Settings.MaxConnections, 9);
  EXPECT_EQ(Settings.DeadSessionExpiration, 600);
  EXPECT_EQ(Settings.TempDirectory, "/var/tmp/x");
  EXPECT_EQ(Settings.AuthorizedAddresses, (std::vector<std::string>{"10.*", "*"}));
  TConfigUserSettings Bob;
  ASSERT_TRUE(Config->GetUser("BOB", Bob));
  EXPECT_EQ(Bob.Password, "pw-b");
  EXPECT_EQ(Bob.MaxConnections, 4);
  TConfigEventSettings Event;
  double LastRun = -1;
  bool InProgress = true;
  ASSERT_TRUE(Config->GetEvent("nightly", Event, LastRun, InProgress));
  EXPECT_EQ(Event.Days, NightlyEvent().Days);
  EXPECT_EQ(Event.Months, NightlyEvent().Months);
  EXPECT_EQ(Event.DayOfMonth, 33);
  // Rewritten unchanged, the file holds the same body.
  ASSERT_TRUE(Config->AddUser("tmp", {}));
  ASSERT_TRUE(Config->DeleteUser("tmp"));
  EXPECT_EQ(PlainBody(ReadText(FileName()), "s3cret"), ExpectedBody());
}

// A body of an older version with one user, one database, one procedure
// (when the version has them) and one event.
std::string OlderBody(std::int64_t Version, bool CopiesAgree = true) {
  TBodyImage Body;
  Body.LongWord(1).Str("*").LongWord(0);
  Body.Byte(0).Word(5).Word(300).Word(30).Word(43200).Word(64).Str("/tmp");
  Body.LongWord(1).Str("Ann").Str("").Str("pw").Str("d").Byte(1);
  if (Version >= 40900) Body.Word(7);
  Body.LongWord(1).Str("db");
  if (Version >= 42200) Body.Str("D");
  Body.Str("C:\\data\\db").LongWord(1).Str("A*").LongWord(5);
  if (Version > 40400) {
    Body.LongWord(1).Str("proc");
    if (Version >= 42300) Body.Str("P");
    Body.LongWord(0);
  }
  Body.LongWord(1).Str("ev").Str("e").Byte(2).Float(1).Float(2).Float(0.25).Float(0.5).Word(1);
  if (CopiesAgree) {
    Body.Flags({true, false});
  } else {
    Body.Flags({false, true});
  }
  Body.Flags({true, false, true, false, true, false, true}).Byte(0).Byte(0);
  Body.Flags({true, true, true, true, true, true, true, true, true, true, true, true}).Float(3);
  return Body.Bytes();
}

TEST_F(ConfigurationFileTest, OlderVersionsReadRightAndAreRewrittenCurrent) {
  for (const std::int64_t Version : {40200, 40900, 42200, 42300}) {
    SCOPED_TRACE(Version);
    TempDir Place;
    const std::string Name = Place / "dbsrvr.scf";
    WriteText(Name, EncipheredFile(OlderBody(Version), DefaultServerConfigPassword, Version));
    auto Config = Open(DefaultServerConfigPassword, Name);
    ASSERT_TRUE(TakeLog().empty());
    EXPECT_EQ(Config->FileVersion(), Version);
    TConfigUserSettings Ann;
    ASSERT_TRUE(Config->GetUser("ann", Ann));
    EXPECT_EQ(Ann.MaxConnections, Version >= 40900 ? 7 : 100);
    EXPECT_TRUE(Ann.Administrator);
    std::string Description, Path;
    ASSERT_TRUE(Config->GetDatabase("DB", Description, Path));
    EXPECT_EQ(Description, Version >= 42200 ? "D" : "");
    EXPECT_EQ(Path, "C:/data/db");
    std::vector<std::string> Procedures;
    Config->GetAllProcedureList(Procedures);
    EXPECT_EQ(Procedures.size(), Version > 40400 ? 1u : 0u);
    if (Version > 40400) {
      ASSERT_TRUE(Config->GetProcedure("proc", Description));
      EXPECT_EQ(Description, Version >= 42300 ? "P" : "");
    }
    TConfigEventSettings Event;
    double LastRun = 0;
    bool InProgress = false;
    ASSERT_TRUE(Config->GetEvent("ev", Event, LastRun, InProgress));
    EXPECT_EQ(LastRun, 3);
    EXPECT_EQ(Event.Days, (TConfigDays{true, false, true, false, true, false, true}));
    // No default user joins a file that was read.
    EXPECT_EQ(Users(*Config), std::vector<std::string>{"Ann"});

    ASSERT_TRUE(Config->AddUser("Ben", {}));
    const std::string Rewritten = ReadText(Name);
    EXPECT_EQ(FileVersionOf(Rewritten), 42500);
    auto Again = Open(DefaultServerConfigPassword, Name);
    EXPECT_EQ(Again->FileVersion(), 42500);
    EXPECT_EQ(Users(*Again), (std::vector<std::string>{"Ann", "Ben"}));
    ASSERT_TRUE(Again->GetUser("ann", Ann));
    EXPECT_EQ(Ann.MaxConnections, Version >= 40900 ? 7 : 100);
    std::uint32_t Rights = 0;
    EXPECT_TRUE(Again->GetDatabaseUser("db", "a*", Rights));
    EXPECT_EQ(Rights, 5u);
    // The previous copy is the file as it was.
    EXPECT_EQ(FileVersionOf(ReadText(Place / "dbsrvr.scb")), Version);
  }
}

TEST_F(ConfigurationFileTest, WeekdayCopiesAreIgnoredOnReading) {
  WriteText(FileName(), EncipheredFile(OlderBody(42500, false), DefaultServerConfigPassword));
  auto Config = Open();
  ASSERT_TRUE(TakeLog().empty());
  TConfigEventSettings Event;
  double LastRun = 0;
  bool InProgress = false;
  ASSERT_TRUE(Config->GetEvent("ev", Event, LastRun, InProgress));
  EXPECT_EQ(Event.Days, (TConfigDays{true, false, true, false, true, false, true}));
}

TEST_F(ConfigurationFileTest, NoFileGivesTheDefaultsAndTheFirstChangesWriteIt) {
  {
    auto Config = Open();
    EXPECT_FALSE(Config->Modified());
    EXPECT_EQ(Config->FileVersion(), 42500);
    EXPECT_EQ(Users(*Config), std::vector<std::string>{"Admin"});
    EXPECT_TRUE(Config->LoginUser("Admin", "KTVurlo"));
    EXPECT_TRUE(Config->CheckForAdministrator("admin"));
    EXPECT_TRUE(Config->CheckIPAddress("203.0.113.9"));
    const TConfigServerSettings Settings = Config->GetServer();
    EXPECT_EQ(Settings.MaxConnections, 5);
    EXPECT_EQ(Settings.ConnectTimeout, 300);
    EXPECT_EQ(Settings.DeadSessionInterval, 30);
    EXPECT_EQ(Settings.DeadSessionExpiration, 43200);
    EXPECT_EQ(Settings.MaxDeadSessions, 64);
    EXPECT_EQ(Settings.TempDirectory, OSGetTempDirectory());
    EXPECT_TRUE(Config->UsesDefaultConfigPassword());
    EXPECT_TRUE(Config->UsesDefaultUserPassword());
    Config->WriteToFile();
    EXPECT_FALSE(std::filesystem::exists(FileName()));

    ASSERT_TRUE(Config->AddUser("first", {"1", "", false, 100}));
    EXPECT_TRUE(std::filesystem::exists(FileName()));
    EXPECT_FALSE(std::filesystem::exists(PreviousName()));
    ASSERT_TRUE(Config->AddUser("second", {"2", "", false, 100}));
    ASSERT_TRUE(Config->ModifyUserPassword("Admin", "changed"));
    EXPECT_FALSE(Config->UsesDefaultUserPassword());
  }
  // Both files are private to the server's user.
  for (const std::string& Name : {FileName(), PreviousName()}) {
    struct stat Info {};
    ASSERT_EQ(::stat(Name.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0600u) << Name;
  }
  auto Previous = Open(DefaultServerConfigPassword, PreviousName());
  EXPECT_EQ(Users(*Previous), (std::vector<std::string>{"Admin", "first", "second"}));
  EXPECT_TRUE(Previous->LoginUser("Admin", "KTVurlo"));
  auto Current = Open();
  EXPECT_TRUE(Current->LoginUser("Admin", "changed"));
  EXPECT_TRUE(TakeLog().empty());
  for (const auto& Entry : std::filesystem::directory_iterator(Directory().Path())) {
    EXPECT_EQ(Entry.path().extension() == ".writing", false) << Entry.path();
  }
}

// A configuration file that is a symbolic link (also one to a file not yet
// there) stays one: a save writes the file it leads to, beside which its
// new content is first written, and the server reads it back through the
// link.
TEST_F(ConfigurationFileTest, AConfigurationFileThatIsALinkStaysOne) {
  namespace fs = std::filesystem;
  TempDir Elsewhere;
  const std::string Kept = Elsewhere.Path() + "/kept.scf";
  fs::create_symlink(Kept, FileName());
  {
    auto Config = Open();
    ASSERT_TRUE(Config->AddUser("first", {"1", "", false, 100}));
    ASSERT_TRUE(Config->AddUser("second", {"2", "", false, 100}));
  }
  EXPECT_TRUE(fs::is_symlink(FileName()));
  EXPECT_EQ(fs::read_symlink(FileName()), Kept);
  ASSERT_TRUE(fs::is_regular_file(Kept));
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Elsewhere.Path()))
    Names.push_back(Entry.path().filename().string());
  EXPECT_EQ(Names, std::vector<std::string>{"kept.scf"});
  auto Current = Open();
  EXPECT_EQ(Users(*Current), (std::vector<std::string>{"Admin", "first", "second"}));
  EXPECT_TRUE(TakeLog().empty());
}

// A server that could not take the lock of its file at its start (its
// folder took no file) saves nothing without it: it takes it at the first
// save it can make, and refuses a change, saying why in the log and in the
// write error, while another server holds it, and for ever once another
// server changed the file since it was read (saving would undo those
// changes). The lock is then let go.
TEST_F(ConfigurationFileTest, ASaveIsMadeOnlyUnderTheLockOfTheFile) {
  const std::string Folder = Directory() / "conf";
  const std::string Name = Folder + "/dbsrvr.scf";
  TConfigFileLock FirstLock(Name);
  EXPECT_FALSE(FirstLock.Held());
  auto First = Open(DefaultServerConfigPassword, Name, &FirstLock);
  const auto Refused = [&](const char* User) {
    const auto [Code, Message] = EngineErrorOf([&] {
      First->AddUser(User, {"a", "", false, 100});
    });
    EXPECT_EQ(Code, VORLEX_WRITEERR);
    EXPECT_NE(Message.find(Name), std::string::npos) << Message;
    EXPECT_NE(Message.find("the change is not made"), std::string::npos) << Message;
  };
  Refused("Ann");
  std::filesystem::create_directory(Folder);
  {
    TConfigFileLock SecondLock(Name);
    EXPECT_TRUE(SecondLock.Held());
    auto Second = Open(DefaultServerConfigPassword, Name, &SecondLock);
    ASSERT_TRUE(Second->AddUser("Bob", {"b", "", false, 100}));
    Refused("Cy");
    EXPECT_FALSE(FirstLock.Held());
  }
  Refused("Dee");
  First->RetrySaving();
  EXPECT_FALSE(FirstLock.Held());
  EXPECT_EQ(Users(*First), std::vector<std::string>{"Admin"});
  EXPECT_EQ(Users(*Open(DefaultServerConfigPassword, Name)),
            (std::vector<std::string>{"Admin", "Bob"}));
  const std::string Real = std::filesystem::canonical(Folder).string();
  const std::string Refusal = "; a change was refused";
  EXPECT_EQ(
      TakeLog(),
      (std::vector<std::string>{
          std::string(WriteFailurePrefix) + "the folder " + Folder + " does not exist" + Refusal,
          std::string(WriteFailurePrefix) + "another server uses the folder " + Real +
              ": it holds the configuration file " + Real + "/dbsrvr.scf" + Refusal,
          std::string(WriteFailurePrefix) + "another server changed " + Name +
              " since this server read it; this server's changes are not kept" + Refusal}));
}

// Where a save becomes possible, the next try (a timer's) takes the lock and
// says that changes are kept again; a change refused meanwhile was never
// made. A server whose start warned takes the lock all the same, so that no
// other server starts on the file.
TEST_F(ConfigurationFileTest, SavingThatBecomesPossibleIsDoneUnderTheLockAndSaid) {
  for (const bool Changed : {true, false}) {
    SCOPED_TRACE(Changed ? "changed" : "unchanged");
    const std::string Folder = Directory() / (Changed ? "changed" : "unchanged");
    const std::string Name = Folder + "/dbsrvr.scf";
    TConfigFileLock Lock(Name);
    auto Config = Open(DefaultServerConfigPassword, Name, &Lock);
    Config->CheckSaving();
    if (Changed) {
      EXPECT_EQ(ErrorCodeOf([&] {
                  Config->AddUser("Ann", {"a", "", false, 100});
                }),
                VORLEX_WRITEERR);
    }
    Config->RetrySaving();
    EXPECT_FALSE(Lock.Held());
    std::filesystem::create_directory(Folder);
    Config->RetrySaving();
    EXPECT_TRUE(Lock.Held());
    EXPECT_THROW(TConfigFileLock Other(Name), EConfigFileInUse);
    EXPECT_FALSE(std::filesystem::exists(Name));
    if (Changed) {
      ASSERT_TRUE(Config->AddUser("Ann", {"a", "", false, 100}));
      EXPECT_EQ(Users(*Open(DefaultServerConfigPassword, Name)),
                (std::vector<std::string>{"Admin", "Ann"}));
    }
    Config->RetrySaving();
    std::vector<std::string> Expected = {
        "Changes to the configuration will not be kept: it cannot be saved to " + Name +
        " (the folder " + Folder + " does not exist)"};
    if (Changed)
      Expected.push_back(std::string(WriteFailurePrefix) + "the folder " + Folder +
                         " does not exist; a change was refused");
    Expected.push_back("INFO The configuration can be saved to " + Name +
                       " again: changes are kept");
    EXPECT_EQ(TakeLog(), Expected);
  }
}

TEST_F(ConfigurationFileTest, InitialAdministratorComesFromTheSettings) {
  TConfigurationOptions Options;
  Options.FileName = FileName();
  Options.AdministratorName = "root";
  Options.AdministratorPassword = "long random words";
  TConfiguration Config(Options);
  Config.ReadFromFile();
  std::vector<std::string> List;
  Config.GetUserList(List);
  EXPECT_EQ(List, std::vector<std::string>{"root"});
  EXPECT_TRUE(Config.LoginUser("root", "long random words"));
  EXPECT_FALSE(Config.UsesDefaultUserPassword());
  EXPECT_EQ(ServerConfigFileName(""), "dbsrvr.scf");
  EXPECT_EQ(ServerConfigFileName("conf/server.scf"), "conf/server.scf");
  EXPECT_EQ(ServerConfigFileName("server.cfg"), "server.cfg.scf");
  EXPECT_EQ(PreviousConfigFileName("dbsrvr.scf"), "dbsrvr.scb");
  EXPECT_EQ(ServerConfigPassword(""), "quibmarzent");
  EXPECT_EQ(ServerConfigPassword("x"), "x");
}

TEST_F(ConfigurationFileTest, WrongPasswordLogsUsesDefaultsAndLeavesTheFile) {
  {
    auto Writer = Open("other");
    ASSERT_TRUE(Writer->AddUser("kept", {}));
  }
  const std::string Before = ReadText(FileName());
  auto Config = Open();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{ReadFailure});
  EXPECT_EQ(Users(*Config), std::vector<std::string>{"Admin"});
  EXPECT_FALSE(Config->Modified());
  Config->WriteToFile();
  EXPECT_EQ(ReadText(FileName()), Before);
}

// A configuration that could not be read (another password) is never
// written over: before the first save, the file and its previous copy are
// set aside under names of their own, which the log gives, so that a start
// with the right password can use them; a name already taken gets a number.
TEST_F(ConfigurationFileTest, AFileThatCouldNotBeReadIsSetAsideBeforeTheFirstSave) {
  {
    auto Writer = Open("right");
    ASSERT_TRUE(Writer->AddUser("kept", {}));
    ASSERT_TRUE(Writer->AddUser("also-kept", {}));
  }
  const std::string File = ReadText(FileName());
  const std::string Previous = ReadText(PreviousName());
  WriteText(FileName() + ".unreadable", "an earlier one");
  TakeLog();
  auto Config = Open("typo");
  EXPECT_EQ(TakeLog(), std::vector<std::string>{ReadFailure});
  ASSERT_TRUE(Config->AddUser("new", {}));
  ASSERT_TRUE(Config->AddUser("newer", {}));
  const std::string FileAside = FileName() + ".unreadable-2";
  const std::string PreviousAside = PreviousName() + ".unreadable";
  EXPECT_EQ(ReadText(FileAside), File);
  EXPECT_EQ(ReadText(PreviousAside), Previous);
  EXPECT_EQ(ReadText(FileName() + ".unreadable"), "an earlier one");
  const std::vector<std::string> Log = TakeLog();
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_NE(Log[0].find(FileName() + " as " + FileAside), std::string::npos) << Log[0];
  EXPECT_NE(Log[0].find(PreviousName() + " as " + PreviousAside), std::string::npos) << Log[0];
  std::filesystem::rename(FileAside, FileName());
  EXPECT_EQ(Users(*Open("right")), (std::vector<std::string>{"Admin", "also-kept", "kept"}));
}

// A file changed since this server read or saved it (an earlier copy put
// back by hand) is never written over: a change is refused with the write
// error saying so, and so is the save at the server's end; the file's
// bytes stay those put back.
TEST_F(ConfigurationFileTest, AFilePutBackByHandIsNeverWrittenOver) {
  TConfigFileLock Lock(FileName());
  auto Config = Open(DefaultServerConfigPassword, {}, &Lock);
  ASSERT_TRUE(Config->AddUser("first", {}));
  const std::string Backup = ReadText(FileName());
  ASSERT_TRUE(Config->AddUser("second", {}));
  WriteText(FileName(), Backup);
  TakeLog();
  const auto [Code, Message] = EngineErrorOf([&] { Config->AddUser("third", {}); });
  EXPECT_EQ(Code, VORLEX_WRITEERR);
  EXPECT_NE(Message.find("was changed outside this server"), std::string::npos) << Message;
  Config->WriteToFile();
  Config->RetrySaving();
  EXPECT_EQ(ReadText(FileName()), Backup);
  const std::vector<std::string> Log = TakeLog();
  ASSERT_FALSE(Log.empty());
  EXPECT_NE(Log[0].find("was changed outside this server"), std::string::npos) << Log[0];
  EXPECT_EQ(Users(*Open()), (std::vector<std::string>{"Admin", "first"}));
}

// The lock file removed, replaced or renamed over while its lock is held:
// the holder takes the name back at its next look, and a server that comes
// after is refused; where another server locked the name first, the holder
// has lost it for good and refuses every change.
TEST_F(ConfigurationFileTest, ALockFileRemovedOrReplacedIsTakenBackOrLost) {
  const std::string LockName = ConfigLockFileName(FileName());
  const std::string Aside = FileName() + ".other";
  const std::vector<std::pair<const char*, std::function<void()>>> Ways = {
      {"removed", [&] { std::filesystem::remove(LockName); }},
      {"replaced",
       [&] {
         std::filesystem::remove(LockName);
         WriteText(LockName, "");
       }},
      {"renamed over", [&] {
         WriteText(Aside, "");
         std::filesystem::rename(Aside, LockName);
       }}};
  for (const auto& [What, Disturb] : Ways) {
    SCOPED_TRACE(What);
    TConfigFileLock Lock(FileName());
    ASSERT_TRUE(Lock.Held());
    Disturb();
    EXPECT_EQ(Lock.Watch(), TConfigFileLock::TWatch::TakenBack);
    EXPECT_THROW(TConfigFileLock Later(FileName()), EConfigFileInUse);
    EXPECT_EQ(Lock.Watch(), TConfigFileLock::TWatch::Kept);
    Lock.Keep();
  }
  TConfigFileLock Lock(FileName());
  auto Config = Open(DefaultServerConfigPassword, {}, &Lock);
  ASSERT_TRUE(Config->AddUser("first", {}));
  std::filesystem::remove(LockName);
  TConfigFileLock Other(FileName());
  ASSERT_TRUE(Other.Held());
  const auto [Code, Message] = EngineErrorOf([&] { Config->AddUser("second", {}); });
  EXPECT_EQ(Code, VORLEX_WRITEERR);
  EXPECT_NE(Message.find("another server took the lock file " + LockName), std::string::npos)
      << Message;
  EXPECT_TRUE(Config->LockLost());
  EXPECT_FALSE(Lock.Held());
  EXPECT_TRUE(Other.Held());
  EXPECT_EQ(Users(*Open()), (std::vector<std::string>{"Admin", "first"}));
}

TEST_F(ConfigurationFileTest, PasswordDifferingOnlyInCaseIsApplied) {
  auto Config = Open("Secret");
  ASSERT_TRUE(Config->AddUser("one", {}));
  Config->SetPassword("secret");
  ASSERT_TRUE(Config->AddUser("two", {}));
  EXPECT_FALSE(Config->UsesDefaultConfigPassword());
  const std::string File = ReadText(FileName());
  EXPECT_THROW(PlainBody(File, "Secret"), std::runtime_error);
  EXPECT_NO_THROW(PlainBody(File, "secret"));
  auto Reader = Open("secret");
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(Users(*Reader), (std::vector<std::string>{"Admin", "one", "two"}));
}

// Files that are not configurations: every one is reported and gives the
// defaults, without any allocation sized by the file.
TEST_F(ConfigurationFileTest, UntrustedFilesFallBackToTheDefaults) {
  const std::string Valid = OlderBody(42500);
  const std::string Long256(256, 'a');
  struct Case {
    const char* Name;
    std::string File;
  };
  std::vector<Case> Cases = {
      {"text longer than 255",
       EncipheredFile(TBodyImage().LongWord(1).Str(Long256).Bytes(), DefaultServerConfigPassword)},
      {"count beyond the body",
       EncipheredFile(TBodyImage().LongWord(0x7FFFFFFF).Bytes(), DefaultServerConfigPassword)},
      {"user count beyond the body",
       EncipheredFile(Valid.substr(0, 32) + std::string("\xff\xff\xff\x0f", 4) + Valid.substr(36),
                      DefaultServerConfigPassword)},
      {"body ends early",
       EncipheredFile(Valid.substr(0, Valid.size() - 3), DefaultServerConfigPassword)},
      {"version before the enciphered form",
       EncipheredFile(Valid, DefaultServerConfigPassword, 39999)},
      {"shorter than its version", std::string(5, '\x01')},
      {"compressed body cut short",
       EncipheredFile(Valid, DefaultServerConfigPassword).substr(0, 40)},
      {"body inflating past the limit",
       EncipheredFile(std::string(65 * 1024 * 1024, '\0'), DefaultServerConfigPassword)},
  };
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.Name);
    TempDir Place;
    const std::string Name = Place / "dbsrvr.scf";
    WriteText(Name, Each.File);
    auto Config = Open(DefaultServerConfigPassword, Name);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{ReadFailure});
    EXPECT_TRUE(Config->LoginUser("Admin", "KTVurlo"));
    EXPECT_FALSE(Config->Modified());
    EXPECT_EQ(ReadText(Name), Each.File);
  }
}

// The users of the configuration file Name, which must read without fault.
std::vector<std::string> UsersOfFile(const std::string& Name) {
  TConfigurationOptions Options;
  Options.FileName = Name;
  bool ReadFailed = false;
  Options.Log = [&](TLogCategory, TLogEventType, const std::string&) { ReadFailed = true; };
  TConfiguration Config(Options);
  Config.ReadFromFile();
  EXPECT_FALSE(ReadFailed) << Name;
  std::vector<std::string> List;
  Config.GetUserList(List);
  return List;
}

// The configuration a failed write leaves is the one before the change or
// the one after it: never the defaults, never a damaged file; and the
// previous copy is whole.
void ExpectOldOrNew(const TempDir& Place, bool ChangeReported) {
  const std::vector<std::string> Old = {"Admin", "first", "second"};
  const std::vector<std::string> New = {"Admin", "first", "second", "third"};
  const std::vector<std::string> Current = UsersOfFile(Place / "dbsrvr.scf");
  if (ChangeReported) {
    EXPECT_EQ(Current, New);
  } else {
    EXPECT_TRUE(Current == Old || Current == New) << Current.size();
  }
  const std::vector<std::string> Previous = UsersOfFile(Place / "dbsrvr.scb");
  const std::vector<std::string> First = {"Admin", "first"};
  EXPECT_TRUE(Previous == Old || Previous == First) << Previous.size();
}

void ExpectNoStagingFiles(const TempDir& Place) {
  for (const auto& Entry : std::filesystem::directory_iterator(Place.Path())) {
    EXPECT_NE(Entry.path().extension(), ".writing") << Entry.path();
  }
}

TEST_F(ConfigurationFileTest, FailureAtEachStepOfAWriteKeepsTheOldOrTheNewFile) {
  OSFailureInjection::Scope Disarm;
  const std::vector<const char*> Operations = {
      "OSFileExists", "OSFileOpen",  "OSFileRead",    "OSFileCreate",         "OSFileWrite",
      "OSFileFlush",  "OSFileClose", "OSFileReplace", "OSFlushFileDirectory", "OSFileDelete"};
  for (const char* Operation : Operations) {
    int Failures = 0;
    for (int Nth = 1; Nth < 40; ++Nth) {
      SCOPED_TRACE(std::string(Operation) + " #" + std::to_string(Nth));
      TempDir Place;
      const std::string Name = Place / "dbsrvr.scf";
      auto Config = Open(DefaultServerConfigPassword, Name);
      ASSERT_TRUE(Config->AddUser("first", {}));
      ASSERT_TRUE(Config->AddUser("second", {}));
      // A leftover of an earlier write that was cut off.
      WriteText(Name + ".writing", "partial");
      ASSERT_TRUE(TakeLog().empty());
      OSFailureInjection::Arm(Operation, Nth, EIO);
      // A change that is not saved is answered with the write error.
      const int Code = ErrorCodeOf([&] { Config->AddUser("third", {}); });
      // Past the calls the change makes: every one of them was tried.
      const bool Reached = OSFailureInjection::CallsSeen(Operation) >= Nth;
      OSFailureInjection::DisarmAll();
      const std::vector<std::string> Log = TakeLog();
      const bool Failed = !Log.empty();
      EXPECT_EQ(Code, Failed ? VORLEX_WRITEERR : 0);
      if (Failed) {
        ++Failures;
        ASSERT_EQ(Log.size(), 1u);
        EXPECT_EQ(Log[0].rfind(WriteFailurePrefix, 0), 0u) << Log[0];
        EXPECT_TRUE(Config->Modified());
      }
      ExpectOldOrNew(Place, !Failed);
      if (!Failed) ExpectNoStagingFiles(Place);
      if (!Reached) break;
    }
    // Every call the write makes can fail it, but the question whether the
    // previous file exists: a wrong "no" only skips the previous copy (and
    // a failing close of a file only read harms nothing).
    if (std::string(Operation) != "OSFileExists") {
      EXPECT_GT(Failures, 0) << Operation;
    }
  }
}

TEST_F(ConfigurationFileTest, WriteCutShortOrProcessEndedKeepsTheOldOrTheNewFile) {
  OSFailureInjection::Scope Disarm;
  enum class Way { CutAndFail, CutAndEnd, EndBefore, EndAfter };
  for (const Way How : {Way::CutAndFail, Way::CutAndEnd, Way::EndBefore, Way::EndAfter}) {
    int Interrupted = 0;
    for (int Nth = 1; Nth < 10; ++Nth) {
      SCOPED_TRACE(std::to_string(static_cast<int>(How)) + " #" + std::to_string(Nth));
      TempDir Place;
      const std::string Name = Place / "dbsrvr.scf";
      {
        auto Config = Open(DefaultServerConfigPassword, Name);
        ASSERT_TRUE(Config->AddUser("first", {}));
        ASSERT_TRUE(Config->AddUser("second", {}));
      }
      const pid_t Child = ::fork();
      ASSERT_NE(Child, -1);
      if (Child == 0) {
        TConfigurationOptions Options;
        Options.FileName = Name;
        bool Failed = false;
        Options.Log = [&](TLogCategory, TLogEventType, const std::string&) { Failed = true; };
        TConfiguration Config(Options);
        Config.ReadFromFile();
        switch (How) {
          case Way::CutAndFail:
            OSFailureInjection::ArmCutWrite(Nth, 7, OSFailureInjection::TAfterCut::Fail);
            break;
          case Way::CutAndEnd:
            OSFailureInjection::ArmCutWrite(Nth, 7, OSFailureInjection::TAfterCut::EndProcess);
            break;
          case Way::EndBefore:
            OSFailureInjection::ArmProcessEnd(Nth, OSFailureInjection::TEndMoment::BeforeWrite);
            break;
          case Way::EndAfter:
            OSFailureInjection::ArmProcessEnd(Nth, OSFailureInjection::TEndMoment::AfterWrite);
            break;
        }
        try {
          Config.AddUser("third", {});
        } catch (const EVORLEXEngineError&) {
          Failed = true;
        }
        ::_exit(Failed ? 1 : 0);
      }
      int Status = 0;
      ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
      const bool Completed = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
      ExpectOldOrNew(Place, Completed);
      if (Completed) break;
      ++Interrupted;
    }
    // Both the previous copy's write and the file's own were interrupted.
    EXPECT_EQ(Interrupted, 2);
  }
}

}  // namespace
}  // namespace vorlex::testing
