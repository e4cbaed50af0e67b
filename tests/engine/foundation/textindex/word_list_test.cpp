// Word splitting of full-text indexing through the engine object, with the
// default parameters and with application hooks that filter and that raise.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/locale/locale_string_list.h"

namespace vorlex {
namespace {

using TWords = std::vector<std::pair<std::string, std::intptr_t>>;

// Pairs each word with the number stored beside it, which is the word's position in the text or,
// when words are counted, how often it occurs.
TWords Items(const TEngineStringList& List) {
  TWords Out;
  for (int K = 0; K < List.Count(); ++K) Out.emplace_back(List.Strings(K), List.Objects(K));
  return Out;
}

// Each test gets a fresh fixture, so a hook set on the engine in one test does not reach the next.
// The constructor loads the engine's default parameters, and Split passes the two character sets
// on to BuildWordList.
class WordListTest : public ::testing::Test {
 protected:
  WordListTest() {
    StopWords.SetSorted(true);
    Engine.GetDefaultTextIndexParams(StopWords, SpaceChars, IncludeChars);
  }

  TWords Split(const std::string& Text, TWordListOptions Options = {}) {
    TEngineStringList List;
    // No expected result contains this item, so every comparison also shows that BuildWordList
    // empties the list first.
    List.Add("left over");
    Engine.BuildWordList("Notes", "Body", Text, List, SpaceChars, IncludeChars, Options);
    return Items(List);
  }

