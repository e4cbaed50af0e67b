// The case and accent behaviour of the engine's locales checked against the
// Unicode reference computed by Python (tools/locale/make_case_reference.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/locale/string_compare.h"

namespace vorlex {
namespace {

struct TReference {
  uint8_t Byte;
  uint8_t Upper;
  uint8_t Lower;
  uint8_t Base;  // ASCII letter the character decomposes to, 0 when none
};

constexpr TReference kReference[256] = {
#include "tests/engine/foundation/locale/cp1252_reference.inc"
};

constexpr int32_t kLocales[] = {0, 0x0409, 0x0407, 0x040C, 0x041D, 0x0406, 0x040F, 0x0C0A, 0x10407};

std::string Char(uint8_t B) {
  return std::string(1, static_cast<char>(B));
}

TEST(UnicodeReference, CaseMapsFollowUnicode) {
  for (int32_t Locale : kLocales) {
    for (const TReference& R : kReference) {
      if (R.Byte == 0) continue;
      std::string Up = Char(R.Byte);
      std::string Low = Char(R.Byte);
      OSUpperString(Locale, Up);
      OSLowerString(Locale, Low);
      EXPECT_EQ(static_cast<uint8_t>(Up[0]), R.Upper) << "locale " << Locale << " byte " << +R.Byte;
      EXPECT_EQ(static_cast<uint8_t>(Low[0]), R.Lower)
          << "locale " << Locale << " byte " << +R.Byte;
    }
  }
  // The pair that a Latin-1 view misses.
  EXPECT_EQ(kReference[0xFF].Upper, 0x9F);
}

TEST(UnicodeReference, ByteOrderIgnoresExactlyTheUnicodeCaseDifferences) {
  for (const TReference& A : kReference) {
    for (const TReference& B : kReference) {
      if (A.Byte == 0 || B.Byte == 0) continue;
      // Case-insensitively equal exactly when Unicode gives both the same upper case.
      bool SameUpper = A.Upper == B.Upper;
      EXPECT_EQ(OSCompareStrings(0, Char(A.Byte), Char(B.Byte), 0, true) == 0, SameUpper)
          << +A.Byte << " " << +B.Byte;
    }
  }
}

TEST(UnicodeReference, DefaultLocaleIgnoresAccentsButKeepsCase) {
  const int32_t Locale = 0x0409;
  for (const TReference& R : kReference) {
    if (R.Base == 0) continue;
    std::string Accented = Char(R.Byte);
    std::string Base = Char(R.Base);
    // Same case: equal even with case counting.
    EXPECT_EQ(OSCompareStrings(Locale, Accented, Base, 0, false), 0) << +R.Byte;
    // Case partner of the base: equal only without regard to case.
    std::string Other = Char(R.Base ^ 0x20);
    EXPECT_NE(OSCompareStrings(Locale, Accented, Other, 0, false), 0) << +R.Byte;
    EXPECT_EQ(OSCompareStrings(Locale, Accented, Other, 0, true), 0) << +R.Byte;
    // Accents do count in the character comparison that keeps them.
    EXPECT_NE(OSCompareChar(Locale, static_cast<char>(R.Byte), static_cast<char>(R.Base)), 0);
  }
}

TEST(UnicodeReference, FileNamesMatchExactlyWhenTheirUpperCaseMatches) {
  for (const TReference& A : kReference) {
    for (const TReference& B : kReference) {
      if (A.Byte == 0 || B.Byte == 0) continue;
      bool Same = A.Upper == B.Upper;
      EXPECT_EQ(OSCompareFileNames(Char(A.Byte), Char(B.Byte)) == 0, Same)
          << +A.Byte << " " << +B.Byte;
    }
  }
}

}  // namespace
}  // namespace vorlex
