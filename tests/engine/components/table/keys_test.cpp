// Key search and ranges of the table component over a compound, a
// descending and a case-insensitive index, checked against a sorted model
// of the same rows.
#include <algorithm>
#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

// Checks key searches and ranges against a plain vector that holds the same rows as the table.
// SetUp fills both from one seeded random sequence, and each TModelIndex repeats the order of one
// table index as a comparison function. A test asks the component and the model the same question
// and compares the answers. Keys repeat among the rows, so a found record is judged by its key,
// not its id, and ranges are compared as sorted id lists.
struct TKeyRow {
  int ID = 0;
  std::string Group;
  int Number = 0;
  std::string Word;
};

std::string Folded(std::string Text) {
  // toupper is undefined for negative values other than EOF, so a char goes through unsigned char
  // first.
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

// One index of the model: how it orders two rows by key (ties allowed), and
// how a row's key reads.
struct TModelIndex {
  const char* Name;
  std::function<int(const TKeyRow&, const TKeyRow&)> Compare;
};

int Sign(int Value) {
  return (Value > 0) - (Value < 0);
}

const TModelIndex Compound{"ByGroupNumber", [](const TKeyRow& A, const TKeyRow& B) {
                             // This comparison is case-sensitive and puts capitals first: the
                             // groups sort as B, a, ab, c.
                             if (int C = A.Group.compare(B.Group)) return Sign(C);
                             return Sign(A.Number - B.Number);
                           }};
// The operands are swapped to turn the order round: 40 against 20 gives Sign(20 - 40) = -1, so 40
// comes first.
const TModelIndex Descending{
    "NumberDown", [](const TKeyRow& A, const TKeyRow& B) { return Sign(B.Number - A.Number); }};
// Words that differ only in case tie here, such as "apple" and "Apple".
const TModelIndex NoCase{"WordNoCase", [](const TKeyRow& A, const TKeyRow& B) {
                           return Sign(Folded(A.Word).compare(Folded(B.Word)));
                         }};

class TableKeys : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    Exec(
        "CREATE TABLE keyed (id INTEGER, grp VARCHAR(10), num INTEGER, word VARCHAR(10), "
        "PRIMARY KEY (id))");
    Exec("CREATE INDEX ByGroupNumber ON keyed (grp, num)");
    Exec("CREATE INDEX NumberDown ON keyed (num DESC)");
    Exec("CREATE NOCASE INDEX WordNoCase ON keyed (word)");
    // An index named like a field: its name orders by num.
    Exec("CREATE INDEX word ON keyed (num)");
    static const char* const Groups[] = {"a", "B", "c", "ab"};
    static const char* const Words[] = {"apple", "Apple", "BANANA", "cherry", "Date", "date"};
    // The fixed seed gives the same rows on every run. Some expectations below need certain values
    // to occur, such as the numbers 0, 40 and 59, so a new seed or another order of draws can
    // break them.
    std::mt19937 Random(67);
    Table = MakeTable("keyed");
    Table->Open();
    for (int I = 1; I <= 240; ++I) {
      // A braced list is evaluated from left to right, so the draws go to group, number and word
      // in a fixed order. Numbers run from 0 to 59.
      TKeyRow Row{I, Groups[Random() % 4], static_cast<int>(Random() % 60), Words[Random() % 6]};
      Model.push_back(Row);
      Table->Append();
      Table->FieldByName("id")->SetAsInteger(Row.ID);
      Table->FieldByName("grp")->SetAsString(Row.Group);
      Table->FieldByName("num")->SetAsInteger(Row.Number);
      Table->FieldByName("word")->SetAsString(Row.Word);
      Table->Post();
    }
  }
  void TearDown() override {
    // The component goes before the base fixture is taken down.
    Table.reset();
    TableTest::TearDown();
  }

  TKeyRow Current() const {
    return {Table->FieldByName("id")->AsInteger(), Table->FieldByName("grp")->AsString(),
            Table->FieldByName("num")->AsInteger(), Table->FieldByName("word")->AsString()};
  }
  // The model rows between two probes (inclusive) under an index, by id.
  std::vector<int> ModelRange(const TModelIndex& Index, const TKeyRow& Low,
                              const TKeyRow& High) const {
    std::vector<int> IDs;
    for (const TKeyRow& Row : Model)
      if (Index.Compare(Row, Low) >= 0 && Index.Compare(Row, High) <= 0) IDs.push_back(Row.ID);
    // Rows with equal keys have no agreed order between table and model, so both sides sort by id
    // before they are compared.
    std::sort(IDs.begin(), IDs.end());
    return IDs;
  }
  std::vector<int> ShownIDs() {
    std::vector<int> IDs;
    // This walk leaves the table at its end; a caller that needs a position must move again.
    for (Table->First(); !Table->Eof(); Table->Next())
      IDs.push_back(Table->FieldByName("id")->AsInteger());
    std::sort(IDs.begin(), IDs.end());
    return IDs;
  }
  // The smallest model key at or after Probe, if any.
  const TKeyRow* ModelNearest(const TModelIndex& Index, const TKeyRow& Probe) const {
    // Stays null when every key lies before the probe, as for group "c" with number 61. Otherwise
    // it points into Model, so Model must not change while the result is in use.
    const TKeyRow* Best = nullptr;
    for (const TKeyRow& Row : Model)
      if (Index.Compare(Row, Probe) >= 0 && (Best == nullptr || Index.Compare(Row, *Best) < 0))
        Best = &Row;
    return Best;
  }

  std::vector<TKeyRow> Model;
  std::unique_ptr<TVORLEXTable> Table;
};

