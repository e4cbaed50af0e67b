/*
 * Checks the list of locales an engine holds and the lookups made through it: names, IDs, validity
 * and character maps. The fixture fills the list up front, while a new engine fills it on the
 * first lookup. Item 0 is ANSI Standard with ID 0, which is also the answer for an unknown name,
 * so a caller that must tell the two apart has to ask IsValidLocaleConstant. Character maps are
 * built one locale at a time, on first request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_locales.h"
#include "engine/foundation/locale/engine_string_list.h"
#include "engine/foundation/locale/locale_info.h"
#include "engine/foundation/locale/locale_list.h"
#include "engine/foundation/locale/string_compare.h"

namespace vorlex {
namespace {

class LocaleList : public ::testing::Test {
 protected:
  // Filling here lets the tests read GetLocales() directly, before any lookup has had a chance to
  // fill it.
  void SetUp() override { Engine.PopulateLocales(); }
  TDataEngine Engine;
};

TEST_F(LocaleList, StartsWithAnsiStandardThenSortedNames) {
  TEngineStringList Names;
  GetLocaleNames(Engine, Names);
  ASSERT_GT(Names.Count(), 10);
  EXPECT_EQ(Names.Strings(0), "ANSI Standard");
  EXPECT_EQ(Names.Objects(0), 0);
  EXPECT_EQ(Engine.GetLocales()->Item(0)->Abbreviation, "ANSI");
  // Starts by comparing items 1 and 2, because item 0 keeps its place whatever its name.
  for (int I = 2; I < Names.Count(); ++I)
    EXPECT_LE(CompareLocaleNames(Names.Strings(I - 1), Names.Strings(I), false), 0)
        << Names.Strings(I - 1) << " / " << Names.Strings(I);
  // The names and the engine's items share their order, so an index found in one list is used in
  // the other.
  int PhoneBook = Names.IndexOf("German (German Phone Book)");
  ASSERT_GE(PhoneBook, 0);
  EXPECT_EQ(Names.Objects(PhoneBook), 0x10407);
  EXPECT_EQ(Engine.GetLocales()->Item(PhoneBook)->Abbreviation, "DEP");
  // Every known locale appears once; populating again does not duplicate.
  Engine.PopulateLocales();
  EXPECT_EQ(Engine.GetLocales()->Count(), static_cast<int>(KnownLocales().size()) + 1);
}

TEST_F(LocaleList, ConvertsBetweenNamesAndIDs) {
  EXPECT_EQ(ConvertLocaleConstantToID(Engine, "ansi standard"), 0u);
  EXPECT_EQ(ConvertLocaleConstantToID(Engine, "No Such Locale"), 0u);
  EXPECT_TRUE(IsValidLocaleConstant(Engine, "ansi standard"));
  EXPECT_FALSE(IsValidLocaleConstant(Engine, "No Such Locale"));
  EXPECT_EQ(ConvertLocaleConstantToID(Engine, "GERMAN (GERMANY)"), 0x0407u);
  // The capital a-ring, 0xC5, must match its small form, so case is ignored beyond the ASCII
  // letters too.
  EXPECT_EQ(ConvertLocaleConstantToID(Engine, "Norwegian, Bokm\xC5L (Norway)"), 0x0414u);
  EXPECT_EQ(ConvertIDToLocaleConstant(Engine, 0x0409), "English (United States)");
  EXPECT_EQ(ConvertIDToLocaleConstant(Engine, 0), "ANSI Standard");
  EXPECT_EQ(ConvertIDToLocaleConstant(Engine, 0x7777), "");
}

TEST(LocaleListOfNewEngine, FillsItselfOnFirstUse) {
  TDataEngine Fresh;
  EXPECT_EQ(ConvertLocaleConstantToID(Fresh, "German (Germany)"), 0x0407u);
  EXPECT_EQ(Fresh.GetLocales()->Item(1)->Engine, &Fresh);
}

TEST(LocaleValidity, ZeroAndKnownLocalesOnly) {
  EXPECT_TRUE(IsValidLocale(0));
  EXPECT_TRUE(IsValidLocale(0x0409));
  EXPECT_TRUE(IsValidLocale(0x10407));
  EXPECT_FALSE(IsValidLocale(0x7777));
  EXPECT_FALSE(IsValidLocale(0x20407));  // a sort the engine does not have
}

TEST_F(LocaleList, CharacterMapsArePermutationsInCollationOrder) {
  TLocaleCharMap Map;
  GetLocaleCharMap(Engine, 0, Map);
  for (int K = 0; K < 256; ++K) EXPECT_EQ(Map[static_cast<size_t>(K)], K);
  GetLocaleCharMap(Engine, 0x7777, Map);  // unknown: the identity
  for (int K = 0; K < 256; ++K) EXPECT_EQ(Map[static_cast<size_t>(K)], K);

  for (int I = 1; I < Engine.GetLocales()->Count(); ++I) {
    TDataLocale* Locale = Engine.GetLocales()->Item(I);
    // The flag must still be clear here: neither filling the list nor the requests above may build
    // this locale's map.
    EXPECT_FALSE(Locale->CharMapBuilt);
    GetLocaleCharMap(Engine, Locale->LocaleID, Map);
    EXPECT_TRUE(Locale->CharMapBuilt);
    // 256 positions holding 256 different values means that each byte occurs exactly once.
    std::set<int> Seen(Map.begin(), Map.end());
    EXPECT_EQ(Seen.size(), 256u) << Locale->Name;
    for (int K = 0; K <= 30; ++K) EXPECT_EQ(Map[static_cast<size_t>(K)], K) << Locale->Name;
    auto ID = static_cast<int32_t>(Locale->LocaleID);
    // The first pair compared is positions 31 and 32. Neighbours may compare equal, since accents
    // are ignored, so the order is only required not to fall.
    for (size_t K = 32; K < 256; ++K)
      EXPECT_LE(OSCompareCharNoAccent(ID, static_cast<char>(Map[K - 1]), static_cast<char>(Map[K])),
                0)
          << Locale->Name << " position " << K;
  }
  // Swedish letters after z; the default places them among the vowels.
  GetLocaleCharMap(Engine, 0x041D, Map);
  // The map leads from position to character, so the position of a character has to be searched
  // for.
  auto Position = [&](uint8_t C) { return std::find(Map.begin(), Map.end(), C) - Map.begin(); };
  EXPECT_GT(Position(0xE4), Position('z'));
  GetLocaleCharMap(Engine, 0x0409, Map);
  EXPECT_LT(Position(0xE4), Position('b'));
  EXPECT_LT(Position('a'), Position('A'));
  EXPECT_LT(Position('9'), Position('a'));
}

// Freeing differs from never having filled: a later lookup does not fill the list again, and a
// name that a new engine would find gives 0.
TEST_F(LocaleList, FreeEmptiesTheList) {
  FreeLocales(Engine);
  EXPECT_EQ(Engine.GetLocales()->Count(), 0);
  EXPECT_EQ(ConvertLocaleConstantToID(Engine, "German (Germany)"), 0u);
}

}  // namespace
}  // namespace vorlex
