// The dataset over rows in memory: the buffer ring against the rows while
// scrolling, the events of editing in their order, bookmarks, master and
// detail, editing through a field link, calculated and lookup fields, and
// the quiet of disabled controls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/data_errors.h"
#include "platform/data/datasource.h"
#include "platform/data/field_classes.h"
#include "tests/platform/data/memory_dataset.h"

namespace vorlex {
namespace {

using testing::TColumn;
using testing::TMemoryDataSet;

std::unique_ptr<TMemoryDataSet> NumberedRows(int Count) {
  auto Rows = std::make_unique<TMemoryDataSet>(
      nullptr, std::vector<TColumn>{{"id", ftInteger}, {"name", ftString, 20}});
  for (int I = 1; I <= Count; ++I) Rows->AddRow({I, "row " + std::to_string(I)});
  return Rows;
}

// A link that shows three records, like a three-row grid.
class TWindowLink : public TDataLink {
 public:
  int Changes = 0;
  int Scrolls = 0;

 protected:
  void DataSetChanged() override { ++Changes; }
  void DataSetScrolled(int) override { ++Scrolls; }
};

// The buffers hold consecutive rows around the active one, which is row
// Expected (1-based), and the link's window shows the active record.
void ExpectRingAt(TMemoryDataSet& Rows, TWindowLink& Link, int Expected) {
  // The ASSERT checks leave just this helper when they fail; the calling test goes on with its
  // next line.
  const std::vector<int> Ids = Rows.BufferedIds();
  ASSERT_FALSE(Ids.empty());
  ASSERT_LE(Ids.size(), 3u);
  // Starts at 1 because each id is compared with the one before it. A gap or a repeated row in the
  // ring shows up here.
  for (std::size_t I = 1; I < Ids.size(); ++I)
    EXPECT_EQ(Ids[I], Ids[I - 1] + 1) << "at " << Expected;
  EXPECT_EQ(Ids[static_cast<std::size_t>(Rows.ActiveIndex())], Expected);
  EXPECT_EQ(Rows.FieldByName("id")->AsInteger(), Expected);
  EXPECT_EQ(Rows.FieldByName("name")->AsString(), "row " + std::to_string(Expected));
  EXPECT_EQ(Rows.RecNo(), Expected);
  // The link keeps its own window over the buffers, so the position of the active record within it
  // is checked apart from the ring.
  EXPECT_GE(Link.ActiveRecord(), 0);
  EXPECT_LT(Link.ActiveRecord(), Link.RecordCount());
}

TEST(DataSetRing, ThreeBuffersScrolledBothWaysMatchTheRows) {
  auto Rows = NumberedRows(50);
  TDataSource Source(nullptr);
  Source.SetDataSet(Rows.get());
  TWindowLink Link;
  // Asks for three buffers before the link is attached. The dataset keeps as many as its link
  // wants, so opening it reads rows 1 to 3.
  Link.SetBufferCount(3);
  Link.SetDataSource(&Source);
  Rows->Open();
  ASSERT_EQ(Rows->BufferedIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(Rows->Bof());

  int At = 1;
  ExpectRingAt(*Rows, Link, At);
  // Next on row 50 does not move: it sets Eof and leaves the row active. The check therefore comes
  // after the call and before At is raised, and At stops at 50. The loop back works the same way
  // with Bof at row 1.
  while (true) {
    Rows->Next();
    if (Rows->Eof()) break;
    ExpectRingAt(*Rows, Link, ++At);
  }
  EXPECT_EQ(At, 50);
  ExpectRingAt(*Rows, Link, 50);  // Eof leaves the last record active
  while (true) {
    Rows->Prior();
    if (Rows->Bof()) break;
    ExpectRingAt(*Rows, Link, --At);
  }
  EXPECT_EQ(At, 1);

  // MoveBy returns how far it really went: 1 + 20 is row 21, 21 - 7 is row 14, and of the 100
  // asked for next just 36 remain before row 50.
  EXPECT_EQ(Rows->MoveBy(20), 20);
  ExpectRingAt(*Rows, Link, 21);
  EXPECT_EQ(Rows->MoveBy(-7), -7);
  ExpectRingAt(*Rows, Link, 14);
  EXPECT_EQ(Rows->MoveBy(100), 36);
  EXPECT_TRUE(Rows->Eof());
  ExpectRingAt(*Rows, Link, 50);
  Rows->First();
  ExpectRingAt(*Rows, Link, 1);
  Rows->Last();
  ExpectRingAt(*Rows, Link, 50);
  // Last fills the ring from the end backwards, so the active record sits in its last place.
  EXPECT_EQ(Rows->BufferedIds(), (std::vector<int>{48, 49, 50}));
  EXPECT_GT(Link.Scrolls, 0);
  Rows->Close();
}

TEST(DataSetRing, ResyncCentresTheRecordAndSurvivesItsDeletion) {
  auto Rows = NumberedRows(10);
  TDataSource Source(nullptr);
  Source.SetDataSet(Rows.get());
  TWindowLink Link;
  Link.SetBufferCount(3);
  Link.SetDataSource(&Source);
  Rows->Open();
  // A jump rebuilds the ring with the found row in the middle, here 5, 6, 7.
  ASSERT_TRUE(Rows->Locate("id", 6, {}));
  EXPECT_EQ(Rows->BufferedIds(), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(Rows->ActiveId(), 6);
  // The row after the deleted one becomes current, so 7 takes the place of 6.
  Rows->Delete();
  EXPECT_EQ(Rows->FieldByName("id")->AsInteger(), 7);
  Rows->Last();
  Rows->Delete();  // the last row: the record before it becomes current
  EXPECT_EQ(Rows->FieldByName("id")->AsInteger(), 9);
  // Ten rows less the two deleted, 6 and 10.
  EXPECT_EQ(Rows->RecordCount(), 8);
}

// Opens three numbered rows and notes each event by name in Log, so that a test can compare the
// whole sequence. The handlers are in place before Open, which therefore writes lines too; SetUp
// clears them at the end.
class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    Rows = NumberedRows(3);
    // Makes a handler that remembers which event it stands for, so one piece of code serves all
    // the dataset events.
    auto Note = [this](const char* Name) {
      return [this, Name](TDataSet*) { Log.push_back(Name); };
    };
    Rows->BeforeInsert = Note("BeforeInsert");
    Rows->AfterInsert = Note("AfterInsert");
    Rows->OnNewRecord = Note("OnNewRecord");
    Rows->BeforeEdit = Note("BeforeEdit");
    Rows->AfterEdit = Note("AfterEdit");
    Rows->BeforePost = Note("BeforePost");
    Rows->AfterPost = Note("AfterPost");
    Rows->BeforeCancel = Note("BeforeCancel");
    Rows->AfterCancel = Note("AfterCancel");
    Rows->BeforeDelete = Note("BeforeDelete");
    Rows->AfterDelete = Note("AfterDelete");
    Rows->BeforeScroll = Note("BeforeScroll");
    Rows->AfterScroll = Note("AfterScroll");
    Rows->Open();
    Source.SetDataSet(Rows.get());
    // Logs the state as a number. In these tests 1 is browsing, 2 editing and 3 inserting.
    Source.OnStateChange = [this](TObject*) {
      Log.push_back("state " + std::to_string(static_cast<int>(Source.State())));
    };
    // Handlers are set on the name field alone, so changing id leaves no line in the log.
    Rows->FieldByName("name")->OnChange = [this](TField*) { Log.push_back("name changed"); };
    // Runs before the change is announced but already reads the new value, hence "validate second"
    // followed by "name changed".
    Rows->FieldByName("name")->OnValidate = [this](TField* F) {
      Log.push_back("validate " + F->AsString());
    };
    Log.clear();
  }

  std::unique_ptr<TMemoryDataSet> Rows;
  TDataSource Source{nullptr};
  std::vector<std::string> Log;
};

TEST_F(Events, EditAndPostFireInOrder) {
  Rows->Next();
  // Drops the lines from moving to the second row.
  Log.clear();
  Rows->Edit();
  Rows->FieldByName("name")->SetAsString("second");
  EXPECT_TRUE(Rows->Modified());
  Rows->Post();
  // The state changes between the Before and the After event, so a BeforeEdit handler still finds
  // the dataset browsing. No scroll lines appear, as the record stays the same.
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeEdit", "state 2", "AfterEdit", "validate second",
                                           "name changed", "BeforePost", "state 1", "AfterPost"}));
  // RowValue counts rows from 0, so this is the second row.
  EXPECT_EQ(Rows->RowValue(1, "name").AsString(), "second");
  EXPECT_EQ(Rows->FieldByName("id")->AsInteger(), 2);
}

