// Record scans of more records than the data file's cache holds read the
// file in runs past the cache. They must select what the rows say: deleted
// records left out, enciphered tables deciphered, and the changes a
// transaction still keeps in the cache winning over the file, another
// process's changes showing.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/filters/scan_records.h"
#include "engine/cursor/navigation/scan_read_ahead.h"
#include "engine/foundation/types/records_bitmap.h"
#include "tests/engine/cursor/filters/filters_fixture.h"

namespace vorlex::testing {
namespace {

constexpr int Rows = 300;

class FilterScanRunsTest : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    // A cache of a few records: every scan of the table outgrows it.
    Engine->Engine().MutableTableSettings().MaxTableDataBufferCount = 16;
  }

  // The row stored for index I.
  static TItem RowOf(int I) {
    TItem Item;
    Item.Name = "n" + std::to_string(I % 17);
    if (I % 13 != 0) Item.Count = I % 50;
    Item.Price = I * 0.5;
    return Item;
  }

  // The count of a filter's set on a fresh cursor.
  std::int32_t CountOf(const std::string& Text) {
    TDataCursor& Cursor = OpenItems();
    TFilter* Filter = Cursor.AddFilter({.Text = Text});
    Cursor.ActivateFilter(Filter);
    const std::int32_t Count = Cursor.GetRecordCount();
    Cursor.CloseCursor(false);
    return Count;
  }
};

TEST_F(FilterScanRunsTest, ScansSelectTheLiveRowsThatPassInPlainAndEncipheredTables) {
  struct TCase {
    const char* Text;
    std::function<bool(const TItem&)> Passes;
  };
  const TCase Cases[] = {
      // The record predicate; an OR over NULL columns.
      {"\"Count\" < 5 OR Price > 120",
       [](const TItem& R) { return (R.Count && *R.Count < 5) || *R.Price > 120; }},
      // A comparison with NULL is false, never NULL: its NOT holds.
      {"NOT (\"Count\" = 3)", [](const TItem& R) { return !R.Count || *R.Count != 3; }},
      // The evaluator: a string column.
      {"Name = 'n7' AND Price < 100",
       [](const TItem& R) { return *R.Name == "n7" && *R.Price < 100; }},
  };
  for (const std::string Password : {"", "secret"}) {
    SCOPED_TRACE(Password);
    const std::string Table = Password.empty() ? "Items" : "Secret";
    MakeItems(Table, Password);
    TDataCursor& Writer = NewCursor(Table);
    Writer.OpenCursor();
    std::vector<std::int32_t> Slots;
    for (int I = 0; I < Rows; ++I) Slots.push_back(InsertRow(Writer, RowOf(I)));
    for (int I = 0; I < Rows; I += 9) RemoveRow(Writer, Slots[static_cast<std::size_t>(I)]);
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(Case.Text);
      std::int32_t Expected = 0;
      for (int I = 0; I < Rows; ++I)
        if (I % 9 != 0 && Case.Passes(RowOf(I))) ++Expected;
      TDataCursor& Cursor = NewCursor(Table);
      Cursor.OpenCursor();
      TFilter* Filter = Cursor.AddFilter({.Text = Case.Text});
      Cursor.ActivateFilter(Filter);
      EXPECT_EQ(Cursor.GetRecordCount(), Expected);
      EXPECT_EQ(static_cast<std::int32_t>(Walk(Cursor).size()), Expected);
      Cursor.CloseCursor(false);
    }
  }
}

TEST_F(FilterScanRunsTest, RunsOfEveryLengthHandOutTheirOwnSlots) {
  // Clusters of candidates further apart than a read bridges: each is a run
  // of its own, longer, shorter and longer again than the one before, so the
  // scan's area is made, kept for a shorter run and made again.
  MakeItems();
  TDataCursor& Writer = OpenItems();
  for (int I = 0; I < Rows; ++I) InsertRow(Writer, RowOf(I));
  const std::pair<int, int> Clusters[] = {{1, 20}, {60, 119}, {160, 161}, {200, Rows}};
  TRecordsBitmap Set;
  Set.SetNumOfBits(Rows);
  for (const auto& [From, To] : Clusters)
    for (int N = From; N <= To; ++N) Set.SetBit(N);

  TDataCursor& Cursor = OpenItems();
  {
    TScanReadAhead ReadAhead(Cursor.Navigation(), Set);
    TScanRecords Source(Cursor.Identity(), Cursor.Navigation(), Cursor.Records(), ReadAhead,
                        Set.GetTotalBitsSet());
    for (const auto& [From, To] : Clusters) {
      for (int N = From; N <= To; ++N) {
        const std::uint8_t* Record = Source.Get(N);
        // Slots were filled in order: slot N holds the N-th record ID.
        ASSERT_EQ(GetRecordOriginalNumber(Record), N);
        ASSERT_EQ(GetRecordID(Record), N);
        Source.Release();
      }
    }
  }
  Cursor.GetTable()->ReadUnlockTable();
}

TEST_F(FilterScanRunsTest, ATransactionsChangesInTheCacheWinOverTheFile) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  for (int I = 0; I < Rows; ++I) InsertRow(Writer, RowOf(I));
  const std::string Changed = "\"Count\" >= 1000";
  const std::string Live = "Price >= 0";
  ASSERT_EQ(CountOf(Changed), 0);
  ASSERT_EQ(CountOf(Live), Rows);

  Database->StartTransaction(false);
  std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
  int Modified = 0;
  int Deleted = 0;
  Writer.SetToBegin();
  for (int I = 0; Writer.GetNextRecord(Buffer.data()) == 0; ++I) {
    if (I % 10 == 0) {
      ASSERT_EQ(Writer.GetCurrentRecord(Buffer.data(), true), 0);
      std::int32_t Count = 1000 + I;
      Writer.PutField(fCount, Buffer.data(), &Count, false, false);
      Writer.ModifyRecord(Buffer.data());
      ++Modified;
    } else if (I % 10 == 5) {
      Writer.DeleteRecord(Buffer.data());
      ++Deleted;
    }
  }
  EXPECT_EQ(CountOf(Changed), Modified);
  EXPECT_EQ(CountOf(Live), Rows - Deleted);
  Database->RollbackTransaction(false);

  EXPECT_EQ(CountOf(Changed), 0);
  EXPECT_EQ(CountOf(Live), Rows);
}

TEST_F(FilterScanRunsTest, AnotherProcesssChangesShowInTheNextScan) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  std::vector<std::int32_t> Slots;
  for (int I = 0; I < Rows; ++I) Slots.push_back(InsertRow(Writer, RowOf(I)));
  const std::string Changed = "\"Count\" >= 1000";
  TDataCursor& Mine = OpenItems();
  TFilter* Filter = Mine.AddFilter({.Text = Changed});
  Mine.ActivateFilter(Filter);
  ASSERT_EQ(Mine.GetRecordCount(), 0);
  ASSERT_TRUE(AskOtherProcess([&](TDataDirectory& Own) {
    TDataCursor Theirs(&Own, false);
    Theirs.SetTableName("Items");
    Theirs.OpenCursor();
    for (int I = 0; I < Rows; I += 10) {
      TItem Item = RowOf(I);
      Item.Count = 1000 + I;
      UpdateRow(Theirs, Slots[static_cast<std::size_t>(I)], Item);
    }
    return true;
  }));
  Mine.ActivateFilter(Filter);
  EXPECT_EQ(Mine.GetRecordCount(), Rows / 10);
  EXPECT_EQ(CountOf(Changed), Rows / 10);
}

}  // namespace
}  // namespace vorlex::testing
