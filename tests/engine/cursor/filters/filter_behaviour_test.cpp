// What a filter selects and how the cursor keeps its filters: the texts a
// filter prepares specially (partial and wildcard comparisons, LIKE
// prefixes, case pairs, clipped constants, constant filters, NULL
// comparisons), the errors of adding and naming filters, the list order,
// physical order, and a record whose judging fails.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/raise.h"
#include "tests/engine/cursor/filters/filters_fixture.h"

namespace vorlex::testing {
namespace {

using TIDs = std::vector<std::int32_t>;

// Each test builds the same small table with MakeRows and then judges it through cursors of its
// own. The expected ID lists in all the tests refer to the order of these rows, so a row added,
// moved or changed here shifts expectations throughout the class.
class FilterBehaviourTest : public FiltersTest {
 protected:
  // Rows 1-11 live, a twelfth deleted again.
  void MakeRows() {
    MakeItems();
    TDataCursor& Writer = OpenItems();
    // IDs follow insertion, so the first entry is record 1 and the last is record 11. A column
    // left out stays NULL: Count is NULL in rows 5, 7, 10 and 11, and only row 8 has no Name. The
    // values sit on edges the cases probe, such as the largest 16-bit numbers in row 1 and literal
    // *, % and _ characters in names.
    const std::vector<TItem> Rows = {
        {.Name = "Smith", .Count = 5, .Small = 32767, .Price = 1.5, .Word = 65535, .Big = 10},
        {.Name = "Smythe", .Count = 6, .Small = -5, .Price = 2.5},
        {.Name = "smith", .Count = 10, .Small = 100},
        {.Name = "Sm*", .Count = 0},
        {.Name = "ab"},
        {.Name = "axb", .Count = 7},
        {.Name = "abc", .Active = true},
        {.Count = 3, .Active = false},
        {.Name = "a*b", .Count = 4},
        {.Name = "%ab"},
        {.Name = "a_bz", .Big = -3},
    };
    for (const TItem& Row : Rows) InsertRow(Writer, Row);
    // The removed row repeats the Name and Count of row 1, so it would satisfy many of the filters
    // below. If a deleted record were ever selected, an extra ID would show up in the result.
    RemoveRow(Writer, InsertRow(Writer, {.Name = "Smith", .Count = 5}));
    Writer.CloseCursor(false);
  }
};

// One filter text with its options and the exact list expected. The vectors are compared element
// by element, so order and duplicates count as well as membership.
struct TCase {
  const char* Text;
  TFilterTextOptions Options;
  TIDs IDs;
};

TEST_F(FilterBehaviourTest, TextsSelectTheRecordsTheirPreparationPromises) {
  MakeRows();
  const TIDs Live = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Neighbouring cases differ in one detail to pin a rule. A trailing * compares by prefix, giving
  // rows 1, 2 and 4, while NoPartialCompare makes it an ordinary character and leaves only row 4.
  // A * inside the text is literal, so 'a*b' takes row 9 but not "axb". A lone '*' takes even row
  // 8, whose Name is NULL. NOT BETWEEN 1 AND 9 takes 0 (row 4), 10 (row 3) and the four rows whose
  // Count is NULL.
  const std::vector<TCase> Cases = {
      {"Name = 'Sm*'", {}, {1, 2, 4}},
      {"Name = 'Sm*'", {.NoPartialCompare = true}, {4}},
      {"Name = '*'", {}, Live},
      {"Name <> '*'", {}, {}},
      {"Name = 'a*b'", {}, {9}},
      {"Name = 'smith'", {.CaseInsensitive = true}, {1, 3}},
      {"Name = 'smith'", {}, {3}},
      {"UPPER(Name) = UPPER('smith')", {}, {1, 3}},
      {"UPPER(Name) = LOWER('smith')", {}, {}},
      {"Name LIKE 'ab%'", {}, {5, 7}},
      {"Name LIKE 'a_b%'", {}, {6, 9, 11}},
      {"Name LIKE '%ab'", {}, {5, 10}},
      {"Name LIKE '%'", {}, Live},
      {"Name NOT LIKE '%'", {}, {}},
      {"Name LIKE '\\%ab' ESCAPE '\\'", {}, {10}},
      // Clipped constants keep what they compare with exactly.
      {"\"Count\" < 5.5", {}, {1, 4, 8, 9}},
      {"\"Count\" > 5.5", {}, {2, 3, 6}},
      {"Small < 100000", {}, {1, 2, 3}},
      {"Small > -100000", {}, {1, 2, 3}},
      {"Word = 65535", {}, {1}},
      {"Big > -3", {}, {1}},
      // The column stands left; a whole NOT keeps NULL rows.
      {"5 < \"Count\"", {}, {2, 3, 6}},
      {"NOT 5 < \"Count\"", {}, {1, 4, 5, 7, 8, 9, 10, 11}},
      {"\"Count\" > 5 AND 8 > \"Count\"", {}, {2, 6}},
      {"\"Count\" > 5 garbage", {}, {2, 3, 6}},
      {"1 = 1", {}, Live},
      {"1 = 0", {}, {}},
      {"NOT (1 = 2)", {}, Live},
      // NULL compares as the index answers: below every string, above none.
      {"Name < NULL", {}, {}},
      {"Name > NULL", {}, {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}},
      {"Active = TRUE", {}, {7}},
      {"\"Count\" IN (0, 3, 10)", {}, {3, 4, 8}},
      {"\"Count\" NOT BETWEEN 1 AND 9", {}, {3, 4, 5, 7, 10, 11}},
      {"Price * 2 > 4", {}, {2}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // One list serves both positions: walking by the primary index and walking in physical order
    // must select the same records in the same sequence.
    for (std::uint8_t Position : {std::uint8_t{PrimaryIndexSlot}, PhysicalOrderPosition}) {
      SCOPED_TRACE(static_cast<int>(Position));
      EXPECT_EQ(Select(Case.Text, Case.Options, Position), Case.IDs);
    }
  }
}

// Runs Body and turns an engine error into its code, with 0 meaning that nothing was raised.
// Message is written only when an error is caught, so after a success it still holds the text of
// an earlier call. Exceptions of other types pass through and fail the test.
std::uint16_t CodeOf(const std::function<void()>& Body, std::string* Message = nullptr) {
  try {
    Body();
  } catch (const EVORLEXEngineError& E) {
    if (Message != nullptr) *Message = E.what();
    return E.ErrorCode;
  }
  return 0;
}

// Bad definitions share one code, so the message text is what tells several of them apart. The
// test then fills the list to its limit and checks what dropped handles and a null handle do.
TEST_F(FilterBehaviourTest, AddingAndNamingFiltersFailsWithItsCodes) {
  MakeRows();
  TDataCursor& Cursor = OpenItems();
  std::string Message;
  EXPECT_EQ(CodeOf([&] { Cursor.AddFilter({}); }, &Message), VORLEX_INVALIDFILTER);
  EXPECT_NE(Message.find("invalid filter specified"), std::string::npos) << Message;
  // This text parses, but it yields a number instead of a truth value.
  EXPECT_EQ(CodeOf([&] { Cursor.AddFilter({.Text = "\"Count\" + 1"}); }, &Message),
            VORLEX_INVALIDFILTER);
  EXPECT_NE(Message.find("filter expression must be a boolean expression"), std::string::npos)
      << Message;
  EXPECT_EQ(CodeOf([&] { Cursor.AddFilter({.Text = "Nothing = 1"}); }, &Message),
            VORLEX_INVALIDFILTER);
  EXPECT_EQ(CodeOf([&] { Cursor.AddFilter({.Text = "\"Count\" = = 1"}); }, &Message),
            VORLEX_INVALIDFILTER);
  EXPECT_NE(Message.find("filter expression"), std::string::npos) << Message;
  // Failed texts leave nothing behind.
  EXPECT_EQ(Cursor.Filters().GetFilterCount(), 0);

  std::vector<TFilter*> Handles;
  // The list was empty before this loop, so exactly MaxCursorFilters additions must succeed. The
  // handles are kept so that one from the middle can be dropped.
  for (int i = 0; i < MaxCursorFilters; ++i)
    Handles.push_back(Cursor.AddFilter({.Text = "\"Count\" > " + std::to_string(i)}));
  EXPECT_EQ(CodeOf([&] { Cursor.AddFilter({.Text = "\"Count\" > 0"}); }), VORLEX_INTERNALLIMIT);
  // Dropping one filter must free a place, so the addition that follows succeeds where the
  // previous one hit the limit.
  Cursor.DropFilter(Handles[10]);
  TFilter* Last = Cursor.AddFilter({.Text = "\"Count\" > 0"});
  EXPECT_EQ(Cursor.Filters().GetFilterCount(), MaxCursorFilters);

  // A dropped handle is unknown from then on.
  EXPECT_EQ(CodeOf([&] { Cursor.ActivateFilter(Handles[10]); }), VORLEX_NOSUCHFILTER);
  EXPECT_EQ(CodeOf([&] { Cursor.DeactivateFilter(Handles[10]); }), VORLEX_NOSUCHFILTER);
  EXPECT_EQ(CodeOf([&] { Cursor.DropFilter(Handles[10]); }), VORLEX_NOSUCHFILTER);
  Cursor.ActivateFilter(Last);
  // Only Last is active, although the list is full. Count > 0 leaves out row 4, whose Count is 0,
  // and the rows with a NULL Count.
  EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 3, 6, 8, 9}));
  // A null handle drops the whole list, the active filter included, so all 11 records count again.
  Cursor.DropFilter(nullptr);
  EXPECT_EQ(Cursor.Filters().GetFilterCount(), 0);
  EXPECT_EQ(Cursor.GetRecordCount(), 11);
  EXPECT_EQ(Cursor.GetFilterOptimizeLevel(), olNone);
}

