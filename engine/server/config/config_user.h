// A server user: its password, description, administrator flag and its own
// connection limit, kept in the configuration file, and the number of its
// connections at this moment, which lives only in memory.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TConfigBuffer;

// What an administrator sets for a user.
struct TConfigUserSettings {
  std::string Password;
  std::string Description;
  bool Administrator = false;
  // How many connections of this user the server holds at once.
  std::uint16_t MaxConnections = 100;
};

class TConfigUser {
 public:
  TConfigUser() = default;
  // ReservedText is stored and carried unchanged, never reported.
  TConfigUser(std::string ReservedText, const TConfigUserSettings& Settings)
      : FReservedText(std::move(ReservedText)), FSettings(Settings) {}

  const TConfigUserSettings& Settings() const { return FSettings; }
  void SetSettings(const TConfigUserSettings& Settings) { FSettings = Settings; }
  void SetPassword(const std::string& Password) { FSettings.Password = Password; }
  const std::string& ReservedText() const { return FReservedText; }

  std::uint16_t ConnectionCount() const { return FConnectionCount; }
  // One more connection when the user's limit allows it.
  bool AddConnection();
  // One connection fewer; nothing at 0.
  void RemoveConnection();

  // The user record of a file of that version (texts, administrator flag,
  // and from 40900 on the connection limit; older files give 100).
  void ReadFromBuffer(TConfigBuffer& Buffer, std::int64_t Version);
  // The record in its current form.
  void WriteToBuffer(TConfigBuffer& Buffer) const;

 private:
  std::string FReservedText;
  TConfigUserSettings FSettings;
  std::uint16_t FConnectionCount = 0;
};

}  // namespace vorlex
