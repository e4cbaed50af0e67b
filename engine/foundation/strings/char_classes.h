// Character classes of the lexer and of full-text word splitting, and the
// 256-bit character sets that hold a full-text index's space and include
// characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorlex {

// "A"-"Z", "_", "a"-"z" and the codes 128-254.
constexpr bool IsAlpha(char C) {
  const unsigned char code = static_cast<unsigned char>(C);
  return (code >= 'A' && code <= 'Z') || code == '_' || (code >= 'a' && code <= 'z') ||
         (code >= 128 && code <= 254);
}
constexpr bool IsNumeric(char C) {
  return C >= '0' && C <= '9';
}
constexpr bool IsAlphaNumeric(char C) {
  return IsAlpha(C) || IsNumeric(C);
}
// Characters that may follow the first character of a name: "!", "$", "@".
constexpr bool IsNonLeading(char C) {
  return C == '!' || C == '$' || C == '@';
}
// The separator characters of word splitting (the blank is not among them).
constexpr bool IsSpace(char C) {
  switch (C) {
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '`':
      return true;
    default:
      return false;
  }
}

// A set of character codes: code c is bit c mod 8 of byte c / 8.
struct TCharSet {
  std::array<std::uint8_t, 32> Bits{};

  bool Contains(char C) const {
    const unsigned char code = static_cast<unsigned char>(C);
    return (Bits[code / 8] >> (code % 8) & 1) != 0;
  }
  void Include(char C) {
    const unsigned char code = static_cast<unsigned char>(C);
    Bits[code / 8] = static_cast<std::uint8_t>(Bits[code / 8] | (1u << (code % 8)));
  }
  void Exclude(char C) {
    const unsigned char code = static_cast<unsigned char>(C);
    Bits[code / 8] = static_cast<std::uint8_t>(Bits[code / 8] & ~(1u << (code % 8)));
  }
  bool operator==(const TCharSet&) const = default;
};

// The characters 1-255 of the set in ascending order (character 0 never).
std::string CharSetToString(const TCharSet& Set);
// The set of the text's characters.
TCharSet StringToCharSet(const std::string& Text);

}  // namespace vorlex
