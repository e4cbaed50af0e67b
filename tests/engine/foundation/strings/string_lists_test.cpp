/*
 * Checks the helpers that split text into a string list, join it back, and compare, copy or remove
 * items.
 */
#include "engine/foundation/strings/string_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlex {
namespace {

std::vector<std::string> Items(const TEngineStringList& List) {
  std::vector<std::string> items;
  for (int i = 0; i < List.Count(); ++i) items.push_back(List.Strings(i));
  return items;
}

TEST(StringLists, SplittingAndJoining) {
  TEngineStringList list;
  // The old item must be gone after the split, which shows that StringToList empties its target
  // first.
  list.Add("old");
  // An empty piece between delimiters is kept, but the trailing delimiter adds no empty item.
  StringToList("a,,b,", ",", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "", "b"}));
  StringToList("", ",", list);
  EXPECT_EQ(list.Count(), 0);
  StringToList("alpha;beta", ";", list);
  EXPECT_EQ(ListToString(list, ";"), "alpha;beta");

  // Empty items at the front leave no delimiter behind, so such a list does not survive joining
  // and splitting.
  TEngineStringList joined;
  joined.Add("");
  joined.Add("b");
  EXPECT_EQ(ListToString(joined, ","), "b");
  joined.Add("");
  joined.Add("c");
  EXPECT_EQ(ListToString(joined, ","), "b,,c");
}

TEST(StringLists, ComparingRemovingCopying) {
  TEngineStringList a;
  TEngineStringList b;
  // \xC9 and \xE9 are É and é, so ignoring case must reach beyond ASCII.
  StringToList("the,And,\xC9t\xE9", ",", a);
  StringToList("THE,and,\xE9T\xC9", ",", b);
  EXPECT_TRUE(CompareTStrings(0, &a, &b));
  EXPECT_TRUE(CompareTStrings(0x0409, &a, &b));
  EXPECT_FALSE(CompareTStrings(0, &a, nullptr));
  EXPECT_TRUE(CompareTStrings(0, nullptr, nullptr));
  b.Add("extra");
  EXPECT_FALSE(CompareTStrings(0, &a, &b));

  EXPECT_TRUE(RemoveFromTStrings("And", a));
  EXPECT_FALSE(RemoveFromTStrings("missing", a));
  EXPECT_EQ(a.Count(), 2);

  TEngineStringList target;
  CopyList(b, target);
  EXPECT_EQ(Items(target), Items(b));
}

}  // namespace
}  // namespace vorlex