// Active filters combine as AND. Count >= 4 gives rows 1, 2, 3, 6 and 9, the LIKE gives 1, 2 and
// 4, and together they leave 1 and 2.
TEST_F(FilterBehaviourTest, ActiveFiltersCombineAndLeaveAgainInEveryOrder) {
  MakeRows();
  for (std::uint8_t Position : {std::uint8_t{PrimaryIndexSlot}, PhysicalOrderPosition}) {
    SCOPED_TRACE(static_cast<int>(Position));
    TDataCursor& Cursor = OpenItems();
    Cursor.SetIndexPos(Position);
    TFilter* Big = Cursor.AddFilter({.Text = "\"Count\" >= 4"});
    TFilter* Named = Cursor.AddFilter({.Text = "Name LIKE 'S%'"});
    EXPECT_EQ(Walk(Cursor).size(), 11u);  // added filters wait for activation
    Cursor.ActivateFilter(Big);
    EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 3, 6, 9}));
    Cursor.ActivateFilter(Named);
    EXPECT_EQ(Walk(Cursor), (TIDs{1, 2}));
    EXPECT_EQ(Cursor.GetRecordCount(), 2);
    Cursor.DeactivateFilter(Big);
    EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 4}));
    // Null deactivates every filter but keeps them in the list, which is why activating null below
    // brings both back.
    Cursor.DeactivateFilter(nullptr);
    EXPECT_EQ(Walk(Cursor).size(), 11u);
    // With no filter active, the index tree must have stopped filtering too. In physical order the
    // expression holds whatever the flag says.
    EXPECT_FALSE(Cursor.Tree().Filters().Active && Position != PhysicalOrderPosition);
    Cursor.ActivateFilter(nullptr);
    EXPECT_EQ(Walk(Cursor), (TIDs{1, 2}));
    EXPECT_GE(Cursor.GetFilterExecutionTime(), 0.0);
    // Named is dropped while active; Big must go on filtering alone.
    Cursor.DropFilter(Named);
    EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 3, 6, 9}));
    Cursor.CloseCursor(false);
  }
}

