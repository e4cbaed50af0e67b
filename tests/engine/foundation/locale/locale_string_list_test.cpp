/*
 * Checks a string list that sorts and searches by the rules of a locale, ignoring case. Once
 * sorted, Add picks the position itself and the duplicates setting decides what happens to an
 * equal text. The searches return success and pass the position through Index, which FindPartial
 * also reads as its starting point.
 */
#include "engine/foundation/locale/locale_string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlex {
namespace {

std::vector<std::string> Items(const TEngineStringList& List) {
  std::vector<std::string> Result;
  for (int I = 0; I < List.Count(); ++I) Result.push_back(List.Strings(I));
  return Result;
}

TEST(LocaleStringList, SortsAndPlacesByTheLocaleIgnoringCase) {
  TLocaleStringList List;
  EXPECT_EQ(List.GetLocaleID(), 0);
  List.SetLocaleID(0x041D);
  for (const char* Word : {"\xF6l", "Zebra", "apa", "\xC5sna", "Bil"}) List.Add(Word);
  List.SetSorted(true);
  EXPECT_EQ(Items(List), (std::vector<std::string>{"apa", "Bil", "Zebra", "\xC5sna", "\xF6l"}));
  // Added items go to their place; an equal word (any case) is ignored.
  EXPECT_EQ(List.Add("cykel"), 2);
  // Returns the index of the existing "Zebra", moved to 3 by "cykel", and leaves the count at six.
  EXPECT_EQ(List.Add("ZEBRA"), 3);
  EXPECT_EQ(List.Count(), 6);
  List.SetDuplicates(TEngineDuplicates::dupError);
  EXPECT_THROW(List.Add("APA"), EStringListError);
  // "x" is no duplicate; a sorted list refuses any position chosen by the caller.
  EXPECT_THROW(List.Insert(0, "x"), EStringListError);
  int Index = -1;
  EXPECT_TRUE(List.Find("\xE5SNA", Index));
  EXPECT_EQ(Index, 4);
  EXPECT_FALSE(List.Find("z", Index));
  // After a failed search Index is where the text would be inserted: "z" belongs just before
  // "Zebra".
  EXPECT_EQ(Index, 3);
  // Changing the locale does not re-sort.
  List.SetLocaleID(0x0409);
  // A new sort under English rules would move this item up beside "apa", so finding it at 4 shows
  // that the order was kept.
  EXPECT_EQ(List.Strings(4), "\xC5sna");
  EXPECT_LT(LocaleSortCompare(List, 4, 5), 0);
}

TEST(LocaleStringList, UnknownLocaleOrdersAsByteOrder) {
  TLocaleStringList List;
  List.SetLocaleID(0x7777);
  for (const char* Word : {"b", "\xE4", "A", "c"}) List.Add(Word);
  List.SetSorted(true);
  // The bytes rise from 0x41 through 0x62 and 0x63 to 0xE4. Case is still ignored in the search,
  // so "B" finds "b".
  EXPECT_EQ(Items(List), (std::vector<std::string>{"A", "b", "c", "\xE4"}));
  int Index = -1;
  EXPECT_TRUE(List.Find("B", Index));
  EXPECT_EQ(Index, 1);
}

TEST(LocaleStringList, DuplicatesAcceptedFindTheFirst) {
  TLocaleStringList List;
  List.SetSorted(true);
  List.SetDuplicates(TEngineDuplicates::dupAccept);
  for (const char* Word : {"b", "a", "B", "c", "b"}) List.Add(Word);
  EXPECT_EQ(List.Count(), 5);
  int Index = -1;
  EXPECT_TRUE(List.Find("B", Index));
  // The sorted list holds "a", three forms of b at 1 to 3, then "c"; the search must give the
  // lowest of the equal items.
  EXPECT_EQ(Index, 1);
}

TEST(LocaleStringList, PartialItemsMatchPrefixes) {
  TLocaleStringList List;
  List.SetSorted(true);
  for (const char* Word : {"and", "stop*", "the", "*"}) List.Add(Word);
  int Index = -1;
  // An item ending in a star matches texts that begin with the part before it, in any case. The
  // star may stand for nothing, so "stop" matches, but "sto" is too short. Find takes the star
  // literally.
  EXPECT_TRUE(List.FindUsingPartials("STOPWORD", Index));
  EXPECT_EQ(List.Strings(Index), "stop*");
  EXPECT_TRUE(List.FindUsingPartials("stop", Index));
  EXPECT_FALSE(List.FindUsingPartials("sto", Index));
  EXPECT_FALSE(List.Find("stopword", Index));
  // "*" alone is compared whole: it matches only the text "*".
  EXPECT_TRUE(List.FindUsingPartials("*", Index));
  EXPECT_EQ(List.Strings(Index), "*");
  EXPECT_FALSE(List.FindUsingPartials("anything", Index));
}

TEST(LocaleStringList, FindPartialSearchesFromTheGivenIndexOnly) {
  TLocaleStringList List;
  List.SetSorted(true);
  for (const char* Word : {"alpha", "beta", "betray", "gamma"}) List.Add(Word);
  // The last argument is the number of characters compared; 0 compares the whole text. Starting at
  // 0 gives the first match, "beta", while starting at 2 gives "betray" although "beta" matches
  // too.
  int Index = 0;
  EXPECT_TRUE(List.FindPartial("bet", Index, 3));
  EXPECT_EQ(Index, 1);
  Index = 2;
  EXPECT_TRUE(List.FindPartial("bet", Index, 3));
  EXPECT_EQ(Index, 2);
  Index = 3;  // the matches lie below the index: not found
  EXPECT_FALSE(List.FindPartial("bet", Index, 3));
  EXPECT_EQ(Index, 3);
  Index = 0;
  EXPECT_TRUE(List.FindPartial("GAMMA", Index, 0));
  EXPECT_EQ(Index, 3);
}

}  // namespace
}  // namespace vorlex
