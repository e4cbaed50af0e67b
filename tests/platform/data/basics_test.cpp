// The library's basics: ownership and notification of components, the
// loading scope, collections, string lists, streams, variants, the prompt
// hooks and the connection switch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/os/convert_error.h"
#include "platform/data/collection.h"
#include "platform/data/component.h"
#include "platform/data/connection.h"
#include "platform/data/data_errors.h"
#include "platform/data/prompts.h"
#include "platform/data/stream.h"
#include "platform/data/strings.h"
#include "platform/data/variant.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

// The shared log behind the fixture. While a Basics test runs it points at the fixture's Log;
// outside one it is null, so TWatcher checks it before writing. Watchers and test connections
// append short lines in the order things happen, and a test compares the whole list, which checks
// the order of calls as well as the calls.
std::vector<std::string>* Journal = nullptr;

// A component that writes what happens to it into the journal.
class TWatcher : public TComponent {
 public:
  // The base constructor runs first and registers with the owner, so others hear of the insertion
  // before FLabel is set and before the component has a name. The new watcher does not log its own
  // insertion: during base construction its Notification override is not in force yet.
  TWatcher(TComponent* Owner, const std::string& Label) : TComponent(Owner), FLabel(Label) {
    ++Alive;
  }
  // Writes its line before the base destructor runs. The owner and the peers are told from the
  // base part, so "free a" comes ahead of "b -A" in the journal.
  ~TWatcher() override {
    --Alive;
    if (Journal) Journal->push_back("free " + FLabel);
  }
  bool SawLoadingInLoaded = false;
  // Watchers now in existence, counted across all instances. It must be back at 0 once an owner
  // has freed its components.
  static inline int Alive = 0;

 protected:
  // Lets the base do its own work first, then logs its label, a sign and the other component's
  // name: label b hearing of the removal of A gives "b -A". An unnamed component leaves nothing
  // after the sign, as in "b +".
  void Notification(TComponent* Component, TOperation Operation) override {
    TComponent::Notification(Component, Operation);
    if (Journal && Component != this)
      Journal->push_back(FLabel + (Operation == TOperation::opInsert ? " +" : " -") +
                         Component->Name());
  }
  void Loaded() override {
    // Read before the base call, so the test can tell that the component still counts as loading
    // when Loaded starts.
    SawLoadingInLoaded = IsLoading();
    TComponent::Loaded();
    if (Journal) Journal->push_back("loaded " + FLabel);
    // Thrown last, after the base call and the journal line, so a failing watcher still leaves
    // "loaded bad" behind.
    if (FLabel == "bad") throw EDatabaseError("bad load");
  }

 private:
  // Separate from the component's Name, so a watcher can be told apart in the journal even before
  // SetName or without it.
  std::string FLabel;
};

// Each test gets a fresh fixture and so an empty Log. TearDown clears the pointer after the test's
// locals are gone, so watchers on the stack can still write while they are destroyed.
class Basics : public ::testing::Test {
 protected:
  void SetUp() override { Journal = &Log; }
  void TearDown() override { Journal = nullptr; }
  std::vector<std::string> Log;
};

TEST_F(Basics, OwnerFreesItsComponentsLastFirstAndTellsThePeers) {
  auto* Owner = new TWatcher(nullptr, "owner");
  auto* A = new TWatcher(Owner, "a");
  A->SetName("A");
  auto* B = new TWatcher(Owner, "b");
  B->SetName("B");
  EXPECT_EQ(Owner->ComponentCount(), 2);
  EXPECT_EQ(Owner->FindComponent("b"), B);
  EXPECT_EQ(B->ComponentIndex(), 1);
  // Drops the lines written while building, so that the exact comparison below covers the deletion
  // alone.
  Log.clear();
  delete A;  // leaving the owner: the owner's components hear of it, then the owner
  EXPECT_EQ(Log, (std::vector<std::string>{"free a", "b -A", "owner -A"}));
  EXPECT_EQ(Owner->ComponentCount(), 1);
  Log.clear();
  auto* C = new TWatcher(Owner, "c");
  (void)C;
  // Three watchers are alive here: the owner, b and c. Deleting the owner must bring the count to
  // 0 without a separate delete for the other two.
  delete Owner;
  EXPECT_EQ(Log.front(), "b +");  // C was inserted unnamed
  EXPECT_EQ(TWatcher::Alive, 0);
}