TEST_F(FilterBehaviourTest, FiltersOfTheirOwnStandBeforeThoseUsingPriorFilters) {
  MakeRows();
  TDataCursor& Cursor = OpenItems();
  TFilter* A = Cursor.AddFilter({.Text = "\"Count\" > 0"}, {.UsesPriorFilters = true});
  TFilter* B = Cursor.AddFilter({.Text = "\"Count\" > 1"});
  TFilter* C = Cursor.AddFilter({.Text = "\"Count\" > 2"}, {.UsesPriorFilters = true});
  TFilter* D = Cursor.AddFilter({.Text = "\"Count\" > 3"});
  std::vector<TFilter*> Order;
  for (int i = 0; i < Cursor.Filters().GetFilterCount(); ++i)
    Order.push_back(Cursor.Filters().GetFilter(i));
  // B goes ahead of A, and D goes after B but still ahead of A. Each of the two groups keeps the
  // order in which its filters were added.
  EXPECT_EQ(Order, (std::vector<TFilter*>{B, D, A, C}));
  // A dependent filter judges only what those ahead of it accept.
  int Judged = 0;
  // The callback captures nothing, so it reaches the count through this static pointer. The
  // pointer refers to a local of this test and is valid only until the test returns.
  static int* Counter = nullptr;
  Counter = &Judged;
  TFilter* E =
      Cursor.AddFilter({.Callback =
                            [](std::intptr_t, std::uint16_t, const std::uint8_t*, std::int32_t) {
                              ++*Counter;
                              return true;
                            }},
                       {.UsesPriorFilters = true});
  Cursor.ActivateFilter(D);
  Cursor.ActivateFilter(E);
  // Without the filter ahead of it, the callback would have been asked about all 11 rows. The
  // count is checked before the walk so that it covers the activations alone.
  EXPECT_EQ(Judged, 5);  // Count > 3: records 2, 3, 6, 9 and 1
  EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 3, 6, 9}));
  EXPECT_TRUE(Cursor.HasCallbackFilters());
  Cursor.DeactivateFilter(E);
  // E is still in the list and D is still active, so the answer depends on active callback filters
  // only.
  EXPECT_FALSE(Cursor.HasCallbackFilters());
}

