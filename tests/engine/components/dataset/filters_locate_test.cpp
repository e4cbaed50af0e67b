// Filters, find, locate and lookup through the engine: each filter text and
// each set of locate options gives the rows a plain scan with the same
// predicate gives.

#include <algorithm>
#include <cctype>
#include <functional>

#include "engine/components/engine/vorlex_engine.h"
#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {
namespace {

using FiltersLocateTest = DataSetTest;

std::string Lower(std::string Text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

// Reads the keys by walking the dataset, so the filter is applied while moving from row to row.
// The dataset is left at its end.
std::vector<std::int32_t> IDs(TDataSet& DataSet) {
  std::vector<std::int32_t> Out;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
    Out.push_back(DataSet.FieldByName("id")->AsInteger());
  return Out;
}

// The yardstick for the engine: tests the predicate on rows already in memory and keeps their
// order, so the result can be compared directly with what IDs gives.
std::vector<std::int32_t> Matching(const std::vector<TPerson>& Rows,
                                   const std::function<bool(const TPerson&)>& Predicate) {
  std::vector<std::int32_t> Out;
  for (const TPerson& Row : Rows)
    if (Predicate(Row)) Out.push_back(Row.ID);
  return Out;
}

TEST_F(FiltersLocateTest, FilterTextsGiveThePlainScansRows) {
  const std::vector<TPerson> Rows = ReadPeople(Handle());
  // Each predicate says in C++ what the filter text beside it means. Those on name check for null
  // before reading the value, since some rows may have none. 'Jon*' matches by its beginning; with
  // foNoPartialCompare the asterisk is an ordinary character and no row fits.
  struct TCase {
    std::string Text;
    TFilterOptions Options;
    std::function<bool(const TPerson&)> Predicate;
  } Cases[] = {
      {"amount > 1000", {}, [](const TPerson& R) { return R.Amount > 1000; }},
      {"name = 'smith12'", {}, [](const TPerson& R) { return R.Name == "smith12"; }},
      {"name = 'SMITH12'", TFilterOptions{foCaseInsensitive},
       [](const TPerson& R) { return R.Name && Lower(*R.Name) == "smith12"; }},
      {"name = 'Jon*'",
       {},
       [](const TPerson& R) { return R.Name && R.Name->rfind("Jon", 0) == 0; }},
      {"name = 'Jon*'", TFilterOptions{foNoPartialCompare}, [](const TPerson&) { return false; }},
      {"name IS NULL", {}, [](const TPerson& R) { return !R.Name; }},
      {"price >= 5 AND id < 300", {}, [](const TPerson& R) { return R.Price >= 5 && R.ID < 300; }},
  };
  auto DataSet = OpenDataSet();
  // With four buffers for 2000 rows, a scan has to refill them many times while the filter is
  // active.
  DataSet->SetBufferCount(4);
  for (const TCase& Case : Cases) {
    DataSet->SetFilterOptionsValue(Case.Options);
    DataSet->SetFilter(Case.Text);
    DataSet->SetFilteredValue(true);
    const std::vector<std::int32_t> Expected = Matching(Rows, Case.Predicate);
    EXPECT_EQ(IDs(*DataSet), Expected) << Case.Text;
    // The count is worked out apart from the scan, so it is checked against the same expected
    // rows.
    EXPECT_EQ(DataSet->RecordCount(), static_cast<int>(Expected.size())) << Case.Text;
    // Turned off before the next case, so its options and text are set while no filter is active.
    DataSet->SetFilteredValue(false);
  }
  // With the filter off again the whole table counts.
  EXPECT_EQ(DataSet->RecordCount(), RowCount);

  // A handler filter beside the text filter.
  DataSet->SetFilter("amount > 0");
  // The handler reads the candidate row through the dataset's own fields. A row must pass both the
  // text and the handler: amount above 0 and a key divisible by 3.
  DataSet->SetOnFilterRecordValue([](TDataSet* Sender, bool& Accept) {
    Accept = Sender->FieldByName("id")->AsInteger() % 3 == 0;
  });
  DataSet->SetFilteredValue(true);
  EXPECT_EQ(IDs(*DataSet),
            Matching(Rows, [](const TPerson& R) { return R.Amount > 0 && R.ID % 3 == 0; }));
  EXPECT_NE(DataSet->FilterOptimizeLevel(), foFull) << "a handler is never optimised";

  // With FilterRecordCounts off an active filter counts the whole table.
  Engine()->SetFilterRecordCounts(false);
  // The filter is still active here, but the count is the table's 2000 and the dataset reports
  // itself as sequenced.
  EXPECT_EQ(DataSet->RecordCount(), RowCount);
  EXPECT_TRUE(DataSet->IsSequenced());
  // Turns the setting back on, after which the dataset no longer counts as sequenced under its
  // filter.
  Engine()->SetFilterRecordCounts(true);
  EXPECT_FALSE(DataSet->IsSequenced());

  // A bad text reaches the caller as the engine's error.
  EXPECT_THROW(DataSet->SetFilter("amount >"), std::exception);
}

TEST_F(FiltersLocateTest, FindNextSearchesWithTheFilterAndLeavesTheDatasetUnfiltered) {
  const std::vector<TPerson> Rows = ReadPeople(Handle());
  const std::vector<std::int32_t> Expected =
      Matching(Rows, [](const TPerson& R) { return R.Amount > 2000; });
  auto DataSet = OpenDataSet();
  // The text is set but Filtered is left off; the Find methods use the text by themselves for each
  // search.
  DataSet->SetFilter("amount > 2000");
  EXPECT_TRUE(DataSet->FindFirst());
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Expected[0]);
  EXPECT_TRUE(DataSet->FindNext());
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Expected[1]);
  EXPECT_TRUE(DataSet->FindLast());
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Expected.back());
  EXPECT_TRUE(DataSet->FindPrior());
  // FindPrior starts from the last match, so it lands on the one before it.
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Expected[Expected.size() - 2]);
  EXPECT_FALSE(DataSet->Filtered());
  EXPECT_EQ(DataSet->RecordCount(), RowCount);
  DataSet->Next();
  // A plain Next goes to the following key whether it matches or not, which shows that the
  // searches left no filter behind.
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Expected[Expected.size() - 2] + 1);
}

