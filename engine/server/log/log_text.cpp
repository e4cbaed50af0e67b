#include "engine/server/log/log_text.h"

#include <algorithm>

#include "engine/foundation/errors/engine_error.h"

namespace vorlex {

namespace {

// Bytes shown as themselves.
bool Printable(unsigned char Byte) {
  if (Byte < 0x20 || Byte == 0x7F || Byte == '\\') return false;
  switch (Byte) {
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string EscapeLogText(std::string_view Text, std::size_t Capacity) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(std::min(Text.size(), Capacity));
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    char Escape[4];
    std::size_t Length = 0;
    if (Printable(Byte)) {
      Escape[Length++] = C;
    } else {
      Escape[Length++] = '\\';
      switch (Byte) {
        case '\\':
          Escape[Length++] = '\\';
          break;
        case '\n':
          Escape[Length++] = 'n';
          break;
        case '\r':
          Escape[Length++] = 'r';
          break;
        case '\t':
          Escape[Length++] = 't';
          break;
        default:
          Escape[Length++] = 'x';
          Escape[Length++] = Hex[Byte >> 4];
          Escape[Length++] = Hex[Byte & 0x0F];
          break;
      }
    }
    if (Out.size() + Length > Capacity) break;
    Out.append(Escape, Length);
  }
  return Out;
}

std::string FailureText(const std::exception& E) {
  const auto* Engine = dynamic_cast<const EVORLEXEngineError*>(&E);
  if (Engine == nullptr) return E.what();
  std::string Text = Engine->Message;
  if (!Engine->ErrorMessage.empty() && Text.find(Engine->ErrorMessage) == std::string::npos)
    Text += ": " + Engine->ErrorMessage;
  return Text;
}

}  // namespace vorlex
