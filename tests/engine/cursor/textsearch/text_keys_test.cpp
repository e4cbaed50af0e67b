// The keys the full-text index gets for texts and the word predicates, as a
// table of cases, and the index kept equal to a rebuild through random
// inserts, updates and deletes of strings and memos.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/textsearch/text_fixture.h"

namespace vorlex::testing {
namespace {

class TextKeysTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    MakeDocs();
  }
};

TEST_F(TextKeysTest, KeysOfTexts) {
  const std::string Long70(70, 'q');
  struct TCase {
    const char* Name;
    std::string Title;
    std::string Body;
    std::vector<std::string> Words;  // of the record's keys, in index order
  };
  const std::vector<TCase> Cases = {
      // The apostrophe is dropped inside the word, the hyphen separates, the
      // stop word has no key.
      {"apostrophe, hyphen and stop word", "don't well-known the", "", {"DONT", "KNOWN", "WELL"}},
      {"long word keyed by its first 61", Long70, "", {std::string(61, 'Q')}},
      {"case-equal words once", "Apple APPLE apple", "", {"APPLE"}},
      {"only stop words", "The and OF", "", {}},
      // Title words come first: field 1 sorts before field 2.
      {"string and memo", "Red fox", "red\r\nbrown, fox.", {"FOX", "RED", "BROWN", "FOX", "RED"}},
  };
  TDataCursor& Writer = OpenDocs();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int32_t Number = Insert(Writer, Case.Title, Case.Body);
    EXPECT_EQ(KeyWords(TextKeys(Writer), Number), Case.Words);
  }
}

TEST_F(TextKeysTest, WordPredicates) {
  struct TCase {
    const char* Search;
    const char* Text;
    bool Found;
    std::int32_t Occurs;
  };
  const TCase Cases[] = {
      {"word*", "a wordsmith wrote", true, 1},
      {"word*", "a sword", false, 0},
      {"apple", "Apple APPLE apple pie", true, 3},
      {"apple pie", "Apple APPLE apple pie", true, 4},
      {"apple cake", "apple pie", false, 1},
      // Only stop words: nothing matches, also a text holding them.
      {"the and", "the and", false, 0},
      {"", "anything", false, 0},
      // A stop word with "*" is searched; it finds no stop word of the text,
      // as the index holds none.
      {"the*", "theory of the", true, 1},
      {"the*", "the end", false, 0},
      // A stop word among searchable words is ignored.
      {"the fox", "a fox", true, 1},
      {"*", "one two", true, 2},
      {"*", "", false, 0},
  };
  TDataCursor& Cursor = OpenDocs();
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Search) + " in " + Case.Text);
    const std::int32_t SearchLength = static_cast<std::int32_t>(std::strlen(Case.Search));
    const std::int32_t TextLength = static_cast<std::int32_t>(std::strlen(Case.Text));
    EXPECT_EQ(Cursor.TextSearch(fTitle, "Title", Case.Search, SearchLength, Case.Text, TextLength),
              Case.Found);
    EXPECT_EQ(Cursor.TextOccurs(fTitle, "Title", Case.Search, SearchLength, Case.Text, TextLength),
              Case.Occurs);
  }
  // The column text ends at its NUL even when its length runs past it.
  const char Column[] = "fox\0hound";
  EXPECT_FALSE(Cursor.TextSearch(fTitle, "Title", "foxhound", 8, Column, sizeof Column - 1));
  EXPECT_FALSE(Cursor.TextSearch(fTitle, "Title", "hound", 5, Column, sizeof Column - 1));
}

TEST_F(TextKeysTest, UnchangedTextChangesNoKey) {
  TDataCursor& Writer = OpenDocs();
  const std::int32_t Number = Insert(Writer, "quick brown fox", "lazy dog");
  const std::vector<TTextEntry> Before = TextKeys(Writer);
  EXPECT_FALSE(Update(Writer, Number, "quick brown fox", "lazy dog"));
  EXPECT_EQ(TextKeys(Writer), Before);
  // Only the words that differ change.
  EXPECT_TRUE(Update(Writer, Number, "QUICK brown cat", "lazy dog"));
  EXPECT_EQ(KeyWords(TextKeys(Writer), Number),
            (std::vector<std::string>{"BROWN", "CAT", "QUICK", "DOG", "LAZY"}));
  EXPECT_TRUE(Writer.VerifyTextIndexes(LiveRecords(Writer)[0].second.data()));
}

TEST_F(TextKeysTest, VerifyFindsAMissingKey) {
  TDataCursor& Writer = OpenDocs();
  Insert(Writer, "alpha beta", "gamma");
  const auto Live = LiveRecords(Writer);
  ASSERT_EQ(Live.size(), 1u);
  EXPECT_TRUE(Writer.VerifyTextIndexes(Live[0].second.data()));
  Writer.GetTable()->WriteLockTable();
  Writer.InternalSetIndexPos(FullTextIndexSlot);
  Writer.RemoveIndexKey(TextKeys(Writer).back().Key.data());
  Publish(Writer);
  EXPECT_FALSE(Writer.VerifyTextIndexes(Live[0].second.data()));
}

