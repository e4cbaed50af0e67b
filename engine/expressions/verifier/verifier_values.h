// Small value services of the verifier: the size and scale of a verified
// node, the integer a constant argument holds and the in-place reading of a string
// constant as a date, time or timestamp.
#pragma once

#include <cstdint>

#include "engine/expressions/tree/exp_token.h"

namespace vorlex {

// Sets size (never below 0) and scale of a verified node.
void SetVerifiedSize(TExpToken* Node, std::int64_t Size, std::uint8_t Scale);
// The value of an integer or boolean constant; 0 for anything else or NULL.
std::int64_t ConstantInteger(const TExpToken* Node);
// Reads the text of a string constant as a value of the type and stores it
// in the node (its type, size 4 or 8, scale 0); false leaves the node as it was.
bool ConvertConstantToDateTime(TExpToken* Node, std::uint8_t DataType);

}  // namespace vorlex
