// The engine's comparisons and case mappings of texts and characters under a
// locale: byte order for locale ID 0 ("ANSI Standard"), the locale's collation
// for every other ID. Table data compares through OSCompareStrings with the
// table's locale ID; file, table and database names through OSCompareFileNames.
// Texts end at their first NUL byte. No function here allocates or raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlex {

// Result of a comparison that could not be made (a locale the engine does not
// know); callers treat it as "less".
inline constexpr int kCompareFailed = -2;

// -1, 0 or 1 as Text1 sorts before, with or after Text2; kCompareFailed for an
// unknown locale. Length 0 compares the whole texts, a Length n above 0 only
// the first n characters of each. Under a locale other than 0, accents never
// count and case counts unless CaseInsensitive. Null texts are empty.
int OSCompareStrings(int32_t LocaleID, const char* Text1, const char* Text2, int32_t Length,
                     bool CaseInsensitive);
int OSCompareStrings(int32_t LocaleID, std::string_view Text1, std::string_view Text2,
                     int32_t Length, bool CaseInsensitive);

// Two characters, accents ignored (case counts).
int OSCompareCharNoAccent(int32_t LocaleID, char Char1, char Char2);
// Two characters, accents and case counting.
int OSCompareChar(int32_t LocaleID, char Char1, char Char2);
// The engine's character comparison: OSCompareCharNoAccent.
int CompareChar(int32_t LocaleID, char Char1, char Char2);

// The first characters at two positions. The engine's code page (Windows-1252)
// has no double-byte characters, so this is the comparison of single bytes.
int CompareMBCSChar(uint16_t LocaleID, const char* Pointer1, const char* Pointer2);

// Steps Pointer over one character and returns it. The engine's code page
// (Windows-1252) has no lead bytes, so a character is always one byte,
// whatever the multi-byte flag says.
const char* MBCSInc(int MultiByte, const char*& Pointer);

// Byte comparison of the first Count bytes: 1 when Bytes1 is null, 0 when
// Count is 0 or below, -1 when only Bytes2 is null, else 0 or the sign of the
// first differing (unsigned) byte, negated when Descending. The count is 32
// bits wide: texts and keys may be longer than 65,535 bytes.
int CompareBytes(const void* Bytes1, const void* Bytes2, int32_t Count, bool Descending);

// File, table and database names: case-insensitive under the user's default
// locale, accents counting; -1, 0 or 1.
int OSCompareFileNames(std::string_view Name1, std::string_view Name2);

// Upper and lower case in place, up to the first NUL. A locale the engine
// does not know leaves the text unchanged.
void OSUpperString(int32_t LocaleID, char* Text);
void OSLowerString(int32_t LocaleID, char* Text);
void OSUpperString(int32_t LocaleID, std::string& Text);
void OSLowerString(int32_t LocaleID, std::string& Text);

}  // namespace vorlex
