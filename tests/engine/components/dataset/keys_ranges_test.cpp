// Index information, key buffers and ranges: switching the index re-lays
// the buffers (bookmarks follow the index), range buffers set an engine
// range once, and the index fields are the dataset's.

#include <algorithm>
#include <numeric>

#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {
namespace {

using KeysRangesTest = DataSetTest;

// Walks the whole dataset from First() to Eof, so it moves the caller's position and leaves it at
// the end. The ids come out in the order of the current index and within the current range.
std::vector<std::int32_t> IDs(TDataSet& DataSet) {
  std::vector<std::int32_t> Out;
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next())
    Out.push_back(DataSet.FieldByName("id")->AsInteger());
  return Out;
}

std::vector<std::int32_t> IDs(const std::vector<TPerson>& Rows) {
  std::vector<std::int32_t> Out;
  for (const TPerson& Row : Rows) Out.push_back(Row.ID);
  return Out;
}

TEST_F(KeysRangesTest, SwitchingTheIndexReordersTheRowsAndBookmarksFollowIt) {
  auto DataSet = OpenDataSet();
  DataSet->SetBufferCount(4);
  EXPECT_EQ(DataSet->GetIndexFieldCount(), 1);
  EXPECT_EQ(DataSet->GetIndexField(0), DataSet->FieldByName("id"));
  // The size under the primary key is kept as the baseline: it must differ under ByName and be
  // exactly the same again after switching back.
  const int PrimaryBuffer = DataSet->RecBufSize();

  DataSet->SwitchToIndex("ByName");
  DataSet->Resync(TResyncMode{});
  EXPECT_NE(DataSet->RecBufSize(), PrimaryBuffer) << "the bookmark is the name key now";
  EXPECT_EQ(DataSet->GetIndexField(0), DataSet->FieldByName("name"));
  EXPECT_TRUE(DataSet->FieldByName("name")->IsIndexField());
  EXPECT_FALSE(DataSet->FieldByName("id")->IsIndexField());
  const std::vector<TPerson> ByName = ReadPeople(Handle(), "ByName");
  EXPECT_EQ(IDs(*DataSet), IDs(ByName));

  // Comparing the ids left the dataset at Eof, so it returns to the first row; MoveBy(700) then
  // lands on the same row as ByName[700], counted from 0.
  DataSet->First();
  DataSet->MoveBy(700);
  const TBookmark Mark = DataSet->GetBookmark();
  DataSet->MoveBy(300);
  const TBookmark Later = DataSet->GetBookmark();
  // Mark is on row 700 and Later on row 1000 of the name order, so Mark sorts first and the result
  // is -1.
  EXPECT_EQ(DataSet->CompareBookmarks(Mark, Later), -1);
  DataSet->GotoBookmark(Mark);
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), ByName[700].ID);

  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->GetIndexField(1); }), "Field index out of range");
  DataSet->SwitchToIndex("");
  DataSet->Resync(TResyncMode{});
  EXPECT_EQ(DataSet->RecBufSize(), PrimaryBuffer);
  EXPECT_EQ(IDs(*DataSet), IDs(ReadPeople(Handle())));
}

