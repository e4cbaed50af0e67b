#include "engine/foundation/literals/convert_error.h"

namespace vorlex {

void RaiseConvertError(std::string_view Pattern, std::string_view Text) {
  std::string Message;
  Message.reserve(Pattern.size() + Text.size());
  std::size_t Start = 0;
  std::size_t At = Pattern.find("%s");
  if (At == std::string_view::npos) {
    Message.append(Pattern);
  } else {
    Message.append(Pattern.substr(Start, At));
    Message.append(Text);
    Message.append(Pattern.substr(At + 2));
  }
  throw EConvertError(Message);
}

}  // namespace vorlex