TEST_F(Basics, NamesAreIdentifiersUniqueWithinTheOwner) {
  TWatcher Owner(nullptr, "owner");
  auto* A = new TWatcher(&Owner, "a");
  auto* B = new TWatcher(&Owner, "b");
  A->SetName("Work");
  // Names compare ignoring case, so "WORK" clashes with "Work" under the same owner.
  EXPECT_THROW(B->SetName("WORK"), EComponentError);
  // A digit may not come first, though it may follow a letter, as "Work2" shows.
  EXPECT_THROW(B->SetName("1x"), EComponentError);
  B->SetName("Work2");
  EXPECT_EQ(B->Name(), "Work2");
}

TEST_F(Basics, FreeNotificationReachesComponentsOfOtherOwners) {
  auto* Watching = new TWatcher(nullptr, "watching");
  auto* Watched = new TWatcher(nullptr, "watched");
  Watched->SetName("Target");
  // Neither component has an owner, so this request is what ties them together and brings the
  // "-Target" line when Watched is deleted.
  Watching->FreeNotification(Watched);
  Log.clear();
  delete Watched;
  EXPECT_EQ(Log, (std::vector<std::string>{"free watched", "watching -Target"}));
  Log.clear();
  delete Watching;  // the link is gone: nothing dangles
  EXPECT_EQ(Log, (std::vector<std::string>{"free watching"}));
}

TEST_F(Basics, LoadingScopeCallsLoadedInCreationOrderOnceAllAreMade) {
  TWatcher Owner(nullptr, "owner");
  // Declared outside the block because it is checked again after the scope has ended.
  TWatcher* First = nullptr;
  {
    // Components created while this object lives are in the loading state. Leaving the block ends
    // it and calls Loaded on them.
    TLoadingScope Scope;
    First = new TWatcher(&Owner, "first");
    auto* Gone = new TWatcher(&Owner, "gone");
    new TWatcher(&Owner, "second");
    EXPECT_TRUE(First->IsLoading());
    // The scope has to forget a component deleted before its end; otherwise it would call Loaded
    // on a destroyed object. The expected log has no line for "gone".
    delete Gone;
    Log.clear();
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"loaded first", "loaded second"}));
  EXPECT_TRUE(First->SawLoadingInLoaded);
  EXPECT_FALSE(First->IsLoading());
  EXPECT_FALSE(Owner.IsLoading());  // made before the scope
}

TEST_F(Basics, LoadingScopeLoadsEveryComponentThenRaisesTheFirstFailure) {
  TWatcher Owner(nullptr, "owner");
  // Declared after Owner, so it is destroyed first, while the owned components still exist.
  TLoadingScope Scope;
  // Made first, so that the line from "later" proves the scope carried on past the failure.
  new TWatcher(&Owner, "bad");
  auto* Later = new TWatcher(&Owner, "later");
  Log.clear();
  // Finish is called directly so that the held-back exception can reach the caller.
  EXPECT_THROW(Scope.Finish(), EDatabaseError);
  EXPECT_EQ(Log, (std::vector<std::string>{"loaded bad", "loaded later"}));
  EXPECT_FALSE(Later->IsLoading());
}

TEST_F(Basics, DesigningPassesToOwnedComponents) {
  TWatcher Owner(nullptr, "owner");
  auto* Child = new TWatcher(&Owner, "child");
  // Reaches the child that is already there; the one created afterwards picks the state up from
  // its owner.
  Owner.SetDesigning(true);
  EXPECT_TRUE(Child->IsDesigning());
  auto* Later = new TWatcher(&Owner, "later");
  EXPECT_TRUE(Later->IsDesigning());
}

class TNamed : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  std::string Text;
  void Assign(const TPersistent* Source) override {
    // The cast gives null for a source of another type and for a null source alike. Both go on to
    // the base, which raises EConvertError, as the last check of the collection test expects.
    if (auto* Other = dynamic_cast<const TNamed*>(Source)) {
      Text = Other->Text;
      return;
    }
    TCollectionItem::Assign(Source);
  }
};

