// The rights sets and scheduled-event enumerations of server administration
// as the components show them (the rights and run types are the server's
// own enumerations), and how rights sets map to the engine's 32-bit
// rights masks (bit n stands for the right of ordinal n). The engine
// component and the session component's remote administration share them.
#pragma once

#include <cstdint>

#include "engine/server/config/config_event.h"
#include "engine/server/config/config_procedure.h"
#include "engine/sql/model/sql_enums.h"
#include "platform/data/set.h"

namespace vorlex {

using TDatabaseRights = TSet<TDatabaseRight>;
using TProcedureRights = TSet<TProcedureRight>;

// Handed to the engine as ordinal + 1 and read back as the engine's value - 1.
enum TEventDayOfMonth : std::uint8_t {
  md1st,
  md2nd,
  md3rd,
  md4th,
  md5th,
  md6th,
  md7th,
  md8th,
  md9th,
  md10th,
  md11th,
  md12th,
  md13th,
  md14th,
  md15th,
  md16th,
  md17th,
  md18th,
  md19th,
  md20th,
  md21st,
  md22nd,
  md23rd,
  md24th,
  md25th,
  md26th,
  md27th,
  md28th,
  md29th,
  md30th,
  md31st,
  mdFirstDayOfWeek,
  mdSecondDayOfWeek,
  mdThirdDayOfWeek,
  mdFourthDayOfWeek,
  mdLastDayOfWeek,
};
enum TEventDayOfWeek : std::uint8_t {
  wdSunday,
  wdMonday,
  wdTuesday,
  wdWednesday,
  wdThursday,
  wdFriday,
  wdSaturday,
};

// Right n is in the set exactly when bit n is set (n = 0 to 10); higher bits
// are dropped.
TDatabaseRights EngineRightsToDatabaseRights(std::uint32_t Mask);
std::uint32_t DatabaseRightsToEngineRights(TDatabaseRights Rights);
TProcedureRights EngineRightsToProcedureRights(std::uint32_t Mask);
std::uint32_t ProcedureRightsToEngineRights(TProcedureRights Rights);

}  // namespace vorlex
