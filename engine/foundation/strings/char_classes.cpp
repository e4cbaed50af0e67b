/*
 * Converts between a character set and its text form; a round trip sorts the characters, drops
 * duplicates and loses character 0.
 */
#include "engine/foundation/strings/char_classes.h"

namespace vorlex {

std::string CharSetToString(const TCharSet& Set) {
  std::string result;
  for (int code = 1; code <= 255; ++code) {
    if (Set.Contains(static_cast<char>(code))) result += static_cast<char>(code);
  }
  return result;
}

TCharSet StringToCharSet(const std::string& Text) {
  TCharSet set;
  for (const char c : Text) set.Include(c);
  return set;
}

}  // namespace vorlex
