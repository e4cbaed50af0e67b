// Random filters answered through indexes and by reading records must select
// the same records: "Stock" carries indexes on every column the filters test
// (ascending, descending, case-insensitive, two-field), "Bare" the same rows
// and no index but the automatic primary one, so that every filter on it is
// judged record by record. Rows hold NULLs, texts that differ only in case,
// accents or hyphens, and deleted records; the filters mix comparisons with
// values and NULL, IN, BETWEEN, prefixes, NOT, AND and OR, under byte order
// and under a collation.
#include <random>
#include <string>

#include "tests/engine/cursor/filters/random_conditions.h"
#include "tests/engine/cursor/optimizer/optimizer_fixture.h"

namespace vorlex::testing {
namespace {

class TMaker {
 public:
  explicit TMaker(unsigned Seed) : Random(Seed) {}

  int Pick(int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); }

  std::string Text(int MaxLength) {
    // Letters in both cases, an accented one, a hyphen: texts that compare
    // equal or sort between others under a collation.
    static const char Letters[] = {'a', 'A', 'b', 'B', '-', '\xE9', 'c', 'E'};
    std::string Value;
    const int Length = Pick(MaxLength + 1);
    for (int i = 0; i < Length; ++i) Value += Letters[Pick(8)];
    return Value;
  }

  TStockRow Row() {
    TStockRow Row;
    if (Pick(8) != 0) Row.Name = Text(4);
    if (Pick(8) != 0) Row.Qty = Pick(26) - 5;
    if (Pick(6) != 0) Row.Small = static_cast<std::int16_t>(Pick(7) - 3);
    if (Pick(6) != 0) Row.Big = (static_cast<std::int64_t>(Pick(9)) - 4) * 4000000000LL;
    if (Pick(4) != 0) Row.Note = Text(3);
    return Row;
  }

  std::string Quoted(const std::string& Value) { return "'" + Value + "'"; }

  std::string Constant(int Column) {
    if (Pick(9) == 0) return "NULL";
    switch (Column) {
      case sName:
        return Quoted(Text(3));
      case sQty:
        return Pick(10) == 0 ? std::to_string(Pick(20) - 5) + ".5" : std::to_string(Pick(26) - 5);
      case sSmall:
        return std::to_string(Pick(7) - 3);
      default:
        return std::to_string((static_cast<std::int64_t>(Pick(9)) - 4) * 4000000000LL);
    }
  }

  std::string ColumnName(int Column) {
    static const char* Names[] = {"", "Name", "Qty", "Small", "Big"};
    return Names[Column];
  }

  std::string Condition(int Depth) {
    auto PickOne = [this](int N) { return Pick(N); };
    auto LeafOne = [this] { return Leaf(); };
    return RandomCondition(Depth, 5, PickOne, LeafOne);
  }

  std::string Leaf() {
    static const char* Ops[] = {"=", "<>", "<", ">", "<=", ">="};
    const int Column = 1 + Pick(4);
    const std::string Name = ColumnName(Column);
    switch (Pick(8)) {
      case 0: {
        std::string List;
        const int Count = 1 + Pick(3);
        for (int i = 0; i < Count; ++i) List += (i ? ", " : "") + Constant(Column);
        return "(" + Name + (Pick(3) == 0 ? " NOT" : "") + " IN (" + List + "))";
      }
      case 1:
        return "(" + Name + (Pick(3) == 0 ? " NOT" : "") + " BETWEEN " + Constant(Column) +
               " AND " + Constant(Column) + ")";
      case 2:
        return "(Name " + std::string(Pick(3) == 0 ? "NOT " : "") + "LIKE '" + Text(2) + "%')";
      case 3:
        return "(Name " + std::string(Pick(2) == 0 ? "=" : "<>") + " '" + Text(2) + "*')";
      default:
        return "(" + Name + " " + Ops[Pick(6)] + " " + Constant(Column) + ")";
    }
  }

 private:
  std::mt19937 Random;
};

class IndexAgainstScanTest : public OptimizerTest,
                             public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(IndexAgainstScanTest, IndexedAndScannedFiltersSelectTheSameRecords) {
  const std::int32_t Locale = GetParam();
  MakeStock("Stock", true, Locale);
  MakeStock("Bare", false, Locale);
  TMaker Maker(20261213u + static_cast<unsigned>(Locale));
  TDataCursor& Indexed = Open("Stock");
  TDataCursor& Plain = Open("Bare");
  for (int i = 0; i < 300; ++i) {
    const TStockRow Row = Maker.Row();
    Append(Indexed, Row);
    Append(Plain, Row);
  }
  for (std::int32_t ID = 3; ID <= 300; ID += 7) {
    Remove(Indexed, ID);
    Remove(Plain, ID);
  }
  // The indexed cursor walks by indexes of its own, which evaluation must
  // give back.
  const std::uint8_t Orders[] = {PrimaryIndexSlot, ByQtyDownSlot, ByNameSlot};
  int Served = 0;
  const int Filters = 400;
  for (int i = 0; i < Filters; ++i) {
    const std::string Text = Maker.Condition(Maker.Pick(3));
    const TFilterTextOptions Options{.CaseInsensitive = Maker.Pick(4) == 0,
                                     .NoPartialCompare = false};
    SCOPED_TRACE(Text + (Options.CaseInsensitive ? " [no case]" : ""));
    Indexed.SetIndexPos(Orders[i % 3]);
    TFilter* A = Indexed.AddFilter({.Text = Text}, {.EstimateCosts = i % 2 == 0}, Options);
    TFilter* B = Plain.AddFilter({.Text = Text}, {}, Options);
    if (A->GetOptimizeLevel() != olNone) ++Served;
    Indexed.ActivateFilter(A);
    Plain.ActivateFilter(B);
    const TIDs Through = Walk(Indexed);
    const TIDs Read = Walk(Plain);
    EXPECT_EQ(Sorted(Through), Read);
    EXPECT_EQ(Indexed.GetRecordCount(), static_cast<std::int32_t>(Through.size()));
    Indexed.DropFilter(A);
    Plain.DropFilter(B);
  }
  // Most filters were indeed served by indexes.
  EXPECT_GT(Served, Filters / 2);
}

INSTANTIATE_TEST_SUITE_P(Locales, IndexAgainstScanTest, ::testing::Values(0, 0x0407));

}  // namespace
}  // namespace vorlex::testing
