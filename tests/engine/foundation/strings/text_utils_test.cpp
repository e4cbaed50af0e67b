/*
 * Checks the small text helpers of the engine: cutting, searching, quoting, in-place C string
 * work, character classes, plan texts, right bits and the byte scrambler. The tests share no
 * state, and each one compares calls with literal results. Many of those results pin down edge
 * behaviour that callers may rely on, such as positions that start at 1, a result of 0 for text
 * not found, and counts that are too large, zero or negative.
 */
#include "engine/foundation/strings/text_utils.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/strings/c_strings.h"
#include "engine/foundation/strings/char_classes.h"
#include "engine/foundation/strings/legacy_scrambler.h"
#include "engine/foundation/strings/min_max.h"
#include "engine/foundation/strings/plan_texts.h"
#include "engine/foundation/strings/rights.h"

namespace vorlex {
namespace {

TEST(TextUtils, CuttingAndPadding) {
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
  // A text already longer than the width comes back whole; padding never cuts.
  EXPECT_EQ(PadLeft("abcd", 2, ' '), "abcd");
  EXPECT_EQ(Replicate("=-", 3), "=-=-=-");
  EXPECT_EQ(Replicate("x", 0), "");
  EXPECT_EQ(Replicate("x", -2), "");
  EXPECT_EQ(GetLeft("abcdef", 2), "ab");
  EXPECT_EQ(GetLeft("ab", 5), "ab");
  EXPECT_EQ(GetRight("abcdef", 2), "ef");
  EXPECT_EQ(GetRight("ab", 5), "ab");
  EXPECT_EQ(GetRight("ab", -1), "");
  // Positions start at 1, so position 2 is "b". A length that runs past the end is cut short, and
  // a start beyond the end gives an empty string.
  EXPECT_EQ(Substr("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Substr("abcdef", 5, 10), "ef");
  EXPECT_EQ(Substr("abcdef", 7, 1), "");
  // The range covers positions 0 and 1, and only position 1 holds a character, hence one character
  // and not two.
  EXPECT_EQ(Substr("abcdef", 0, 2), "a");
}

TEST(TextUtils, SearchingAndSplitting) {
  // The text to look for comes first. At gives the first position and Rat the last, both counted
  // from 1, and 0 stands for not found.
  EXPECT_EQ(At("b", "abcb"), 2);
  EXPECT_EQ(Rat("b", "abcb"), 4);
  EXPECT_EQ(At("B", "abcb"), 0);
  EXPECT_EQ(At("", "abc"), 0);
  EXPECT_EQ(Rat("x", "abc"), 0);

  std::string text = "one;two;three";
  // Extract returns the part before the delimiter and cuts that part and the delimiter off the
  // variable itself. The calls below therefore work on what the previous one left.
  EXPECT_EQ(Extract(text, ";"), "one");
  EXPECT_EQ(text, "two;three");
  EXPECT_EQ(RightExtract(text, ";"), "three");
  EXPECT_EQ(text, "two");
  // With no delimiter left, the whole text is returned and the variable ends up empty.
  EXPECT_EQ(Extract(text, ";"), "two");
  EXPECT_EQ(text, "");
  text = "a::b";
  EXPECT_EQ(Extract(text, "::"), "a");
  EXPECT_EQ(text, "b");

  EXPECT_EQ(ParseOriginTable("customer.name"), "customer");
  EXPECT_EQ(ParseOriginField("customer.name"), "name");
  // The split is at the first dot, so further dots stay in the field part. A name without a dot
  // gives an empty table and an empty field.
  EXPECT_EQ(ParseOriginField("a.b.c"), "b.c");
  EXPECT_EQ(ParseOriginTable("name"), "");
  EXPECT_EQ(ParseOriginField("name"), "");
}

TEST(TextUtils, Quoting) {
  EXPECT_EQ(StripCRLFs("a\r\nb\nc"), "abc");
  EXPECT_EQ(StripQuotes("\"it's\""), "its");
  EXPECT_EQ(ExpandQuotes('\'', "it's"), "it''s");
  EXPECT_EQ(ExpandQuotes('"', "say \"hi\""), "say \"\"hi\"\"");
  // A character that is not a quote leaves the text alone here, while ConvertQuotes given 'x'
  // halves doubled quotes of both kinds.
  EXPECT_EQ(ExpandQuotes('x', "it's"), "it's");
  EXPECT_EQ(ConvertQuotes('\'', "it''s"), "it's");
  EXPECT_EQ(ConvertQuotes('\'', "'''"), "''");  // from the end: the last two pair up
  EXPECT_EQ(ConvertQuotes('x', "a''b\"\"c"), "a'b\"c");
  // Control characters are written as # and their code, joined with + to the quoted pieces around
  // them. The piece after the line feed is empty but still written, as ''.
  EXPECT_EQ(ConvertToLiteral("a\n"), "'a'+#10+''");
  EXPECT_EQ(ConvertToLiteral("it's"), "'it''s'");
  EXPECT_EQ(ConvertToLiteral(""), "''");
  EXPECT_EQ(ConvertToLiteral(std::string("\t\x01", 2)), "''+#9+''+#1+''");
}

TEST(CStrings, TrimmingAndCutting) {
  // These helpers change the buffer they are given, so the tests use arrays and not string
  // literals.
  char text[32] = "xxabcxx";
  TrimString(text, 'x');
  EXPECT_STREQ(text, "abc");
  char left[32] = "  a b  ";
  LeftTrimString(left, ' ');
  EXPECT_STREQ(left, "a b  ");
  RightTrimString(left, ' ');
  EXPECT_STREQ(left, "a b");
  char all[8] = "xxxx";
  TrimString(all, 'x');
  EXPECT_STREQ(all, "");

  char target[64];
  LeftString("abcdef", 3, target);
  EXPECT_STREQ(target, "abc");
  LeftString("ab", 5, target);
  EXPECT_STREQ(target, "ab");
  RightString("abcdef", 2, target);
  EXPECT_STREQ(target, "ef");
  RightString("ab", 9, target);
  EXPECT_STREQ(target, "ab");
  RepeatString("ab", 3, target);
  EXPECT_STREQ(target, "ababab");
  RepeatString("ab", 0, target);
  // A count of 0 still writes one copy, unlike Replicate, which returns an empty string.
  EXPECT_STREQ(target, "ab");
}

TEST(CStrings, SearchingAndReplacing) {
  EXPECT_EQ(PosString("cd", "abcdcd"), 3);
  EXPECT_EQ(PosString("", "abc"), 0);
  EXPECT_EQ(PosString("x", "abc"), 0);
  EXPECT_EQ(OccursString("aa", "aaaaa"), 2);  // without overlap
  EXPECT_EQ(OccursString("", "abc"), 0);

  struct Row {
    const char* SearchFor;
    const char* Replacement;
    const char* Text;
    const char* Expected;
  };
  const Row rows[] = {
      {"aa", "b", "aaaaa", "bba"},      {"a", "xyz", "banana", "bxyznxyznxyz"},
      {"na", "", "banana", "ba"},       {"q", "r", "banana", "banana"},
      {"an", "an", "banana", "banana"}, {"", "x", "abc", "abc"},
  };
  for (const Row& row : rows) {
    // The size leaves out the terminator. For "a" to "xyz" in "banana" it is 6 + 3 * (3 - 1) = 12.
    const int size = CalculateReplaceSize(row.SearchFor, row.Replacement, row.Text);
    EXPECT_EQ(size, static_cast<int>(std::string(row.Expected).size())) << row.Text;
    // One byte more than the size, for the terminator. The buffer is filled with '#', so a result
    // that is too short or lacks its terminator shows up in the comparison.
    std::string target(static_cast<std::size_t>(size) + 1, '#');
    ReplaceString(row.SearchFor, row.Replacement, row.Text, target.data());
    EXPECT_STREQ(target.c_str(), row.Expected);
  }
}

TEST(CharClasses, ClassesAndSets) {
  EXPECT_TRUE(IsAlpha('_'));
  EXPECT_TRUE(IsAlpha('z'));
  // Codes 128 to 254 count as letters and 255 does not; both ends of the range are tested.
  EXPECT_TRUE(IsAlpha(static_cast<char>(254)));
  EXPECT_TRUE(IsAlpha(static_cast<char>(128)));
  EXPECT_FALSE(IsAlpha(static_cast<char>(255)));
  EXPECT_FALSE(IsAlpha('1'));
  EXPECT_TRUE(IsAlphaNumeric('1'));
  EXPECT_TRUE(IsNonLeading('@'));
  EXPECT_TRUE(IsNonLeading('$'));
  EXPECT_FALSE(IsNonLeading('#'));
  for (char c : std::string("*+,-./:;<=>\\`")) EXPECT_TRUE(IsSpace(c)) << c;
  EXPECT_FALSE(IsSpace(' '));
  EXPECT_FALSE(IsSpace('a'));

  // The length is given because the literal contains character 0, where the string would otherwise
  // end.
  const TCharSet set = StringToCharSet(std::string("cab\0a", 5));
  EXPECT_TRUE(set.Contains('\0'));
  EXPECT_EQ(CharSetToString(set), "abc");  // character 0 never listed
  // The order follows the unsigned code, 1 before 255. Where char is signed, \xFF is -1 and
  // comparing plain chars would put it first.
  EXPECT_EQ(CharSetToString(StringToCharSet("\xFF\x01")), "\x01\xFF");
  EXPECT_EQ(CharSetToString(TCharSet{}), "");
}

TEST(SmallHelpers, PlanTextsRightsAndMinMax) {
  EXPECT_EQ(GetOptimizeLevelText(olNone), "UN-OPTIMIZED");
  EXPECT_EQ(GetOptimizeLevelText(olPartial), "PARTIALLY-OPTIMIZED");
  EXPECT_EQ(GetOptimizeLevelText(olFull), "OPTIMIZED");
  EXPECT_EQ(GetJoinTypeText(jtNone), "CARTESIAN JOIN");
  EXPECT_EQ(GetJoinTypeText(jtLeftOuter), "LEFT OUTER JOIN");
  EXPECT_EQ(GetJoinTypeText(jtFullOuter), "");
  EXPECT_EQ(GetMergeTypeText(mtNone), "");
  EXPECT_EQ(GetMergeTypeText(mtIntersectAll), "INTERSECT ALL");
  EXPECT_EQ(GetMergeTypeText(mtExcept), "EXCEPT");

  std::uint32_t rights = 0;
  SetRight(rights, 0, true);
  SetRight(rights, 31, true);
  SetRight(rights, 33, true);  // right 33 is bit 1
  // Bits 31, 1 and 0 are set: 0x80000000 + 2 + 1.
  EXPECT_EQ(rights, 0x80000003u);
  EXPECT_TRUE(IsRightSet(rights, 1));
  SetRight(rights, 0, false);
  EXPECT_FALSE(IsRightSet(rights, 0));

  EXPECT_EQ(MaximumInteger(-3, 2), 2);
  EXPECT_EQ(MinimumWord(65535, 3), 3);
  EXPECT_EQ(MinimumSmallInt(-32768, 0), -32768);
  EXPECT_EQ(MaximumFloat(1.5L, -2.0L), 1.5L);
}

TEST(LegacyScrambler, KnownBytesAndRoundTrip) {
  // Expected bytes computed independently (Python) from the stated rule.
  std::string data = "Hello, world";
  // Works in place and keeps the length, so decrypting the same buffer with the same two numbers
  // restores the text.
  V123EncryptBuffer(data.data(), static_cast<std::int32_t>(data.size()), 0xFE, 0x01);
  const unsigned char expected[] = {0xb7, 0x9a, 0x93, 0x93, 0x90, 0xd3,
                                    0xdf, 0x88, 0x90, 0x8d, 0x93, 0x9b};
  ASSERT_EQ(data.size(), sizeof expected);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The cast is needed where char is signed: 0xb7 would otherwise read as -73 and not as 183.
    EXPECT_EQ(static_cast<unsigned char>(data[i]), expected[i]) << i;
  }
  V123DecryptBuffer(data.data(), static_cast<std::int32_t>(data.size()), 0xFE, 0x01);
  EXPECT_EQ(data, "Hello, world");

  // 65536 is 0x10000, and a block of this length comes back unchanged.
  std::string block(65536, 'q');
  V123EncryptBuffer(block.data(), 65536, 1, 2);  // low 16 bits of the length are 0
  EXPECT_EQ(block, std::string(65536, 'q'));
}

}  // namespace
}  // namespace vorlex
