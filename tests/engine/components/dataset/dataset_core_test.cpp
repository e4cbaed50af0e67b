// The dataset over a table cursor: field definitions, the buffer ring in
// both directions against the bare cursor, record numbers and bookmarks,
// and editing whose results the table (reopened, and read by another
// process) holds exactly.

#include <algorithm>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {

// Holds a dataset to the rows its table really contains. PersonOf copies the dataset's current row
// into a TPerson, ReadPeople fetches the stored rows without going through the dataset, and the
// tests compare the two. In the editing test an expected list is changed in step with the dataset,
// so a difference points to the last operation. The remaining tests cover field definitions,
// positions, conflicts with another cursor and the errors raised for calls made in the wrong
// state.
TPerson PersonOf(TDataSet& DataSet) {
  TPerson Row;
  Row.ID = DataSet.FieldByName("id")->AsInteger();
  TField* Name = DataSet.FieldByName("name");
  // The name stays unset for NULL, so a NULL name and an empty one compare as different. Notes and
  // logo below are read as plain text without that distinction.
  if (!Name->IsNull()) Row.Name = Name->AsString();
  Row.Amount = DataSet.FieldByName("amount")->AsFloat();
  Row.Price = DataSet.FieldByName("price")->AsFloat();
  DataSet.FieldByName("born")->GetData(&Row.Born);
  DataSet.FieldByName("stamp")->GetData(&Row.Stamp);
  Row.Notes = DataSet.FieldByName("notes")->AsString();
  Row.Logo = DataSet.FieldByName("logo")->AsString();
  return Row;
}

namespace {

// The list is taken by value, so the caller's own rows change only if the result is assigned back.
std::vector<TPerson> Without(std::vector<TPerson> Rows, std::int32_t ID) {
  Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [&](const TPerson& R) { return R.ID == ID; }),
             Rows.end());
  return Rows;
}

TEST_F(DataSetTest, FieldDefinitionsComeFromTheCursor) {
  auto DataSet = OpenDataSet();
  struct TCase {
    const char* Name;
    TFieldType Type;
    int Size;
  } Cases[] = {{"id", ftInteger, 0},     {"name", ftString, 30}, {"amount", ftFloat, 0},
               {"price", ftCurrency, 0}, {"born", ftDate, 0},    {"stamp", ftDateTime, 0},
               {"notes", ftMemo, 0},     {"logo", ftGraphic, 0}};
  // The loop below indexes eight definitions, so a wrong count has to stop the test here.
  ASSERT_EQ(DataSet->FieldDefs().Count(), 8);
  for (int I = 0; I < 8; ++I) {
    TFieldDef* Def = DataSet->FieldDefs().Items(I);
    EXPECT_EQ(Def->Name(), Cases[I].Name);
    EXPECT_EQ(Def->DataType(), Cases[I].Type) << Cases[I].Name;
    EXPECT_EQ(Def->Size(), Cases[I].Size) << Cases[I].Name;
    // Field numbers start at 1 while the items start at 0: the definition at index 0 has number 1.
    EXPECT_EQ(Def->FieldNo(), I + 1);
  }
  EXPECT_TRUE(DataSet->CanModify());
  EXPECT_EQ(DataSet->RecordCount(), RowCount);
}

TEST_F(DataSetTest, ARingOfFourBuffersVisitsTheCursorsRowsBothWays) {
  const std::vector<TPerson> Expected = ReadPeople(Handle());
  ASSERT_EQ(Expected.size(), static_cast<std::size_t>(RowCount));
  auto DataSet = OpenDataSet();
  // Four buffers are far fewer than the rows, so both walks must keep refilling the ring and
  // reusing its buffers. A mistake in that reuse would repeat, skip or mix up rows.
  DataSet->SetBufferCount(4);

  std::vector<TPerson> Forward;
  DataSet->First();
  while (!DataSet->Eof()) {
    Forward.push_back(PersonOf(*DataSet));
    // The row has just been added, so the list's size equals its record number: 1 for the first
    // row.
    EXPECT_EQ(DataSet->RecNo(), static_cast<int>(Forward.size()));
    DataSet->Next();
  }
  EXPECT_EQ(Forward, Expected);

  std::vector<TPerson> Backward;
  DataSet->Last();
  while (!DataSet->Bof()) {
    Backward.push_back(PersonOf(*DataSet));
    // Walking back, the first row seen is the last of the table: RowCount + 1 - 1 gives RowCount,
    // and the number falls by one with each step.
    EXPECT_EQ(DataSet->RecNo(), RowCount + 1 - static_cast<int>(Backward.size()));
    DataSet->Prior();
  }
  std::reverse(Backward.begin(), Backward.end());
  EXPECT_EQ(Backward, Expected);

  // Record numbers count from 1, so record 1234 is element 1233 of the expected list.
  DataSet->SetRecNo(1234);
  EXPECT_EQ(DataSet->RecNo(), 1234);
  EXPECT_EQ(PersonOf(*DataSet), Expected[1233]);
}

