// Every comparison that orders keys must be a total order on texts: B-tree
// pages rely on it. Checked over many random Windows-1252 texts, biased
// towards characters that tie (case partners, accented letters, ligatures).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/locale/locale_info.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {
namespace {

std::vector<std::string> RandomTexts(uint32_t Seed, size_t Count) {
  static const std::string kTies =
      "aAeEsSoOuUyY\xE1\xC1\xE4\xC4\xE5\xC5\xE6\xC6\xE9\xC9\xF1\xD1\xF6\xD6\xF8\xD8\xFC\xDC"
      "\xFF\x9F\xDF\x8A\x9A\x8C\x9C\xAA\xBA\xB2\x32\xBC\xD0\xF0\xDE\xFE\xB5-' \xA0\xAD";
  std::mt19937 Random(Seed);
  std::vector<std::string> Texts;
  for (size_t I = 0; I < Count; ++I) {
    size_t Length = Random() % 6;
    std::string Text;
    for (size_t K = 0; K < Length; ++K) {
      if (Random() % 4 == 0)
        Text += static_cast<char>(1 + Random() % 255);
      else
        Text += kTies[Random() % kTies.size()];
    }
    Texts.push_back(Text);
  }
  return Texts;
}

int Sign(int V) {
  return (V > 0) - (V < 0);
}

// Sorting with a total preorder leaves every pair in order; antisymmetry and
// equality as an equivalence are checked pair by pair and against a third text.
template <typename TCompare>
void ExpectTotalOrder(std::vector<std::string> Texts, TCompare Compare, const std::string& What) {
  std::sort(Texts.begin(), Texts.end(),
            [&](const std::string& A, const std::string& B) { return Compare(A, B) < 0; });
  size_t Failures = 0;
  for (size_t I = 0; I < Texts.size() && Failures < 5; ++I) {
    for (size_t J = 0; J < Texts.size() && Failures < 5; ++J) {
      int C = Compare(Texts[I], Texts[J]);
      if (C < -1 || C > 1 || Sign(C) != -Sign(Compare(Texts[J], Texts[I])) || (I < J && C > 0) ||
          (I == J && C != 0)) {
        ADD_FAILURE() << What << ": '" << Texts[I] << "' vs '" << Texts[J] << "' gives " << C;
        ++Failures;
      }
      // Equal texts compare alike with every other text (the neighbour in order).
      if (C == 0 && I + 1 < Texts.size()) {
        const std::string& K = Texts[(I + 1) % Texts.size()];
        if (Compare(Texts[I], K) != Compare(Texts[J], K)) {
          ADD_FAILURE() << What << ": equal texts '" << Texts[I] << "' and '" << Texts[J]
                        << "' differ against '" << K << "'";
          ++Failures;
        }
      }
    }
  }
}

TEST(TotalOrder, EveryLocaleWithAndWithoutCase) {
  std::vector<int32_t> Locales = {0};
  for (const TLocaleInfo& L : KnownLocales()) Locales.push_back(static_cast<int32_t>(L.LocaleID));
  uint32_t Seed = 1;
  for (int32_t Locale : Locales) {
    std::vector<std::string> Texts = RandomTexts(Seed++, 160);
    for (bool CaseInsensitive : {false, true}) {
      for (int32_t Length : {0, 2}) {
        ExpectTotalOrder(
            Texts,
            [&](const std::string& A, const std::string& B) {
              return OSCompareStrings(Locale, A, B, Length, CaseInsensitive);
            },
            "locale " + std::to_string(Locale) + (CaseInsensitive ? " ci" : " cs") + " length " +
                std::to_string(Length));
      }
    }
  }
}

TEST(TotalOrder, FileNames) {
  ExpectTotalOrder(RandomTexts(99, 300), OSCompareFileNames, "file names");
}

TEST(TotalOrder, EqualUnderCaseMeansEqualIgnoringCase) {
  // Case-sensitive equality implies case-insensitive equality, and the order
  // without regard to case never contradicts a strict order it ignores nothing of.
  for (const TLocaleInfo& L : KnownLocales()) {
    auto Locale = static_cast<int32_t>(L.LocaleID);
    std::vector<std::string> Texts = RandomTexts(1000 + L.LocaleID, 120);
    for (const std::string& A : Texts) {
      for (const std::string& B : Texts) {
        int Sensitive = OSCompareStrings(Locale, A, B, 0, false);
        int Insensitive = OSCompareStrings(Locale, A, B, 0, true);
        if (Sensitive == 0) {
          ASSERT_EQ(Insensitive, 0) << Locale << " '" << A << "' '" << B << "'";
        }
        if (Insensitive != 0) {
          ASSERT_EQ(Insensitive, Sensitive) << Locale << " '" << A << "' '" << B << "'";
        }
      }
    }
  }
}

TEST(TotalOrder, IgnoringCaseAgreesWithUpperCasedKeys) {
  // A case-insensitive index upper-cases its keys with OSUpperString and
  // compares them with case counting; a search or filter compares the plain
  // texts ignoring case. The two must give the same answer for every pair,
  // also for letters without a capital of their own (sharp s, f with hook,
  // the ordinal indicators, micro).
  std::vector<std::string> Texts = RandomTexts(7, 150);
  for (int C = 1; C < 256; ++C) Texts.emplace_back(1, static_cast<char>(C));
  for (const char* Text : {"ss", "SS", "sS",
                           "stra\xDF"
                           "e",
                           "STRASSE", "ae", "AE", "fa", "FA",
                           "\x83"
                           "a",
                           "oz", "OZ",
                           "\xBA"
                           "z"})
    Texts.emplace_back(Text);
  std::vector<int32_t> Locales = {0};
  std::vector<int> Collations;
  for (const TLocaleInfo& L : KnownLocales()) {
    // One locale of each collation: the others compare alike.
    if (std::find(Collations.begin(), Collations.end(), L.Collation) != Collations.end()) continue;
    Collations.push_back(L.Collation);
    Locales.push_back(static_cast<int32_t>(L.LocaleID));
  }
  for (int32_t Locale : Locales) {
    std::vector<std::string> Upper = Texts;
    for (std::string& Text : Upper) OSUpperString(Locale, Text);
    size_t Failures = 0;
    for (size_t I = 0; I < Texts.size() && Failures < 5; ++I) {
      for (size_t J = 0; J < Texts.size() && Failures < 5; ++J) {
        int Insensitive = OSCompareStrings(Locale, Texts[I], Texts[J], 0, true);
        int Keys = OSCompareStrings(Locale, Upper[I], Upper[J], 0, false);
        if (Insensitive != Keys) {
          ADD_FAILURE() << "locale " << Locale << ": '" << Texts[I] << "' vs '" << Texts[J]
                        << "' ignoring case " << Insensitive << ", upper-cased " << Keys;
          ++Failures;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlex
