// vorlex-server: a database server engine with both listeners, run until
// SIGTERM, SIGINT or SIGHUP (one ignored at the start, as SIGHUP under
// nohup, stays ignored), or until another server takes its configuration's
// lock file. The configuration file is read at the start and written
// when the server stops, and held by this server alone meanwhile (a second
// server on it is refused); the log goes to standard error, and the latest
// records are kept for administrators. A log that cannot be written (its
// reader went away) does not stop the server. A path of the wrong kind (a
// folder or a FIFO where a file belongs), or one that the engine's text
// cannot hold, stops the start with status 2, as a bad option does; a start
// that is refused leaves the folder as it found it. What the program says
// is UTF-8, its control characters escaped as the log escapes them, so that
// a path cannot forge a line.
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/os/os_termination.h"
#include "engine/foundation/os/os_text.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/config/config_file_store.h"
#include "engine/server/config/config_options.h"
#include "engine/server/dataserver/data_server.h"
#include "engine/server/host/host_lines.h"
#include "engine/server/host/host_log.h"
#include "engine/server/host/host_options.h"
#include "engine/server/log/log_text.h"

namespace {

using namespace vorlex;

constexpr const char* LockFileName = "vorlex.lck";
// Lines of the program's own that may wait for standard output.
constexpr std::size_t OutputWaitingLines = 64;
// Log records kept for administrators.
constexpr std::size_t KeptLogRecords = 10000;
constexpr const char* UnreadableConfig = "Configuration file corrupted or invalid";

// Once the log is made, the program's own lines go through it, after the
// log lines before them and without waiting for a reader that does not read.
THostLog* SayingLog = nullptr;

// Says Text (UTF-8) on standard error, a line of the program's own.
void Say(const std::string& Text) {
  const std::string Line = "vorlex-server: " + EscapeNativeLogText(Text);
  if (SayingLog != nullptr) {
    SayingLog->Say(Line);
  } else {
    std::cerr << Line << "\n";
  }
}

// The same for a text in the engine's text.
void SayEngineText(const std::string& Text) {
  Say(OSToNativeText(Text));
}

int Run(const std::vector<std::string>& Arguments) {
  THostOptions Options;
  std::string Error;
  if (!ParseHostOptions(Arguments, Options, Error) || !ReadHostPasswords(Options, Error)) {
    Say(Error);
    std::cerr << HostUsage();
    return 2;
  }
  if (Options.ShowHelp) {
    std::cout << HostUsage();
    return 0;
  }
  if (const std::string Problem = WorkingFolderProblem(); !Problem.empty()) {
    Say(Problem + "; this server did not start, and no file was changed.");
    return 2;
  }
  if (!Options.PasswordFile.empty()) {
    const std::string Warning = PasswordFileWarning(Options.PasswordFile);
    if (!Warning.empty()) Say("warning: " + Warning);
  }
  // Before any thread starts, so that every thread leaves the signals to it.
  const int Termination = OSTerminationRequestDescriptor();
  if (Termination < 0) {
    Say("cannot watch for SIGINT and SIGTERM");
    return 1;
  }
  // Only the signals above stop the server: a log whose reader went away
  // is one that cannot be written, and the server goes on.
  OSIgnoreBrokenPipes();
  // A descriptor for every connection: as many as this process may have.
  OSSocketRaiseDescriptorLimit(UINT64_MAX);

  InstallDataServer();
  TDataEngine& Engine = DataEngine();
  THostLog Log(KeptLogRecords);
  SayingLog = &Log;
  // The log's writer may be left waiting for its reader: nothing says
  // through the log once it is gone.
  struct TSayingEnd {
    ~TSayingEnd() { SayingLog = nullptr; }
  } SayingEnd;
  // The program's own lines on standard output: a reader that stops
  // reading (both streams into one pipe) holds up no more than the log.
  THostLines Output(TOSStandardStream::Output, OutputWaitingLines);
  Log.Attach(Engine);
  if (!Options.PasswordSources.empty()) Say("passwords: " + Options.PasswordSources);
  Engine.SetServerEngine(true);
  try {
    Engine.Initialize(LockFileName, Options.Settings);
  } catch (const EConfigFileInUse& E) {
    SayEngineText(std::string(E.what()) + "; this server did not start, and no file was changed.");
    return 1;
  } catch (const EConfigFileKind& E) {
    const std::string File = ServerConfigFileName(Options.Settings.ConfigFileName);
    SayEngineText((Options.Settings.ConfigFileName.empty()
                       ? "the default configuration file " + File
                       : "--config " + File) +
                  ": " + E.what() + "; this server did not start, and no file was changed.");
    return 2;
  } catch (const std::exception& E) {
    SayEngineText(std::string("cannot make the server: ") + E.what());
    return 1;
  }
  TDataServer& Server = *Engine.GetServer();
  if (Log.Saw(UnreadableConfig) && !Options.AcceptDefaults) {
    SayEngineText("the configuration file " + Server.ConfigFileName() +
                  " exists but cannot be read (another configuration password, or a damaged "
                  "file). Nothing was started and the file is left as it is; give the right "
                  "configuration password, or start with --accept-defaults to run on the "
                  "default configuration (one administrator, every address allowed).");
    Engine.Reset();
    return 1;
  }
  if (Log.Saw(UnreadableConfig))
    SayEngineText("the configuration file " + Server.ConfigFileName() +
                  " cannot be read: this server runs on the default configuration "
                  "(--accept-defaults). The file is kept: before this server saves a change, "
                  "it is set aside under a name the log gives, with its previous copy.");
  // Each port is named by its option when it cannot listen.
  const auto Listen = [&](const char* Option, int Port, const std::function<void()>& Start) {
    try {
      Start();
      return true;
    } catch (const std::exception& E) {
      const std::string Why = FailureText(E);
      // The reason comes last, after what the stop logs.
      Engine.Reset();
      SayEngineText(std::string(Option) + " " + std::to_string(Port) +
                    ": cannot start listening: " + Why);
      return false;
    }
  };
  if (!Listen("--admin-port", Options.Settings.AdminPort, [&] { Engine.StartAdminServer(); }) ||
      !Listen("--main-port", Options.Settings.MainPort, [&] { Engine.StartMainServer(); }))
    return 1;
  Output.Say("vorlex-server: main port " + std::to_string(Server.MainPort()) +
             ", administration port " + std::to_string(Server.AdminPort()));

  // Another server that took the configuration's lock file (removed or
  // replaced by hand meanwhile) stops this one: both would save.
  bool Lost = false;
  while (!OSSocketWaitForData(Termination, 250)) {
    if ((Lost = Server.ConfigurationLost())) break;
  }
  if (Lost) {
    Output.Say("vorlex-server: stopping (another server took the lock file of " +
               EscapeNativeLogText(OSToNativeText(Server.ConfigFileName())) + ")");
  } else {
    const int Signal = OSTakeTerminationRequest(Termination);
    Output.Say("vorlex-server: stopping (signal " + std::to_string(Signal) + ")");
  }
  // Stops both listeners, closes every connection, joins every thread and
  // writes the configuration.
  Engine.Reset();
  Output.Say("vorlex-server: stopped");
  return Lost ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
