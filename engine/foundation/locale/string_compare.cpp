/*
 * Compares and case-maps texts by locale ID: 0 goes by byte values, any other ID looks up a
 * collation table and passes it to CollateCompare. Both string overloads first reduce their
 * arguments to bounded views, so pointers and views share one comparison path. Single characters
 * take a path of their own, which picks its own flags. Case mapping uses the table lookup only to
 * learn whether the locale is known.
 */
#include "engine/foundation/locale/string_compare.h"

#include <cstring>

#include "engine/foundation/locale/collation.h"

namespace vorlex {

namespace {

// The text up to its first NUL and, when Length is above 0, to at most Length
// characters.
std::string_view Prefix(std::string_view Text, int32_t Length) {
  size_t End = Text.find('\0');
  if (End != std::string_view::npos) Text = Text.substr(0, End);
  if (Length > 0 && Text.size() > static_cast<size_t>(Length)) Text = Text.substr(0, Length);
  return Text;
}

std::string_view TextOf(const char* Text, int32_t Length) {
  if (Text == nullptr) return {};
  // strnlen stops the scan at Length, so a buffer of that size needs no NUL. With Length 0 or
  // below the text must be NUL-terminated.
  if (Length > 0) return {Text, ::strnlen(Text, static_cast<size_t>(Length))};
  return Text;
}

// Byte order with the terminating NUL taking part, so a text sorts before any
// longer text it begins. Case-insensitive order compares upper-case bytes.
int CompareAnsi(std::string_view A, std::string_view B, bool CaseInsensitive) {
  size_t Common = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < Common; ++I) {
    // Bytes must be unsigned here: where char is signed, 0x80 and above would sort before ASCII
    // and index the map negatively.
    auto CA = static_cast<uint8_t>(A[I]);
    auto CB = static_cast<uint8_t>(B[I]);
    if (CaseInsensitive) {
      CA = kUpperCaseMap[CA];
      CB = kUpperCaseMap[CB];
    }
    if (CA != CB) return CA < CB ? -1 : 1;
  }
  // The common part is equal, so the longer text sorts after: "ab" against "abc" has Common 2 and
  // gives 0 - 1 = -1.
  return (A.size() > Common) - (B.size() > Common);
}

// kCompareFailed is negative whichever way round the texts are passed, so for an unknown locale it
// gives no usable sort order.
int CompareUnder(int32_t LocaleID, std::string_view A, std::string_view B, uint32_t Flags) {
  const TCollationTable* Table = CollationForLocale(static_cast<uint32_t>(LocaleID));
  if (Table == nullptr) return kCompareFailed;
  return CollateCompare(*Table, A, B, Flags);
}

int CompareStrings(int32_t LocaleID, std::string_view A, std::string_view B, bool CaseInsensitive) {
  if (LocaleID == 0) return CompareAnsi(A, B, CaseInsensitive);
  uint32_t Flags = kCollateStringSort | kCollateIgnoreNonSpace;
  if (CaseInsensitive) Flags |= kCollateIgnoreCase;
  return CompareUnder(LocaleID, A, B, Flags);
}

// Locale 0 ignores Flags and compares raw bytes, so case and accents both count there: 'a' (97)
// against 'B' (66) gives 1.
int CompareChars(int32_t LocaleID, char Char1, char Char2, uint32_t Flags) {
  if (LocaleID == 0) {
    auto A = static_cast<uint8_t>(Char1);
    auto B = static_cast<uint8_t>(Char2);
    return (A > B) - (A < B);
  }
  return CompareUnder(LocaleID, std::string_view(&Char1, 1), std::string_view(&Char2, 1), Flags);
}

// The locale never alters the map, only whether it applies; null tells MapInPlace to leave the
// text alone.
const uint8_t* CaseMapFor(int32_t LocaleID, const uint8_t* Map) {
  if (LocaleID == 0 || CollationForLocale(static_cast<uint32_t>(LocaleID)) != nullptr) return Map;
  return nullptr;
}

void MapInPlace(const uint8_t* Map, char* Text, size_t Size) {
  if (Map == nullptr || Text == nullptr) return;
  for (size_t I = 0; I < Size && Text[I] != '\0'; ++I)
    Text[I] = static_cast<char>(Map[static_cast<uint8_t>(Text[I])]);
}

}  // namespace

int OSCompareStrings(int32_t LocaleID, const char* Text1, const char* Text2, int32_t Length,
                     bool CaseInsensitive) {
  return CompareStrings(LocaleID, TextOf(Text1, Length), TextOf(Text2, Length), CaseInsensitive);
}

int OSCompareStrings(int32_t LocaleID, std::string_view Text1, std::string_view Text2,
                     int32_t Length, bool CaseInsensitive) {
  return CompareStrings(LocaleID, Prefix(Text1, Length), Prefix(Text2, Length), CaseInsensitive);
}

int OSCompareCharNoAccent(int32_t LocaleID, char Char1, char Char2) {
  return CompareChars(LocaleID, Char1, Char2, kCollateStringSort | kCollateIgnoreNonSpace);
}

int OSCompareChar(int32_t LocaleID, char Char1, char Char2) {
  return CompareChars(LocaleID, Char1, Char2, kCollateStringSort);
}

int CompareChar(int32_t LocaleID, char Char1, char Char2) {
  return OSCompareCharNoAccent(LocaleID, Char1, Char2);
}

int CompareMBCSChar(uint16_t LocaleID, const char* Pointer1, const char* Pointer2) {
  return OSCompareCharNoAccent(LocaleID, *Pointer1, *Pointer2);
}

const char* MBCSInc(int /*MultiByte*/, const char*& Pointer) {
  return ++Pointer;
}

// The order of the tests matters: a null Bytes1 gives 1 even when Count is 0 or Bytes2 is null
// too, and Descending does not reverse the null results.
int CompareBytes(const void* Bytes1, const void* Bytes2, int32_t Count, bool Descending) {
  if (Bytes1 == nullptr) return 1;
  if (Count <= 0) return 0;
  if (Bytes2 == nullptr) return -1;
  int C = std::memcmp(Bytes1, Bytes2, static_cast<size_t>(Count));
  // memcmp promises only a sign, so its result is reduced to -1, 0 or 1.
  C = (C > 0) - (C < 0);
  return Descending ? -C : C;
}

int OSCompareFileNames(std::string_view Name1, std::string_view Name2) {
  return CollateCompare(*CollationForLocale(kUserDefaultLocaleID), Name1, Name2,
                        kCollateIgnoreCase);
}

void OSUpperString(int32_t LocaleID, char* Text) {
  // The null test has to come before strlen, which would read through the pointer.
  if (Text != nullptr) MapInPlace(CaseMapFor(LocaleID, kUpperCaseMap), Text, std::strlen(Text));
}

void OSLowerString(int32_t LocaleID, char* Text) {
  if (Text != nullptr) MapInPlace(CaseMapFor(LocaleID, kLowerCaseMap), Text, std::strlen(Text));
}

void OSUpperString(int32_t LocaleID, std::string& Text) {
  // The string keeps its size, and bytes after an embedded NUL stay as they were.
  MapInPlace(CaseMapFor(LocaleID, kUpperCaseMap), Text.data(), Text.size());
}

void OSLowerString(int32_t LocaleID, std::string& Text) {
  MapInPlace(CaseMapFor(LocaleID, kLowerCaseMap), Text.data(), Text.size());
}

}  // namespace vorlex
