// A server procedure: its description and the user patterns authorized to
// execute it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/server/config/config_authorized_users.h"

namespace vorlex {

class TConfigBuffer;

// The right a procedure pattern grants: bit n of its rights mask.
enum TProcedureRight : std::uint8_t { prExecute };

class TConfigProcedure {
 public:
  TConfigProcedure() = default;
  explicit TConfigProcedure(std::string Description) : FDescription(std::move(Description)) {}

  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& Description) { FDescription = Description; }

  TConfigAuthorizedUsers& AuthorizedUsers() { return FAuthorizedUsers; }
  const TConfigAuthorizedUsers& AuthorizedUsers() const { return FAuthorizedUsers; }
  std::uint32_t Authorize(const std::string& UserName) const {
    return FAuthorizedUsers.Authorize(UserName);
  }

  // The procedure record of a file of that version (the description from
  // 42300 on).
  void ReadFromBuffer(TConfigBuffer& Buffer, std::int64_t Version);
  void WriteToBuffer(TConfigBuffer& Buffer) const;

 private:
  std::string FDescription;
  TConfigAuthorizedUsers FAuthorizedUsers;
};

}  // namespace vorlex