TEST_F(DataSetTest, BookmarksCompareInKeyOrderAndLeadBack) {
  const std::vector<TPerson> Expected = ReadPeople(Handle());
  auto DataSet = OpenDataSet();
  DataSet->First();
  // Ten steps from the first row reach element 10, which is record 11. The further 500 steps put
  // the later bookmark on element 510.
  DataSet->MoveBy(10);
  const TBookmark Early = DataSet->GetBookmark();
  DataSet->MoveBy(500);
  const TBookmark Late = DataSet->GetBookmark();
  ASSERT_FALSE(Early.empty());
  EXPECT_EQ(DataSet->CompareBookmarks(Early, Late), -1);
  EXPECT_EQ(DataSet->CompareBookmarks(Late, Early), 1);
  EXPECT_EQ(DataSet->CompareBookmarks(Early, Early), 0);
  // An empty bookmark sorts after a set one, and two empty ones are equal.
  EXPECT_EQ(DataSet->CompareBookmarks(Early, {}), -1);
  EXPECT_EQ(DataSet->CompareBookmarks({}, Early), 1);
  EXPECT_EQ(DataSet->CompareBookmarks({}, {}), 0);

  DataSet->GotoBookmark(Early);
  EXPECT_EQ(PersonOf(*DataSet), Expected[10]);
  EXPECT_EQ(DataSet->RecNo(), 11);
  EXPECT_TRUE(DataSet->BookmarkValid(Late));
  DataSet->GotoBookmark(Late);
  EXPECT_EQ(PersonOf(*DataSet), Expected[510]);
}

TEST_F(DataSetTest, PostedEditsInsertsAndDeletesAreExactlyWhatTheTableHolds) {
  std::vector<TPerson> Expected = ReadPeople(Handle());
  auto DataSet = OpenDataSet();
  DataSet->SetBufferCount(4);

  // Edit.
  DataSet->First();
  DataSet->MoveBy(4);
  DataSet->Edit();
  DataSet->FieldByName("name")->SetAsString("Edited");
  DataSet->FieldByName("amount")->SetAsFloat(1.5);
  DataSet->FieldByName("notes")->SetAsString("new notes");
  DataSet->Post();
  // The same change is made to the expected list by hand. Comparing the whole table afterwards
  // also catches an edit that touched a neighbouring row.
  Expected[4].Name = "Edited";
  Expected[4].Amount = 1.5;
  Expected[4].Notes = "new notes";
  EXPECT_EQ(PersonOf(*DataSet), Expected[4]);
  EXPECT_EQ(ReadPeople(Handle()), Expected);

  // Insert.
  TPerson New = PersonRow(RowCount + 5);
  // The key RowCount + 5 sorts after the existing ones, which is why the new row can simply be
  // added at the end of the expected list.
  New.Name = "Newcomer";
  DataSet->Insert();
  DataSet->FieldByName("id")->SetAsInteger(New.ID);
  DataSet->FieldByName("name")->SetAsString(*New.Name);
  DataSet->FieldByName("amount")->SetAsFloat(New.Amount);
  DataSet->FieldByName("price")->SetAsFloat(New.Price);
  // Date and timestamp go in as raw values, the counterpart of GetData in PersonOf, so no
  // conversion can alter them on the way.
  DataSet->FieldByName("born")->SetData(&New.Born);
  DataSet->FieldByName("stamp")->SetData(&New.Stamp);
  DataSet->FieldByName("notes")->SetAsString(New.Notes);
  DataSet->FieldByName("logo")->SetAsString(New.Logo);
  DataSet->Post();
  Expected.push_back(New);
  EXPECT_EQ(PersonOf(*DataSet), New);
  EXPECT_EQ(ReadPeople(Handle()), Expected);

  // A cancelled edit leaves the stored record as it was, byte for byte.
  DataSet->First();
  DataSet->MoveBy(7);
  const std::int32_t Cancelled = DataSet->FieldByName("id")->AsInteger();
  // The stored bytes are taken before editing starts. Comparing them after the cancel is stricter
  // than comparing field values, since a rewritten record could still read the same.
  const std::vector<std::uint8_t> Before = StoredImage(Handle(), Cancelled);
  DataSet->Edit();
  DataSet->FieldByName("name")->SetAsString("Never");
  DataSet->FieldByName("notes")->SetAsString("never stored");
  DataSet->Cancel();
  EXPECT_EQ(StoredImage(Handle(), Cancelled), Before);
  EXPECT_EQ(PersonOf(*DataSet), Expected[7]);

  // Delete.
  DataSet->First();
  DataSet->MoveBy(20);
  const std::int32_t Deleted = DataSet->FieldByName("id")->AsInteger();
  DataSet->Delete();
  // The list must shrink before the next check: its element 20 is then the row that followed the
  // deleted one, and that is where the dataset has to stand.
  Expected = Without(Expected, Deleted);
  EXPECT_EQ(DataSet->FieldByName("id")->AsInteger(), Expected[20].ID);
  EXPECT_EQ(ReadPeople(Handle()), Expected);
  // One insert and one delete cancel out, so the count is back at its starting value.
  EXPECT_EQ(DataSet->RecordCount(), RowCount);

  // The dataset opened again, and another process, see the same rows.
  DataSet->Close();
  // Reopening discards the buffers, so this walk shows what was stored and not what the ring still
  // held.
  DataSet->Open();
  std::vector<TPerson> Reopened;
  for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) Reopened.push_back(PersonOf(*DataSet));
  EXPECT_EQ(Reopened, Expected);
  DataSet->Close();
  EXPECT_TRUE(OtherProcessReadsPeople(Directory.Path(), Expected));
}

