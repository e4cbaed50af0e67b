/*
 * Holds a user's live connections to its limit and carries its stored record through a buffer,
 * where the reader must take the fields in the order the writer puts them.
 */
#include "engine/server/config/config_user.h"

#include "engine/server/config/config_buffer.h"
#include "engine/server/config/config_versions.h"

namespace vorlex {

bool TConfigUser::AddConnection() {
  // The sum is an int, so a count of 65535 cannot wrap to 0. With a limit of 5, the fifth
  // connection enters and the sixth is refused.
  if (FConnectionCount + 1 > FSettings.MaxConnections) return false;
  ++FConnectionCount;
  return true;
}

void TConfigUser::RemoveConnection() {
  // Below 0 the unsigned count would wrap to 65535 and shut the user out.
  if (FConnectionCount > 0) --FConnectionCount;
}

void TConfigUser::ReadFromBuffer(TConfigBuffer& Buffer, std::int64_t Version) {
  FReservedText = Buffer.ReadStr();
  FSettings.Password = Buffer.ReadStr();
  FSettings.Description = Buffer.ReadStr();
  FSettings.Administrator = Buffer.ReadByte() != 0;
  // Reading a word from an older record would eat into whatever follows it.
  FSettings.MaxConnections = Version >= ConfigVersionUserLimits ? Buffer.ReadWord() : 100;
}

void TConfigUser::WriteToBuffer(TConfigBuffer& Buffer) const {
  Buffer.WriteStr(FReservedText);
  Buffer.WriteStr(FSettings.Password);
  Buffer.WriteStr(FSettings.Description);
  Buffer.WriteByte(FSettings.Administrator ? 1 : 0);
  Buffer.WriteWord(FSettings.MaxConnections);
}

}  // namespace vorlex
