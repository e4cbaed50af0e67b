// Conversion of engine text (Windows-1252 bytes) to and from the operating
// system's UTF-8 at the OS layer's edge. A character that Windows-1252 lacks,
// or a malformed UTF-8 sequence, becomes "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorlex {

// One step through UTF-8 text: the character at the start of the text.
struct TOSUtf8Step {
  // Bytes the step takes: the character's, or for bytes that form none
  // (malformed, cut short, overlong, a surrogate) the lead byte and the
  // continuation bytes that followed it.
  std::size_t Length = 0;
  // The character's code point; 0 when it is not Valid.
  std::uint32_t CodePoint = 0;
  bool Valid = false;
};

// The step at the start of Text, which must not be empty.
TOSUtf8Step OSUtf8Step(std::string_view Text);

std::string OSToNativeText(const std::string& EngineText);
std::string OSFromNativeText(const std::string& NativeText);
// True when NativeText is well-formed UTF-8 whose every character
// Windows-1252 holds: EngineText is then its exact conversion (a name
// that converted with a "?" would name another file).
bool OSFromNativeTextWhole(const std::string& NativeText, std::string& EngineText);

}  // namespace vorlex
