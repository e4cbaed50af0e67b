#include "engine/foundation/locale/string_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace vorlex {
namespace {

constexpr int32_t kEnglishUS = 0x0409;
constexpr int32_t kSwedish = 0x041D;
constexpr int32_t kGermanPhoneBook = 0x10407;
constexpr int32_t kSpanishModern = 0x0C0A;

struct TCompareCase {
  int32_t LocaleID;
  const char* Text1;
  const char* Text2;
  int32_t Length;
  bool CaseInsensitive;
  int Expected;
};

void PrintTo(const TCompareCase& C, std::ostream* Out) {
  *Out << "locale " << C.LocaleID << " '" << C.Text1 << "' '" << C.Text2 << "' length " << C.Length
       << (C.CaseInsensitive ? " ci" : " cs");
}

class CompareStringsTable : public ::testing::TestWithParam<TCompareCase> {};

TEST_P(CompareStringsTable, GivesTheExpectedOrder) {
  const TCompareCase& C = GetParam();
  EXPECT_EQ(OSCompareStrings(C.LocaleID, C.Text1, C.Text2, C.Length, C.CaseInsensitive),
            C.Expected);
  // The view form agrees with the NUL-terminated form.
  EXPECT_EQ(OSCompareStrings(C.LocaleID, std::string_view(C.Text1), std::string_view(C.Text2),
                             C.Length, C.CaseInsensitive),
            C.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareStringsTable,
    ::testing::Values(
        // Byte order: 'a' (0x61) is above 'A' (0x41).
        TCompareCase{0, "abc", "ABD", 0, false, 1}, TCompareCase{0, "abc", "ABD", 0, true, -1},
        TCompareCase{0, "abX", "abY", 2, false, 0}, TCompareCase{0, "ab", "abc", 0, false, -1},
        TCompareCase{0, "abc", "ab", 0, false, 1},
        // A length beyond both texts compares them whole and stops at their ends.
        TCompareCase{0, "ab", "ab", 10, false, 0}, TCompareCase{0, "ab", "abc", 10, false, -1},
        // Byte order counts accents; case-insensitive byte order maps case only.
        TCompareCase{0, "\xE9", "e", 0, true, 1}, TCompareCase{0, "\xE9", "\xC9", 0, true, 0},
        TCompareCase{0, "\xFF", "\x9F", 0, true, 0}, TCompareCase{0, "\xFF", "\x9F", 0, false, 1},
        // A locale ignores accents even when case counts.
        TCompareCase{kEnglishUS, "\xE9t\xE9", "ete", 0, false, 0},
        TCompareCase{kEnglishUS, "Ete", "ete", 0, false, 1},
        TCompareCase{kEnglishUS, "Ete", "ete", 0, true, 0},
        TCompareCase{kEnglishUS, "\xC9T\xC9", "ete", 0, true, 0},
        // Letters sort alphabetically across case, lower case first on a tie.
        TCompareCase{kEnglishUS, "abc", "ABD", 0, false, -1},
        TCompareCase{kEnglishUS, "B", "a", 0, false, 1},
        TCompareCase{kEnglishUS, "a", "A", 0, false, -1},
        // Punctuation, then digits, then letters; a prefix sorts first.
        TCompareCase{kEnglishUS, "-", "0", 0, false, -1},
        TCompareCase{kEnglishUS, "9", "a", 0, false, -1},
        TCompareCase{kEnglishUS, "ab", "abc", 0, false, -1},
        TCompareCase{kEnglishUS, "abX", "abY", 2, false, 0},
        // Ligatures and sharp s expand. Sharp s has no capital of its own, so
        // with case counting it weighs as the capitals "SS".
        TCompareCase{kEnglishUS,
                     "stra\xDF"
                     "e",
                     "strasse", 0, true, 0},
        TCompareCase{kEnglishUS,
                     "STRA\xDF"
                     "E",
                     "STRASSE", 0, false, 0},
        TCompareCase{kEnglishUS,
                     "stra\xDF"
                     "e",
                     "strasse", 0, false, 1},
        TCompareCase{kEnglishUS,
                     "\xE6"
                     "on",
                     "aeon", 0, true, 0},
        // Swedish sorts a-ring, a-diaeresis and o-diaeresis after z, as letters.
        TCompareCase{kSwedish, "\xE4", "z", 0, false, 1},
        TCompareCase{kSwedish, "\xE4", "a", 0, true, 1},
        TCompareCase{kSwedish, "\xE5", "\xE4", 0, true, -1},
        TCompareCase{kEnglishUS, "\xE4", "z", 0, false, -1},
        // The German phone book reads umlauts as the vowel and e.
        TCompareCase{kGermanPhoneBook, "M\xFCller", "Mueller", 0, false, 0},
        TCompareCase{kGermanPhoneBook, "M\xFCller", "Muller", 0, false, -1},
        TCompareCase{kEnglishUS, "M\xFCller", "Muller", 0, false, 0},
        // Spanish sorts n-tilde after n.
        TCompareCase{kSpanishModern, "\xF1", "nz", 0, false, 1},
        TCompareCase{kEnglishUS, "\xF1", "nz", 0, false, -1},
        // An unknown locale cannot compare.
        TCompareCase{0x7777, "a", "a", 0, false, kCompareFailed}));

TEST(CompareStrings, NullTextsAreEmpty) {
  EXPECT_EQ(OSCompareStrings(0, nullptr, "", 0, false), 0);
  EXPECT_EQ(OSCompareStrings(kEnglishUS, nullptr, "a", 0, true), -1);
}

TEST(CompareStrings, ViewsEndAtTheirFirstNul) {
  std::string A("ab\0x", 4);
  std::string B("ab\0y", 4);
  EXPECT_EQ(OSCompareStrings(0, A, B, 0, false), 0);
  EXPECT_EQ(OSCompareStrings(kEnglishUS, A, B, 0, false), 0);
}

TEST(CompareChars, AccentsCountOnlyInTheAccentComparison) {
  EXPECT_EQ(OSCompareCharNoAccent(kEnglishUS, '\xE9', 'e'), 0);
  EXPECT_EQ(OSCompareChar(kEnglishUS, '\xE9', 'e'), 1);
  EXPECT_EQ(CompareChar(kEnglishUS, 'e', '\xE9'), 0);
  EXPECT_EQ(OSCompareCharNoAccent(kEnglishUS, 'E', 'e'), 1);
  EXPECT_EQ(OSCompareCharNoAccent(0, '\xE9', 'e'), 1);
  EXPECT_EQ(OSCompareChar(0, 'a', 'b'), -1);
  const char* A = "\xE9x";
  const char* B = "ey";
  EXPECT_EQ(CompareMBCSChar(kEnglishUS, A, B), 0);
  EXPECT_EQ(CompareMBCSChar(0, A, B), 1);
}

TEST(CompareChars, DistinctCharactersDifferWhenNothingIsIgnored) {
  for (int32_t Locale : {kEnglishUS, kSwedish, kGermanPhoneBook, kSpanishModern, 0x0406, 0x040F}) {
    for (int A = 1; A < 256; ++A) {
      for (int B = A + 1; B < 256; ++B) {
        int C = OSCompareChar(Locale, static_cast<char>(A), static_cast<char>(B));
        ASSERT_NE(C, 0) << Locale << ": " << A << " " << B;
        ASSERT_EQ(C, -OSCompareChar(Locale, static_cast<char>(B), static_cast<char>(A)));
      }
    }
  }
}

TEST(MBCSInc, StepsOneByteWhateverTheFlag) {
  // Windows-1252 has no lead bytes: a multi-byte flag must not make the
  // pointer skip a character (or step over a text's last byte).
  const char* Text = "abc";
  const char* P = Text;
  EXPECT_EQ(MBCSInc(0, P), Text + 1);
  EXPECT_EQ(MBCSInc(1, P), Text + 2);
  EXPECT_EQ(P, Text + 2);
  EXPECT_EQ(MBCSInc(1, P), Text + 3);
}

TEST(CompareBytes, FollowsTheNullAndCountRules) {
  const uint8_t A[] = {1, 2, 0x80};
  const uint8_t B[] = {1, 2, 0x7F};
  EXPECT_EQ(CompareBytes(nullptr, B, 3, false), 1);
  EXPECT_EQ(CompareBytes(nullptr, B, 0, true), 1);
  EXPECT_EQ(CompareBytes(A, B, 0, false), 0);
  EXPECT_EQ(CompareBytes(A, B, 2, false), 0);
  EXPECT_EQ(CompareBytes(A, B, 3, false), 1);  // unsigned bytes
  EXPECT_EQ(CompareBytes(A, B, 3, true), -1);
  EXPECT_EQ(CompareBytes(B, A, 3, false), -1);
  EXPECT_EQ(CompareBytes(A, nullptr, 3, false), -1);
  EXPECT_EQ(CompareBytes(A, B, -1, false), 0);
}

TEST(CompareBytes, CountsBeyondSixteenBits) {
  // Long keys and texts differ only after the first 65,536 bytes.
  for (int32_t Count : {65536, 65537, 70000}) {
    std::string A(static_cast<size_t>(Count), 'x');
    std::string B = A;
    B.back() = 'y';
    EXPECT_EQ(CompareBytes(A.data(), B.data(), Count, false), -1) << Count;
    EXPECT_EQ(CompareBytes(B.data(), A.data(), Count, true), -1) << Count;
    EXPECT_EQ(CompareBytes(A.data(), B.data(), Count - 1, false), 0) << Count;
  }
}

TEST(CompareFileNames, IgnoresCaseButNotAccentsOrHyphens) {
  EXPECT_EQ(OSCompareFileNames("Customer.DAT", "customer.dat"), 0);
  EXPECT_EQ(OSCompareFileNames("\xC9t\xE9.dat", "\xE9T\xC9.DAT"), 0);
  EXPECT_NE(OSCompareFileNames("ete.dat", "\xE9t\xE9.dat"), 0);
  EXPECT_NE(OSCompareFileNames("a-b", "ab"), 0);
  EXPECT_EQ(OSCompareFileNames("a", "b"), -1);
  EXPECT_EQ(OSCompareFileNames("b", "A"), 1);
}

TEST(CaseMapping, MapsInPlaceUpToTheNul) {
  char Text[] =
      "Stra\xDF"
      "e \xE9t\xE9 \xFF\0zz";
  OSUpperString(kEnglishUS, Text);
  EXPECT_STREQ(Text,
               "STRA\xDF"
               "E \xC9T\xC9 \x9F");
  EXPECT_EQ(Text[14], 'z');
  OSLowerString(0, Text);
  EXPECT_STREQ(Text,
               "stra\xDF"
               "e \xE9t\xE9 \xFF");
  std::string S = "\x8A\x9A\x8C\x9C";
  OSLowerString(0, S);
  EXPECT_EQ(S, "\x9A\x9A\x9C\x9C");
  // A locale the engine does not know maps nothing.
  std::string Unknown = "abc";
  OSUpperString(0x7777, Unknown);
  EXPECT_EQ(Unknown, "abc");
}

}  // namespace
}  // namespace vorlex