  TDataEngine Engine;
  TLocaleStringList StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

TEST_F(WordListTest, DefaultParameters) {
  const std::vector<std::string> Expected = {
      "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
      "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  std::vector<std::string> Got;
  for (int K = 0; K < StopWords.Count(); ++K) Got.push_back(StopWords.Strings(K));
  EXPECT_EQ(Got, Expected);

  std::string Spaces;
  // Counts in int and casts, because a char cannot reach 256 and the loop would never end.
  for (int C = 0; C < 256; ++C)
    if (SpaceChars.Contains(static_cast<char>(C))) Spaces.push_back(static_cast<char>(C));
  std::string ExpectedSpaces;
  // Character 0 is left out: the space characters start at 1 and include the blank, 32.
  for (int C = 1; C <= 32; ++C) ExpectedSpaces.push_back(static_cast<char>(C));
  ExpectedSpaces += "*+,-./:;<=>\\`";
  EXPECT_EQ(Spaces, ExpectedSpaces);

  int Included = 0;
  for (int C = 0; C < 256; ++C) Included += IncludeChars.Contains(static_cast<char>(C));
  EXPECT_EQ(Included, 26 + 26 + 1 + 10 + 127);  // letters, "_", digits, 128-254
  for (const char C : {'A', 'z', '_', '0', '9', '\x80', '\xFE'})
    EXPECT_TRUE(IncludeChars.Contains(C));
  for (const char C : {'\xFF', '\'', ' ', '-', '\0', '!'}) EXPECT_FALSE(IncludeChars.Contains(C));

  EXPECT_EQ(Engine.GetDefaultTextIndexSpaceChars(), SpaceChars);
  EXPECT_EQ(Engine.GetDefaultTextIndexIncludeChars(), IncludeChars);
}

// The number beside a word is the zero-based offset of its first kept character in the original
// text, so dropped characters still count. In "don't well-known the" the words start at 0, 6, 11
// and 17, and in "'abc" the word starts at 1.
TEST_F(WordListTest, SplitsAtSpacesAndDropsOtherCharacters) {
  // Longer than a word may be: only the first 61 characters are kept, the rest is skipped, and the
  // next word is found at 71 as usual.
  const std::string Long70(70, 'q');
  const struct {
    std::string Text;
    TWordListOptions Options;
    TWords Expected;
  } Cases[] = {
      // The apostrophe is dropped inside the word; the hyphen separates.
      {"don't well-known the", {}, {{"dont", 0}, {"well", 6}, {"known", 11}, {"the", 17}}},
      {Long70 + " x", {}, {{std::string(61, 'q'), 0}, {"x", 71}}},
      {"'abc", {}, {{"abc", 1}}},
      {"  a,,b  ", {}, {{"a", 2}, {"b", 5}}},
      {"a\x01"
       "b\xE9t\xFF"
       "e",
       {},
       {{"a", 0}, {"b\xE9te", 2}}},
      {"", {}, {}},
      {"!?'", {}, {}},
      {"smi* x", {}, {{"smi", 0}, {"x", 5}}},
      {"smi* x", {.Wildcard = true}, {{"smi*", 0}, {"x", 5}}},
      {"*", {}, {}},
      {"*", {.Wildcard = true}, {{"*", 0}}},
      {"a*b", {.Wildcard = true}, {{"a*b", 0}}},
  };
  // "*" is one of the default space characters, so it normally separates words. The Wildcard
  // option overrides this and keeps it as part of the word, which makes "a*b" one word.
  for (const auto& Case : Cases)
    EXPECT_EQ(Split(Case.Text, Case.Options), Case.Expected) << Case.Text;

  // With the stop words left out, the first text keys three words.
  int Keyed = 0;
  // BuildWordList does not remove stop words; "the" is in its result and is recognised only by
  // this lookup. It is found although the list holds "THE", so three of the four words remain.
  for (const auto& [Word, Position] : Split("don't well-known the")) {
    int Index = 0;
    Keyed += !StopWords.Find(Word, Index);
  }
  EXPECT_EQ(Keyed, 3);
}

TEST_F(WordListTest, CountedListsMergeWordsTheListFindsEqual) {
  TLocaleStringList List;  // compares without regard to case
  Engine.BuildWordList("Notes", "Body", "Word word other WORD, word", List, SpaceChars,
                       IncludeChars, {.CountWords = true});
  // The four spellings become one entry with count 4 under the first spelling met, "Word".
  EXPECT_EQ(Items(List), (TWords{{"other", 1}, {"Word", 4}}));

  std::string Many;
  // 70000 occurrences exceed the largest 16-bit value, and the count must stop at 65535 and not
  // wrap round to 4464.
  for (int K = 0; K < 70000; ++K) Many += "ab ";
  Engine.BuildWordList("Notes", "Body", Many, List, SpaceChars, IncludeChars, {.CountWords = true});
  EXPECT_EQ(Items(List), (TWords{{"ab", 65535}}));
}

// --- Application hooks -------------------------------------------------------

struct THookLog {
  // Collects what the hooks were called with. Its address travels through the engine as the
  // integer Owner, and the hooks cast it back, so it has to exist for as long as they may be
  // called. Raise makes a hook throw after it has done its work.
  std::vector<std::string> Seen;
  bool Raise = false;
};

bool DropSecret(std::intptr_t Owner, const std::string& TableName, const std::string& FieldName,
                const std::string& Word, bool& Include) {
  auto& Log = *reinterpret_cast<THookLog*>(Owner);
  Log.Seen.push_back(TableName + "." + FieldName + ":" + Word);
  Include = Word != "secret";
  // Include is already set when this throws, so for "secret" the engine receives false and must
  // still ignore it and keep the word.
  if (Log.Raise) throw std::runtime_error("token filter failed");
  return true;
}

bool ShoutText(std::intptr_t Owner, const std::string& TableName, const std::string& FieldName,
               std::string& Text) {
  auto& Log = *reinterpret_cast<THookLog*>(Owner);
  Log.Seen.push_back(TableName + "." + FieldName);
  // Only ASCII letters change: 'a' is 97 and 'A' is 65, a difference of 32.
  for (char& C : Text) C = static_cast<char>(C >= 'a' && C <= 'z' ? C - 32 : C);
  // The text is already altered at this point, which lets the test check that none of it reaches
  // the caller after a failure.
  if (Log.Raise) throw std::runtime_error("text filter failed");
  return true;
}

TEST_F(WordListTest, TokenFilterDecidesAndARaisingOneIsIgnored) {
  THookLog Log;
  Engine.SetTextIndexTokenFilterCallback(reinterpret_cast<std::intptr_t>(&Log), DropSecret);
  // The position of "word" is still 9, since a word refused by the filter does not shift the ones
  // after it.
  EXPECT_EQ(Split("a secret word"), (TWords{{"a", 0}, {"word", 9}}));
  EXPECT_EQ(Log.Seen,
            (std::vector<std::string>{"Notes.Body:a", "Notes.Body:secret", "Notes.Body:word"}));
  Log.Raise = true;
  EXPECT_EQ(Split("a secret"), (TWords{{"a", 0}, {"secret", 2}}));
  EXPECT_TRUE(Engine.TextIndexTokenFilter("Notes", "Body", "secret"));
  // With no hook set, the answer is to include the word.
  Engine.SetTextIndexTokenFilterCallback(0, nullptr);
  EXPECT_TRUE(Engine.TextIndexTokenFilter("Notes", "Body", "secret"));
}

TEST_F(WordListTest, TextFilterReplacesTheTextAndARaisingOneIsIgnored) {
  std::string Out = "untouched";
  // Without a hook the result is false and the output is left as it was, so a caller has to go on
  // with its own text.
  EXPECT_FALSE(Engine.TextIndexFilter("Notes", "Body", "some text", Out));
  EXPECT_EQ(Out, "untouched");

  THookLog Log;
  Engine.SetTextIndexFilterCallback(reinterpret_cast<std::intptr_t>(&Log), ShoutText);
  // The length 11 is needed because the text contains character 0. It has to reach the hook and
  // come back in full, not end at the ninth character.
  EXPECT_TRUE(Engine.TextIndexFilter("Notes", "Body", std::string_view("some text\0x", 11), Out));
  EXPECT_EQ(Out, std::string("SOME TEXT\0X", 11));
  EXPECT_EQ(Log.Seen, std::vector<std::string>{"Notes.Body"});

  Log.Raise = true;
  Out = "untouched";
  EXPECT_FALSE(Engine.TextIndexFilter("Notes", "Body", "some text", Out));
  EXPECT_EQ(Out, "untouched");
}

}  // namespace
}  // namespace vorlex
