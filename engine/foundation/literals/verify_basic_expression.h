// The check of the literal texts a field definition gives as its default,
// minimum or maximum value.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Whether Text is acceptable as a default, minimum or maximum value of a field
// of the data type: an empty text always is; strings and bytes take any text,
// BLOBs none; dates, times and timestamps also take the CURRENT_ words in any
// case; the other types a literal of their kind.
bool VerifyBasicExpression(const std::string& Text, std::uint16_t DataType);

}  // namespace vorlex
