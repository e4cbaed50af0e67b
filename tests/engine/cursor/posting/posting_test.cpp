// Inserting, updating and deleting through a cursor: what the table holds
// afterwards by every index and physically, the triggers and the error
// event, the preparation rules as a post applies them, and the record-hash
// checks of optimistic and pessimistic editing.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/cursor/posting/posting_fixture.h"

namespace vorlex::testing {
namespace {

using TEvents = std::vector<TEvent>;

TEvent Trigger(int Kind, int Number) {
  return {"trigger", Kind, Number};
}
TEvent ErrorEvent(int Operation, int Number) {
  return {"error", Operation, Number};
}

TEST_F(PostingTest, InsertUpdateDeleteKeepEveryIndexInStepWithTheRecords) {
  MakePosts();
  TDataCursor& Cursor = OpenPosts();
  WatchEvents();
  for (const auto& [Code, Name] :
       std::vector<std::pair<int, std::string>>{{30, "carol"}, {10, "alice"}, {20, "bob"}}) {
    auto Buffer = Row(Cursor, Code, Name);
    Cursor.AppendRecord(Buffer.data());
    // The buffer learns its slot.
    EXPECT_EQ(TCursorRecords::GetRecordNo(Buffer.data()), Cursor.GetTotalRecordCount());
  }
  EXPECT_EQ(Contents(),
            (std::vector<TRow>{{30, "carol", 1, 1}, {10, "alice", 2, 2}, {20, "bob", 3, 3}}));
  EXPECT_EQ(Events, (TEvents{Trigger(0, -1), Trigger(1, 1), Trigger(0, -1), Trigger(1, 2),
                             Trigger(0, -1), Trigger(1, 3)}));

  // Update "alice": new code and name move her keys in both indexes.
  Events.clear();
  Cursor.SetIndexName("ByCode");
  std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
  ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
  const std::int32_t NewCode = 40;
  Cursor.PutField(pCode, Buffer.data(), &NewCode, false, false);
  Cursor.PutField(pName, Buffer.data(), "zed", false, false);
  Cursor.ModifyRecord(Buffer.data());
  EXPECT_EQ(Read(Cursor, Cursor.GetCurrentRecordBuffer()), (TRow{40, "zed", 2, 2}));
  EXPECT_EQ(Events, (TEvents{Trigger(2, 2), Trigger(3, 2)}));
  EXPECT_EQ(Contents(),
            (std::vector<TRow>{{30, "carol", 1, 1}, {40, "zed", 2, 2}, {20, "bob", 3, 3}}));

  // Delete "bob" (first by code now); its slot is reused by the next insert.
  Events.clear();
  Cursor.SetToBegin();
  ASSERT_EQ(Cursor.GetNextRecord(Buffer.data()), 0);
  ASSERT_EQ(Read(Cursor, Buffer.data()).Name, "bob");
  Cursor.DeleteRecord(Buffer.data());
  EXPECT_EQ(Events, (TEvents{Trigger(4, 3), Trigger(5, 3)}));
  EXPECT_EQ(Contents(), (std::vector<TRow>{{30, "carol", 1, 1}, {40, "zed", 2, 2}}));
  EXPECT_EQ(Cursor.GetTotalRecordCount(), 2);
  auto Again = Row(Cursor, 20, "bob");
  Cursor.AppendRecord(Again.data());
  EXPECT_EQ(TCursorRecords::GetRecordNo(Again.data()), 3);

  // Everything reached the files: a new database sees it.
  Cursors.clear();
  Database = OpenDatabase();
  EXPECT_EQ(Contents(),
            (std::vector<TRow>{{30, "carol", 1, 1}, {40, "zed", 2, 2}, {20, "bob", 4, 4}}));
}

// The rules a post applies, each case on a fresh table.
struct TRuleCase {
  const char* Name;
  std::function<void(std::vector<TFieldDefinition>&)> Rules;  // given to the fields
  std::function<void(PostingTest&, TDataCursor&)> Check;
};

class PostingRules : public PostingTest, public ::testing::WithParamInterface<TRuleCase> {};

TEST_P(PostingRules, Apply) {
  std::vector<TFieldDefinition> Fields = PostFields();
  if (GetParam().Rules) GetParam().Rules(Fields);
  MakePosts(Fields);
  GetParam().Check(*this, OpenPosts());
}

std::int32_t LastAutoInc(TDataCursor& Cursor) {
  return Cursor.GetTable()->GetLastAutoIncID();
}

int AppendCode(PostingTest& T, TDataCursor& Cursor, std::int32_t Code, const std::string& Name,
               std::int32_t Serial = 0) {
  auto Buffer = T.RowOf(Cursor, Code, Name, Serial);
  return ErrorCodeOf([&] { Cursor.AppendRecord(Buffer.data()); });
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PostingRules,
    ::testing::Values(
        TRuleCase{"AutoIncrementNullTakesNext", nullptr,
                  [](PostingTest& T, TDataCursor& C) {
                    EXPECT_EQ(AppendCode(T, C, 1, "a"), 0);
                    EXPECT_EQ(AppendCode(T, C, 2, "b"), 0);
                    EXPECT_EQ(LastAutoInc(C), 2);
                    EXPECT_EQ(T.Contents(), (std::vector<TRow>{{1, "a", 1, 1}, {2, "b", 2, 2}}));
                  }},
        TRuleCase{"AutoIncrementLargerRaisesSmallerLeaves", nullptr,
                  [](PostingTest& T, TDataCursor& C) {
                    EXPECT_EQ(AppendCode(T, C, 1, "a", 50), 0);
                    EXPECT_EQ(LastAutoInc(C), 50);
                    EXPECT_EQ(AppendCode(T, C, 2, "b", 7), 0);
                    EXPECT_EQ(LastAutoInc(C), 50);
                    EXPECT_EQ(AppendCode(T, C, 3, "c"), 0);
                    EXPECT_EQ(T.Contents(), (std::vector<TRow>{
                                                {1, "a", 50, 1}, {2, "b", 7, 2}, {3, "c", 51, 3}}));
                  }},
        TRuleCase{"KeyViolationKeepsTheCounters", nullptr,
                  [](PostingTest& T, TDataCursor& C) {
                    EXPECT_EQ(AppendCode(T, C, 1, "a"), 0);
                    const std::int32_t ID = C.GetTable()->GetLastRecordID();
                    const auto Error = ErrorOf([&] {
                      auto Buffer = T.RowOf(C, 1, "dup");
                      C.AppendRecord(Buffer.data());
                    });
                    ASSERT_TRUE(Error.has_value());
                    EXPECT_EQ(Error->ErrorCode, VORLEX_KEYVIOL);
                    EXPECT_EQ(Error->ErrorIndexName, "ByCode");
                    EXPECT_EQ(C.GetTable()->GetLastRecordID(), ID);
                    EXPECT_EQ(LastAutoInc(C), 1);
                    EXPECT_EQ(C.GetTotalRecordCount(), 1);
                  }},
        TRuleCase{"BlanksOnlyRequiredStringIsNull",
                  [](std::vector<TFieldDefinition>& F) { F[pName - 1].Required = 1; },
                  [](PostingTest& T, TDataCursor& C) {
                    EXPECT_EQ(AppendCode(T, C, 1, "   "), VORLEX_REQDERR);
                    EXPECT_EQ(AppendCode(T, C, 1, " x "), 0);
                  }},
        TRuleCase{"OneLetterMinimumRejectsEmptyString",
                  [](std::vector<TFieldDefinition>& F) { F[pName - 1].MinValue = "B"; },
                  [](PostingTest& T, TDataCursor& C) {
                    EXPECT_EQ(AppendCode(T, C, 1, ""), VORLEX_MINVALERR);
                    EXPECT_EQ(AppendCode(T, C, 1, "A"), VORLEX_MINVALERR);
                    EXPECT_EQ(AppendCode(T, C, 1, "B"), 0);
                  }},
        TRuleCase{"MaximumOnUpdate",
                  [](std::vector<TFieldDefinition>& F) { F[pCode - 1].MaxValue = "100"; },
                  [](PostingTest& T, TDataCursor& C) {
                    EXPECT_EQ(AppendCode(T, C, 100, "a"), 0);
                    std::vector<std::uint8_t> B = T.First(C);
                    ASSERT_EQ(C.GetCurrentRecord(B.data(), true), 0);
                    const std::int32_t Over = 101;
                    C.PutField(pCode, B.data(), &Over, false, false);
                    EXPECT_EQ(ErrorCodeOf([&] { C.ModifyRecord(B.data()); }), VORLEX_MAXVALERR);
                    // The edit stays: the post can be tried again with a valid value.
                    const std::int32_t Fine = 99;
                    C.PutField(pCode, B.data(), &Fine, false, false);
                    C.ModifyRecord(B.data());
                    EXPECT_EQ(T.Contents(), (std::vector<TRow>{{99, "a", 1, 1}}));
                  }},
        TRuleCase{"ReadOnlyCursorRefusesEveryWrite", nullptr,
                  [](PostingTest& T, TDataCursor& C) {
                    EXPECT_EQ(AppendCode(T, C, 1, "a"), 0);
                    std::vector<std::uint8_t> B = T.First(C);
                    C.Flags().ReadOnly = true;
                    EXPECT_EQ(AppendCode(T, C, 2, "b"), VORLEX_OSEACCES);
                    EXPECT_EQ(ErrorCodeOf([&] { C.ModifyRecord(B.data()); }), VORLEX_OSEACCES);
                    EXPECT_EQ(ErrorCodeOf([&] { C.DeleteRecord(B.data()); }), VORLEX_OSEACCES);
                    EXPECT_EQ(C.GetTotalRecordCount(), 1);
                  }}),
    [](const ::testing::TestParamInfo<TRuleCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PostingTest, RetryRepeatsTheBeforeTriggerAndStoresOnce) {
  MakePosts();
  TDataCursor& Cursor = OpenPosts();
  auto Added = Row(Cursor, 1, "a");
  Cursor.AppendRecord(Added.data());
  WatchEvents();
  AppendMendedOnRetry(Cursor, "b");
  EXPECT_EQ(Events, (TEvents{Trigger(0, -1), ErrorEvent(0, -1), Trigger(0, -1), Trigger(1, 2)}));
  EXPECT_EQ(Contents(), (std::vector<TRow>{{1, "a", 1, 1}, {2, "b", 2, 2}}));
}

// An insert hands its triggers the cursor's edit record as the old record:
// empty at the start of every try, whatever an edit or a trigger left in
// it, and empty again once the insert ends, with triggers or without.
TEST_F(PostingTest, AnInsertShowsAndLeavesTheEditRecordEmpty) {
  MakePosts();
  TDataCursor& Cursor = OpenPosts();
  auto Added = Row(Cursor, 1, "a");
  Cursor.AppendRecord(Added.data());
  std::uint8_t* Edit = Cursor.Records().GetEditRecord()->Bytes();
  const auto EditIsEmpty = [&] {
    return std::all_of(Edit, Edit + Cursor.GetRecordSize(), [](std::uint8_t B) { return B == 0; });
  };
  // What an edit begun and left would have left in it.
  const auto FillEdit = [&] { std::fill(Edit, Edit + Cursor.GetRecordSize(), std::uint8_t{0x33}); };

  WatchEvents();
  FillEdit();
  // The first try collides and the retry's trigger mends the code; each
  // trigger scribbles on the old record.
  std::vector<std::pair<int, bool>> Seen;
  OldRecordBody = [&](int Kind, std::uint8_t* Old) {
    Seen.emplace_back(Kind, std::all_of(Old, Old + Cursor.GetRecordSize(),
                                        [](std::uint8_t B) { return B == 0; }));
    std::fill(Old, Old + Cursor.GetRecordSize(), std::uint8_t{0x5A});
  };
  AppendMendedOnRetry(Cursor, "b");
  EXPECT_EQ(Events, (TEvents{Trigger(0, -1), ErrorEvent(0, -1), Trigger(0, -1), Trigger(1, 2)}));
  // The after trigger follows the before trigger of its try unchanged.
  EXPECT_EQ(Seen, (std::vector<std::pair<int, bool>>{{0, true}, {0, true}, {1, false}}));
  EXPECT_TRUE(EditIsEmpty());

  // Without triggers the edit record is emptied all the same, on success
  // and on failure.
  OldRecordBody = nullptr;
  Cursor.Flags().NoTriggers = true;
  FillEdit();
  auto Third = Row(Cursor, 3, "c");
  Cursor.AppendRecord(Third.data());
  EXPECT_TRUE(EditIsEmpty());
  FillEdit();
  auto Dup = Row(Cursor, 3, "dup");
  EXPECT_EQ(ErrorCodeOf([&] { Cursor.AppendRecord(Dup.data()); }), VORLEX_KEYVIOL);
  EXPECT_TRUE(EditIsEmpty());
  EXPECT_EQ(Contents(), (std::vector<TRow>{{1, "a", 1, 1}, {2, "b", 2, 2}, {3, "c", 3, 3}}));
}

TEST_F(PostingTest, ErrorEventAnswers) {
  MakePosts();
  TDataCursor& Cursor = OpenPosts();
  auto Added = Row(Cursor, 1, "a");
  Cursor.AppendRecord(Added.data());
  WatchEvents();
  auto Dup = Row(Cursor, 1, "dup");

  Answers = {1};  // abort: the silent exception
  EXPECT_THROW(Cursor.AppendRecord(Dup.data()), EAbort);
  Answers = {0};  // raise
  EXPECT_EQ(ErrorCodeOf([&] { Cursor.AppendRecord(Dup.data()); }), VORLEX_KEYVIOL);
  EXPECT_EQ(Events,
            (TEvents{Trigger(0, -1), ErrorEvent(0, -1), Trigger(0, -1), ErrorEvent(0, -1)}));

  // Update and delete report their record number; a failing after trigger
  // with a retry answer fires again but stores nothing twice.
  Events.clear();
  std::vector<std::uint8_t> Buffer = First(Cursor);
  ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
  int Failures = 0;
  TriggerBody = [&](int Kind, std::uint8_t*) {
    if (Kind == 3 && Failures++ == 0) throw std::runtime_error("after update");
  };
  Answers = {2};
  Cursor.PutField(pName, Buffer.data(), "b", false, false);
  Cursor.ModifyRecord(Buffer.data());
  EXPECT_EQ(Events, (TEvents{Trigger(2, 1), Trigger(3, 1), ErrorEvent(1, 1), Trigger(3, 1)}));

  Events.clear();
  TriggerBody = [](int Kind, std::uint8_t*) {
    if (Kind == 4) throw std::runtime_error("before delete");
  };
  Answers = {0};
  EXPECT_THROW(Cursor.DeleteRecord(Buffer.data()), std::runtime_error);
  EXPECT_EQ(Events, (TEvents{Trigger(4, 1), ErrorEvent(3, 1)}));
  EXPECT_EQ(Contents(), (std::vector<TRow>{{1, "b", 1, 1}}));
  TriggerBody = nullptr;

  // Without triggers nothing is called and a failure is raised as it is.
  Events.clear();
  Cursor.Flags().NoTriggers = true;
  Answers = {2};
  EXPECT_EQ(ErrorCodeOf([&] { Cursor.AppendRecord(Dup.data()); }), VORLEX_KEYVIOL);
  EXPECT_TRUE(Events.empty());
  Buffer = First(Cursor);
  Cursor.DeleteRecord(Buffer.data());
  EXPECT_TRUE(Contents().empty());
}

// A run of appends in a transaction finds each new key's place through
// the road the append before it kept in the index. A rollback of such a run
// takes every key back, and the run then repeated must write the very index
// file that the same appends write when each of them searches the index
// from its root (a read between them moves the index's cache).
TEST_F(PostingTest, AppendRunWritesTheIndexOfAppendsSearchingFromTheRoot) {
  MakeItems("Run");
  MakeItems("Apart");
  constexpr int Rows = 600;
  const auto Append = [](TDataCursor& Cursor, std::int32_t Count) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.InitRecord(Buffer.data());
    Cursor.PutField(fCount, Buffer.data(), &Count, false, false);
    Cursor.AppendRecord(Buffer.data());
  };
  const auto Counts = [](TDataCursor& Reader) {
    std::vector<std::int32_t> Seen;
    std::vector<std::uint8_t> Buffer(Reader.GetRecordSize(), 0);
    Reader.SetToBegin();
    while (Reader.GetNextRecord(Buffer.data()) == 0) {
      std::int32_t Count = 0;
      bool Null = false;
      Reader.GetField(fCount, Buffer.data(), &Count, Null);
      Seen.push_back(Count);
    }
    return Seen;
  };
  std::vector<std::int32_t> Expected(Rows);
  std::iota(Expected.begin(), Expected.end(), 1);

  TDataCursor& Run = NewCursor("Run");
  Run.OpenCursor();
  Database->StartTransaction(false);
  for (int N = 1; N <= Rows; ++N) Append(Run, N);
  Database->RollbackTransaction(false);
  TDataCursor& RunReader = NewCursor("Run");
  RunReader.OpenCursor();
  EXPECT_TRUE(Counts(RunReader).empty());
  Database->StartTransaction(false);
  for (int N = 1; N <= Rows; ++N) Append(Run, N);
  Database->CommitTransaction();
  EXPECT_EQ(Counts(RunReader), Expected);

  TDataCursor& Apart = NewCursor("Apart");
  Apart.OpenCursor();
  TDataCursor& ApartReader = NewCursor("Apart");
  ApartReader.OpenCursor();
  std::vector<std::uint8_t> Buffer(ApartReader.GetRecordSize(), 0);
  Database->StartTransaction(false);
  for (int N = 1; N <= Rows; ++N) {
    Append(Apart, N);
    ApartReader.SetToBegin();
    ASSERT_EQ(ApartReader.GetNextRecord(Buffer.data()), 0);
  }
  Database->CommitTransaction();
  EXPECT_EQ(Counts(ApartReader), Expected);

  Cursors.clear();
  Database.reset();
  const std::vector<std::uint8_t> Written = FileBytes("Run.idx");
  EXPECT_GT(Written.size(), 4096u) << "a tree of several pages";
  EXPECT_TRUE(Written == FileBytes("Apart.idx"));
}

// Two cursors of one process share the table: the second one's change is
// what another session's would be to the first.
TEST_F(PostingTest, OptimisticEditFailsWhenTheRecordChangedMeanwhile) {
  MakePosts();
  Session->SetLockProtocol(1);
  TDataCursor& Editor = OpenPosts();
  TDataCursor& Other = OpenPosts();
  auto Added = Row(Editor, 1, "a");
  Editor.AppendRecord(Added.data());

  std::vector<std::uint8_t> Buffer = First(Editor);
  ASSERT_EQ(Editor.GetCurrentRecord(Buffer.data(), true), 0);
  // No lock is taken: the other cursor may change the record.
  std::vector<std::uint8_t> Theirs = First(Other);
  ASSERT_EQ(Other.GetCurrentRecord(Theirs.data(), true), 0);
  Other.PutField(pName, Theirs.data(), "theirs", false, false);
  Other.ModifyRecord(Theirs.data());

  Editor.PutField(pName, Buffer.data(), "mine", false, false);
  EXPECT_EQ(ErrorCodeOf([&] { Editor.ModifyRecord(Buffer.data()); }), VORLEX_KEYORRECDELETED);
  // Beginning the edit with the stale image fails the same way.
  EXPECT_EQ(ErrorCodeOf([&] { Editor.GetCurrentRecord(Buffer.data(), true); }),
            VORLEX_KEYORRECDELETED);
  EXPECT_EQ(Contents(), (std::vector<TRow>{{1, "theirs", 1, 1}}));
  // A fresh edit goes through.
  Buffer = First(Editor);
  ASSERT_EQ(Editor.GetCurrentRecord(Buffer.data(), true), 0);
  Editor.PutField(pName, Buffer.data(), "mine", false, false);
  Editor.ModifyRecord(Buffer.data());
  EXPECT_EQ(Contents(), (std::vector<TRow>{{1, "mine", 1, 1}}));
}

TEST_F(PostingTest, StaleDeleteFailsUnderEitherProtocol) {
  MakePosts();
  TDataCursor& Cursor = OpenPosts();
  TDataCursor& Other = OpenPosts();
  auto Added = Row(Cursor, 1, "a");
  Cursor.AppendRecord(Added.data());
  std::vector<std::uint8_t> Stale = First(Cursor);

  std::vector<std::uint8_t> Theirs = First(Other);
  ASSERT_EQ(Other.GetCurrentRecord(Theirs.data(), true), 0);
  Other.PutField(pName, Theirs.data(), "b", false, false);
  Other.ModifyRecord(Theirs.data());

  for (std::uint8_t Protocol : {0, 1}) {
    Session->SetLockProtocol(Protocol);
    EXPECT_EQ(ErrorCodeOf([&] { Cursor.DeleteRecord(Stale.data()); }), VORLEX_KEYORRECDELETED);
  }
  EXPECT_EQ(Contents().size(), 1u);
  // The current image deletes it.
  std::vector<std::uint8_t> Fresh = First(Cursor);
  Cursor.DeleteRecord(Fresh.data());
  EXPECT_TRUE(Contents().empty());
}

TEST_F(PostingTest, PessimisticEditHoldsTheRecordAgainstOtherProcesses) {
  MakePosts();
  TDataCursor& Cursor = OpenPosts();
  auto Added = Row(Cursor, 1, "a");
  Cursor.AppendRecord(Added.data());
  std::vector<std::uint8_t> Buffer = First(Cursor);
  ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);

