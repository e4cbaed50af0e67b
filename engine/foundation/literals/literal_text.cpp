/*
 * Compares without regard to case for ASCII letters only; other bytes must match exactly, whatever
 * the C locale. The comparisons all come down to StartsWithIgnoringCase.
 */
#include "engine/foundation/literals/literal_text.h"

#include <charconv>

namespace vorlex {

char UpperAscii(char C) {
  return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

bool EqualsIgnoringCase(std::string_view Text, std::string_view Word) {
  return Text.size() == Word.size() && StartsWithIgnoringCase(Text, 0, Word);
}

bool StartsWithIgnoringCase(std::string_view Text, std::size_t At, std::string_view Word) {
  // The position is tested first so that the unsigned subtraction cannot wrap.
  if (At > Text.size() || Text.size() - At < Word.size()) return false;
  for (std::size_t K = 0; K < Word.size(); ++K)
    if (UpperAscii(Text[At + K]) != UpperAscii(Word[K])) return false;
  return true;
}

std::size_t FindIgnoringCase(std::string_view Text, std::string_view Word) {
  // An empty word is never found here, although StartsWithIgnoringCase accepts one.
  if (Word.empty() || Word.size() > Text.size()) return std::string_view::npos;
  for (std::size_t I = 0; I + Word.size() <= Text.size(); ++I)
    if (StartsWithIgnoringCase(Text, I, Word)) return I;
  return std::string_view::npos;
}

void AppendZeroPadded(std::string& Out, std::int64_t Value, int Width) {
  // A 64-bit number needs at most 20 characters. No terminator is written, so the length comes
  // from the end pointer.
  char Buffer[24];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  const char* Digits = Buffer;
  if (Value < 0) {
    Out.push_back('-');
    ++Digits;
  }
  const auto Length = static_cast<int>(Result.ptr - Digits);
  // Width counts digits without the sign: -5 with width 2 gives "-05". Longer numbers are not cut.
  if (Length < Width) Out.append(static_cast<std::size_t>(Width - Length), '0');
  Out.append(Digits, static_cast<std::size_t>(Result.ptr - Digits));
}

}  // namespace vorlex