TEST_F(Events, InsertPostPlacesTheRowBeforeTheCurrentOne) {
  Rows->Next();
  Log.clear();
  // With row 2 current, the new row goes in at index 1 and the old row 2 moves down. It stays
  // current after the post, and the name that was never set is stored as null.
  Rows->Insert();
  Rows->FieldByName("id")->SetAsInteger(99);
  Rows->Post();
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeInsert", "state 3", "OnNewRecord", "AfterInsert",
                                           "BeforePost", "state 1", "AfterPost"}));
  ASSERT_EQ(Rows->RowCount(), 4);
  EXPECT_EQ(Rows->RowValue(1, "id").AsInteger(), 99);
  EXPECT_TRUE(Rows->RowValue(1, "name").IsNull());
  EXPECT_EQ(Rows->FieldByName("id")->AsInteger(), 99);
}

TEST_F(Events, AppendPostsAtTheEnd) {
  Rows->Append();
  Rows->FieldByName("id")->SetAsInteger(4);
  Rows->Post();
  // The fourth row: index 3 here, but record number 4 in the next check.
  EXPECT_EQ(Rows->RowValue(3, "id").AsInteger(), 4);
  EXPECT_EQ(Rows->RecNo(), 4);
}

TEST_F(Events, CancelOfAnInsertScrollsBackAndKeepsTheRows) {
  Rows->Next();
  Log.clear();
  Rows->Insert();
  Rows->FieldByName("name")->SetAsString("dropped");
  // Giving up an insert leaves the new record for the one that was current before, so it fires the
  // scroll events, which posting an edit does not. AfterCancel comes before AfterScroll.
  Rows->Cancel();
  EXPECT_EQ(Log,
            (std::vector<std::string>{"BeforeInsert", "state 3", "OnNewRecord", "AfterInsert",
                                      "validate dropped", "name changed", "BeforeCancel",
                                      "BeforeScroll", "state 1", "AfterCancel", "AfterScroll"}));
  EXPECT_EQ(Rows->RowCount(), 3);
  EXPECT_EQ(Rows->FieldByName("id")->AsInteger(), 2);
}

