// The conversion error of the literal and user-format conversions: raised when
// a text is not a valid value of its type. The exception class itself is the
// platform's (shared with the operating-system layer); this adds the raising
// helper the conversions use for their one-argument messages.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/os/convert_error.h"

namespace vorlex {

// Raises EConvertError through ConvertErrorFmt: the message is Pattern with
// its "%s" replaced by Text ("'%s' is not a valid date"), Text taken as it is.
[[noreturn]] void RaiseConvertError(std::string_view Pattern, std::string_view Text);

// Message patterns of the conversions.
inline constexpr std::string_view SInvalidDate = "'%s' is not a valid date";
inline constexpr std::string_view SInvalidTime = "'%s' is not a valid time";
inline constexpr std::string_view SInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr std::string_view SInvalidBoolean = "'%s' is not a valid boolean";
inline constexpr std::string_view SInvalidFloat = "'%s' is not a valid floating point value";

}  // namespace vorlex
