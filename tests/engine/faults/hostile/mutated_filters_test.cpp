// Filter texts as a hostile user types them: valid conditions with tokens
// dropped, doubled, swapped or replaced, random bytes spliced in, and texts
// built to exhaust the expression parser, verifier and evaluator. Each is
// added to a cursor, activated and walked, and dropped; the only allowed
// failure is an engine error.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/expressions/tree/tree_depth.h"
#include "tests/engine/faults/hostile/damage.h"
#include "tests/engine/faults/hostile/hostile_table.h"
#include "tests/engine/faults/hostile/token_edits.h"
#include "tests/support/temp_dir.h"

namespace vorlex::hostile {
namespace {

const auto& kConditions = HostileConditions;

std::vector<std::string> Tokens(const std::string& Text) {
  std::vector<std::string> Out;
  std::string Word;
  for (const char C : Text) {
    if (C == ' ') {
      if (!Word.empty()) Out.push_back(Word);
      Word.clear();
    } else {
      Word += C;
    }
  }
  if (!Word.empty()) Out.push_back(Word);
  return Out;
}

class MutatedFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      THostileWorld Maker(Path());
      MakeHostileTable(Maker.Database(), 80);
    }
    World = std::make_unique<THostileWorld>(Path());
    Cursor = OpenFaultCursor(World->Database(), HostileTable);
  }
  void TearDown() override {
    Cursor.reset();
    World.reset();
  }
  std::string Path() const { return Dir.Path() + "/"; }

  // Adds Text as a filter, walks what it lets through (reading each record
  // whole) and drops it; answers the engine error's code (0: it ran).
  int Filter(const std::string& Text) {
    TFilter* Handle = nullptr;
    const int Code = EngineErrorOnly(Text.size() > 300 ? Text.substr(0, 300) + "..." : Text, [&] {
      Handle = Cursor->AddFilter({.Text = Text});
      Cursor->ActivateFilter(Handle);
      auto Buffer = BufferOf(*Cursor);
      Cursor->SetToBegin();
      int Count = 0;
      while (Cursor->GetNextRecord(Buffer.data()) == 0) ASSERT_LE(++Count, 80);
    });
    if (Handle != nullptr)
      EngineErrorOnly("drop " + Text.substr(0, 100), [&] { Cursor->DropFilter(Handle); });
    return Code;
  }

  testing::TempDir Dir;
  std::unique_ptr<THostileWorld> World;
  std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(MutatedFiltersTest, TheConditionsRunUnchanged) {
  for (const char* Text : kConditions) EXPECT_EQ(Filter(Text), 0) << Text;
}

TEST_F(MutatedFiltersTest, TokenAndByteMutations) {
  std::vector<std::string> Pool;
  for (const char* Text : kConditions)
    for (const std::string& Token : Tokens(Text)) Pool.push_back(Token);
  TTokenEdits Edits(std::move(Pool), 777);
  const auto Draw = [&](std::size_t Below) { return Edits.Draw(Below); };
  for (int Round = 0; Round < 1200; ++Round) {
    const std::string Original = kConditions[Draw(std::size(kConditions))];
    std::string Text;
    if (Round % 4 == 3) {
      // Random bytes over a piece of the text.
      Text = Original;
      const std::size_t At = Draw(Text.size());
      for (std::size_t i = 0, n = 1 + Draw(6); i < n && At + i < Text.size(); ++i)
        Text[At + i] = static_cast<char>(Draw(256));
    } else {
      std::vector<std::string> Words = Tokens(Original);
      Edits.Edit(Words, TTokenEditKinds::TokensOnly);
      for (const std::string& Word : Words) Text += Word + " ";
    }
    Filter(Text);
    if (HasFailure()) return;
  }
}

// Filters that coverage-guided fuzzing found leaking, and their kin: a
// constant just before an unclosed quote or bracket. Each is refused with
// an engine error, and the leak check at the end of the run finds no block
// of theirs.
TEST_F(MutatedFiltersTest, TextsFoundByFuzzing) {
  for (const char* Text :
       {"NULL'", "TRUE'", "FALSE\"", "Code = NULL [", "Code IS NULL'", "Name LIKE 'n' '",
        "Code IN (1, TRUE'", "IF(TRUE THEN 1 ELSE 2) = 1 '", "Code = 1 AND FALSE'"})
    EXPECT_NE(Filter(Text), 0) << Text;
}

TEST_F(MutatedFiltersTest, ExhaustingTexts) {
  const auto Repeat = [](const std::string& Part, int Count) {
    std::string Out;
    for (int i = 0; i < Count; ++i) Out += Part;
    return Out;
  };
  std::string InList = "Code IN (0";
  for (int i = 1; i < 1000; ++i) InList += ", " + std::to_string(i);
  const std::string LongName(100000, 'n');
  // Chains as deep as the engine's bound on expression trees: every walk of
  // a filter (parse, verify, preparation, evaluation) takes them within the
  // stack, and they select as any filter does.
  const auto Chain = [](int Terms, const std::string& Term, const std::string& Joiner) {
    std::string Out = Term;
    for (int i = 1; i < Terms; ++i) Out += Joiner + Term;
    return Out;
  };
  // (A few levels below it: the comparisons and the call stand above the
  // chains' terms.)
  const int Bound = MaxExpressionTreeDepth - 4;
  for (const std::string& Text :
       {Chain(Bound, "Code = 1", " OR "), "NOT (" + Chain(Bound - 1, "Code", " + ") + " = 1)"})
    EXPECT_EQ(Filter(Text), 0) << Text.substr(0, 40);
  const std::string Texts[] = {
      InList + ")",
      Repeat("(", 100000) + "Code = 1" + Repeat(")", 100000),
      Repeat("NOT ", 100000) + "Code = 1",
      "Code = " + Repeat("-", 100000) + "1",
      "Code = " + Repeat("1 + ", 50000) + "1",
      "Name = " + Repeat("UPPER(", 50000) + "Name" + Repeat(")", 50000),
      "Name = '" + std::string(1 << 16, 'x') + "'",
      "Name LIKE '" + Repeat("%_", 50000) + "'",
      LongName + " = 1",
      "\"" + LongName + "\" = 1",
      "Code = " + std::string(5000, '9'),
      "Price = 1e999999 OR Price = -1e-999999",
      "Code * 2147483647 * 2147483647 > 0",
      "Stamp + 9223372036854775807 > 0",
      "Code / 0 = 1 OR Code MOD 0 = 1",
      "CAST('" + std::string(400, '9') + "' AS INTEGER) = Code",
      "CAST(Code AS VARCHAR(2147483647)) = '1'",
      "SUBSTRING(Name FROM 2147483647 FOR 2147483647) = ''",
      "SUBSTRING(Name FROM -2147483648 FOR -1) = ''",
      "Name = '",
      "Name = 'abc",
      "\"Code",
      "(",
      ")",
      "",
  };
  for (const std::string& Text : Texts) {
    Filter(Text);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vorlex::hostile