  auto TryEdit = [](TDataDirectory& Other) {
    TDataCursor Theirs(&Other, false);
    Theirs.SetTableName("Posts");
    Theirs.OpenCursor();
    std::vector<std::uint8_t> B(Theirs.GetRecordSize());
    Theirs.SetToBegin();
    if (Theirs.GetNextRecord(B.data()) != 0) return -1;
    return ErrorCodeOf([&] { Theirs.GetCurrentRecord(B.data(), true); });
  };
  EXPECT_TRUE(AskOtherProcess(
      [&](TDataDirectory& Other) { return TryEdit(Other) == VORLEX_RECLOCKFAILED; }));
  // The post releases the lock (UnlockAfter); then the other process may edit.
  Cursor.PutField(pName, Buffer.data(), "b", false, false);
  Cursor.ModifyRecord(Buffer.data());
  EXPECT_TRUE(AskOtherProcess([&](TDataDirectory& Other) { return TryEdit(Other) == 0; }));
  // A cancel releases it too.
  Buffer = First(Cursor);
  ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
  EXPECT_TRUE(AskOtherProcess(
      [&](TDataDirectory& Other) { return TryEdit(Other) == VORLEX_RECLOCKFAILED; }));
  Cursor.CancelRecord();
  EXPECT_TRUE(AskOtherProcess([&](TDataDirectory& Other) { return TryEdit(Other) == 0; }));
}

}  // namespace
}  // namespace vorlex::testing