TEST_F(DataSetTest, EditingARowAnotherCursorChangedFirstFailsWith8708) {
  auto DataSet = OpenDataSet();
  DataSet->First();
  const std::int32_t ID = DataSet->FieldByName("id")->AsInteger();
  // The dataset has already buffered this row, so the rename makes its copy out of date. Edit must
  // notice this before editing begins, or a later post could overwrite the other change.
  RenameThroughOtherCursor(Handle(), ID, "Changed");
  try {
    DataSet->Edit();
    // Reached if Edit raises nothing. FAIL returns from the test instead of throwing, so the
    // handler below cannot swallow it.
    FAIL() << "the edit began";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_KEYORRECDELETED);
  }
  // The failed edit leaves the dataset browsing, so a refresh is enough to pick up the new name,
  // and the second Edit then succeeds on the current row.
  EXPECT_EQ(DataSet->State(), dsBrowse);
  DataSet->Refresh();
  EXPECT_EQ(DataSet->FieldByName("name")->AsString(), "Changed");
  DataSet->Edit();
  DataSet->FieldByName("amount")->SetAsFloat(2);
  DataSet->Post();
  EXPECT_EQ(ReadPeople(Handle())[0].Amount, 2);
}

TEST_F(DataSetTest, MisuseIsReported) {
  TPeopleDataSet NoCursor(Handle());
  // With this set, opening fails for want of a table handle, and the dataset must be left inactive
  // rather than half open.
  NoCursor.NoHandle = true;
  EXPECT_EQ(DatabaseErrorOf([&] { NoCursor.Open(); }), "Error creating table handle");
  EXPECT_FALSE(NoCursor.Active());
  EXPECT_EQ(DatabaseErrorOf([&] { NoCursor.FilterOptimizeLevel(); }),
            "Cannot perform this operation on a closed dataset");

  auto DataSet = OpenDataSet();
  DataSet->First();
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->FieldByName("name")->SetAsString("x"); }),
            "Table is not in edit or insert mode");
  // The read-only check is reached once the dataset is editing. Outside editing, the state error
  // above comes first.
  DataSet->FieldByName("name")->SetReadOnly(true);
  DataSet->Edit();
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->FieldByName("name")->SetAsString("x"); }),
            "Field 'name' cannot be modified");
  DataSet->Cancel();
  // The number of key fields belongs to the set-key state, so asking while browsing raises the
  // same error as a write would.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->GetKeyFieldCount(); }),
            "Table is not in edit or insert mode");
  // Set-key state accepts a read-only key field.
  DataSet->SetKeyBuffer(kiLookup, true);
  DataSet->FieldByName("id")->SetReadOnly(true);
  DataSet->FieldByName("id")->SetAsInteger(5);
  // While a key is being filled in, a field outside the current index is refused, because it could
  // not take part in the lookup.
  EXPECT_EQ(DatabaseErrorOf([&] { DataSet->FieldByName("name")->SetAsString("x"); }),
            "Field 'name' is not in the current index");
  // In the set-key state Post ends the entry of the key and returns to browsing. The key buffer
  // keeps its modified mark, which shows that the value 5 was taken.
  DataSet->Post();
  EXPECT_EQ(DataSet->State(), dsBrowse);
  EXPECT_TRUE(DataSet->GetKeyBuffer(kiLookup).Modified());

  DataSet->SetRemoteReadSize(0);
  // Values below 1 are raised to 1, so the size is 1 after both calls, while 8 is kept as given.
  DataSet->SetRemoteReadSize(-3);
  EXPECT_EQ(DataSet->RemoteReadSize(), 1);
  DataSet->SetRemoteReadSize(8);
  EXPECT_EQ(DataSet->RemoteReadSize(), 8);
}

}  // namespace
}  // namespace vorlex::testing