TEST_F(FilterBehaviourTest, ARecordFailingWithKeyOrRecordDeletedIsLeftOutOtherErrorsAreRaised) {
  MakeRows();
  TDataCursor& Cursor = OpenItems();
  // Static so that the captureless callback can read it and the test can change the raised error
  // between two activations of one filter.
  static std::uint16_t Code = 0;
  auto Judge = [](std::intptr_t, std::uint16_t, const std::uint8_t* Record, std::int32_t) {
    if (TCursorRecords::GetRecordID(Record) == 3) RaiseEngineError(Code);
    return true;
  };
  TFilter* Filter = Cursor.AddFilter({.Callback = Judge});
  Code = VORLEX_KEYORRECDELETED;
  Cursor.ActivateFilter(Filter);
  EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Deactivating first makes the next activation judge record 3 again, this time under the other
  // code.
  Cursor.DeactivateFilter(Filter);
  Code = VORLEX_INVALIDFILTER;
  EXPECT_EQ(CodeOf([&] { Cursor.ActivateFilter(Filter); }), VORLEX_INVALIDFILTER);
  // The failed activation leaves the filter inactive, the cursor usable and
  // the table unlocked.
  EXPECT_FALSE(Filter->GetActive());
  EXPECT_EQ(Walk(Cursor).size(), 11u);
  TDataCursor& Writer = OpenItems();
  InsertRow(Writer, {.Name = "after"});
}

TEST_F(FilterBehaviourTest, LocateThroughATemporaryFilterFindsTheFirstMatch) {
  MakeRows();
  TDataCursor& Cursor = OpenItems();
  TFilter* Filter = Cursor.AddFilter({.Text = "\"Count\" > 4"});
  Cursor.ActivateFilter(Filter);
  // Holds the values to search for; only the columns named in the field list passed to
  // FilterLocate matter.
  std::vector<std::uint8_t> Search(Cursor.GetRecordSize(), 0);
  std::vector<std::uint8_t> Found(Cursor.GetRecordSize(), 0);
  Cursor.PutPhysicalField(fName, Search.data(), "sm", false);
  const std::uint16_t Fields[] = {fName};
  // Case-insensitive prefix "sm" within the filter's records: Smith (1).
  EXPECT_TRUE(Cursor.FilterLocate(1, Fields, Search.data(), true, 2, Found.data()));
  EXPECT_EQ(TCursorRecords::GetRecordID(Found.data()), 1);
  EXPECT_EQ(TCursorRecords::GetRecordID(Cursor.GetCurrentRecordBuffer()), 1);
  // Two fields, exact: Smythe with Count 6.
  std::int32_t Six = 6;
  Cursor.PutPhysicalField(fName, Search.data(), "Smythe", false);
  Cursor.PutPhysicalField(fCount, Search.data(), &Six, false);
  const std::uint16_t Two[] = {fName, fCount};
  EXPECT_TRUE(Cursor.FilterLocate(2, Two, Search.data(), false, 0, Found.data()));
  EXPECT_EQ(TCursorRecords::GetRecordID(Found.data()), 2);
  // Not found: the cursor stays where it stood, and the temporary filter
  // is gone.
  Cursor.PutPhysicalField(fName, Search.data(), "ab", false);
  // Row 5 is named exactly "ab", but its NULL Count keeps it out of the active filter. The miss
  // shows that the search stays inside the filtered set.
  EXPECT_FALSE(Cursor.FilterLocate(1, Fields, Search.data(), false, 0, nullptr));
  EXPECT_EQ(TCursorRecords::GetRecordID(Cursor.GetCurrentRecordBuffer()), 2);
  // The one filter left is the Count filter added at the start, and the final walk confirms that
  // it is still active.
  EXPECT_EQ(Cursor.Filters().GetFilterCount(), 1);
  EXPECT_EQ(Walk(Cursor), (TIDs{1, 2, 3, 6}));
}

}  // namespace
}  // namespace vorlex::testing
