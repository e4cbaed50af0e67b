// The components' road to a database server on the loopback, for the query
// tests that run against a server in a second process: a remote session
// component logged in to it, a database component on the server's "Work",
// and the copy of a local table's files into the folder the server serves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"

namespace vorlex::testing {

struct TFarDatabaseOptions {
  // The session component's name; the database's is this with "Work" added.
  std::string SessionName = "Far";
  std::int32_t Port = 0;
  std::string User;
  std::string Password;
  std::uint8_t Compression = 0;
  bool KeepTablesOpen = false;
};

// A new remote session component (freed with the engine components) and an
// open database component on the server's database "Work" through it.
// Session, when given, receives the session component.
inline std::unique_ptr<TVORLEXDatabase> OpenFarDatabase(const TFarDatabaseOptions& Options,
                                                        TVORLEXSession** Session = nullptr) {
  auto* Far = new TVORLEXSession(nullptr);
  Far->SetSessionName(Options.SessionName);
  Far->SetSessionType(stRemote);
  Far->SetRemoteAddress("127.0.0.1");
  Far->SetRemotePort(Options.Port);
  Far->SetRemoteUser(Options.User);
  Far->SetRemotePassword(Options.Password);
  Far->SetRemoteCompression(Options.Compression);
  if (Session != nullptr) *Session = Far;
  auto Database = std::make_unique<TVORLEXDatabase>(nullptr);
  Database->SetSessionName(Options.SessionName);
  Database->SetDatabaseName(Options.SessionName + "Work");
  Database->SetRemoteDatabase("Work");
  Database->SetKeepTablesOpen(Options.KeepTablesOpen);
  Database->Open();
  return Database;
}

// Copies the files of the tables Names (data, index and BLOB files) from the
// folder From into the folder To.
inline void CopyTableFiles(const std::string& From, const std::vector<std::string>& Names,
                           const std::string& To) {
  for (const auto& File : std::filesystem::directory_iterator(From))
    for (const std::string& Name : Names)
      if (File.path().stem() == Name) std::filesystem::copy(File.path(), To);
}

}  // namespace vorlex::testing
