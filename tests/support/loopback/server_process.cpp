/*
 * Runs the loopback server in a child process, which passes its port to the parent through a file
 * in the served folder. The constructor reads that file only after the child reports ready. Stop
 * and Kill share FStopped, so the child is finished once.
 */
#include "tests/support/loopback/server_process.h"

#include <fstream>

#include "engine/components/session/vorlex_session.h"
#include "tests/support/loopback/loopback_server.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {

namespace {

// The child's life: the server started, its port written to PortFile,
// then serving until the parent lets it go.
bool Serve(SecondProcess& Me, const TServedDatabase& Served, const std::string& PortFile) {
  StartEngineComponents();
  StartLoopbackServer("LoopbackServer", Served.Folder);
  ServeDatabaseTo(Served.User, Served.Password, Served.Name, Served.Folder);
  // The temporary stream closes at the end of this statement, so the port is written out before
  // Ready lets the parent read it.
  std::ofstream(PortFile) << ServerMainPort() << "\n";
  Me.Ready();
  Me.WaitRelease();
  StopLoopbackServer();
  StopEngineComponents();
  return true;
}

}  // namespace

TServerProcess::TServerProcess(const TServedDatabase& Served) {
  const std::string PortFile = Served.Folder + "/server-port";
  FProcess = std::make_unique<SecondProcess>(
      [&](SecondProcess& Me) { return Serve(Me, Served, PortFile); });
  if (!FProcess->WaitReady()) return;
  std::ifstream(PortFile) >> FMainPort;
}

TServerProcess::~TServerProcess() {
  Stop();
}

void TServerProcess::Kill() {
  if (FStopped) return;
  FStopped = true;
  FProcess->Kill();
  FProcess->Finish();
}

bool TServerProcess::Stop() {
  // A repeated Stop returns the first answer; after Kill that is false, as FServed was never set.
  if (!FStopped) {
    FStopped = true;
    FServed = FProcess->Finish() == 0;
  }
  return FServed;
}

}  // namespace vorlex::testing
