// The generated character tables of the engine's locales: the Windows-1252 case
// maps and, per collation, the weights each character sorts by. They are the
// engine's own, fixed data: index files hold keys in the order they define.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlex {

// One collation element of a character. Primary 0 marks an unused slot.
struct TCollationElement {
  uint16_t Primary;   // the letter, digit or symbol
  uint8_t Secondary;  // accents and other variants (0: none)
  uint8_t Tertiary;   // case (0: lower or caseless, 1: upper)
};

// A collation: each byte sorts as one or two elements (a ligature such as
// "ae" as two); WordSortSpecial marks the characters that word sort sets
// aside until all else is equal (hyphen and apostrophe).
struct TCollationTable {
  const char* Name;
  TCollationElement Elements[256][2];
  uint8_t WordSortSpecial[256];
};

// Raised whenever the generated tables change the order of any two texts.
extern const uint32_t kLocaleTablesVersion;

extern const uint8_t kUpperCaseMap[256];
extern const uint8_t kLowerCaseMap[256];

extern const TCollationTable kCollationTables[];
extern const size_t kCollationTableCount;

}  // namespace vorlex