TEST_F(Events, DeleteFiresAroundTheScroll) {
  // The dataset is browsing before and after, so there is no state line. The row that follows the
  // deleted one becomes current, here id 2.
  Rows->Delete();
  EXPECT_EQ(Log, (std::vector<std::string>{"BeforeDelete", "BeforeScroll", "AfterDelete",
                                           "AfterScroll"}));
  EXPECT_EQ(Rows->RowCount(), 2);
  EXPECT_EQ(Rows->FieldByName("id")->AsInteger(), 2);
}

TEST_F(Events, ScrollingPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  Rows->Edit();
  Rows->FieldByName("name")->SetAsString("kept");
  Rows->Next();  // leaves edit mode by posting
  EXPECT_EQ(Rows->RowValue(0, "name").AsString(), "kept");
  // Nothing is changed this time, so moving on cancels the edit instead of posting it.
  Rows->Edit();
  Log.clear();
  Rows->Next();
  EXPECT_EQ(Log.front(), "BeforeCancel");
}

TEST_F(Events, PostErrorsRetryAbortSilentlyOrFail) {
  int Calls = 0;
  // The handler refers to this variable, so the test can change the answer later without setting a
  // new handler.
  TDataAction Answer = daRetry;
  Rows->OnPostError = [&](TDataSet*, EDatabaseError& E, TDataAction& Action) {
    ++Calls;
    EXPECT_STREQ(E.what(), "post failed");
    Action = Answer;
  };
  Rows->Edit();
  Rows->FieldByName("id")->SetAsInteger(10);
  // Makes the next two posts fail. Each failure calls the handler once, and the third try stores
  // the row, so Calls is 2 after a single Post.
  Rows->FailPosts = 2;
  Rows->Post();  // retried until it goes through
  EXPECT_EQ(Calls, 2);
  EXPECT_EQ(Rows->RowValue(0, "id").AsInteger(), 10);

  Rows->Edit();
  Rows->FieldByName("id")->SetAsInteger(11);
  Rows->FailPosts = 1;
  // Abort leaves Post with EAbort in place of the database error. The dataset stays in edit state,
  // with the 11 still in the field.
  Answer = daAbort;
  EXPECT_THROW(Rows->Post(), EAbort);
  EXPECT_EQ(Rows->State(), dsEdit);  // the edit stays open
  // With no handler the database error itself reaches the caller.
  Rows->OnPostError = nullptr;
  Rows->FailPosts = 1;
  EXPECT_THROW(Rows->Post(), EDatabaseError);
  // The set failure is used up by now and the edit is still open, so this post goes through with
  // the value entered before.
  Rows->Post();
  EXPECT_EQ(Rows->RowValue(0, "id").AsInteger(), 11);

  Rows->ReadOnlyRows = true;
  EXPECT_THROW(Rows->Edit(), EDatabaseError);
}

