// Find on an index, Locate and FilterLocate must find the same record of a
// filtered set: the first record, in the order of the index that leads with
// the searched field, whose field equals the searched value (NULL equal to
// NULL). A model walks the set and picks that record. Random filters are
// activated under thresholds that keep filter keys never, for the selective
// ones only, and always, so that every search also runs through them.
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/cursor/filterkeys/filter_keys_fixture.h"
#include "tests/engine/cursor/filters/random_conditions.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class TFilterMaker {
 public:
  explicit TFilterMaker(unsigned Seed) : Random(Seed) {}

  int Pick(int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); }

  std::optional<std::string> Name() {
    static const char* Names[] = {"a", "ab", "b", "ba", "bb", "c", "abc", "ca"};
    if (Pick(7) == 0) return std::nullopt;
    return Names[Pick(8)];
  }

  std::optional<std::int32_t> Qty() {
    if (Pick(8) == 0) return std::nullopt;
    return Pick(40);
  }

  TStockRow Row() {
    TStockRow Row;
    Row.Name = Name();
    Row.Qty = Qty();
    if (Pick(5) != 0) Row.Small = static_cast<std::int16_t>(Pick(5) - 2);
    return Row;
  }

  std::string Condition(int Depth) {
    auto PickOne = [this](int N) { return Pick(N); };
    auto LeafOne = [this] { return Leaf(); };
    return RandomCondition(Depth, 4, PickOne, LeafOne);
  }

  std::string Leaf() {
    static const char* Ops[] = {"=", "<>", "<", ">", "<=", ">="};
    switch (Pick(3)) {
      case 0:
        return "(Qty " + std::string(Ops[Pick(6)]) + " " + std::to_string(Pick(40)) + ")";
      case 1:
        return "(Small " + std::string(Ops[Pick(6)]) + " " + std::to_string(Pick(5) - 2) + ")";
      default: {
        const std::optional<std::string> Value = Name();
        return "(Name " + std::string(Ops[Pick(6)]) + " " +
               (Value ? "'" + *Value + "'" : std::string("NULL")) + ")";
      }
    }
  }

 private:
  std::mt19937 Random;
};

class FindLocateAgreementTest : public OptimizerTest {
 protected:
  // One record of the walked set: its ID and searched values.
  struct TSeen {
    std::int32_t ID = 0;
    std::optional<std::int32_t> Qty;
    std::optional<std::string> Name;
  };

  static std::vector<TSeen> WalkValues(TDataCursor& Cursor) {
    std::vector<TSeen> Seen;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      TSeen Row;
      Row.ID = TCursorRecords::GetRecordID(Buffer.data());
      std::int32_t Qty = 0;
      bool Null = false;
      Cursor.GetField(sQty, Buffer.data(), &Qty, Null);
      if (!Null) Row.Qty = Qty;
      char Name[16] = {};
      Cursor.GetField(sName, Buffer.data(), Name, Null);
      if (!Null) Row.Name = Name;
      Seen.push_back(Row);
    }
    return Seen;
  }
};

TEST_F(FindLocateAgreementTest, FindLocateAndFilterLocateFindTheSameRecord) {
  MakeStock("Stock", true);
  TFilterMaker Maker(4242u);
  TDataCursor& Cursor = Open("Stock");
  for (int i = 0; i < 400; ++i) Append(Cursor, Maker.Row());
  const std::uint8_t Thresholds[] = {0, 5, 100};
  std::vector<std::uint8_t> Search(Cursor.GetRecordSize());
  std::vector<std::uint8_t> Result(Cursor.GetRecordSize());
  int Hits = 0;
  int Misses = 0;
  for (int Round = 0; Round < 60; ++Round) {
    const TThresholdScope Scope(Thresholds[Round % 3]);
    const bool ByName = Round % 2 == 0;
    const std::uint16_t Field = ByName ? sName : sQty;
    // The index Locate chooses for the field: the first leading with it.
    Cursor.SetIndexPos(ByName ? ByNameSlot : ByQtySlot);
    const std::string Text = Maker.Condition(Maker.Pick(3));
    SCOPED_TRACE(Text + " threshold " + std::to_string(Thresholds[Round % 3]));
    TFilter* Filter = Cursor.AddFilter({.Text = Text});
    Cursor.ActivateFilter(Filter);
    const std::vector<TSeen> Set = WalkValues(Cursor);
    for (int Probe = 0; Probe < 8; ++Probe) {
      TSeen Wanted;
      Cursor.InitRecord(Search.data());
      if (ByName) {
        Wanted.Name = Maker.Name();
        if (Wanted.Name) Cursor.PutField(sName, Search.data(), Wanted.Name->c_str(), false, false);
      } else {
        Wanted.Qty = Maker.Qty();
        if (Wanted.Qty) Cursor.PutField(sQty, Search.data(), &*Wanted.Qty, false, false);
      }
      SCOPED_TRACE(ByName ? "Name " + Wanted.Name.value_or("NULL")
                          : "Qty " + (Wanted.Qty ? std::to_string(*Wanted.Qty) : "NULL"));
      std::int32_t Model = 0;
      for (const TSeen& Row : Set) {
        if (ByName ? Row.Name == Wanted.Name : Row.Qty == Wanted.Qty) {
          Model = Row.ID;
          break;
        }
      }
      // Each search starts from the middle of the set.
      auto FromMiddle = [&] { Cursor.SetToRecordNumber(Cursor.GetTotalRecordCount() / 2); };
      auto Located = [&](bool Found) {
        return Found ? TCursorRecords::GetRecordID(Result.data()) : 0;
      };
      FromMiddle();
      std::fill(Result.begin(), Result.end(), 0);
      const std::int32_t Found = Located(
          Cursor.Find(TSearchData::Record, Search.data(), 1, TFindMode::Exact, 0, Result.data()));
      FromMiddle();
      std::fill(Result.begin(), Result.end(), 0);
      TLocateFields Fields{};
      Fields[0] = Field;
      const std::int32_t ByLocate =
          Located(Cursor.Locate(1, Fields, Search.data(), TCaseMatch::Sensitive, 0, Result.data()));
      FromMiddle();
      std::fill(Result.begin(), Result.end(), 0);
      const std::int32_t ByFilter =
          Located(Cursor.FilterLocate(1, Fields.data(), Search.data(), false, 0, Result.data()));
      EXPECT_EQ(Found, Model);
      EXPECT_EQ(ByLocate, Model);
      EXPECT_EQ(ByFilter, Model);
      // A record found is the current one afterwards.
      if (Model != 0) {
        std::vector<std::uint8_t> Current(Cursor.GetRecordSize());
        ASSERT_EQ(Cursor.GetCurrentRecord(Current.data()), 0);
        EXPECT_EQ(TCursorRecords::GetRecordID(Current.data()), Model);
      }
      (Model != 0 ? Hits : Misses)++;
    }
    Cursor.DropFilter(Filter);
  }
  // The searches both found and missed often enough to mean something.
  EXPECT_GT(Hits, 60);
  EXPECT_GT(Misses, 60);
}

}  // namespace
}  // namespace vorlex::testing