TEST_F(FiltersLocateTest, LocateOptionsFindWhatAScanFinds) {
  const std::vector<TPerson> Rows = ReadPeople(Handle());
  // The cases pair locate options with their plain meaning. Without loPartialKey "Tay" must be the
  // whole name, and a partial key on the integer id still means equality. A null value finds rows
  // without a name, and several fields take an array with the values in the order of the fields.
  struct TCase {
    std::string Fields;
    Variant Values;
    TLocateOptions Options;
    std::function<bool(const TPerson&)> Predicate;
  } Cases[] = {
      {"name", Variant("smith12"), {}, [](const TPerson& R) { return R.Name == "smith12"; }},
      {"name", Variant("SMITH12"), {}, [](const TPerson& R) { return R.Name == "SMITH12"; }},
      {"name", Variant("SMITH12"), TLocateOptions{loCaseInsensitive},
       [](const TPerson& R) { return R.Name && Lower(*R.Name) == "smith12"; }},
      {"name", Variant("Tay"), TLocateOptions{loPartialKey},
       [](const TPerson& R) { return R.Name && R.Name->rfind("Tay", 0) == 0; }},
      {"name", Variant("tay"), TLocateOptions{loPartialKey, loCaseInsensitive},
       [](const TPerson& R) { return R.Name && Lower(*R.Name).rfind("tay", 0) == 0; }},
      {"name", Variant("Tay"), {}, [](const TPerson& R) { return R.Name == "Tay"; }},
      {"id", Variant(150), TLocateOptions{loPartialKey},
       [](const TPerson& R) { return R.ID == 150; }},
      {"id", Variant(99999), {}, [](const TPerson&) { return false; }},
      {"name", Variant::Null(), {}, [](const TPerson& R) { return !R.Name; }},
      {"price;name",
       VarArrayOf({Variant(3.5), Variant("smith50")}),
       {},
       [](const TPerson& R) { return R.Price == 3.5 && R.Name == "smith50"; }},
  };
  auto DataSet = OpenDataSet();
  int Scrolls = 0;
  DataSet->AfterScroll = [&](TDataSet*) { ++Scrolls; };
  for (const TCase& Case : Cases) {
    const std::vector<std::int32_t> Expected = Matching(Rows, Case.Predicate);
    DataSet->First();
    // First may itself fire AfterScroll, so the counter starts from zero just before Locate.
    Scrolls = 0;
    const bool Found = DataSet->Locate(Case.Fields, Case.Values, Case.Options);
    EXPECT_EQ(Found, !Expected.empty()) << Case.Fields << " " << Case.Values.AsString();
    // A successful locate reports one scroll. One that finds nothing must report none, as the
    // record has not changed.
    EXPECT_EQ(Scrolls, Found ? 1 : 0);
    if (Found) {
      // Any row that satisfies the predicate is accepted, since the test does not fix which of
      // several matches is found.
      const std::int32_t ID = DataSet->FieldByName("id")->AsInteger();
      EXPECT_NE(std::find(Expected.begin(), Expected.end(), ID), Expected.end())
          << Case.Fields << " found " << ID;
    }
  }
}

TEST_F(FiltersLocateTest, LookupDoesNotMoveAndMisuseIsNamed) {
  const std::vector<TPerson> Rows = ReadPeople(Handle());
  auto DataSet = OpenDataSet();
  DataSet->SetBufferCount(4);
  DataSet->First();
  // Moves to the fourth row, away from the start, so that a lookup which reset the position would
  // be noticed.
  DataSet->MoveBy(3);
  const std::int32_t Current = DataSet->FieldByName("id")->AsInteger();
  // Several result fields come back as one array in the order they were listed. Key 500 is
  // Rows[499], since the keys start at 1.
  const Variant Found = DataSet->Lookup("id", Variant(500), "name;amount");
  ASSERT_TRUE(Found.IsArray());
  EXPECT_EQ(Found.ArrayItem(0).AsString(), *Rows[499].Name);
  EXPECT_EQ(Found.ArrayItem(1).AsDouble(), Rows[499].Amount);
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Current);
  EXPECT_TRUE(DataSet->Lookup("id", Variant(99999), "name").IsNull());
  // Moving on from the remembered row shows that the position to read from was kept too, not just
  // the record on display.
  DataSet->Next();
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Current + 1);

  std::string Many = "id";
  // Adds 128 names to the first one. The 129 fields are refused for their number before the single
  // value given for them matters.
  for (int I = 1; I < 129; ++I) Many += ";id";
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->Locate(Many, Variant(1), {}); }),
            "Too many fields for locate");
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->Locate("", Variant(1), {}); }),
            "No fields specified for locate");
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->Locate("notes", Variant("x"), {}); }),
            "Blob field 'notes' not allowed in locate or lookup");
  // After the three refusals the dataset is still browsing on the same record, so a rejected call
  // has no side effect.
  EXPECT_EQ(DataSet->State(), dsBrowse);
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Current + 1);
}

}  // namespace
}  // namespace vorlex::testing