TEST(DataSetBookmarks, BookmarksReturnToTheirRowsAndCompareByPosition) {
  auto Rows = NumberedRows(30);
  Rows->Open();
  // From row 1 four steps lead to row 5, and ten more to row 15.
  Rows->MoveBy(4);
  const TBookmark Fifth = Rows->GetBookmark();
  Rows->MoveBy(10);
  const TBookmark Fifteenth = Rows->GetBookmark();
  EXPECT_EQ(Rows->CompareBookmarks(Fifth, Fifteenth), -1);
  EXPECT_EQ(Rows->CompareBookmarks(Fifteenth, Fifth), 1);
  // An empty bookmark sorts after a real one, and two empty ones are equal.
  EXPECT_EQ(Rows->CompareBookmarks(Fifth, TBookmark()), -1);
  EXPECT_EQ(Rows->CompareBookmarks(TBookmark(), TBookmark()), 0);
  Rows->Last();
  Rows->GotoBookmark(Fifth);
  EXPECT_EQ(Rows->FieldByName("id")->AsInteger(), 5);
  Rows->GotoBookmark(Fifteenth);
  // Deleting the row makes its bookmark invalid, so going to it raises an error. The bookmark of
  // row 5 is not affected.
  Rows->Delete();
  EXPECT_FALSE(Rows->BookmarkValid(Fifteenth));
  EXPECT_TRUE(Rows->BookmarkValid(Fifth));
  EXPECT_THROW(Rows->GotoBookmark(Fifteenth), EDatabaseError);
  Rows->SetBookmark(Fifth);
  EXPECT_EQ(Rows->RecNo(), 5);
  Rows->Close();
  // A closed dataset has no position and gives an empty bookmark.
  EXPECT_TRUE(Rows->GetBookmark().empty());
}

