// TEXTSEARCH conditions served by the full-text index against a model of the
// search: random texts of a few words (stop words and case variants) and
// random searches of one or two words, prefixes and stop words among them.
// A record is found when it holds every searched word that is not a stop
// word (a prefix: some word beginning with it), case aside; a search of stop
// words alone finds nothing, and the stop words of a text are never found.
#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class TextSearchFilterTest : public OptimizerTest {};

std::vector<std::string> LowerWords(const std::string& Text) {
  std::vector<std::string> Words;
  std::istringstream In(Text);
  for (std::string Word; In >> Word;) {
    std::transform(Word.begin(), Word.end(), Word.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    Words.push_back(Word);
  }
  return Words;
}

bool IsStop(const std::string& Word) {
  return Word == "the" || Word == "and";
}

// Stop words of a text are not among its words, not even for a prefix.
bool ModelFinds(const std::string& Note, const std::string& Search) {
  std::vector<std::string> Held = LowerWords(Note);
  Held.erase(std::remove_if(Held.begin(), Held.end(), IsStop), Held.end());
  bool Searchable = false;
  for (const std::string& Word : LowerWords(Search)) {
    const bool Prefix = Word.back() == '*';
    const std::string Stem = Prefix ? Word.substr(0, Word.size() - 1) : Word;
    if (!Prefix && IsStop(Stem)) continue;
    Searchable = true;
    const bool Found = std::any_of(Held.begin(), Held.end(), [&](const std::string& H) {
      return Prefix ? H.rfind(Stem, 0) == 0 : H == Stem;
    });
    if (!Found) return false;
  }
  return Searchable;
}

TEST_F(TextSearchFilterTest, IndexedSearchesSelectWhatTheRecordsHold) {
  MakeStock("Stock", true, 0x0409);
  TDataCursor& Indexed = Open("Stock");
  static const char* Words[] = {"the", "apple", "Apple", "apples", "pie", "and", "plum", "Pie"};
  std::mt19937 Random(4242);
  const auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
  const auto Phrase = [&](int Most) {
    std::string Text;
    for (int i = 1 + Pick(Most); i > 0; --i)
      Text += (Text.empty() ? "" : " ") + std::string(Words[Pick(8)]);
    return Text;
  };
  std::map<std::int32_t, std::string> Notes;
  for (int i = 0; i < 120; ++i) {
    TStockRow Row;
    if (Pick(6) != 0) Row.Note = Phrase(4);
    Append(Indexed, Row);
    if (Row.Note) Notes[i + 1] = *Row.Note;
  }
  int Served = 0;
  for (int i = 0; i < 80; ++i) {
    std::string Search = Phrase(2);
    if (Pick(4) == 0) Search = Search.substr(0, 3) + "*";
    const std::string Text = "TEXTSEARCH('" + Search + "' IN Note)";
    SCOPED_TRACE(Text);
    TFilter* A = Indexed.AddFilter({.Text = Text}, {.EstimateCosts = true});
    if (A->GetOptimizeLevel() == olFull) ++Served;
    Indexed.ActivateFilter(A);
    TIDs Expected;
    for (const auto& [ID, Note] : Notes)
      if (ModelFinds(Note, Search)) Expected.push_back(ID);
    EXPECT_EQ(Sorted(Walk(Indexed)), Expected);
    Indexed.DropFilter(A);
  }
  EXPECT_GT(Served, 40);
}

TEST_F(TextSearchFilterTest, AStopWordAloneFindsNothingAndEstimatesNothing) {
  MakeStock("Stock", true, 0x0409);
  TDataCursor& Cursor = Open("Stock");
  Append(Cursor, {.Note = "the apple"});
  Append(Cursor, {.Note = "the pie"});
  TFilter* Filter =
      Cursor.AddFilter({.Text = "TEXTSEARCH('the' IN Note)"}, {.EstimateCosts = true});
  EXPECT_EQ(Filter->GetOptimizeLevel(), olFull);
  EXPECT_EQ(Filter->GetExpression()->EstimatedCount, 0);
  Cursor.ActivateFilter(Filter);
  EXPECT_TRUE(Walk(Cursor).empty());
  EXPECT_EQ(Cursor.Optimizer().GetTextSearchOptimizationCount(sNote, "Note", "apple the"), 1);
  EXPECT_EQ(Cursor.Optimizer().GetTextSearchOptimizationCount(sNote, "Note", "p*"), 1);
}

}  // namespace
}  // namespace vorlex::testing
