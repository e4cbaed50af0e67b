// The engine component of this process as a database server on the
// loopback, for the tests whose clients reach it over a real connection: it
// listens on ports of the system's choosing, its configuration kept in a
// folder of the test's. Only opaque names cross this header, so that tests
// of the components and of the engine's cursor can both include it.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex::testing {

// Makes the started engine component a server named Name on 127.0.0.1 and
// activates it; its configuration file is Folder/server.
void StartLoopbackServer(const std::string& Name, const std::string& Folder);
// Deactivates the server and makes the engine component a client again.
void StopLoopbackServer();
// Adds User (Password) with every right on the server's Database, whose
// tables are in Folder.
void ServeDatabaseTo(const std::string& User, const std::string& Password,
                     const std::string& Database, const std::string& Folder);
// The port the running server engine's main port listens on.
std::int32_t ServerMainPort();

}  // namespace vorlex::testing
