// What an engine error raised by an action said, for tests that expect one.
#pragma once

#include <string>
#include <utility>

#include "engine/foundation/errors/database_error.h"
#include "engine/foundation/errors/engine_error.h"

namespace vorlex::testing {

// Runs Action and returns the code of the engine error it raised; 0 when it
// raised none.
template <class TAction>
int ErrorCodeOf(TAction&& Action) {
  try {
    Action();
  } catch (const EVORLEXEngineError& E) {
    return E.ErrorCode;
  }
  return 0;
}

// The code and message of the engine error Action raised; 0 and empty when
// it raised none.
template <class TAction>
std::pair<int, std::string> EngineErrorOf(TAction&& Action) {
  try {
    Action();
  } catch (const EVORLEXEngineError& E) {
    return {E.ErrorCode, E.what()};
  }
  return {0, {}};
}

// The message of an EDatabaseError raised by Body; empty when none is.
template <typename TBody>
std::string DatabaseErrorOf(TBody&& Body) {
  try {
    Body();
  } catch (const EDatabaseError& E) {
    return E.what();
  }
  return {};
}

}  // namespace vorlex::testing
