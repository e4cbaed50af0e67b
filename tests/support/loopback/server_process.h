// A database server in a second process on the loopback, for tests whose
// client is the engine components of the test's own process: a process's
// engine component is either a server or a client, never both. The child
// starts the engine components as a server that serves one database to one
// user, and keeps serving until the test stops it. Make it before the
// test's own engine components start, so that the child starts from a
// process without them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vorlex::testing {

class SecondProcess;

// The one database the server serves, and to whom.
struct TServedDatabase {
  std::string User;
  std::string Password;
  std::string Name;
  // The database's tables; the server's configuration is kept beside them.
  std::string Folder;
};

class TServerProcess {
 public:
  explicit TServerProcess(const TServedDatabase& Served);
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // The server's main port; 0 when the server did not start.
  std::int32_t MainPort() const { return FMainPort; }
  // Stops the server (once); whether it served and stopped without a
  // failure.
  bool Stop();
  // Ends the server at once, as a crash would, and waits until it is gone:
  // the system closes its sockets, so its clients see their connections
  // drop. Stop then does nothing.
  void Kill();

 private:
  std::unique_ptr<SecondProcess> FProcess;
  std::int32_t FMainPort = 0;
  bool FStopped = false;
  bool FServed = false;
};

}  // namespace vorlex::testing
