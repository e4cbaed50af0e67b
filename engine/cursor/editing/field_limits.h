// The minimum and maximum a field definition may set on its values, and the
// comparison of a value with such a limit that the validity check of a
// record makes before it is posted.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/types/field_expression_type.h"

namespace vorlex {

// True when Value (the field's stored value bytes, as GetField reads them)
// lies on the allowed side of Limit. By DataType:
// - strings: the LocaleID's string comparison (case counting) of the text;
// - dates (day numbers), times (milliseconds of the day) and timestamps
//   (milliseconds): against the moment of the limit's literal or keyword;
// - 16-bit, unsigned 16-bit, 32-bit and 64-bit integers against the
//   decimal text; floats against the float literal; BCD values as
//   fixed-point numbers against the fixed-point literal;
// - booleans rank True before False: a minimum of False fails True, and a
//   maximum of True fails False;
// - other types always pass.
// A limit the type cannot read raises its conversion error.
bool CheckField(const std::string& Limit, TFieldExpressionType Kind, const void* Value,
                std::uint8_t DataType, std::int32_t LocaleID);

}  // namespace vorlex
