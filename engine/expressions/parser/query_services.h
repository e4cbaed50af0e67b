// What the expression grammar needs from the SQL engine that owns it: the
// sub-query of an IN (SELECT ...) predicate and the statement's list of
// parameter markers. The SQL engine implements this; filters have none.
#pragma once

#include <string>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

class TQueryServices {
 public:
  virtual ~TQueryServices() = default;

  // A new query of Statement, marked as a sub-select (stSubSelect) with
  // RequestLive set and registered with AddSubQuery on Parent, which owns it
  // from then on.
  virtual void* CreateSubQuery(void* Statement, void* Parent) = 0;
  // Parses the sub-query's statement from the shared parser, starting at
  // SELECT and stopping on the first token after the statement; errors pass
  // through unchanged.
  virtual void ParseSubQuery(void* SubQuery, void* OuterQuery) = 0;
  // The statement text the sub-query holds after parsing.
  virtual std::string GetStatementText(void* SubQuery) = 0;
  // Appends a parameter-marker node to the statement's parameter list.
  virtual void AddParameter(void* Statement, TExpToken* Marker) = 0;
};

}  // namespace vorlex