TEST_F(KeysRangesTest, UnchangedRangeBuffersSetTheRangeOnce) {
  auto DataSet = OpenDataSet();
  DataSet->SetKeyFields(kiRangeStart, {Variant(100)});
  DataSet->SetKeyFields(kiRangeEnd, {Variant(199)});
  // The result tells whether a range was set: true here, false on the repeat because neither
  // buffer changed, and the counter stays at 1.
  EXPECT_TRUE(DataSet->SetCursorRange());
  EXPECT_FALSE(DataSet->SetCursorRange());
  EXPECT_EQ(DataSet->RangeSetCount(), 1);
  std::vector<std::int32_t> Expected(100);
  std::iota(Expected.begin(), Expected.end(), 100);
  EXPECT_EQ(IDs(*DataSet), Expected);
  // Both bounds are inclusive: 100 to 199 is 100 rows.
  EXPECT_EQ(DataSet->RecordCount(), 100);

  // A start that is not marked modified leaves no lower bound.
  DataSet->GetKeyBuffer(kiRangeStart).SetModified(false);
  EXPECT_TRUE(DataSet->SetCursorRange());
  // With only the upper bound left, ids 1 to 199 remain.
  EXPECT_EQ(DataSet->RecordCount(), 199);

  // Parked and restored, the range is applied again.
  DataSet->SaveKeyBuffers();
  EXPECT_TRUE(DataSet->ResetCursorRange());
  EXPECT_EQ(DataSet->RecordCount(), RowCount);
  DataSet->RestoreKeyBuffers();
  // The reset dropped the range, so the same buffers count as new. A count of 199 rather than 100
  // shows that the cleared modified flag was saved and restored too.
  EXPECT_TRUE(DataSet->SetCursorRange());
  EXPECT_EQ(DataSet->RecordCount(), 199);
  EXPECT_TRUE(DataSet->ResetCursorRange());
  EXPECT_FALSE(DataSet->ResetCursorRange());
  DataSet->First();
  EXPECT_EQ(DataSet->RecordCount(), RowCount);
}

TEST_F(KeysRangesTest, KeyBuffersAreEditedInSetKeyState) {
  auto DataSet = OpenDataSet();
  DataSet->SetKeyBuffer(kiRangeStart, true);
  EXPECT_EQ(DataSet->State(), dsSetKey);
  // In set-key state a field write goes into the key buffer, not into a row, and Post commits that
  // key.
  DataSet->FieldByName("id")->SetAsInteger(1500);
  DataSet->SetKeyFieldCount(1);
  EXPECT_EQ(DataSet->GetKeyFieldCount(), 1);
  DataSet->Post();
  EXPECT_TRUE(DataSet->GetKeyBuffer(kiRangeStart).Modified());

  // A cancelled key edit gives the buffer back as it was.
  const std::vector<std::uint8_t> Before = DataSet->GetKeyBuffer(kiRangeStart).Bytes();
  DataSet->SetKeyBuffer(kiRangeStart, false);
  DataSet->FieldByName("id")->SetAsInteger(7);
  DataSet->Cancel();
  EXPECT_EQ(DataSet->GetKeyBuffer(kiRangeStart).Bytes(), Before);

  // Browsing from set-key state commits the key.
  DataSet->SetKeyBuffer(kiRangeEnd, true);
  DataSet->FieldByName("id")->SetAsInteger(1509);
  DataSet->SetKeyFieldCount(1);
  DataSet->First();
  EXPECT_EQ(DataSet->State(), dsBrowse);
  EXPECT_TRUE(DataSet->SetCursorRange());
  // The start is still 1500, so 1500 to 1509 gives 10 rows; had the cancelled 7 stayed, there
  // would be 1503.
  EXPECT_EQ(DataSet->RecordCount(), 10);

  // Linked ranges: equal bounds from a master's fields.
  auto Master = OpenDataSet();
  Master->First();
  // Ids start at 1, so 41 rows past the first is id 42, which becomes both bounds and leaves one
  // row.
  Master->MoveBy(41);
  DataSet->SetLinkRanges({Master->FieldByName("id")});
  EXPECT_TRUE(DataSet->SetCursorRange());
  EXPECT_EQ(IDs(*DataSet), std::vector<std::int32_t>{42});
}

TEST_F(KeysRangesTest, AnIndexFieldTheDatasetLacksIsNamedInTheError) {
  TPeopleDataSet DataSet(Handle());
  // Creating one field before Open keeps the dataset to that field alone, so the primary index's
  // "id" has no field to map to.
  auto* Name = new TStringField(&DataSet);
  Name->SetFieldName("name");
  Name->SetSize(30);
  Name->SetDataSet(&DataSet);
  DataSet.Open();
  EXPECT_EQ(DataSet.FieldCount(), 1);
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.GetIndexField(0); }), "Cannot access index field 'id'");
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet.SetKeyFields(kiLookup, {Variant(1)}); }),
            "Cannot access index field 'id'");
  // The failed SetKeyFields must not leave the dataset in set-key state.
  EXPECT_EQ(DataSet.State(), dsBrowse);
}

}  // namespace
}  // namespace vorlex::testing