TEST(DataSetMasterDetail, TheDetailFollowsTheMasterRecord) {
  TMemoryDataSet Projects(nullptr, {{"projectID", ftInteger}, {"title", ftString, 20}});
  Projects.AddRow({1, "one"});
  Projects.AddRow({2, "two"});
  Projects.AddRow({3, "three"});
  TMemoryDataSet Activities(nullptr, {{"activityID", ftInteger}, {"projectID", ftInteger}});
  // The last two activities belong to project 3. Of the others, odd numbers go to project 2 and
  // even ones to project 1, so neighbouring rows differ and the filter has to skip rows.
  for (int I = 1; I <= 6; ++I) Activities.AddRow({I, (I + 1) / 2 == 3 ? 3 : (I % 2) + 1});
  // rows: 1->2, 2->1, 3->2, 4->1, 5->3, 6->3
  TDataSource MasterSource(nullptr);
  MasterSource.SetDataSet(&Projects);
  // Ties the two datasets by projectID. From here on the detail shows the rows whose value equals
  // that of the current master record.
  Activities.SetMaster(&MasterSource, "projectID", "projectID");
  Projects.Open();
  Activities.Open();
  // Walks the detail from its first row to the end and collects the ids. It moves the detail's
  // position, and the master must be placed before it is called.
  auto Ids = [&] {
    std::vector<int> Out;
    for (Activities.First(); !Activities.Eof(); Activities.Next())
      Out.push_back(Activities.FieldByName("activityID")->AsInteger());
    return Out;
  };
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
  // Counts the rows that belong to the master record, not all six.
  EXPECT_EQ(Activities.RecordCount(), 2);
  Projects.Next();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  Projects.Last();
  EXPECT_EQ(Ids(), (std::vector<int>{5, 6}));
  Activities.Append();
  EXPECT_EQ(Activities.FieldByName("projectID")->AsInteger(), 3);  // the master's value
  Activities.FieldByName("activityID")->SetAsInteger(7);
  Activities.Post();
  EXPECT_EQ(Ids(), (std::vector<int>{5, 6, 7}));
  // A master source that leads back to the detail is refused.
  TDataSource DetailSource(nullptr);
  DetailSource.SetDataSet(&Activities);
  EXPECT_TRUE(DetailSource.IsLinkedTo(&Activities) == false);
  // True because the activities take their master from this source. Giving it the activities as
  // dataset would make them their own master, so the next line is refused.
  EXPECT_TRUE(MasterSource.IsLinkedTo(&Activities));
  EXPECT_THROW(MasterSource.SetDataSet(&Activities), EDatabaseError);
  Projects.Close();  // the link goes inactive: every row shows again
  // The six rows from the start and the one appended above.
  EXPECT_EQ(Activities.RecordCount(), 7);
}

TEST(DataSetFieldLink, AnEditorEditsThroughItsFieldLink) {
  auto Rows = NumberedRows(3);
  Rows->Open();
  TDataSource Source(nullptr);
  Source.SetDataSet(Rows.get());
  TFieldDataLink Editor;
  std::string Shown;
  std::string Typed;
  int EditingChanges = 0;
  // Keeps what an edit control would show. The field can be missing while the link is not
  // connected, and then the text is empty.
  Editor.OnDataChange = [&](TObject*) { Shown = Editor.Field() ? Editor.Field()->Text() : ""; };
  Editor.OnEditingChange = [&](TObject*) { ++EditingChanges; };
  Editor.OnUpdateData = [&](TObject*) { Editor.Field()->SetText(Typed); };
  Editor.SetFieldName("name");
  // Connecting the link to the open dataset is enough to fill Shown; no move is needed.
  Editor.SetDataSource(&Source);
  EXPECT_EQ(Shown, "row 1");
  EXPECT_FALSE(Editor.Editing());

  // Without automatic editing, a request from the editor neither succeeds nor changes the state of
  // the dataset.
  Source.SetAutoEdit(false);
  EXPECT_FALSE(Editor.Edit());
  EXPECT_EQ(Rows->State(), dsBrowse);
  Source.SetAutoEdit(true);
  EXPECT_TRUE(Editor.Edit());  // the keystroke puts the dataset in edit state
  EXPECT_EQ(Rows->State(), dsEdit);
  EXPECT_EQ(EditingChanges, 1);
  Typed = "typed";
  // Marks the editor as holding text that the field does not have yet. Post then runs
  // OnUpdateData, which puts Typed into the field before the row is stored.
  Editor.Modified();
  Rows->Post();  // the editor's text reaches the field before the post
  EXPECT_EQ(Rows->RowValue(0, "name").AsString(), "typed");
  EXPECT_FALSE(Editor.Editing());
  Rows->Next();
  EXPECT_EQ(Shown, "row 2");

  // The dataset could still be edited, but a link to a read-only field refuses and leaves it
  // browsing.
  Rows->FieldByName("name")->SetReadOnly(true);
  EXPECT_FALSE(Editor.Edit());
  EXPECT_EQ(Rows->State(), dsBrowse);
}