// Random texts over a small vocabulary, so that words repeat across records
// and fields and the index holds long runs of equal words.
class TextSource {
 public:
  explicit TextSource(unsigned Seed) : Random(Seed) {}
  std::string Text(int MaxWords) {
    static const char* const Words[] = {"alpha", "Beta",  "gamma", "THE",  "delta", "and",
                                        "don't", "x-ray", "echo",  "Echo", "zulu",  "of",
                                        "kilo",  "lima",  "mike",  "nov",  "oscar", "papa"};
    std::string Result;
    const int Count = static_cast<int>(Random() % static_cast<unsigned>(MaxWords + 1));
    for (int i = 0; i < Count; ++i) {
      if (!Result.empty()) Result += (Random() % 4 == 0) ? ", " : " ";
      Result += Words[Random() % std::size(Words)];
    }
    return Result;
  }
  unsigned Next() { return Random(); }

 private:
  std::mt19937 Random;
};

TEST_F(TextKeysTest, KeysEqualARebuildAfterRandomChanges) {
  TextSource Source(20261213);
  {
    TDataCursor& Writer = OpenDocs();
    std::map<std::int32_t, bool> Live;
    for (int i = 0; i < 300; ++i) {
      const unsigned Choice = Source.Next() % 10;
      if (Live.empty() || Choice < 5) {
        const std::string Title = Source.Text(8);
        const std::string Body = Source.Text(60);
        Live[Insert(Writer, Title, Body)] = true;
        continue;
      }
      auto At = Live.begin();
      std::advance(At, static_cast<long>(Source.Next() % Live.size()));
      if (Choice < 8) {
        // Sometimes one field only changes.
        const auto Records = LiveRecords(Writer);
        const std::string Title = Source.Text(8);
        Update(Writer, At->first, Title, Choice == 7 ? Source.Text(2) : Source.Text(60));
      } else {
        Remove(Writer, At->first);
        Live.erase(At);
      }
    }
    ASSERT_FALSE(Live.empty());
    Writer.CloseCursor(false);
  }
  // The copy's full-text index is dropped and built again from its records.
  for (const char* Extension : {".dat", ".idx", ".blb"})
    std::filesystem::copy_file(Path() + "Docs" + Extension, Path() + "Copy" + Extension);
  TDataCursor& Copy = OpenDocs("Copy");
  Copy.GetTable()->WriteLockTable();
  Copy.GetTable()->SetRootPageNumber(FullTextIndexSlot, 0);
  for (const auto& [Number, Image] : LiveRecords(Copy)) Copy.CreateTextIndexes(Image.data());
  Publish(Copy);

  TDataCursor& Original = OpenDocs();
  const std::vector<TTextEntry> Kept = TextKeys(Original);
  EXPECT_EQ(Kept, TextKeys(Copy));
  EXPECT_GT(Kept.size(), 100u);
  for (const auto& [Number, Image] : LiveRecords(Original))
    EXPECT_TRUE(Original.VerifyTextIndexes(Image.data())) << Number;
}

// The index-served search selects what the record-by-record predicate does.
TEST_F(TextKeysTest, IndexSearchSelectsWhatRecordSearchDoes) {
  TextSource Source(7);
  TDataCursor& Writer = OpenDocs();
  std::map<std::int32_t, std::string> Titles;
  for (int i = 0; i < 150; ++i) {
    const std::string Title = Source.Text(6);
    Titles[Insert(Writer, Title, "")] = Title;
  }
  for (int i = 0; i < 20; ++i) Remove(Writer, Titles.extract(Titles.begin()).key());
  const std::vector<std::string> Searches = {
      "alpha", "echo",          "ECHO beta", "e*",       "ec* zulu", "the",     "the*",
      "dont",  "don't",         "x-ray",     "and of",   "*",        "zz*",     "kilo *",
      "",      "lima mike nov", "Pa* OSC*",  "alpha of", "gamma*",   "delta x*"};
  for (const std::string& Search : Searches) {
    SCOPED_TRACE(Search);
    TRecordsBitmap Bits;
    Writer.TextIndex().SearchTextRecords(fTitle, "Title", Search, Bits);
    for (const auto& [Number, Title] : Titles) {
      const bool Expected = Writer.TextSearch(
          fTitle, "Title", Search.data(), static_cast<std::int32_t>(Search.size()), Title.data(),
          static_cast<std::int32_t>(Title.size()));
      EXPECT_EQ(Bits.IsBitSet(Number), Expected) << Title;
    }
    EXPECT_EQ(
        Bits.GetTotalBitsSet(), std::count_if(Titles.begin(), Titles.end(), [&](const auto& Entry) {
          return Writer.TextSearch(fTitle, "Title", Search.data(),
                                   static_cast<std::int32_t>(Search.size()), Entry.second.data(),
                                   static_cast<std::int32_t>(Entry.second.size()));
        }));
  }
}

}  // namespace
}  // namespace vorlex::testing
