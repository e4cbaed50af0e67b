/*
 * Reads and writes a database record as description, path and authorized patterns, in that order.
 */
#include "engine/server/config/config_database.h"

#include "engine/foundation/strings/path_utils.h"
#include "engine/server/config/config_buffer.h"
#include "engine/server/config/config_versions.h"

namespace vorlex {

void TConfigDatabase::ReadFromBuffer(TConfigBuffer& Buffer, std::int64_t Version) {
  // Older records start with the path; reading a description there would consume it and shift
  // every later item.
  FDescription = Version >= ConfigVersionDatabaseDescriptions ? Buffer.ReadStr() : std::string();
  // Files written elsewhere hold "\" as separator.
  FPath = ConvertSlashes(Buffer.ReadStr());
  FAuthorizedUsers.ReadFromBuffer(Buffer);
}

void TConfigDatabase::WriteToBuffer(TConfigBuffer& Buffer) const {
  Buffer.WriteStr(FDescription);
  Buffer.WriteStr(FPath);
  FAuthorizedUsers.WriteToBuffer(Buffer);
}

}  // namespace vorlex
