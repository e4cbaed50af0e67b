// The versions of the configuration file (engine version x 10000) at which
// its body changed. Files of every version from the first enciphered one on
// are read; files are always written in the current form. Persistent.
#pragma once

#include <cstdint>

namespace vorlex {

// The form written, and the version of a configuration that read no file.
inline constexpr std::int64_t ConfigFileVersion = 42500;
// The first version whose body is compressed and enciphered as a whole.
// Older files were scrambled item by item under a key this engine does not
// hold: they are unreadable.
inline constexpr std::int64_t ConfigVersionEnciphered = 40000;
// Versions above this one hold the procedures.
inline constexpr std::int64_t ConfigVersionBeforeProcedures = 40400;
// From this version on users carry their own connection limit.
inline constexpr std::int64_t ConfigVersionUserLimits = 40900;
// From this version on databases carry a description.
inline constexpr std::int64_t ConfigVersionDatabaseDescriptions = 42200;
// From this version on procedures carry a description.
inline constexpr std::int64_t ConfigVersionProcedureDescriptions = 42300;

}  // namespace vorlex