TEST(DataSetControls, DisabledControlsHearOneChangeAtTheEnd) {
  auto Rows = NumberedRows(10);
  Rows->Open();
  TDataSource Source(nullptr);
  Source.SetDataSet(Rows.get());
  int Changes = 0;
  Source.OnDataChange = [&](TObject*, TField*) { ++Changes; };
  Rows->DisableControls();
  // Disabling is counted, so it takes two calls to EnableControls to undo. The five moves go
  // unheard, the first enable changes nothing, and the second sends a single notice.
  Rows->DisableControls();
  for (int I = 0; I < 5; ++I) Rows->Next();
  Rows->EnableControls();
  EXPECT_EQ(Changes, 0);
  Rows->EnableControls();
  EXPECT_EQ(Changes, 1);
  Rows->Next();
  EXPECT_EQ(Changes, 2);
}

TEST(DataSetCalcFields, CalculatedAndLookupFieldsFollowTheRecord) {
  TMemoryDataSet Rates(nullptr, {{"rateID", ftInteger}, {"perhour", ftCurrency}});
  // Currency counts ten-thousandths: these are 25.00 for rate 1 and 40.00 for rate 2.
  Rates.AddRow({1, Variant::FromCurrency(250000)});
  Rates.AddRow({2, Variant::FromCurrency(400000)});
  Rates.Open();

  TMemoryDataSet Work(nullptr, {{"hours", ftFloat}, {"rateID", ftInteger}});
  Work.AddRow({1.5, 2});
  Work.AddRow({2.0, 1});
  Work.FieldDefs().Update();
  // Creates the fields of the stored columns by hand, so that the lookup and calculated ones can
  // join them while the dataset is still closed.
  for (int I = 0; I < Work.FieldDefs().Count(); ++I) Work.FieldDefs().Items(I)->CreateField(&Work);
  auto* Rate = new TCurrencyField(&Work);
  Rate->SetFieldName("rate");
  Rate->SetFieldKind(fkLookup);
  Rate->SetLookupDataSet(&Rates);
  // The rateID of the current work row is searched for in Rates, and perhour of the row found
  // becomes the value of this field.
  Rate->KeyFields = "rateID";
  Rate->LookupKeyFields = "rateID";
  Rate->LookupResultField = "perhour";
  Rate->SetDataSet(&Work);
  auto* Total = new TFloatField(&Work);
  Total->SetFieldName("total");
  Total->SetFieldKind(fkCalculated);
  Total->SetDataSet(&Work);
  // Reads Rate, so the lookup value must be filled in before this handler runs.
  Work.OnCalcFields = [&](TDataSet* D) {
    Total->SetAsFloat(D->FieldByName("hours")->AsFloat() * Rate->AsFloat());
  };
  Work.Open();
  // A calculated field has no column in the store, hence -1 in place of a number from 1 up.
  EXPECT_EQ(Total->FieldNo(), -1);
  EXPECT_EQ(Rate->DisplayText(), "$40.00");
  // 1.5 hours at 40.00. The second row gives 2 times 25, which is 50, and 4 hours there give 100.
  EXPECT_DOUBLE_EQ(Total->AsFloat(), 60.0);
  Work.Next();
  EXPECT_DOUBLE_EQ(Total->AsFloat(), 50.0);
  Work.Edit();
  Work.FieldByName("hours")->SetAsFloat(4);  // recalculated on the change
  EXPECT_DOUBLE_EQ(Total->AsFloat(), 100.0);
  // Brings back the stored 2 hours, and the total has to follow without being set by the test.
  Work.Cancel();
  EXPECT_DOUBLE_EQ(Total->AsFloat(), 50.0);
  // A key that is not found gives null and no error.
  EXPECT_TRUE(Work.Lookup("rateID", 7, "hours").IsNull());
  EXPECT_EQ(Work.Lookup("rateID", 1, "hours").AsDouble(), 2.0);
  EXPECT_EQ(Work.RecNo(), 2);  // Lookup leaves the current record
}

