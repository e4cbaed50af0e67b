/*
 * Turns untrusted bytes into text that stays on one log line, and composes the text of a failure.
 * Both escapers share EscapeOf but walk differently: engine text goes byte by byte through
 * Printable, while UTF-8 text goes by decoded steps, which keeps the bytes of a valid character
 * together.
 */
#include "engine/server/log/log_text.h"

#include <algorithm>
#include <cstdint>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/os/os_text.h"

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

// The escape of a byte (or a code point below 0x100) that is not shown as
// itself.
std::string EscapeOf(unsigned char Byte) {
  static constexpr char Hex[] = "0123456789abcdef";
  switch (Byte) {
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return std::string("\\x") + Hex[Byte >> 4] + Hex[Byte & 0x0F];
  }
}

}  // namespace

std::string EscapeLogText(std::string_view Text, std::size_t Capacity) {
  std::string Out;
  Out.reserve(std::min(Text.size(), Capacity));
  for (const char C : Text) {
    const auto Byte = static_cast<unsigned char>(C);
    const std::string Shown = Printable(Byte) ? std::string(1, C) : EscapeOf(Byte);
    // The whole escape is measured before it is added. With Capacity 4 and "abc" followed by a
    // line feed, Out holds 3, the escape needs 2, and the result is "abc".
    if (Out.size() + Shown.size() > Capacity) break;
    Out += Shown;
  }
  return Out;
}

std::string EscapeNativeLogText(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  while (!Text.empty()) {
    const TOSUtf8Step Step = OSUtf8Step(Text);
    const std::uint32_t CodePoint = Step.CodePoint;
    if (!Step.Valid) {
      for (std::size_t I = 0; I < Step.Length; ++I)
        Out += EscapeOf(static_cast<unsigned char>(Text[I]));
    } else if (CodePoint < 0x20 || CodePoint == 0x7F || CodePoint == '\\' ||
               (CodePoint >= 0x80 && CodePoint <= 0x9F)) {
      // The code point is escaped, not its bytes: U+0085 arrives as C2 85 and becomes "\x85". The
      // conditions above keep it below 0x100, so the cast loses nothing.
      Out += EscapeOf(static_cast<unsigned char>(CodePoint));
    } else {
      Out.append(Text.substr(0, Step.Length));
    }
    Text.remove_prefix(Step.Length);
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
