// A server database: its description, the directory it stands for (as the
// administrator gave it, with "/" as separator; relative paths count from the
// server's current directory) and the user patterns authorized on it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/server/config/config_authorized_users.h"

namespace vorlex {

class TConfigBuffer;

class TConfigDatabase {
 public:
  TConfigDatabase() = default;
  TConfigDatabase(std::string Description, std::string Path)
      : FDescription(std::move(Description)), FPath(std::move(Path)) {}

  const std::string& Description() const { return FDescription; }
  const std::string& Path() const { return FPath; }
  void SetDescription(const std::string& Description) { FDescription = Description; }
  void SetPath(const std::string& Path) { FPath = Path; }

  TConfigAuthorizedUsers& AuthorizedUsers() { return FAuthorizedUsers; }
  const TConfigAuthorizedUsers& AuthorizedUsers() const { return FAuthorizedUsers; }
  std::uint32_t Authorize(const std::string& UserName) const {
    return FAuthorizedUsers.Authorize(UserName);
  }

  // The database record of a file of that version (the description from
  // 42200 on; older files give an empty one).
  void ReadFromBuffer(TConfigBuffer& Buffer, std::int64_t Version);
  void WriteToBuffer(TConfigBuffer& Buffer) const;

 private:
  std::string FDescription;
  std::string FPath;
  TConfigAuthorizedUsers FAuthorizedUsers;
};

}  // namespace vorlex
