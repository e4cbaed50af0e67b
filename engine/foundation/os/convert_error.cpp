/*
 * Builds the text of a conversion error in one left-to-right pass over the pattern and throws it.
 */
#include "engine/foundation/os/convert_error.h"

namespace vorlex {

void ConvertErrorFmt(const std::string& Pattern, std::initializer_list<std::string> Arguments) {
  std::string Text;
  auto Next = Arguments.begin();
  for (std::size_t I = 0; I < Pattern.size(); ++I) {
    const char C = Pattern[I];
    if (C == '%' && I + 1 < Pattern.size()) {
      const char Kind = Pattern[I + 1];
      if (Kind == '%') {
        Text += '%';
        ++I;
        continue;
      }
      if (Kind == 's' || Kind == 'd' || Kind == 'u') {
        // A placeholder with no argument left adds nothing, so "%s:%d" with the one argument "x"
        // gives "x:".
        if (Next != Arguments.end()) Text += *Next++;
        ++I;
        continue;
      }
    }
    Text += C;
  }
  throw EConvertError(Text);
}

}  // namespace vorlex
