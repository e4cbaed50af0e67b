// vorlex-server tried as a new user would: started in an empty folder on
// free ports, used by a client, stopped with SIGTERM; and refused starts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <thread>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/wire/cursor_wire.h"
#include "engine/foundation/engine/engine_object_hooks.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/foundation/types/field_types.h"
#include "engine/server/config/configuration.h"
#include "engine/server/host/host_log.h"
#include "engine/server/host/host_options.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/remote/remote_session_wire.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_session.h"
#include "engine/storage/session/session_hooks.h"
#include "engine/storage/table/data_table.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/field_definitions.h"
#include "tests/support/remote/raw_client.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

std::string ReadAll(const std::string& Name) {
  std::ifstream File(Name, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// The names in Folder, sorted.
std::vector<std::string> NamesIn(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Every entry below Folder, links not followed: its kind, its permission
// bits and, for a regular file, its bytes.
using TSnapshot = std::map<std::string, std::string>;
TSnapshot Snapshot(const std::string& Folder) {
  namespace fs = std::filesystem;
  TSnapshot Entries;
  for (fs::recursive_directory_iterator It(Folder), End; It != End; ++It) {
    const fs::file_status Status = It->symlink_status();
    std::string& Entry = Entries[fs::relative(It->path(), Folder).string()];
    switch (Status.type()) {
      case fs::file_type::regular:
        Entry = "file " + ReadAll(It->path().string());
        break;
      case fs::file_type::directory:
        Entry = "folder";
        break;
      case fs::file_type::fifo:
        Entry = "fifo";
        break;
      default:
        Entry = "other";
        break;
    }
    Entry += " mode " + std::to_string(static_cast<unsigned>(Status.permissions()));
  }
  return Entries;
}

// Arguments that start the program on free ports, then More (whose ports,
// if given, are taken instead).
std::vector<std::string> OnFreePorts(const std::vector<std::string>& More) {
  std::vector<std::string> Arguments = {"--main-port", "0", "--admin-port", "0"};
  Arguments.insert(Arguments.end(), More.begin(), More.end());
  return Arguments;
}

// How the program is started besides its folder and arguments.
struct TStart {
  // Set in its environment (the password variables are cleared first).
  std::map<std::string, std::string> Environment{};
  // Where its output files go; empty: its folder.
  std::string OutputFolder{};
  // Its standard error on a pipe that the test reads (ReadErrors) and may
  // close (CloseErrors), as a log collector would.
  bool ErrorsOnPipe = false;
  // Its standard output on that pipe as well (2>&1).
  bool OutputOnPipe = false;
  // SIGHUP ignored, as nohup starts a program.
  bool IgnoreHangup = false;
  // Its open-file limits when not 0, as a service manager may set them.
  rlim_t DescriptorSoftLimit = 0;
  rlim_t DescriptorHardLimit = 0;
};

// The program as a child process in Folder, its output in files there or
// in the output folder.
class TServerProcess {
 public:
  TServerProcess(const std::string& Folder, const std::vector<std::string>& Arguments,
                 const TStart& Start = {})
      : FOut((Start.OutputFolder.empty() ? Folder : Start.OutputFolder) + "/stdout.txt"),
        FErr((Start.OutputFolder.empty() ? Folder : Start.OutputFolder) + "/stderr.txt") {
    // An earlier server's output is gone before this one starts: its ports
    // must not be taken for the new server's.
    for (const std::string* Name : {&FOut, &FErr}) ::unlink(Name->c_str());
    int Pipe[2] = {-1, -1};
    if (Start.ErrorsOnPipe && ::pipe2(Pipe, O_CLOEXEC) != 0) return;
    FOutputOnPipe = Start.OutputOnPipe;
    FChild = ::fork();
    if (FChild != 0) {
      if (Start.ErrorsOnPipe) {
        ::close(Pipe[1]);
        FErrPipe = Pipe[0];
      }
      return;
    }
    if (::chdir(Folder.c_str()) != 0) ::_exit(120);
    const int Out = ::open(FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int Err =
        Start.ErrorsOnPipe ? Pipe[1] : ::open(FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(Start.OutputOnPipe ? Pipe[1] : Out, 1);
    ::dup2(Err, 2);
    rlimit Limit{};
    ::getrlimit(RLIMIT_NOFILE, &Limit);
    if (Start.DescriptorSoftLimit != 0) Limit.rlim_cur = Start.DescriptorSoftLimit;
    if (Start.DescriptorHardLimit != 0) Limit.rlim_max = Start.DescriptorHardLimit;
    if (::setrlimit(RLIMIT_NOFILE, &Limit) != 0) ::_exit(122);
    // A test process that ignores SIGPIPE would hand that on.
    ::signal(SIGPIPE, SIG_DFL);
    if (Start.IgnoreHangup) ::signal(SIGHUP, SIG_IGN);
    for (const char* Name :
         {"VORLEX_ENCRYPTION_PASSWORD", "VORLEX_CONFIG_PASSWORD", "VORLEX_ADMIN_PASSWORD"})
      ::unsetenv(Name);
    for (const auto& [Name, Value] : Start.Environment) ::setenv(Name.c_str(), Value.c_str(), 1);
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(VORLEX_SERVER_PROGRAM));
    for (const std::string& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(VORLEX_SERVER_PROGRAM, Argv.data());
    ::_exit(121);
  }
  ~TServerProcess() {
    if (FChild > 0 && !FEnded) {
      ::kill(FChild, SIGKILL);
      ::waitpid(FChild, nullptr, 0);
    }
    CloseErrors();
  }
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // The ports it printed; false when it printed none within a few seconds.
  bool WaitForPorts(std::int32_t& Main, std::int32_t& Admin) {
    for (int I = 0; I < 500; ++I) {
      if (PortsIn(FOutputOnPipe ? ReadErrors("administration port ") : ReadAll(FOut), Main, Admin))
        return true;
      if (Ended(0)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The ports said in Out: "main port <n>, administration port <n>" and
  // the line's end.
  static bool PortsIn(const std::string& Out, std::int32_t& Main, std::int32_t& Admin) {
    const std::size_t MainAt = Out.find("main port ");
    const std::size_t AdminAt = Out.find("administration port ");
    if (MainAt == std::string::npos || AdminAt == std::string::npos ||
        Out.find('\n', AdminAt) == std::string::npos)
      return false;
    Main = std::stoi(Out.substr(MainAt + 10));
    Admin = std::stoi(Out.substr(AdminAt + 20));
    return true;
  }
  void Signal(int Number) { ::kill(FChild, Number); }
  // Whether it ended within Seconds; its exit code is then ExitCode.
  bool Ended(int Seconds) {
    if (FEnded) return true;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    do {
      int Status = 0;
      if (::waitpid(FChild, &Status, WNOHANG) == FChild) {
        FEnded = true;
        ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < Until);
    return false;
  }
  std::string Out() const { return ReadAll(FOut); }
  std::string Err() const { return ReadAll(FErr); }
  // What came on the pipe of its standard error until Text did (or a few
  // seconds passed, or the pipe closed).
  std::string ReadErrors(const std::string& Text) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FErrPipe >= 0 && FPiped.find(Text) == std::string::npos &&
           std::chrono::steady_clock::now() < Until) {
      pollfd Entry{FErrPipe, POLLIN, 0};
      if (::poll(&Entry, 1, 100) <= 0) continue;
      char Block[4096];
      const ssize_t Got = ::read(FErrPipe, Block, sizeof Block);
      if (Got <= 0) break;
      FPiped.append(Block, static_cast<std::size_t>(Got));
    }
    return FPiped;
  }
  // The pipe of its standard error (ErrorsOnPipe), for another reader.
  int ErrorPipe() const { return FErrPipe; }
  // The reader of its standard error goes away.
  void CloseErrors() {
    if (FErrPipe >= 0) ::close(FErrPipe);
    FErrPipe = -1;
  }

  int ExitCode = -1;

 private:
  std::string FOut, FErr;
  pid_t FChild = -1;
  bool FEnded = false;
  int FErrPipe = -1;
  bool FOutputOnPipe = false;
  std::string FPiped;
};

// Starts the program for each case (with What, Make and Arguments) in a
// fresh folder that Make prepares, on free ports unless the arguments name
// others, and hands it to Check with the folder as it was before the start.
template <typename TCase>
void StartEachInAFolderOfItsOwn(
    std::span<const TCase> Cases,
    const std::function<void(const TCase&, TServerProcess&, const TempDir&, const TSnapshot&)>&
        Check) {
  const TempDir Output;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TempDir Folder;
    Case.Make(Folder.Path());
    const TSnapshot Before = Snapshot(Folder.Path());
    TServerProcess Server(Folder.Path(), OnFreePorts(Case.Arguments),
                          {.OutputFolder = Output.Path()});
    Check(Case, Server, Folder, Before);
  }
}

class HostTest : public TFreshEngineTest {
 protected:
  void SetUp() override {
    TFreshEngineTest::SetUp();
    Previous = InstallRemoteSessionRequests(nullptr);
    InstallRemoteSessionWire();
    InstallRemoteCursorWire();
  }
  void TearDown() override {
    for (TDataSession* S : Sessions) Engine->Engine().CloseDataSession(S);
    InstallRemoteSessionRequests(Previous);
    TFreshEngineTest::TearDown();
  }

  TDataSession* Client(std::int32_t Port, const std::string& User, const std::string& Password,
                       const std::string& EncryptionPassword, bool Encrypted) {
    TDataSession* S = nullptr;
    InstallDataSessionHooks();
    Engine->Engine().StartDataSession(S);
    Sessions.push_back(S);
    S->SetIsRemote(true);
    S->SetEncryptPassword(EncryptionPassword);
    S->SetIsEncrypted(Encrypted);
    S->RemoteAddress = "127.0.0.1";
    S->RemotePort = Port;
    S->RemoteUser = User;
    S->RemotePassword = Password;
    S->RemoteTimeout = 10;
    return S;
  }

  std::vector<TDataSession*> Sessions;
  TRemoteSessionRequests* Previous = nullptr;
};

TEST_F(HostTest, ANewUserStartsItUsesItAndStopsIt) {
  const std::vector<std::string> FreePorts = {"--main-port", "0", "--admin-port", "0"};
  TServerProcess Server(Directory.Path(), FreePorts);
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  EXPECT_NE(Main, 0);
  EXPECT_NE(Admin, 0);
  // Every password is the built-in one: the log says so.
  for (const char* Which : {"user", "encryption", "configuration"})
    EXPECT_NE(Server.Err().find(std::string("WARNING Default ") + Which + " password in use"),
              std::string::npos)
        << Which;

  TDataSession* Administrator = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
  Administrator->Connect();
  Administrator->Login();
  EXPECT_EQ(Administrator->GetRemoteServerName(), "VORLEX Server");
  EXPECT_EQ(Administrator->GetRemoteMainPort(), Main);
  Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
  // The host keeps the log for administrators.
  ASSERT_GT(Administrator->GetRemoteLogCount(), 2);
  EXPECT_EQ(Administrator->GetRemoteLogRecord(1).Message.rfind("Starting admin server", 0), 0u);

  TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", false);
  User->Connect();
  User->Login();
  EXPECT_TRUE(User->LoggedIn);
  EXPECT_EQ(Administrator->GetRemoteSessionCount(), 1);
  User->Logout();

  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(10));
  EXPECT_EQ(Server.ExitCode, 0) << Server.Err();
  EXPECT_NE(Server.Out().find("stopped"), std::string::npos);
  struct stat Info {};
  ASSERT_EQ(::stat((Directory / "dbsrvr.scf").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);

  // It starts again on what it wrote: Ann is still a user.
  TServerProcess Again(Directory.Path(), FreePorts);
  ASSERT_TRUE(Again.WaitForPorts(Main, Admin)) << Again.Err();
  TDataSession* Returning = Client(Main, "Ann", "her secret", "quibmarzent", false);
  Returning->Connect();
  Returning->Login();
  EXPECT_TRUE(Returning->LoggedIn);
  Again.Signal(SIGINT);
  ASSERT_TRUE(Again.Ended(10));
  EXPECT_EQ(Again.ExitCode, 0);
}

// Table "Tasks" in Folder: Name (string of 10) and Count (32-bit integer),
// made on the server's machine as its administrator would.
void MakeTasks(TDataEngine& Engine, const std::string& Folder) {
  const TTestColumn Columns[] = {{"Name", VORLEX_TYPE_ZSTRING, 0, 10},
                                 {"Count", VORLEX_TYPE_INT32, 0, 0}};
  const std::vector<TFieldDefinition> Fields = MakeColumnFields(Columns);
  std::vector<const TFieldDefinition*> Pointers;
  for (const TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
  std::array<TIndexDefinition, 32> Indexes{};
  Indexes[0] = MakeAutoPrimaryIndex();
  Indexes[31] = MakeFullTextIndex();
  TDataSession* Local = nullptr;
  InstallDataSessionHooks();
  Engine.StartDataSession(Local);
  {
    TDataDirectory Database(Local, "Local", Folder + "/");
    TDataTable* Table = Database.CreateDataTable(
        "Tasks", {.Description = "Tasks", .IndexPageSize = 1024},
        static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 0, Indexes.data());
    Database.CloseDataTable(Table);
  }
  Engine.CloseDataSession(Local);
}

TEST_F(HostTest, AClientWritesAndReadsRecordsOfADatabaseTheAdministratorSetUp) {
  TServerProcess Server(Directory.Path(), {"--main-port", "0", "--admin-port", "0"},
                        {.Environment = {{"VORLEX_ADMIN_PASSWORD", "chief words"}}});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  const std::string Folder = Directory / "work";
  TDataSession* Administrator = Client(Admin, "Admin", "chief words", "quibmarzent", true);
  Administrator->Connect();
  Administrator->Login();
  Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
  Administrator->AddRemoteDatabase("Work", "", Folder);
  Administrator->AddRemoteDatabaseUser("Work", "Ann", 0x7FF);
  MakeTasks(Engine->Engine(), Folder);

  TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", true);
  User->RemotePing = false;
  User->Connect();
  User->Login();
  TDataDirectory* Work = User->OpenDataDirectory("Work", "", false, false, false);
  {
    TDataCursor Tasks(Work, false);
    Tasks.SetTableName("Tasks");
    Tasks.OpenCursor();
    std::vector<std::uint8_t> Buffer(Tasks.GetRecordSize());
    for (const auto& [Name, Count] : {std::pair{"paint", 3}, std::pair{"sand", 5}}) {
      Tasks.InitRecord(Buffer.data());
      Tasks.PutField(1, Buffer.data(), Name, false, false);
      Tasks.PutField(2, Buffer.data(), &Count, false, false);
      Tasks.AppendRecord(Buffer.data());
    }
    Tasks.SetToBegin();
    std::vector<std::pair<std::string, std::int32_t>> Read;
    while (Tasks.GetNextRecord(Buffer.data()) == 0) {
      char Name[11] = {};
      std::int32_t Count = 0;
      bool Null = false;
      Tasks.GetField(1, Buffer.data(), Name, Null);
      Tasks.GetField(2, Buffer.data(), &Count, Null);
      Read.emplace_back(Name, Count);
    }
    EXPECT_EQ(Read, (std::vector<std::pair<std::string, std::int32_t>>{{"paint", 3}, {"sand", 5}}));
    Tasks.CloseCursor(false);
  }
  User->CloseDataDirectory(Work, false);
  User->Logout();
  EXPECT_TRUE([&] {
    for (int I = 0; I < 250; ++I) {
      if (Administrator->GetRemoteSessionCount() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }());

  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(10));
  EXPECT_EQ(Server.ExitCode, 0) << Server.Err();
}

TEST_F(HostTest, PasswordsComeFromTheEnvironmentOrAFileAndSilenceTheWarning) {
  {
    std::ofstream File(Directory / "secrets");
    File << "# the server's passwords\nencryption-password=wire words\n";
  }
  ::chmod((Directory / "secrets").c_str(), 0600);
  TServerProcess Server(
      Directory.Path(),
      {"--main-port", "0", "--admin-port", "0", "--password-file", Directory / "secrets"},
      {.Environment = {{"VORLEX_CONFIG_PASSWORD", "file words"},
                       {"VORLEX_ADMIN_PASSWORD", "chief words"}}});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  EXPECT_EQ(Server.Err().find("Default"), std::string::npos) << Server.Err();
  // Where each password comes from, the environment's over the file's.
  EXPECT_NE(Server.Err().find("vorlex-server: passwords: encryption-password from the password "
                              "file, config-password from VORLEX_CONFIG_PASSWORD, admin-password "
                              "from VORLEX_ADMIN_PASSWORD\n"),
            std::string::npos)
      << Server.Err();
  TDataSession* Administrator = Client(Admin, "Admin", "chief words", "wire words", true);
  Administrator->Connect();
  Administrator->Login();
  EXPECT_TRUE(Administrator->LoggedIn);
  TDataSession* Wrong = Client(Admin, "Admin", "KTVurlo", "wire words", true);
  Wrong->Connect();
  EXPECT_EQ(ErrorCodeOf([&] { Wrong->Login(); }), VORLEX_REMOTEINVLOGIN);
  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(10));
  EXPECT_EQ(Server.ExitCode, 0);
}

// The log on standard error names each record's client, one line a
// record whatever a client sends; a password file others can read is
// warned of.
TEST_F(HostTest, LogLinesNameTheClientAndStayOneLineEach) {
  {
    std::ofstream File(Directory / "secrets");
    File << "admin-password=chief words\n";
  }
  ::chmod((Directory / "secrets").c_str(), 0644);
  TServerProcess Server(Directory.Path(), {"--main-port", "0", "--admin-port", "0",
                                           "--password-file", Directory / "secrets"});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  EXPECT_NE(
      Server.Err().find("password file " + (Directory / "secrets") + " can be read by other users"),
      std::string::npos)
      << Server.Err();
  TDataSession* Administrator = Client(Admin, "Admin", "chief words", "quibmarzent", true);
  Administrator->Connect();
  Administrator->Login();
  Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
  TDataSession* Forger =
      Client(Main, "Ann\n2026-01-01 00:00:00 INFO forged", "wrong", "quibmarzent", false);
  Forger->Connect();
  EXPECT_EQ(ErrorCodeOf([&] { Forger->Login(); }), VORLEX_REMOTEINVLOGIN);
  TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", false);
  User->Connect();
  User->Login();
  User->Logout();
  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(10));
  const std::string Err = Server.Err();
  EXPECT_NE(Err.find(" INFO [127.0.0.1 \"Ann\"] Login\n"), std::string::npos) << Err;
  EXPECT_NE(Err.find(" WARNING [127.0.0.1 \"Ann\\n2026-01-01 00:00:00 INFO \"] Invalid login\n"),
            std::string::npos)
      << Err;
  EXPECT_EQ(Err.find("\n2026-01-01"), std::string::npos) << Err;
}

TEST_F(HostTest, AConfigurationFileThatCannotBeReadStopsTheStart) {
  const std::string Garbage(300, 'x');
  {
    std::ofstream File(Directory / "dbsrvr.scf", std::ios::binary);
    File << Garbage;
  }
  TServerProcess Refused(Directory.Path(), {"--main-port", "0", "--admin-port", "0"});
  ASSERT_TRUE(Refused.Ended(10));
  EXPECT_EQ(Refused.ExitCode, 1);
  EXPECT_NE(Refused.Err().find("exists but cannot be read"), std::string::npos) << Refused.Err();
  EXPECT_EQ(Refused.Out().find("main port"), std::string::npos);
  EXPECT_EQ(ReadAll(Directory / "dbsrvr.scf"), Garbage);

  TServerProcess Accepted(Directory.Path(),
                          {"--main-port", "0", "--admin-port", "0", "--accept-defaults"});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Accepted.WaitForPorts(Main, Admin)) << Accepted.Err();
  Accepted.Signal(SIGTERM);
  ASSERT_TRUE(Accepted.Ended(10));
  EXPECT_EQ(Accepted.ExitCode, 0);
}

// A port another program holds: the start is refused, and both the log
// line and the program's last line say which port and why, the last line
// naming the option that gave the port.
TEST_F(HostTest, APortAlreadyHeldIsNamedWithTheSystemsReason) {
  int Held = OSSocketListen("127.0.0.1", 0);
  ASSERT_NE(Held, OSInvalidSocket);
  const std::string Port = std::to_string(OSSocketLocalPort(Held));
  TServerProcess Refused(Directory.Path(), {"--main-port", Port, "--admin-port", "0"});
  const bool Ended = Refused.Ended(20);
  OSSocketClose(Held);
  ASSERT_TRUE(Ended);
  EXPECT_EQ(Refused.ExitCode, 1);
  std::vector<std::string> Lines;
  std::istringstream Err(Refused.Err());
  for (std::string Line; std::getline(Err, Line);)
    if (!Line.empty()) Lines.push_back(Line);
  ASSERT_FALSE(Lines.empty());
  const auto Named = [&](const std::string& Line) {
    return Line.find("127.0.0.1:" + Port) != std::string::npos &&
           Line.find("Address already in use") != std::string::npos;
  };
  const auto Logged = std::find_if(Lines.begin(), Lines.end(), [](const std::string& Line) {
    return Line.find("ERROR Internal error starting server [") != std::string::npos;
  });
  ASSERT_NE(Logged, Lines.end()) << Refused.Err();
  EXPECT_TRUE(Named(*Logged)) << *Logged;
  EXPECT_EQ(
      Lines.back().rfind("vorlex-server: --main-port " + Port + ": cannot start listening: ", 0),
      0u)
      << Lines.back();
  EXPECT_TRUE(Named(Lines.back())) << Lines.back();
}

// The program refuses a bad option at the start, naming it, before it
// makes anything in its folder (the whole table of options: host_options_test).
TEST_F(HostTest, AnEmptyNameOrAHostNameForAnAddressIsRefusedAtTheStart) {
  const std::pair<std::vector<std::string>, std::string> Cases[] = {
      {{"--name", ""}, "vorlex-server: --name must not be empty"},
      {{"--main-address", "localhost"},
       "vorlex-server: --main-address takes a numeric IPv4 address such as 127.0.0.1, or \"\" "
       "for every address; \"localhost\" is not one"},
      {{"--admin-address", "localhost"}, "vorlex-server: --admin-address takes a numeric IPv4"},
  };
  const TempDir Output;
  for (const auto& [Given, Named] : Cases) {
    SCOPED_TRACE(Named);
    TServerProcess Refused(Directory.Path(), OnFreePorts(Given), {.OutputFolder = Output.Path()});
    ASSERT_TRUE(Refused.Ended(10));
    EXPECT_EQ(Refused.ExitCode, 2);
    EXPECT_EQ(Refused.Err().rfind(Named, 0), 0u) << Refused.Err();
    EXPECT_EQ(Refused.Out(), "");
    EXPECT_TRUE(NamesIn(Directory.Path()).empty());
  }
}

// A second server started in the folder of a running one is refused,
// naming the folder, and changes nothing: the configuration file and its
// previous copy keep their bytes, no file appears, and the first serves on.
// The lock goes with the server however it ends: after a kill -9 the next
// server in the folder starts, on what the first saved.
TEST_F(HostTest, ASecondServerInTheFolderIsRefusedAndAKilledOneKeepsNoneOut) {
  const std::vector<std::string> FreePorts = {"--main-port", "0", "--admin-port", "0"};
  const TempDir Output;
  TServerProcess First(Directory.Path(), FreePorts, {.OutputFolder = Output.Path()});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(First.WaitForPorts(Main, Admin)) << First.Err();
  TDataSession* Administrator = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
  Administrator->Connect();
  Administrator->Login();
  // Two changes: the file and its previous copy.
  Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
  Administrator->AddRemoteUser("Bob", "his secret", "", false, 4);
  const std::string File = ReadAll(Directory / "dbsrvr.scf");
  const std::string PreviousCopy = ReadAll(Directory / "dbsrvr.scb");
  ASSERT_FALSE(File.empty());
  ASSERT_FALSE(PreviousCopy.empty());
  const std::vector<std::string> Names = NamesIn(Directory.Path());

  const TempDir SecondOutput;
  TServerProcess Second(Directory.Path(), FreePorts, {.OutputFolder = SecondOutput.Path()});
  ASSERT_TRUE(Second.Ended(10));
  EXPECT_EQ(Second.ExitCode, 1);
  const std::string Folder = std::filesystem::canonical(Directory.Path()).string();
  EXPECT_NE(Second.Err().find("vorlex-server: another server uses the folder " + Folder +
                              ": it holds the configuration file " + Folder + "/dbsrvr.scf"),
            std::string::npos)
      << Second.Err();
  EXPECT_EQ(Second.Out(), "");
  EXPECT_EQ(ReadAll(Directory / "dbsrvr.scf"), File);
  EXPECT_EQ(ReadAll(Directory / "dbsrvr.scb"), PreviousCopy);
  EXPECT_EQ(NamesIn(Directory.Path()), Names);
  TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", false);
  User->Connect();
  User->Login();
  EXPECT_TRUE(User->LoggedIn);
  User->Logout();
  Administrator->Logout();

  First.Signal(SIGKILL);
  ASSERT_TRUE(First.Ended(10));
  TServerProcess Next(Directory.Path(), FreePorts, {.OutputFolder = Output.Path()});
  ASSERT_TRUE(Next.WaitForPorts(Main, Admin)) << Next.Err();
  TDataSession* Returning = Client(Main, "Bob", "his secret", "quibmarzent", false);
  Returning->Connect();
  Returning->Login();
  EXPECT_TRUE(Returning->LoggedIn);
  Returning->Logout();
  Next.Signal(SIGTERM);
  ASSERT_TRUE(Next.Ended(10));
  EXPECT_EQ(Next.ExitCode, 0) << Next.Err();
}

// Every start refused after the options are read leaves its folder as it
// found it: a path of the wrong kind (a folder, a FIFO, a path below a file
// where a file belongs) is refused at once with status 2, naming the option
// and the path, and never blocks; a refused start makes no lock file, and
// one that was there before stays.
TEST_F(HostTest, ARefusedStartSaysWhyAndLeavesTheFolderAsItFoundIt) {
  int Held = OSSocketListen("127.0.0.1", 0);
  ASSERT_NE(Held, OSInvalidSocket);
  const std::string HeldPort = std::to_string(OSSocketLocalPort(Held));
  const auto Fifo = [](const char* Name) {
    return [Name](const std::string& Folder) { ::mkfifo((Folder + "/" + Name).c_str(), 0600); };
  };
  const auto Mkdir = [](const char* Name) {
    return [Name](const std::string& Folder) {
      std::filesystem::create_directory(Folder + "/" + Name);
    };
  };
  const auto Write = [](const char* Name, const char* Text) {
    return [Name, Text](const std::string& Folder) { WriteText(Folder + "/" + Name, Text); };
  };
  struct TCase {
    const char* What;
    std::function<void(const std::string&)> Make;
    std::vector<std::string> Arguments;
    int ExitCode;
    std::string Said;
  };
  const auto Dangling = [](const char* Name) {
    return [Name](const std::string& Folder) {
      std::filesystem::create_symlink(Folder + "/nowhere", Folder + "/" + Name);
    };
  };
  // No --config given: the default file is named as such.
  const std::string Config = "vorlex-server: the default configuration file dbsrvr.scf: ";
  const TCase Cases[] = {
      {"a folder as the password file",
       Mkdir("secrets"),
       {"--password-file", "secrets"},
       2,
       "vorlex-server: --password-file: the password file secrets is a folder, not a file"},
      {"a FIFO as the password file",
       Fifo("secrets"),
       {"--password-file", "secrets"},
       2,
       "vorlex-server: --password-file: the password file secrets is a FIFO, a device or a "
       "socket, not a file"},
      {"a password file below a file",
       Write("notes", "x"),
       {"--password-file", "notes/secrets"},
       2,
       "vorlex-server: --password-file: the password file notes/secrets lies below notes, which "
       "is not a folder"},
      {"a missing password file",
       [](const std::string&) {},
       {"--password-file", "secrets"},
       2,
       "vorlex-server: --password-file: the password file secrets does not exist"},
      {"a folder as the configuration file",
       Mkdir("cfg.scf"),
       {"--config", "cfg.scf"},
       2,
       "vorlex-server: --config cfg.scf: the configuration file @/cfg.scf is a folder, not a file"},
      {"a FIFO as the configuration file",
       Fifo("cfg.scf"),
       {"--config", "cfg.scf"},
       2,
       "vorlex-server: --config cfg.scf: the configuration file @/cfg.scf is a FIFO"},
      {"a configuration file below a file",
       Write("notes", "x"),
       {"--config", "notes/cfg.scf"},
       2,
       "vorlex-server: --config notes/cfg.scf: the configuration file @/notes/cfg.scf lies "
       "below @/notes, which is not a folder"},
      {"a folder as the previous copy",
       Mkdir("dbsrvr.scb"),
       {},
       2,
       Config + "its previous copy @/dbsrvr.scb is a folder, not a file"},
      {"a folder as the lock file",
       Mkdir("dbsrvr.scf.lock"),
       {},
       2,
       Config + "its lock file @/dbsrvr.scf.lock is a folder, not a file"},
      {"a FIFO as the lock file",
       Fifo("dbsrvr.scf.lock"),
       {},
       2,
       Config + "its lock file @/dbsrvr.scf.lock is a FIFO"},
      {"a folder where the file is first written",
       Mkdir("dbsrvr.scf.writing"),
       {},
       2,
       Config + "the file it is first written as @/dbsrvr.scf.writing is a folder"},
      {"a link to nothing where the file is first written",
       Dangling("dbsrvr.scf.writing"),
       {},
       2,
       Config + "the file it is first written as @/dbsrvr.scf.writing is a symbolic link that "
                "leads nowhere, not a file"},
      {"a link to nothing where the previous copy is first written",
       Dangling("dbsrvr.scb.writing"),
       {"--config", "dbsrvr"},
       2,
       "vorlex-server: --config dbsrvr.scf: the file its previous copy is first written as "
       "@/dbsrvr.scb.writing is a symbolic link that leads nowhere"},
      {"a link to nothing as the lock file",
       Dangling("dbsrvr.scf.lock"),
       {},
       2,
       Config + "its lock file @/dbsrvr.scf.lock is a symbolic link that leads nowhere"},
      {"a path with control characters, said escaped on one line",
       Mkdir("cfg\nvorlex-server: forged\x1b.scf"),
       {"--config", "cfg\nvorlex-server: forged\x1b.scf"},
       2,
       "vorlex-server: --config cfg\\nvorlex-server: forged\\x1b.scf: the configuration file "
       "@/cfg\\nvorlex-server: forged\\x1b.scf is a folder, not a file"},
      {"a main port another program holds",
       [](const std::string&) {},
       {"--main-port", HeldPort},
       1,
       "vorlex-server: --main-port " + HeldPort + ": cannot start listening: "},
      {"an administration port another program holds",
       [](const std::string&) {},
       {"--admin-port", HeldPort},
       1,
       "vorlex-server: --admin-port " + HeldPort + ": cannot start listening: "},
      {"a lock file there before, and a port another program holds",
       Write("dbsrvr.scf.lock", ""),
       {"--main-port", HeldPort},
       1,
       "vorlex-server: --main-port " + HeldPort + ": cannot start listening: "},
      {"a password file without a password",
       Write("secrets", "# none yet\n\n"),
       {"--password-file", "secrets"},
       2,
       "vorlex-server: --password-file: the password file secrets gives no password"},
      {"a configuration file that cannot be read",
       Write("dbsrvr.scf", "not a configuration"),
       {},
       1,
       "vorlex-server: the configuration file @/dbsrvr.scf exists but cannot be read"},
  };
  StartEachInAFolderOfItsOwn<TCase>(Cases, [](const TCase& Case, TServerProcess& Refused,
                                              const TempDir& Folder, const TSnapshot& Before) {
    ASSERT_TRUE(Refused.Ended(20));
    EXPECT_EQ(Refused.ExitCode, Case.ExitCode);
    // The configuration's files are named by their full paths: "@/" stands
    // for the folder.
    std::string Said = Case.Said;
    for (std::size_t At = 0; (At = Said.find("@/", At)) != std::string::npos;)
      Said.replace(At, 1, Folder.Path());
    EXPECT_NE(("\n" + Refused.Err()).find("\n" + Said), std::string::npos) << Refused.Err();
    EXPECT_EQ(Refused.Err().find("\nvorlex-server: forged"), std::string::npos) << Refused.Err();
    EXPECT_EQ(Refused.Out().find("main port"), std::string::npos);
    EXPECT_EQ(Snapshot(Folder.Path()), Before);
  });
  OSSocketClose(Held);
}

// The default configuration (made here, as a server writes it) and Ann;
// with Allowed, that many connections at once, and no limit of Ann's own
// below the server's.
void WriteConfiguration(const std::string& FileName, std::uint16_t Allowed = 0) {
  TConfigurationOptions Options;
  Options.FileName = FileName;
  TConfiguration Configuration(Options);
  Configuration.SetPassword(DefaultServerConfigPassword);
  Configuration.ReadFromFile();
  TConfigUserSettings Ann;
  Ann.Password = "her secret";
  if (Allowed != 0) {
    Ann.MaxConnections = 65535;
    TConfigServerSettings Settings = Configuration.GetServer();
    Settings.MaxConnections = Allowed;
    Configuration.ModifyServer(Settings);
  }
  ASSERT_TRUE(Configuration.AddUser("Ann", Ann));
}

// Where the configuration cannot be saved, the server starts but says so at
// the start, naming the path and why; a change is refused with the write
// error saying why, never answered as made, and the server leaves the
// folder as it found it. Read-only is judged by the
// permission bits, so that root is told the same.
TEST_F(HostTest, AConfigurationThatCannotBeSavedIsSaidAtTheStartAndLeftAsItIs) {
  struct TCase {
    const char* What;
    std::function<void(const std::string&)> Make;
    std::vector<std::string> Arguments;
    std::string Said;
  };
  const std::string NotKept =
      "WARNING Changes to the configuration will not be kept: it cannot "
      "be saved to ";
  const TCase Cases[] = {
      {"a read-only configuration file",
       [](const std::string& Folder) {
         WriteConfiguration(Folder + "/dbsrvr.scf");
         WriteText(Folder + "/dbsrvr.scf.lock", "");
         ::chmod((Folder + "/dbsrvr.scf").c_str(), 0444);
       },
       {},
       NotKept + "@/dbsrvr.scf (the configuration file @/dbsrvr.scf is read-only)"},
      {"a read-only folder",
       [](const std::string& Folder) {
         std::filesystem::create_directory(Folder + "/locked");
         ::chmod((Folder + "/locked").c_str(), 0555);
       },
       {"--config", "locked/dbsrvr.scf"},
       NotKept + "@/locked/dbsrvr.scf (the folder @/locked cannot be written: "},
      {"a missing folder",
       [](const std::string&) {},
       {"--config", "gone/dbsrvr.scf"},
       NotKept + "@/gone/dbsrvr.scf (the folder @/gone does not exist)"},
  };
  StartEachInAFolderOfItsOwn<TCase>(Cases, [&](const TCase& Case, TServerProcess& Server,
                                               const TempDir& Folder, const TSnapshot& Before) {
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
    std::string Said = Case.Said;
    for (std::size_t At = 0; (At = Said.find("@/", At)) != std::string::npos;)
      Said.replace(At, 1, Folder.Path());
    EXPECT_NE(Server.Err().find(Said), std::string::npos) << Server.Err();
    TDataSession* Administrator = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
    Administrator->Connect();
    Administrator->Login();
    const auto [Code, Message] =
        EngineErrorOf([&] { Administrator->AddRemoteUser("Bob", "his secret", "", false, 4); });
    EXPECT_EQ(Code, VORLEX_WRITEERR);
    // The reason, as the start said it.
    const std::string Why = Said.substr(Said.find(" (") + 2, 30);
    EXPECT_NE(Message.find(Why), std::string::npos) << Message;
    std::vector<std::string> Users;
    Administrator->GetRemoteUserNames(Users);
    EXPECT_EQ(std::count(Users.begin(), Users.end(), "Bob"), 0);
    Administrator->Logout();
    Server.Signal(SIGTERM);
    ASSERT_TRUE(Server.Ended(10));
    EXPECT_EQ(Server.ExitCode, 0) << Server.Err();
    EXPECT_NE(Server.Err().find("ERROR Server could not save configuration file to disk - "),
              std::string::npos)
        << Server.Err();
    EXPECT_EQ(Snapshot(Folder.Path()), Before);
    ::chmod((Folder / "locked").c_str(), 0755);
  });
}

// Whether Check holds within 20 seconds, asked every 50 ms.
bool Eventually(const std::function<bool()>& Check) {
  for (int I = 0; I < 400; ++I) {
    if (Check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Check();
}

// The times Text occurs in Whole.
int Occurrences(const std::string& Whole, const std::string& Text) {
  int Count = 0;
  for (std::size_t At = Whole.find(Text); At != std::string::npos; At = Whole.find(Text, At + 1))
    ++Count;
  return Count;
}

// A log collector reading the server's standard error goes away: the next
// lines cannot be written, and the server serves on, keeps its records for
// administrators and stops on SIGTERM as ever.
TEST_F(HostTest, AServerWhoseLogReaderWentAwayServesOnAndStopsCleanly) {
  TServerProcess Server(Directory.Path(), OnFreePorts({}), {.ErrorsOnPipe = true});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Out();
  ASSERT_NE(Server.ReadErrors("Starting server").find("Starting server"), std::string::npos);
  Server.CloseErrors();

  TDataSession* Administrator = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
  Administrator->Connect();
  Administrator->Login();
  const std::int32_t Kept = Administrator->GetRemoteLogCount();
  Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
  for (int I = 0; I < 2; ++I) {
    TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", false);
    User->Connect();
    User->Login();
    EXPECT_TRUE(User->LoggedIn);
    User->Logout();
  }
  const std::int32_t Now = Administrator->GetRemoteLogCount();
  EXPECT_GT(Now, Kept);
  bool LoginKept = false;
  for (std::int32_t N = Kept + 1; N <= Now; ++N)
    LoginKept = LoginKept || Administrator->GetRemoteLogRecord(N).Message == "Login";
  EXPECT_TRUE(LoginKept);
  Administrator->Logout();

  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(20));
  EXPECT_EQ(Server.ExitCode, 0);
  EXPECT_NE(Server.Out().find("vorlex-server: stopping (signal " + std::to_string(SIGTERM) + ")"),
            std::string::npos)
      << Server.Out();
  EXPECT_NE(Server.Out().find("vorlex-server: stopped"), std::string::npos) << Server.Out();
}

// A server started where its configuration cannot be saved refuses changes
// meanwhile, takes the lock as soon as it can save and says so; a second
// server in the folder is then refused, and no change of the first is lost.
TEST_F(HostTest, AServerThatCouldNotSaveTakesTheLockWhenItCanAndKeepsOthersOut) {
  const std::string Folder = Directory / "conf";
  std::filesystem::create_directory(Folder);
  ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
  const std::vector<std::string> Arguments = OnFreePorts({"--config", "conf/dbsrvr.scf"});
  const TempDir Output, SecondOutput;
  TServerProcess First(Directory.Path(), Arguments, {.OutputFolder = Output.Path()});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(First.WaitForPorts(Main, Admin)) << First.Err();
  EXPECT_NE(First.Err().find("WARNING Changes to the configuration will not be kept"),
            std::string::npos)
      << First.Err();
  TDataSession* Administrator = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
  Administrator->Connect();
  Administrator->Login();
  EXPECT_EQ(ErrorCodeOf([&] { Administrator->AddRemoteUser("Ann", "her secret", "", false, 4); }),
            VORLEX_WRITEERR);
  EXPECT_TRUE(NamesIn(Folder).empty());

  ASSERT_EQ(::chmod(Folder.c_str(), 0755), 0);
  const std::string Again =
      "INFO The configuration can be saved to " + Folder + "/dbsrvr.scf again";
  ASSERT_TRUE(Eventually([&] { return First.Err().find(Again) != std::string::npos; }))
      << First.Err();
  EXPECT_EQ(NamesIn(Folder), (std::vector<std::string>{"dbsrvr.scf.lock"}));

  TServerProcess Second(Directory.Path(), Arguments, {.OutputFolder = SecondOutput.Path()});
  ASSERT_TRUE(Second.Ended(20));
  EXPECT_EQ(Second.ExitCode, 1);
  EXPECT_NE(Second.Err().find("vorlex-server: another server uses the folder "), std::string::npos)
      << Second.Err();
  Administrator->AddRemoteUser("Bob", "his secret", "", false, 4);
  Administrator->Logout();
  First.Signal(SIGTERM);
  ASSERT_TRUE(First.Ended(20));
  EXPECT_EQ(First.ExitCode, 0) << First.Err();

  TServerProcess Next(Directory.Path(), Arguments, {.OutputFolder = Output.Path()});
  ASSERT_TRUE(Next.WaitForPorts(Main, Admin)) << Next.Err();
  TDataSession* Returning = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
  Returning->Connect();
  Returning->Login();
  std::vector<std::string> Users;
  Returning->GetRemoteUserNames(Users);
  EXPECT_EQ(Users, (std::vector<std::string>{"Admin", "Bob"}));
  Returning->Logout();
  Next.Signal(SIGTERM);
  ASSERT_TRUE(Next.Ended(20));
}

// A temporary folder in which this process can make no entries (no write
// permission bit, which root is told too) is refused when an administrator
// sets it, naming it; one that the configuration holds is warned of at the
// start, and the sessions use the system's.
TEST_F(HostTest, ATemporaryFolderThatTakesNoEntriesIsRefusedAndWarnedOf) {
  const std::string Locked = std::filesystem::canonical(Directory.Path()).string() + "/locked";
  std::filesystem::create_directory(Locked);
  const TempDir Output;
  TServerProcess Server(Directory.Path(), OnFreePorts({}), {.OutputFolder = Output.Path()});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  TDataSession* Administrator = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
  Administrator->Connect();
  Administrator->Login();
  Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
  TServerConfigValues Before;
  Administrator->GetRemoteConfig(Before);
  TServerConfigValues Values;
  Administrator->GetRemoteConfig(Values);
  Values.TempDirectory = Locked;
  ASSERT_EQ(::chmod(Locked.c_str(), 0555), 0);
  try {
    Administrator->ModifyRemoteConfig(Values);
    ADD_FAILURE() << "taken";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_REMOTEUNKNOWN);
    EXPECT_EQ(E.ErrorMessage.rfind("the temporary folder " + Locked + " cannot be written: ", 0),
              0u)
        << E.ErrorMessage;
  }
  TServerConfigValues After;
  Administrator->GetRemoteConfig(After);
  EXPECT_EQ(After.TempDirectory, Before.TempDirectory);

  // Set while it took entries, then closed: the next start warns.
  ASSERT_EQ(::chmod(Locked.c_str(), 0755), 0);
  Administrator->ModifyRemoteConfig(Values);
  Administrator->Logout();
  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(20));
  ASSERT_EQ(::chmod(Locked.c_str(), 0555), 0);
  TServerProcess Next(Directory.Path(), OnFreePorts({}), {.OutputFolder = Output.Path()});
  ASSERT_TRUE(Next.WaitForPorts(Main, Admin)) << Next.Err();
  EXPECT_NE(Next.Err().find("WARNING the temporary folder " + Locked + " cannot be written: "),
            std::string::npos)
      << Next.Err();
  TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", false);
  User->Connect();
  User->Login();
  EXPECT_TRUE(User->LoggedIn);
  User->Logout();
  Next.Signal(SIGTERM);
  ASSERT_TRUE(Next.Ended(20));
  ::chmod(Locked.c_str(), 0755);
}

// Paths on the command line and the working folder are UTF-8: the files
// they name are read and written under those very names, and a relative
// database path lands in the working folder. A path with a character the
// engine's text lacks is refused, naming it, and nothing is made.
TEST_F(HostTest, Utf8PathsNameTheFilesTheySpell) {
  const std::string Home = Directory / "caf\xC3\xA9";
  std::filesystem::create_directories(Home + "/r\xC3\xA9glages");
  WriteText(Home + "/cl\xC3\xA9s", "admin-password=chief words\n");
  ::chmod((Home + "/cl\xC3\xA9s").c_str(), 0600);
  const std::vector<std::string> Arguments = OnFreePorts(
      {"--password-file", "cl\xC3\xA9s", "--config", "r\xC3\xA9glages/caf\xC3\xA9.scf"});
  const TempDir Output;
  {
    TServerProcess Server(Home, Arguments, {.OutputFolder = Output.Path()});
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
    TDataSession* Administrator = Client(Admin, "Admin", "chief words", "quibmarzent", true);
    Administrator->Connect();
    Administrator->Login();
    Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
    // Engine text: Windows-1252.
    Administrator->AddRemoteDatabase("Work", "",
                                     "donn\xE9"
                                     "es");
    Administrator->Logout();
    Server.Signal(SIGTERM);
    ASSERT_TRUE(Server.Ended(20));
    EXPECT_EQ(Server.ExitCode, 0) << Server.Err();
  }
  EXPECT_EQ(NamesIn(Home), (std::vector<std::string>{"cl\xC3\xA9s",
                                                     "donn\xC3\xA9"
                                                     "es",
                                                     "r\xC3\xA9glages"}));
  EXPECT_EQ(
      NamesIn(Home + "/r\xC3\xA9glages"),
      (std::vector<std::string>{"caf\xC3\xA9.scb", "caf\xC3\xA9.scf", "caf\xC3\xA9.scf.lock"}));
  {
    // It starts again on what it wrote.
    TServerProcess Server(Home, Arguments, {.OutputFolder = Output.Path()});
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
    TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", false);
    User->Connect();
    User->Login();
    EXPECT_TRUE(User->LoggedIn);
    User->Logout();
    Server.Signal(SIGTERM);
    ASSERT_TRUE(Server.Ended(20));
  }

  const std::string Han = "\xE6\xBC\xA2";  // a character Windows-1252 lacks
  const std::string Unholdable =
      "the path holds a character that the server's text (Windows-1252) lacks";
  std::filesystem::create_directory(Directory / ("caf\xC3\xA9" + Han));
  const std::string HanFolder =
      std::filesystem::canonical(Directory / ("caf\xC3\xA9" + Han)).string();
  const struct {
    std::string Folder;
    std::vector<std::string> Arguments;
    std::string Said;
  } Refused[] = {
      {HanFolder, {}, "vorlex-server: the working folder " + HanFolder + ": " + Unholdable},
      {Home, {"--config", Han + ".scf"}, "vorlex-server: --config " + Han + ".scf: " + Unholdable},
      {Home, {"--password-file", Han}, "vorlex-server: --password-file " + Han + ": " + Unholdable},
  };
  for (const auto& Case : Refused) {
    SCOPED_TRACE(Case.Said);
    const TSnapshot Before = Snapshot(Case.Folder);
    TServerProcess Server(Case.Folder, OnFreePorts(Case.Arguments),
                          {.OutputFolder = Output.Path()});
    ASSERT_TRUE(Server.Ended(20));
    EXPECT_EQ(Server.ExitCode, 2);
    EXPECT_EQ(Server.Err().rfind(Case.Said, 0), 0u) << Server.Err();
    EXPECT_EQ(Snapshot(Case.Folder), Before);
  }
}

// A password file named for the server must give a password: one that
// gives none is refused, naming it, before anything is made; one that gives
// some takes the others from the environment or the built-in ones, which
// are warned of.
TEST_F(HostTest, APasswordFileGivesSomePasswordOrStopsTheStart) {
  struct TCase {
    const char* What;
    std::string Text;
    // The built-in passwords warned of; empty for a refused start.
    std::vector<std::string> Warned;
    std::string AdminPassword, EncryptionPassword;
  };
  const TCase Cases[] = {
      {"empty", "", {}, "", ""},
      {"comments only", "# the server's passwords\n\n#admin-password=chief words\n", {}, "", ""},
      {"one key",
       "admin-password=chief words\n",
       {"encryption", "configuration"},
       "chief words",
       "quibmarzent"},
      {"all three",
       "encryption-password=wire words\r\nconfig-password=file words\r\n"
       "admin-password=chief words\r\n",
       {},
       "chief words",
       "wire words"},
  };
  const TempDir Output;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TempDir Folder;
    WriteText(Folder / "secrets", Case.Text);
    ::chmod((Folder / "secrets").c_str(), 0600);
    const TSnapshot Before = Snapshot(Folder.Path());
    TServerProcess Server(Folder.Path(), OnFreePorts({"--password-file", "secrets"}),
                          {.OutputFolder = Output.Path()});
    if (Case.AdminPassword.empty()) {
      ASSERT_TRUE(Server.Ended(20));
      EXPECT_EQ(Server.ExitCode, 2);
      EXPECT_EQ(Server.Err().rfind("vorlex-server: --password-file: the password file secrets "
                                   "gives no password",
                                   0),
                0u)
          << Server.Err();
      EXPECT_EQ(Snapshot(Folder.Path()), Before);
      continue;
    }
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
    EXPECT_EQ(Occurrences(Server.Err(), "WARNING Default "), static_cast<int>(Case.Warned.size()))
        << Server.Err();
    for (const std::string& Which : Case.Warned)
      EXPECT_NE(Server.Err().find("WARNING Default " + Which + " password in use"),
                std::string::npos)
          << Which;
    TDataSession* BuiltIn = Client(Admin, "Admin", "KTVurlo", Case.EncryptionPassword, true);
    BuiltIn->Connect();
    EXPECT_EQ(ErrorCodeOf([&] { BuiltIn->Login(); }), VORLEX_REMOTEINVLOGIN);
    TDataSession* Administrator =
        Client(Admin, "Admin", Case.AdminPassword, Case.EncryptionPassword, true);
    Administrator->Connect();
    Administrator->Login();
    EXPECT_TRUE(Administrator->LoggedIn);
    Administrator->Logout();
    Server.Signal(SIGTERM);
    ASSERT_TRUE(Server.Ended(20));
    EXPECT_EQ(Server.ExitCode, 0);
  }
}

// The main port serves as many logged-in connections at once as the
// configuration allows, beyond 1,024 too, from an open-file limit the
// server raises itself; a start whose limit cannot hold the configured
// maximum warns. A connection beyond the cap is closed at once and logged
// as the closures before a login are: the first few in full, the others
// counted in one line.
TEST_F(HostTest, TheMainPortServesTheConfiguredConnectionsAndLogsThoseBeyond) {
  constexpr rlim_t Needed = 3000;
  if (OSSocketRaiseDescriptorLimit(Needed) < Needed)
    GTEST_SKIP() << "this test holds 1,100 connections at once: its hard open-file limit must "
                    "allow "
                 << Needed << " descriptors (ulimit -Hn)";
  struct TCase {
    const char* What;
    // The server's open-file limit at its start; 0 keeps the test's.
    rlim_t Soft, Hard;
    // The configuration's maximum, and the clients that log in.
    std::uint16_t Allowed;
    int Clients;
    bool Warned;
    // Then the maximum is lowered to this (0: it is not), and the
    // connections from 127.0.0.3 are closed at once.
    std::uint16_t LoweredTo;
    int Beyond;
  };
  const TCase Cases[] = {
      {"a few", 0, 0, 5, 7, false, 0, 0},
      {"beyond 1,024 from a soft limit of 1,024, then the cap lowered", 1024, 0, 1100, 1102, false,
       4, 20},
      {"more than a limit of 512 holds", 512, 512, 1100, 3, true, 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TempDir Folder;
    WriteConfiguration(Folder / "dbsrvr.scf", Case.Allowed);
    TServerProcess Server(Folder.Path(), OnFreePorts({}),
                          {.DescriptorSoftLimit = Case.Soft, .DescriptorHardLimit = Case.Hard});
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
    EXPECT_EQ(Server.Err().find("WARNING The open-file limit of ") != std::string::npos,
              Case.Warned)
        << Server.Err();
    if (Case.Warned) {
      EXPECT_NE(Server.Err().find("WARNING The open-file limit of " + std::to_string(Case.Soft) +
                                  " cannot hold the " + std::to_string(Case.Allowed) +
                                  " connections the configuration allows"),
                std::string::npos)
          << Server.Err();
    }
    // Those logged in.
    std::vector<std::unique_ptr<TRawClient>> Clients;
    int Refused = 0;
    for (int I = 0; I < Case.Clients; ++I) {
      auto Client = std::make_unique<TRawClient>(Main);
      std::vector<std::string> Items;
      ASSERT_EQ(Client->Connect(42500, Items), 0) << I;
      const std::uint16_t Code = Client->Login("Ann", "her secret", "quibmarzent");
      Refused += Code == VORLEX_REMOTEMAXCONNECT && Client->Closed() ? 1 : 0;
      if (Code == 0) Clients.push_back(std::move(Client));
    }
    const int Expected = std::min<int>(Case.Clients, Case.Allowed);
    EXPECT_EQ(static_cast<int>(Clients.size()), Expected);
    EXPECT_EQ(Refused, Case.Clients - Expected);
    if (Case.LoweredTo != 0) {
      TDataSession* Administrator = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
      Administrator->Connect();
      Administrator->Login();
      TServerConfigValues Values;
      Administrator->GetRemoteConfig(Values);
      Values.MaxConnections = Case.LoweredTo;
      Administrator->ModifyRemoteConfig(Values);
      Administrator->Logout();
      for (int I = 0; I < Case.Beyond; ++I) {
        TRawClient Stranger(Main, "127.0.0.3");
        ASSERT_TRUE(Stranger.Open());
        EXPECT_TRUE(Stranger.Closed()) << I;
      }
    }
    // Those logged in are still served.
    for (auto& Client : Clients) {
      std::vector<std::string> Items;
      EXPECT_EQ(Client->Request(REQUEST_GETDBNAMES, {}, &Items), 0);
    }
    Server.Signal(SIGTERM);
    ASSERT_TRUE(Server.Ended(120));
    EXPECT_EQ(Server.ExitCode, 0) << Server.Err();
    const std::string Err = Server.Err();
    const int Full = Occurrences(Err, "[127.0.0.3] Connection closed, max connections reached\n");
    std::uint64_t Counted = 0;
    const std::string Report = " more connections from 127.0.0.3 closed before login";
    for (std::size_t At = Err.find(Report); At != std::string::npos;
         At = Err.find(Report, At + 1)) {
      const std::size_t Start = Err.rfind(' ', At - 1) + 1;
      Counted += std::stoull(Err.substr(Start, At - Start));
    }
    EXPECT_LE(Full, static_cast<int>(TLoginClosureThrottleOptions{}.KeptPerAddress));
    EXPECT_EQ(Full + Counted, static_cast<std::uint64_t>(Case.Beyond)) << Err;
  }
}

TEST_F(HostTest, PasswordsOnTheCommandLineAreNotTaken) {
  TServerProcess Server(Directory.Path(), {"--admin-password", "chief words"});
  ASSERT_TRUE(Server.Ended(10));
  EXPECT_EQ(Server.ExitCode, 2);
  EXPECT_NE(Server.Err().find("unknown option --admin-password"), std::string::npos);
}

// What an operator may do to a running server costs no change it answered
// and holds up no service.
class HostOperatorTest : public HostTest {
 protected:
  // An administrator of the server on Admin, logged in with the built-in
  // password.
  TDataSession* Administrator(std::int32_t Admin) {
    TDataSession* Session = Client(Admin, "Admin", "KTVurlo", "quibmarzent", true);
    Session->Connect();
    Session->Login();
    return Session;
  }
  // The users of the configuration in Folder, as a server started there
  // (with Start) reads them.
  std::vector<std::string> UsersKept(const std::string& Folder, const TStart& Start = {}) {
    const TempDir Output;
    TStart Own = Start;
    Own.OutputFolder = Output.Path();
    TServerProcess Server(Folder, OnFreePorts({}), Own);
    std::int32_t Main = 0, Admin = 0;
    std::vector<std::string> Users;
    EXPECT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
    if (Main == 0) return Users;
    TDataSession* Session = Administrator(Admin);
    Session->GetRemoteUserNames(Users);
    Session->Logout();
    Server.Signal(SIGTERM);
    EXPECT_TRUE(Server.Ended(10));
    return Users;
  }
};

// The lock file removed, replaced or renamed over while a server runs: the
// server takes the name back within a second and says so, a second server
// started 3 seconds later is refused, and every change the first answered
// is there after a restart.
TEST_F(HostOperatorTest, ALockFileRemovedOrReplacedIsTakenBackAndNoChangeIsLost) {
  struct TCase {
    const char* What;
    std::function<void(const std::string&)> Disturb;
  };
  const TCase Cases[] = {
      {"removed", [](const std::string& Lock) { std::filesystem::remove(Lock); }},
      {"replaced",
       [](const std::string& Lock) {
         std::filesystem::remove(Lock);
         WriteText(Lock, "");
       }},
      {"renamed over",
       [](const std::string& Lock) {
         WriteText(Lock + ".new", "");
         std::filesystem::rename(Lock + ".new", Lock);
       }},
  };
  // The three at once, so that they wait their 3 seconds together.
  struct TRun {
    TempDir Folder, Output, SecondOutput;
    std::unique_ptr<TServerProcess> Server;
    TDataSession* Administrator = nullptr;
  };
  std::vector<std::unique_ptr<TRun>> Runs;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    auto Run = std::make_unique<TRun>();
    Run->Server = std::make_unique<TServerProcess>(Run->Folder.Path(), OnFreePorts({}),
                                                   TStart{.OutputFolder = Run->Output.Path()});
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Run->Server->WaitForPorts(Main, Admin)) << Run->Server->Err();
    Run->Administrator = Administrator(Admin);
    Run->Administrator->AddRemoteUser("Ann", "her secret", "", false, 4);
    Case.Disturb(Run->Folder / "dbsrvr.scf.lock");
    Runs.push_back(std::move(Run));
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (std::size_t I = 0; I < Runs.size(); ++I) {
    SCOPED_TRACE(Cases[I].What);
    TRun& Run = *Runs[I];
    TServerProcess Second(Run.Folder.Path(), OnFreePorts({}),
                          {.OutputFolder = Run.SecondOutput.Path()});
    ASSERT_TRUE(Second.Ended(20));
    EXPECT_EQ(Second.ExitCode, 1);
    EXPECT_NE(Second.Err().find("vorlex-server: another server uses the folder "),
              std::string::npos)
        << Second.Err();
    EXPECT_NE(Run.Server->Err().find("WARNING The lock file " + Run.Folder / "dbsrvr.scf.lock" +
                                     " was removed or replaced while this server held it; this "
                                     "server took it back"),
              std::string::npos)
        << Run.Server->Err();
    Run.Administrator->AddRemoteUser("Bob", "his secret", "", false, 4);
    Run.Administrator->Logout();
    Run.Server->Signal(SIGTERM);
    ASSERT_TRUE(Run.Server->Ended(10));
    EXPECT_EQ(Run.Server->ExitCode, 0) << Run.Server->Err();
    EXPECT_EQ(UsersKept(Run.Folder.Path()), (std::vector<std::string>{"Admin", "Ann", "Bob"}));
  }
}

// A second server started at once after the lock file was removed, before
// the first has looked again: one of the two goes on as the one saver,
// the other stops (the first, saying why, with status 1) or is refused (the
// second), and no change either answered is lost.
TEST_F(HostOperatorTest, AServerStartedTheMomentTheLockFileIsGoneLeavesOneSaver) {
  const TempDir Output, SecondOutput;
  TServerProcess First(Directory.Path(), OnFreePorts({}), {.OutputFolder = Output.Path()});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(First.WaitForPorts(Main, Admin)) << First.Err();
  TDataSession* Session = Administrator(Admin);
  Session->AddRemoteUser("Ann", "her secret", "", false, 4);
  std::filesystem::remove(Directory / "dbsrvr.scf.lock");
  TServerProcess Second(Directory.Path(), OnFreePorts({}), {.OutputFolder = SecondOutput.Path()});
  ASSERT_TRUE(Eventually([&] { return First.Ended(0) || Second.Ended(0); }));
  TServerProcess& Saver = First.Ended(0) ? Second : First;
  TServerProcess& Stopped = First.Ended(0) ? First : Second;
  EXPECT_EQ(Stopped.ExitCode, 1);
  if (&Stopped == &First) {
    EXPECT_NE(First.Out().find("vorlex-server: stopping (another server took the lock file of " +
                               Directory / "dbsrvr.scf" + ")"),
              std::string::npos)
        << First.Out();
    ASSERT_TRUE(Second.WaitForPorts(Main, Admin)) << Second.Err();
    Session = Administrator(Admin);
  }
  Session->AddRemoteUser("Bob", "his secret", "", false, 4);
  Session->Logout();
  Saver.Signal(SIGTERM);
  ASSERT_TRUE(Saver.Ended(10));
  EXPECT_EQ(Saver.ExitCode, 0) << Saver.Err();
  EXPECT_EQ(UsersKept(Directory.Path()), (std::vector<std::string>{"Admin", "Ann", "Bob"}));
}

// An earlier copy of the configuration put back by hand while the server
// runs is never written over: the next change is refused with the write
// error saying that the file changed outside the server, the log says so,
// and the file keeps the bytes put back through the server's stop.
TEST_F(HostOperatorTest, AConfigurationPutBackByHandIsNeverWrittenOver) {
  TServerProcess Server(Directory.Path(), OnFreePorts({}));
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  TDataSession* Session = Administrator(Admin);
  Session->AddRemoteUser("Ann", "her secret", "", false, 4);
  const std::string Backup = ReadAll(Directory / "dbsrvr.scf");
  Session->AddRemoteUser("Bob", "his secret", "", false, 4);
  WriteText(Directory / "dbsrvr.scf", Backup);
  const auto [Code, Message] =
      EngineErrorOf([&] { Session->AddRemoteUser("Cy", "a secret", "", false, 4); });
  EXPECT_EQ(Code, VORLEX_WRITEERR);
  EXPECT_NE(Message.find("was changed outside this server"), std::string::npos) << Message;
  Session->Logout();
  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(10));
  EXPECT_EQ(Server.ExitCode, 0) << Server.Err();
  EXPECT_NE(Server.Err().find("ERROR Server could not save configuration file to disk - " +
                              Directory / "dbsrvr.scf" + " was changed outside this server"),
            std::string::npos)
      << Server.Err();
  EXPECT_EQ(ReadAll(Directory / "dbsrvr.scf"), Backup);
  EXPECT_EQ(UsersKept(Directory.Path()), (std::vector<std::string>{"Admin", "Ann"}));
}

// A log reader that is stopped (SIGSTOP) while the server logs a few
// hundred logins, reading its standard error alone or both its streams
// (2>&1): once the pipe is full, every login is still served, so are the
// administration port and SIGTERM. The bounds only catch a hang.
TEST_F(HostOperatorTest, APausedLogReaderHoldsUpNeitherServingNorStopping) {
  for (const bool Both : {false, true}) {
    SCOPED_TRACE(Both ? "both streams" : "standard error");
    const TempDir Folder;
    TServerProcess Server(Folder.Path(), OnFreePorts({}),
                          {.ErrorsOnPipe = true, .OutputOnPipe = Both});
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Out();
    ASSERT_NE(Server.ReadErrors("Starting server").find("Starting server"), std::string::npos);
    const int Pipe = Server.ErrorPipe();
    const pid_t Reader = ::fork();
    ASSERT_NE(Reader, -1);
    if (Reader == 0) {
      char Block[4096];
      while (::read(Pipe, Block, sizeof Block) > 0) {
      }
      ::_exit(0);
    }
    ASSERT_EQ(::kill(Reader, SIGSTOP), 0);
    TDataSession* Session = Administrator(Admin);
    Session->AddRemoteUser("Ann", "her secret", "", false, 4);
    const auto Within = [](const std::function<void()>& Action) {
      const auto Start = std::chrono::steady_clock::now();
      Action();
      return std::chrono::steady_clock::now() - Start < std::chrono::seconds(10);
    };
    for (int I = 0; I < 300; ++I) {
      EXPECT_TRUE(Within([&] {
        TDataSession* User = Client(Main, "Ann", "her secret", "quibmarzent", false);
        User->Connect();
        User->Login();
        EXPECT_TRUE(User->LoggedIn);
        User->Logout();
        Engine->Engine().CloseDataSession(User);
        Sessions.pop_back();
      })) << "login "
          << I;
    }
    // The reader took nothing since it stopped: the pipe is full.
    int Waiting = 0;
    ASSERT_EQ(::ioctl(Pipe, FIONREAD, &Waiting), 0);
    EXPECT_GT(Waiting, 32 * 1024);
    // The administration port answers at once; the last logout may still be
    // on its way to the server.
    EXPECT_TRUE(Within([&] {
      for (int I = 0; I < 250 && Session->GetRemoteSessionCount() != 0; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }));
    EXPECT_EQ(Session->GetRemoteSessionCount(), 0);
    Session->Logout();
    Server.Signal(SIGTERM);
    EXPECT_TRUE(Server.Ended(10));
    EXPECT_EQ(Server.ExitCode, 0);
    if (!Both) {
      EXPECT_NE(Server.Out().find("vorlex-server: stopped"), std::string::npos) << Server.Out();
    }
    ::kill(Reader, SIGKILL);
    ::waitpid(Reader, nullptr, 0);
  }
}

// --accept-defaults with a mistyped configuration password: the file that
// could not be read, and its previous copy, are set aside before the first
// save, under names the log gives, so that the operator can start again on
// them with the right password.
TEST_F(HostOperatorTest, AcceptDefaultsWithAWrongPasswordKeepsTheFileItCouldNotRead) {
  const TStart Right{.Environment = {{"VORLEX_CONFIG_PASSWORD", "right"}}};
  {
    TServerProcess Server(Directory.Path(), OnFreePorts({}), Right);
    std::int32_t Main = 0, Admin = 0;
    ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
    TDataSession* Session = Administrator(Admin);
    Session->AddRemoteUser("Ann", "her secret", "", false, 4);
    Session->AddRemoteUser("Bob", "his secret", "", false, 4);
    Session->Logout();
    Server.Signal(SIGTERM);
    ASSERT_TRUE(Server.Ended(10));
  }
  const std::string File = ReadAll(Directory / "dbsrvr.scf");
  const std::string PreviousCopy = ReadAll(Directory / "dbsrvr.scb");
  TServerProcess Server(Directory.Path(), OnFreePorts({"--accept-defaults"}),
                        {.Environment = {{"VORLEX_CONFIG_PASSWORD", "typo"}}});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  TDataSession* Session = Administrator(Admin);
  Session->AddRemoteUser("Cy", "a secret", "", false, 4);
  Session->AddRemoteUser("Dee", "a secret", "", false, 4);
  Session->Logout();
  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(10));
  const std::string Aside = Directory / "dbsrvr.scf.unreadable";
  const std::string PreviousAside = Directory / "dbsrvr.scb.unreadable";
  EXPECT_NE(Server.Err().find("The configuration that could not be read at the start is kept: " +
                              Directory / "dbsrvr.scf" + " as " + Aside + ", and " +
                              Directory / "dbsrvr.scb" + " as " + PreviousAside),
            std::string::npos)
      << Server.Err();
  EXPECT_EQ(ReadAll(Aside), File);
  EXPECT_EQ(ReadAll(PreviousAside), PreviousCopy);
  std::filesystem::rename(Aside, Directory / "dbsrvr.scf");
  EXPECT_EQ(UsersKept(Directory.Path(), Right), (std::vector<std::string>{"Admin", "Ann", "Bob"}));
}

// Started under nohup (SIGHUP ignored), SIGHUP leaves the server serving;
// started without, SIGHUP stops it, as --help says. A change the server
// cannot save (its folder is read-only) is answered with the write error
// saying why, never as made.
TEST_F(HostOperatorTest, UnderNohupSighupLeavesItServingAndAnUnsavableChangeIsRefused) {
  const std::string Folder = Directory / "locked";
  std::filesystem::create_directory(Folder);
  ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
  const TempDir Output, SecondOutput;
  TServerProcess Server(Directory.Path(), OnFreePorts({"--config", "locked/dbsrvr.scf"}),
                        {.OutputFolder = Output.Path(), .IgnoreHangup = true});
  std::int32_t Main = 0, Admin = 0;
  ASSERT_TRUE(Server.WaitForPorts(Main, Admin)) << Server.Err();
  Server.Signal(SIGHUP);
  EXPECT_FALSE(Server.Ended(1)) << Server.Out();
  TDataSession* Session = Administrator(Admin);
  const auto [Code, Message] =
      EngineErrorOf([&] { Session->AddRemoteUser("Ann", "her secret", "", false, 4); });
  EXPECT_EQ(Code, VORLEX_WRITEERR);
  EXPECT_NE(Message.find("the folder " + Folder + " cannot be written"), std::string::npos)
      << Message;
  Session->Logout();
  Server.Signal(SIGTERM);
  ASSERT_TRUE(Server.Ended(10));
  EXPECT_EQ(Server.ExitCode, 0);
  EXPECT_TRUE(NamesIn(Folder).empty());
  ASSERT_EQ(::chmod(Folder.c_str(), 0755), 0);

  TServerProcess Hung(Directory.Path(), OnFreePorts({}), {.OutputFolder = SecondOutput.Path()});
  ASSERT_TRUE(Hung.WaitForPorts(Main, Admin)) << Hung.Err();
  Hung.Signal(SIGHUP);
  ASSERT_TRUE(Hung.Ended(10));
  EXPECT_EQ(Hung.ExitCode, 0);
  EXPECT_NE(Hung.Out().find("stopping (signal " + std::to_string(SIGHUP) + ")"), std::string::npos);
  EXPECT_NE(HostUsage().find("SIGHUP"), std::string::npos);
}

// What comes on Descriptor until Done holds of it, the descriptor ends, or
// 20 seconds pass.
std::string ReadUntil(int Descriptor, const std::function<bool(const std::string&)>& Done) {
  std::string Text;
  for (int Tries = 0; Tries < 200 && !Done(Text); ++Tries) {
    pollfd Entry{Descriptor, POLLIN, 0};
    if (::poll(&Entry, 1, 100) <= 0) continue;
    char Block[4096];
    const ssize_t Got = ::read(Descriptor, Block, sizeof Block);
    if (Got <= 0) break;
    Text.append(Block, static_cast<std::size_t>(Got));
  }
  return Text;
}

// The host's log against a reader of its standard error that reads nothing
// for a while: adding records never waits, and the lines the queue could
// not hold are counted in a line where they would have been.
TEST(HostLogTest, LinesBeyondTheQueueAreDroppedAndCountedWithoutWaiting) {
  constexpr int Records = 200;
  int Errors[2], Added[2], Go[2];
  ASSERT_EQ(::pipe(Errors), 0);
  ASSERT_EQ(::pipe(Added), 0);
  ASSERT_EQ(::pipe(Go), 0);
  // The smallest pipe the system makes: a few lines fill it.
  ::fcntl(Errors[1], F_SETPIPE_SZ, 4096);
  const pid_t Child = ::fork();
  ASSERT_NE(Child, -1);
  if (Child == 0) {
    ::dup2(Errors[1], 2);
    {
      THostLog Log(Records, 16);
      for (int I = 0; I < Records; ++I) {
        TDataLogRecord Record;
        Record.Message = "record " + std::to_string(I) + " " + std::string(60, 'x');
        Log.Add(Record);
      }
      // Every record added while nothing was read.
      if (Log.Count() == Records && ::write(Added[1], "a", 1) != 1) ::_exit(2);
      char Byte = 0;
      if (::read(Go[0], &Byte, 1) != 1) ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(Errors[1]);
  pollfd Entry{Added[0], POLLIN, 0};
  ASSERT_EQ(::poll(&Entry, 1, 20000), 1) << "adding records waited for the reader";
  // Every record is a line written or counted in a line of the dropped.
  const auto Accounted = [&](const std::string& Text) {
    const std::string Note = " log lines dropped";
    int Dropped = 0;
    for (std::size_t At = Text.find(Note); At != std::string::npos; At = Text.find(Note, At + 1)) {
      const std::size_t Start = Text.rfind('\n', At) + 1;
      Dropped += std::stoi(Text.substr(Start, At - Start));
    }
    return Dropped > 0 && Occurrences(Text, " record ") + Dropped == Records;
  };
  const std::string Text = ReadUntil(Errors[0], Accounted);
  EXPECT_TRUE(Accounted(Text)) << Text;
  EXPECT_LT(Occurrences(Text, " record "), Records);
  EXPECT_EQ(::write(Go[1], "g", 1), 1);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
  for (const int Descriptor : {Errors[0], Added[0], Added[1], Go[0], Go[1]}) ::close(Descriptor);
}

}  // namespace
}  // namespace vorlex::testing
