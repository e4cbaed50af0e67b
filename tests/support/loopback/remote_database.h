// A database of a server reached through a remote engine session logged in
// over the loopback, for tests of the components as well as of the engine,
// which see the engine's sessions and databases only as opaque pointers
// from here.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {
class TDataDirectory;
class TDataSession;
}  // namespace vorlex

namespace vorlex::testing {

class TRemoteDatabase {
 public:
  // Connects to Port, logs in as User and opens the server's Database.
  TRemoteDatabase(std::int32_t Port, const std::string& User, const std::string& Password,
                  const std::string& Database);
  ~TRemoteDatabase();
  TRemoteDatabase(const TRemoteDatabase&) = delete;
  TRemoteDatabase& operator=(const TRemoteDatabase&) = delete;

  TDataDirectory* Handle() const { return FDirectory; }

 private:
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
};

}  // namespace vorlex::testing