TEST_F(TableKeys, FindKeyFindNearestAndSetRangeAgreeWithTheSortedModel) {
  struct TProbe {
    const TModelIndex* Index;
    std::vector<Variant> Values;
    // The same probe as Values, written as a row for the model. Fields outside the index, such as
    // the id of 0, are not compared.
    TKeyRow Key;
  };
  // Present and absent keys are mixed on purpose: "b" differs in case from the group "B", "Cherr"
  // is only the beginning of a word, and 75 and "zebra" lie beyond the stored values.
  const std::vector<TProbe> Probes = {
      {&Compound, {"a", 7}, {0, "a", 7, ""}},     {&Compound, {"B", 30}, {0, "B", 30, ""}},
      {&Compound, {"ab", 59}, {0, "ab", 59, ""}}, {&Compound, {"b", 1}, {0, "b", 1, ""}},
      {&Compound, {"c", 61}, {0, "c", 61, ""}},   {&Descending, {0}, {0, "", 0, ""}},
      {&Descending, {31}, {0, "", 31, ""}},       {&Descending, {75}, {0, "", 75, ""}},
      {&NoCase, {"APPLE"}, {0, "", 0, "APPLE"}},  {&NoCase, {"banana"}, {0, "", 0, "banana"}},
      {&NoCase, {"Cherr"}, {0, "", 0, "Cherr"}},  {&NoCase, {"zebra"}, {0, "", 0, "zebra"}},
  };
  for (const TProbe& Probe : Probes) {
    SCOPED_TRACE(std::string(Probe.Index->Name) + " " + Probe.Values[0].AsString());
    Table->SetIndexName(Probe.Index->Name);
    const bool InModel = std::any_of(Model.begin(), Model.end(), [&](const TKeyRow& Row) {
      return Probe.Index->Compare(Row, Probe.Key) == 0;
    });
    EXPECT_EQ(Table->FindKey(Probe.Values), InModel);
    if (InModel) {
      EXPECT_EQ(Probe.Index->Compare(Current(), Probe.Key), 0);
    }

    Table->FindNearest(Probe.Values);
    const TKeyRow* Nearest = ModelNearest(*Probe.Index, Probe.Key);
    // With no key at or after the probe, the model has no answer and the position is left
    // unchecked.
    if (Nearest != nullptr) {
      EXPECT_EQ(Probe.Index->Compare(Current(), *Nearest), 0);
    }

    // Equal bounds make a range of a single key, which is empty when the key is missing.
    Table->SetRange(Probe.Values, Probe.Values);
    EXPECT_TRUE(Table->GetRanged());
    EXPECT_EQ(ShownIDs(), ModelRange(*Probe.Index, Probe.Key, Probe.Key));
    Table->CancelRange();
    EXPECT_FALSE(Table->GetRanged());
    EXPECT_EQ(static_cast<std::size_t>(Table->RecordCount()), Model.size());
  }
}

