// vorlex-server: a database server engine with both listeners, run until
// SIGINT or SIGTERM. The configuration file is read at the start and written
// when the server stops, and held by this server alone meanwhile (a second
// server on it is refused); the log goes to standard error, and the latest
// records are kept for administrators. A path of the wrong kind (a folder or
// a FIFO where a file belongs) stops the start with status 2, as a bad
// option does; a start that is refused leaves the folder as it found it.
#include <iostream>
#include <string>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/os/os_termination.h"
#include "engine/foundation/os/sockets/os_sockets.h"
#include "engine/server/config/config_file_store.h"
#include "engine/server/config/config_options.h"
#include "engine/server/dataserver/data_server.h"
#include "engine/server/host/host_log.h"
#include "engine/server/host/host_options.h"
#include "engine/server/log/log_text.h"

namespace {

using namespace vorlex;

constexpr const char* LockFileName = "vorlex.lck";
// Log records kept for administrators.
constexpr std::size_t KeptLogRecords = 10000;
constexpr const char* UnreadableConfig = "Configuration file corrupted or invalid";

int Run(const std::vector<std::string>& Arguments) {
  THostOptions Options;
  std::string Error;
  if (!ParseHostOptions(Arguments, Options, Error) || !ReadHostPasswords(Options, Error)) {
    std::cerr << "vorlex-server: " << Error << "\n" << HostUsage();
    return 2;
  }
  if (Options.ShowHelp) {
    std::cout << HostUsage();
    return 0;
  }
  if (!Options.PasswordFile.empty()) {
    const std::string Warning = PasswordFileWarning(Options.PasswordFile);
    if (!Warning.empty()) std::cerr << "vorlex-server: warning: " << Warning << "\n";
  }
  // Before any thread starts, so that every thread leaves the signals to it.
  const int Termination = OSTerminationRequestDescriptor();
  if (Termination < 0) {
    std::cerr << "vorlex-server: cannot watch for SIGINT and SIGTERM\n";
    return 1;
  }

  InstallDataServer();
  TDataEngine& Engine = DataEngine();
  THostLog Log(KeptLogRecords);
  Log.Attach(Engine);
  Engine.SetServerEngine(true);
  try {
    Engine.Initialize(LockFileName, Options.Settings);
  } catch (const EConfigFileInUse& E) {
    std::cerr << "vorlex-server: " << E.what()
              << "; this server did not start, and no file was changed.\n";
    return 1;
  } catch (const EConfigFileKind& E) {
    std::cerr << "vorlex-server: --config " << ServerConfigFileName(Options.Settings.ConfigFileName)
              << ": " << E.what() << "; this server did not start, and no file was changed.\n";
    return 2;
  } catch (const std::exception& E) {
    std::cerr << "vorlex-server: cannot make the server: " << E.what() << "\n";
    return 1;
  }
  TDataServer& Server = *Engine.GetServer();
  if (Log.Saw(UnreadableConfig) && !Options.AcceptDefaults) {
    std::cerr << "vorlex-server: the configuration file " << Server.ConfigFileName()
              << " exists but cannot be read (another configuration password, or a damaged "
                 "file). Nothing was started and the file is left as it is; give the right "
                 "configuration password, or start with --accept-defaults to run on the "
                 "default configuration (one administrator, every address allowed).\n";
    Engine.Reset();
    return 1;
  }
  try {
    Engine.StartAdminServer();
    Engine.StartMainServer();
  } catch (const std::exception& E) {
    const std::string Why = FailureText(E);
    // The reason comes last, after what the stop logs.
    Engine.Reset();
    std::cerr << "vorlex-server: cannot start listening: " << Why << "\n";
    return 1;
  }
  std::cout << "vorlex-server: main port " << Server.MainPort() << ", administration port "
            << Server.AdminPort() << std::endl;

  while (!OSSocketWaitForData(Termination, 1000)) {
  }
  const int Signal = OSTakeTerminationRequest(Termination);
  std::cout << "vorlex-server: stopping (signal " << Signal << ")" << std::endl;
  // Stops both listeners, closes every connection, joins every thread and
  // writes the configuration.
  Engine.Reset();
  std::cout << "vorlex-server: stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
