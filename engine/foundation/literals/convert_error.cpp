/*
 * Hands a message pattern and one text to ConvertErrorFmt as owned strings.
 */
#include "engine/foundation/literals/convert_error.h"

#include <string>

namespace vorlex {

void RaiseConvertError(std::string_view Pattern, std::string_view Text) {
  ConvertErrorFmt(std::string(Pattern), {std::string(Text)});
}

}  // namespace vorlex