TEST_F(TableKeys, RangesOverSpansAndPartialKeys) {
  // A span of the compound index by its first field alone.
  Table->SetIndexFieldNames("grp;num");
  // Only the group is bounded, so all its numbers belong to the range. The model says the same
  // with -1 and 1000, which lie outside 0 to 59.
  Table->SetRange({"a"}, {"ab"});
  EXPECT_EQ(ShownIDs(), ModelRange(Compound, {0, "a", -1, ""}, {0, "ab", 1000, ""}));
  // A descending span runs from the higher number to the lower.
  Table->SetIndexName("NumberDown");
  // Choosing an index by name clears the field list set above.
  EXPECT_EQ(Table->IndexFieldNames(), "");
  // The start is the bound that comes first in index order, so on a descending index it is the
  // higher number.
  Table->SetRange({40}, {20});
  EXPECT_EQ(ShownIDs(), ModelRange(Descending, {0, "", 40, ""}, {0, "", 20, ""}));
  Table->First();
  EXPECT_EQ(Table->FieldByName("num")->AsInteger(), 40);
  // Range bounds set field by field in set-key state.
  Table->SetIndexName("WordNoCase");
  Table->SetRangeStart();
  Table->FieldByName("word")->SetAsString("b");
  Table->SetRangeEnd();
  // The bounds ignore case but compare whole words: "D" lies before "DATE", so the range holds
  // banana and cherry only.
  Table->FieldByName("word")->SetAsString("D");
  Table->ApplyRange();
  EXPECT_EQ(ShownIDs(), ModelRange(NoCase, {0, "", 0, "b"}, {0, "", 0, "D"}));
  // Only the end is edited and the start stays at "b". "dz" lies after "DATE", so both spellings
  // of date come in.
  Table->EditRangeEnd();
  Table->FieldByName("word")->SetAsString("dz");
  Table->ApplyRange();
  EXPECT_EQ(ShownIDs(), ModelRange(NoCase, {0, "", 0, "b"}, {0, "", 0, "dz"}));
}

TEST_F(TableKeys, GotoKeyThatMissesFiresBeforeScrollOnly) {
  Table->SetIndexName("NumberDown");
  std::vector<std::string> Events;
  Table->BeforeScroll = [&](TDataSet*) { Events.push_back("before"); };
  Table->AfterScroll = [&](TDataSet*) { Events.push_back("after"); };
  Table->SetKey();
  // No stored number exceeds 59, so this key cannot be found.
  Table->FieldByName("num")->SetAsInteger(500);
  EXPECT_FALSE(Table->GotoKey());
  EXPECT_EQ(Events, (std::vector<std::string>{"before"}));
  Events.clear();
  Table->SetKey();
  // Taken from the model, so the key surely exists. Other rows may share the number, which is why
  // only the number is checked afterwards.
  Table->FieldByName("num")->SetAsInteger(Model[5].Number);
  EXPECT_TRUE(Table->GotoKey());
  EXPECT_EQ(Events, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(Table->FieldByName("num")->AsInteger(), Model[5].Number);
  // GotoNearest stands on the next key when the key is missing.
  Table->SetKey();
  // In descending order 1000 comes before every key, so the nearest one is the first, with the
  // highest number.
  Table->FieldByName("num")->SetAsInteger(1000);
  Table->GotoNearest();
  EXPECT_EQ(Table->FieldByName("num")->AsInteger(),
            ModelNearest(Descending, {0, "", 1000, ""})->Number);
}

TEST_F(TableKeys, IndexSelectionByNameAndByFields) {
  // "word" as a name orders by num; as a field list by the word index.
  Table->SetIndexName("word");
  Table->First();
  EXPECT_EQ(Table->FieldByName("num")->AsInteger(), 0);
  Table->SetIndexFieldNames("word");
  // A field list replaces the choice by name, so the index name reads empty.
  EXPECT_EQ(Table->IndexName(), "");
  EXPECT_EQ(Table->IndexFieldNames(), "word");
  Table->First();
  EXPECT_EQ(Folded(Table->FieldByName("word")->AsString()), "APPLE");
  Table->Last();
  EXPECT_EQ(Folded(Table->FieldByName("word")->AsString()), "DATE");
  EXPECT_EQ(DatabaseErrorOf([&] { Table->SetIndexFieldNames("nosuch"); }),
            "No index for fields 'nosuch'");
  // The index chosen while closed applies when the table opens.
  Table->Close();
  Table->SetIndexName("NumberDown");
  Table->Open();
  // Read without a call to First: opening already stands on the first record of the chosen index,
  // the highest number.
  EXPECT_EQ(Table->FieldByName("num")->AsInteger(), 59);
}

}  // namespace
}  // namespace vorlex::testing
