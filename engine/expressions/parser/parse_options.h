// Tests and edits of a parse-modifier set shared by the grammar's levels,
// function calls and type names.
#pragma once

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

inline bool Allows(TParseOptions Options, TParseModifiers Modifier) {
  return (Options & ParseOption(Modifier)) != 0;
}

inline TParseOptions WithModifier(TParseOptions Options, TParseModifiers Modifier) {
  return static_cast<TParseOptions>(Options | ParseOption(Modifier));
}

// Operands after the first token of a level never take a lone "*".
inline TParseOptions WithoutAllFields(TParseOptions Options) {
  return static_cast<TParseOptions>(Options & ~ParseOption(pmAllowAllFields));
}

}  // namespace vorlex
