/*
 * Reads and writes a procedure record in one fixed order, the description before the user
 * patterns.
 */
#include "engine/server/config/config_procedure.h"

#include "engine/server/config/config_buffer.h"
#include "engine/server/config/config_versions.h"

namespace vorlex {

void TConfigProcedure::ReadFromBuffer(TConfigBuffer& Buffer, std::int64_t Version) {
  // An older record has no description; reading one would consume bytes of the user patterns.
  FDescription = Version >= ConfigVersionProcedureDescriptions ? Buffer.ReadStr() : std::string();
  FAuthorizedUsers.ReadFromBuffer(Buffer);
}

void TConfigProcedure::WriteToBuffer(TConfigBuffer& Buffer) const {
  Buffer.WriteStr(FDescription);
  FAuthorizedUsers.WriteToBuffer(Buffer);
}

}  // namespace vorlex