class TCountingCollection : public TCollection {
 public:
  // The factory makes TNamed items, which is what allows the tests to static_cast the results of
  // Add, Insert and Items.
  TCountingCollection() : TCollection(ItemFactory<TNamed>()) {}
  int Updates = 0;

 protected:
  // Counts notices of change without looking at the item. Setting Text adds nothing, as it is a
  // plain member that tells nobody.
  void Update(TCollectionItem*) override { ++Updates; }
};

TEST_F(Basics, CollectionKeepsOrderIdsAndHoldsUpdatesBack) {
  TCountingCollection C;
  auto* A = static_cast<TNamed*>(C.Add());
  auto* B = static_cast<TNamed*>(C.Add());
  A->Text = "a";
  B->Text = "b";
  EXPECT_EQ(C.Updates, 2);
  // Until EndUpdate the count stays at 2, then a single notice makes it 3. Inserting at 0
  // meanwhile moves A to index 1 and B to index 2.
  C.BeginUpdate();
  auto* Front = static_cast<TNamed*>(C.Insert(0));
  Front->Text = "front";
  EXPECT_EQ(C.Updates, 2);
  C.EndUpdate();
  EXPECT_EQ(C.Updates, 3);
  EXPECT_EQ(Front->Index(), 0);
  EXPECT_EQ(B->Index(), 2);
  // The index of B has moved from 1 to 2, but its ID still finds it.
  EXPECT_EQ(C.FindItemID(B->ID()), B);
  // Deleting an item takes it out of its collection. Front and B remain at 0 and 1, so index 2 is
  // out of range.
  delete A;
  EXPECT_EQ(C.Count(), 2);
  EXPECT_THROW(C.Items(2), EListError);

  TCountingCollection Copy;
  // Fills Copy with items of its own and copies each Text through TNamed::Assign.
  Copy.Assign(&C);
  ASSERT_EQ(Copy.Count(), 2);
  EXPECT_EQ(static_cast<TNamed*>(Copy.Items(1))->Text, "b");
  EXPECT_THROW(Copy.Items(0)->Assign(nullptr), EConvertError);
}

TEST_F(Basics, StringListSortsFindsAndSplitsText) {
  TStringList L;
  int Changes = 0;
  L.OnChange = [&](TObject*) { ++Changes; };
  // One line ending of each kind: CR LF, LF and a lone CR. The last one closes "c" and does not
  // start an empty fourth line.
  L.SetText("b=2\r\nA=1\nc\r");
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(Changes, 1);  // one change for the whole text
  EXPECT_EQ(L.Values("B"), "2");
  // Setting an empty value removes the line, so the name is no longer found and b=2 and c remain.
  L.SetValue("a", "");
  EXPECT_EQ(L.IndexOfName("A"), -1);
  L.SetSorted(true);
  L.Add("B=3");
  EXPECT_EQ(L.Text(), "b=2\nB=3\nc\n");  // ASCII-folded order; equal texts kept in order
  int Index = 0;
  EXPECT_TRUE(L.Find("C", Index));
  EXPECT_EQ(Index, 2);
  // A sorted list chooses the place itself, so inserting at a given index is refused.
  EXPECT_THROW(L.Insert(0, "x"), EListError);
  L.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(L.Add("c"), EListError);

  TStringList Words;
  // The blank after the first comma is skipped, quotes keep "two words" together, and a doubled
  // quote stands for one. Writing it back quotes just the entries that need it.
  Words.SetCommaText("one, \"two words\",\"say \"\"hi\"\"\"");
  ASSERT_EQ(Words.Count(), 3);
  EXPECT_EQ(Words[2], "say \"hi\"");
  EXPECT_EQ(Words.CommaText(), "one,\"two words\",\"say \"\"hi\"\"\"");
}