TEST(DataSetOpen, EmptyDatasetsReadFieldsAsNullAndRefuseMisuse) {
  TMemoryDataSet Rows(nullptr, {{"id", ftInteger}, {"notes", ftString, 10}});
  EXPECT_THROW(Rows.Next(), EDatabaseError);  // closed
  Rows.Open();
  EXPECT_TRUE(Rows.IsEmpty());
  EXPECT_TRUE(Rows.Bof() && Rows.Eof());
  // With no row to read, fields give 0 or an empty string, while the variant still shows that the
  // value is null.
  EXPECT_EQ(Rows.FieldByName("id")->AsInteger(), 0);
  EXPECT_EQ(Rows.FieldByName("notes")->AsString(), "");
  EXPECT_TRUE(Rows.FieldByName("id")->AsVariant().IsNull());
  EXPECT_THROW(Rows.FieldByName("missing"), EDatabaseError);
  EXPECT_THROW(Rows.Delete(), EDatabaseError);
  EXPECT_THROW(Rows.FieldByName("id")->SetAsInteger(1), EDatabaseError);  // not editing
  Rows.Edit();  // empty: becomes an insert
  EXPECT_EQ(Rows.State(), dsInsert);
  Rows.FieldByName("id")->SetAsInteger(1);
  Rows.Post();
  // Posting the record that Edit had started as an insert leaves the dataset with one row.
  EXPECT_FALSE(Rows.IsEmpty());
  EXPECT_EQ(Rows.RecordCount(), 1);
  auto* Late = new TIntegerField(&Rows);
  Late->SetFieldName("late");
  // Fields join a dataset while it is closed. The refused field never became part of the dataset,
  // and the test frees it itself.
  EXPECT_THROW(Late->SetDataSet(&Rows), EDatabaseError);  // open dataset
  delete Late;
}

}  // namespace
}  // namespace vorlex

namespace vorlex {
namespace {

// Does no more than turn a flag on and off, which is enough to let the base class tell its
// clients.
class TStubConnection : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;

 protected:
  void DoConnect() override { FUp = true; }
  void DoDisconnect() override { FUp = false; }
  bool GetConnected() const override { return FUp; }

 private:
  bool FUp = false;
};

TEST(DataSetLoading, ActiveSetWhileLoadingOpensAtTheEndAndConnectionsListDataSets) {
  TStubConnection Connection(nullptr);
  // Declared outside the block so that the dataset outlives the loading scope and can be checked
  // afterwards.
  std::unique_ptr<TMemoryDataSet> Rows;
  {
    TLoadingScope Scope;
    Rows = std::make_unique<TMemoryDataSet>(nullptr, std::vector<TColumn>{{"id", ftInteger}});
    // While loading, the request to open is kept; the end of the scope carries it out.
    Rows->SetActive(true);
    EXPECT_FALSE(Rows->Active());
  }
  EXPECT_TRUE(Rows->Active());
  std::vector<bool> Told;
  // A dataset registered as a client also appears in the connection's list of datasets, counted
  // from 0. The callback gets true on opening and false on closing.
  Connection.RegisterClient(Rows.get(), [&](TCustomConnection*, bool Up) { Told.push_back(Up); });
  ASSERT_EQ(Connection.DataSetCount(), 1);
  EXPECT_EQ(Connection.DataSets(0), Rows.get());
  Connection.Open();
  Connection.Close();
  EXPECT_EQ(Told, (std::vector<bool>{true, false}));
  Connection.UnRegisterClient(Rows.get());
  EXPECT_EQ(Connection.DataSetCount(), 0);
}

TEST(DataSetSearch, LocateMovesOnlyWhenFoundAndHonoursItsOptions) {
  auto Rows = NumberedRows(5);
  Rows->Open();
  int AfterScrolls = 0;
  Rows->AfterScroll = [&](TDataSet*) { ++AfterScrolls; };
  // Case is ignored because the option says so. Without it "ROW 4" does not match "row 4", and the
  // position stays at 3.
  EXPECT_TRUE(Rows->Locate("name", "ROW 3", {loCaseInsensitive}));
  EXPECT_EQ(Rows->RecNo(), 3);
  EXPECT_FALSE(Rows->Locate("name", "ROW 4", {}));
  EXPECT_EQ(AfterScrolls, 1);  // none for the failed search
  // With the partial option "row" matches the start of each name, so the id decides and row 5 is
  // found.
  EXPECT_TRUE(Rows->Locate("name;id", VarArrayOf({"row", 5}), {loPartialKey}));
  EXPECT_EQ(Rows->RecNo(), 5);
  // An unknown field raises an error, while a value that is not found just returns false.
  EXPECT_THROW(Rows->Locate("nope", 1, {}), EDatabaseError);
}

}  // namespace
}  // namespace vorlex
