// The enumerations the SQL engine shares with the server and the dataset
// components. Their values travel in request replies, callback frames and the
// server's stored rights masks, so they are persistent: never renumber them.
// The join and merge types are the foundation's (plan_texts.h).
#pragma once

#include "engine/foundation/types/field_expression_type.h"

#include <cstdint>

#include "engine/foundation/strings/plan_texts.h"

namespace vorlex {

// Where a query stands inside its statement.
enum TSubSelectType : std::uint8_t {
  stNone,          // a main statement or a merged query
  stInsertSelect,  // the SELECT of INSERT ... SELECT
  stSubSelect      // the sub-query of IN (SELECT ...) or NOT IN (SELECT ...)
};

// What a result column computes over the rows of its group.
enum TResultCalculation : std::uint8_t {
  rcNone,
  rcSum,
  rcRunSum,
  rcMin,
  rcMax,
  rcAvg,
  rcStdDev,
  rcStdDevSum,  // the hidden helper column of STDDEV
  rcCount
};

// The cause handed to the data-lost callback.
enum TDataLossCause : std::uint8_t {
  dlUnknown,
  dlKeyViolation,
  dlValidityCheckFail,
  dlFieldDeletion,
  dlFieldConversion
};

// The rights a database user may hold; a rights mask has bit n for right n.
enum TDatabaseRight : std::uint8_t {
  drRead,
  drInsert,
  drUpdate,
  drDelete,
  drCreate,
  drAlter,
  drDrop,
  drRename,
  drMaintain,
  drBackup,
  drRestore
};

inline constexpr int DatabaseRightCount = 11;

}  // namespace vorlex