TEST_F(Basics, MemoryAndFileStreamsMoveTheSameBytes) {
  testing::TempDir Dir;
  TMemoryStream M;
  const std::string Text = "0123456789";
  M.WriteBuffer(Text.data(), 10);
  // Reading three bytes from position 4 gives "456" and leaves the position at 7. Three bytes
  // remain, so the later request for five fails.
  M.SetPosition(4);
  char Out[3] = {};
  M.ReadBuffer(Out, 3);
  EXPECT_EQ(std::string(Out, 3), "456");
  EXPECT_THROW(M.ReadBuffer(Out, 5), EStreamError);
  M.SaveToFile(Dir / "m.bin");
  {
    // The block ends the exclusive hold on the file, so that it can be loaded again below.
    TFileStream F(Dir / "m.bin", fmOpenReadWrite | fmShareExclusive);
    EXPECT_EQ(F.Size(), 10);
    EXPECT_THROW(TFileStream(Dir / "m.bin", fmOpenRead), EStreamError);  // held exclusively
    // Cuts the file from ten bytes to its first six.
    F.SetSize(6);
  }
  TMemoryStream Back;
  Back.LoadFromFile(Dir / "m.bin");
  EXPECT_EQ(std::string(Back.Bytes().begin(), Back.Bytes().end()), "012345");
  TMemoryStream Copy;
  // A count of 0 asks for the whole source, here six bytes.
  EXPECT_EQ(Copy.CopyFrom(Back, 0), 6);
  EXPECT_EQ(Copy.Bytes(), Back.Bytes());
  EXPECT_THROW(TFileStream(Dir / "missing", fmOpenRead), EStreamError);
}

TEST_F(Basics, VariantKeepsUnassignedApartFromNull) {
  const Variant Empty;
  const Variant Null = Variant::Null();
  EXPECT_TRUE(Empty.IsEmpty());
  EXPECT_FALSE(Empty.IsNull());
  EXPECT_TRUE(Null.IsNull());
  EXPECT_FALSE(Empty == Null);
  EXPECT_TRUE(Empty.IsClear() && Null.IsClear());
  // Unassigned reads as 0 or an empty string, while null refuses both conversions.
  EXPECT_EQ(Empty.AsInteger(), 0);
  EXPECT_EQ(Empty.AsString(), "");
  EXPECT_THROW(Null.AsInteger(), EVariantError);
  EXPECT_THROW(Null.AsString(), EVariantError);
}

