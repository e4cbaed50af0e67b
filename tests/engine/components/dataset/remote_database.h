// A database of the server engine running in this process, reached through
// a remote engine session logged in over the loopback, for the dataset
// tests, which see the engine's sessions and databases only as opaque
// pointers from here.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {
class TDataDirectory;
class TDataSession;
}  // namespace vorlex

namespace vorlex::testing {

// The port the running server engine's main port listens on.
std::int32_t ServerMainPort();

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