TEST_F(Basics, VariantConversionsFollowTheLocaleFreeTextRule) {
  TDateTime Moment = 0;
  ASSERT_TRUE(TryEncodeDate(2007, 1, 5, Moment));
  // Currency counts ten-thousandths, so 12345 is 1.2345. A date with no time part prints the date
  // alone, and adding 0.5, half a day, appends 12:00.
  struct TCase {
    Variant Value;
    std::string Text;
  } Cases[] = {
      {Variant(42), "42"},
      {Variant(std::int64_t{-9000000000}), "-9000000000"},
      {Variant(2.5), "2.5"},
      {Variant::FromCurrency(12345), "1.2345"},
      {Variant(true), "True"},
      {Variant::FromDateTime(Moment), "2007-01-05"},
      {Variant::FromDateTime(Moment + 0.5), "2007-01-05 12:00"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(C.Value.AsString(), C.Text);
  EXPECT_EQ(Variant("2.75").AsDouble(), 2.75);
  EXPECT_EQ(Variant("1.5").AsCurrency(), 15000);
  EXPECT_EQ(Variant(" 17 ").AsInteger(), 17);
  // 01:30 PM is 13.5 hours after midnight, and a date-time counts in days, hence 13.5 / 24.
  EXPECT_EQ(Variant("2007-01-05 01:30:00 PM").AsDateTime(), Moment + 13.5 / 24);
  EXPECT_EQ(Variant("true").AsBoolean(), true);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // halves to even
  EXPECT_THROW(Variant("abc").AsInteger(), EVariantError);
  // 2 to the power 40 does not fit a 32-bit integer and is refused, not cut off.
  EXPECT_THROW(Variant(std::int64_t{1} << 40).AsInteger(), EVariantError);
  const Variant Row = VarArrayOf({1, "x", Variant::Null()});
  EXPECT_EQ(Row.ArrayCount(), 3);
  EXPECT_TRUE(Row.ArrayItem(2).IsNull());
  EXPECT_THROW(Variant(1).ArrayCount(), EVariantError);
}

TEST_F(Basics, PromptsAnswerFalseWithoutHooksAndTheHandlerSkipsAborts) {
  std::string User = "u", Password = "p";
  EXPECT_FALSE(PromptPassword(nullptr));
  EXPECT_FALSE(PromptLogin(nullptr, User, Password));
  // Setting a hook returns the one before it. It is put back afterwards because hooks outlive the
  // test that sets them.
  const TPasswordPrompt Old = SetPasswordPrompt([](TObject*) { return true; });
  EXPECT_TRUE(PromptPassword(nullptr));
  SetPasswordPrompt(Old);

  int Handled = 0;
  const TExceptionHandler OldHandler =
      SetExceptionHandler([&](TObject*, std::exception_ptr) { ++Handled; });
  // The abort is caught and passed on like any other exception, but the handler does not see it.
  // The database error after it is reported, so Handled ends at 1.
  try {
    Abort();
  } catch (...) {
    HandleException(nullptr, std::current_exception());
  }
  HandleException(nullptr, std::make_exception_ptr(EDatabaseError("shown")));
  EXPECT_EQ(Handled, 1);
  // The handler refers to the local Handled, so it must be gone before the test returns.
  SetExceptionHandler(OldHandler);
}

TEST_F(Basics, DatabaseErrorNamesTheComponent) {
  TWatcher Table(nullptr, "table");
  Table.SetName("Activity");
  try {
    DatabaseErrorFmt("Field '%s' not found", {"notes"}, &Table);
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "Activity: Field 'notes' not found");
  }
  // Arguments are given as text and used in turn, for %d as well as %s; a doubled percent sign
  // prints one.
  EXPECT_EQ(FormatText("%s is %d%%", {"rate", "5"}), "rate is 5%");
}

class TTestConnection : public TCustomConnection {
 public:
  using TCustomConnection::TCustomConnection;
  bool FailConnect = false;

 protected:
  // Logs the attempt before it can fail. After a failure FUp is still false, so the connection
  // does not report itself as up.
  void DoConnect() override {
    Journal->push_back("connect");
    if (FailConnect) throw EDatabaseError("no");
    FUp = true;
  }
  void DoDisconnect() override {
    Journal->push_back("disconnect");
    FUp = false;
  }
  bool GetConnected() const override { return FUp; }

 private:
  bool FUp = false;
};

TEST_F(Basics, ConnectionSwitchFiresEventsAndTellsClients) {
  TTestConnection C(nullptr);
  C.BeforeConnect = [&](TObject*) { Log.push_back("before connect"); };
  C.AfterConnect = [&](TObject*) { Log.push_back("after connect"); };
  C.BeforeDisconnect = [&](TObject*) { Log.push_back("before disconnect"); };
  C.AfterDisconnect = [&](TObject*) { Log.push_back("after disconnect"); };
  int Client = 0;
  C.RegisterClient(reinterpret_cast<TObject*>(&Client), [&](TCustomConnection*, bool Up) {
    Log.push_back(Up ? "client up" : "client down");
  });
  // Clients hear "up" once the connection is made but before AfterConnect, and "down" before it is
  // dropped, so they can still use it while they let go.
  C.Open();
  C.Open();  // unchanged: nothing
  C.Close();
  EXPECT_EQ(Log, (std::vector<std::string>{"before connect", "connect", "client up",
                                           "after connect", "before disconnect", "client down",
                                           "disconnect", "after disconnect"}));
  C.UnRegisterClient(reinterpret_cast<TObject*>(&Client));
  EXPECT_EQ(C.DataSetCount(), 0);
}

TEST_F(Basics, ConnectedSetWhileLoadingConnectsInLoaded) {
  TLoadingScope Scope;
  auto Conn = std::make_unique<TTestConnection>(nullptr);
  // While loading, the wish is kept but not carried out; Finish then connects through Loaded.
  Conn->SetConnected(true);
  EXPECT_FALSE(Conn->Connected());
  Scope.Finish();
  EXPECT_TRUE(Conn->Connected());

  TLoadingScope Failing;
  auto Bad = std::make_unique<TTestConnection>(nullptr);
  Bad->FailConnect = true;
  Bad->SetConnected(true);
  // A connection that fails in Loaded brings its error out through Finish.
  EXPECT_THROW(Failing.Finish(), EDatabaseError);
}

}  // namespace
}  // namespace vorlex
