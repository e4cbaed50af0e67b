// A table lock that a cursor's user takes keeps other writers out across the
// operations made under it: the read lock across reads, the write lock
// across this database's own appends, modifies and deletes. The unlocks
// that end those operations leave it in place, holds nest, and the last
// release lets the writers in. The other writer is a database of its own in
// this process, whose byte locks conflict with ours like another process's,
// or a real second process.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/posting/posting_fixture.h"
#include "tests/support/engine_errors.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

class LockHoldsTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    MakePosts();
    TDataCursor& Seed = OpenPosts();
    for (int i = 0; i < 20; ++i) {
      auto New = Row(Seed, i, "r" + std::to_string(i));
      Seed.AppendRecord(New.data());
    }
    Cursors.clear();
    // A refused table lock is reported at once.
    UseQuickRetries(Engine->Engine());
    OtherDatabase = OpenDatabase("Writer");
    Writer = std::make_unique<TDataCursor>(OtherDatabase.get(), false);
    Writer->SetTableName("Posts");
    Writer->OpenCursor();
  }
  void TearDown() override {
    Writer.reset();
    OtherDatabase.reset();
    PostingTest::TearDown();
  }

  // The error code of the other database's insert (0: it was stored).
  std::uint16_t OtherInsert() {
    auto New = RowOf(*Writer, NextCode++, "w");
    try {
      Writer->AppendRecord(New.data());
      return 0;
    } catch (const EVORLEXEngineError& Error) {
      return Error.ErrorCode;
    }
  }

  // Reads of every kind the cursor makes: index and physical walks, a
  // filter (whose preparation scans records) and a record count.
  static void ReadUnderHold(TDataCursor& Cursor) {
    Cursor.SetIndexName("ByCode");
    EXPECT_GE(Walk(Cursor).size(), 20u);
    Cursor.SetIndexPos(PhysicalOrderPosition);
    EXPECT_GE(Walk(Cursor).size(), 20u);
    TFilter* Filter = Cursor.AddFilter({.Text = "\"Code\" < 10"});
    Cursor.ActivateFilter(Filter);
    EXPECT_EQ(Walk(Cursor).size(), 10u);
    Cursor.DropFilter(Filter);
  }

  // A process of its own with the table open (the open reads it, which a
  // held write lock would refuse), waiting to ask once for the table's write
  // lock when it is finished; its Finish() is 0 when the answer is Expected
  // (0: granted; VORLEX_WRITELOCK: refused).
  std::unique_ptr<SecondProcess> OtherProcessAsking(int Expected) const {
    const std::string Where = Path();
    auto Other = std::make_unique<SecondProcess>([Where, Expected](SecondProcess& Self) {
      TScopedDataEngine Own;
      PrepareTestEngine(Own.Engine());
      UseQuickRetries(Own.Engine());
      TDataSession OwnSession(&Own.Engine());
      TDataDirectory OwnDatabase(&OwnSession, "Other", Where);
      TDataCursor Cursor(&OwnDatabase, false);
      Cursor.SetTableName("Posts");
      Cursor.OpenCursor();
      Self.Ready();
      Self.WaitRelease();
      const int Code = ErrorCodeOf([&] { Cursor.WriteLockTable(); });
      if (Code == 0) Cursor.WriteUnlockTable();
      return Code == Expected;
    });
    EXPECT_TRUE(Other->WaitReady());
    return Other;
  }

  std::unique_ptr<TDataDirectory> OtherDatabase;
  std::unique_ptr<TDataCursor> Writer;
  std::int32_t NextCode = 1000;
};

TEST_F(LockHoldsTest, AHeldReadLockOutlivesTheReadsMadeUnderIt) {
  for (const bool Strict : {false, true}) {
    SCOPED_TRACE(Strict ? "strict change detection" : "stamps only");
    Session->SetStrictChangeDetection(Strict);
    TDataCursor& Reader = OpenPosts();
    TDataCursor& Beside = OpenPosts();  // another cursor of the same database
    Reader.ReadLockTable();
    Reader.ReadLockTable();
    ReadUnderHold(Reader);
    ReadUnderHold(Beside);
    EXPECT_EQ(OtherInsert(), VORLEX_WRITELOCK);
    Reader.ReadUnlockTable();  // one of two holds
    Walk(Reader);
    EXPECT_EQ(OtherInsert(), VORLEX_WRITELOCK);
    Reader.ReadUnlockTable();
    EXPECT_EQ(OtherInsert(), 0);
    // Released without a hold: nothing to do, and no error.
    Reader.ReadUnlockTable();
    // The reads under a hold saw the table as it stood; the next one sees
    // the other database's inserts.
    EXPECT_EQ(Walk(Reader).size(), Contents().size());
    Cursors.clear();
  }
}

TEST_F(LockHoldsTest, AHeldWriteLockOutlivesThePostsMadeUnderIt) {
  auto AskingWhileHeld = OtherProcessAsking(VORLEX_WRITELOCK);
  TDataCursor& Caller = OpenPosts();
  TDataCursor& Beside = OpenPosts();  // another cursor of the same database
  Caller.SetIndexName("ByCode");
  Caller.WriteLockTable();
  Caller.WriteLockTable();
  // Each post takes and lets go of the write lock itself; after each one the
  // caller's lock must still keep the other writers out.
  const struct {
    const char* Label;
    std::function<void()> Post;
  } Posts[] = {
      {"append", [&] { Caller.AppendRecord(Row(Caller, 100, "new").data()); }},
      {"modify",
       [&] {
         auto Buffer = First(Caller);
         ASSERT_EQ(Caller.GetCurrentRecord(Buffer.data(), true), 0);
         std::int32_t Code = 50;
         Caller.PutField(pCode, Buffer.data(), &Code, false, false);
         Caller.ModifyRecord(Buffer.data());
       }},
      {"delete",
       [&] {
         auto Buffer = First(Caller);
         Caller.DeleteRecord(Buffer.data());
       }},
      {"another cursor's append", [&] { Beside.AppendRecord(Row(Beside, 101, "beside").data()); }},
      // A post that fails lets go of its own lock, but not of the caller's.
      {"refused duplicate key",
       [&] {
         EXPECT_EQ(ErrorCodeOf([&] { Caller.AppendRecord(Row(Caller, 5, "twice").data()); }),
                   VORLEX_KEYVIOL);
       }},
  };
  for (const auto& Case : Posts) {
    SCOPED_TRACE(Case.Label);
    Case.Post();
    EXPECT_EQ(OtherInsert(), VORLEX_WRITELOCK);
  }
  EXPECT_EQ(AskingWhileHeld->Finish(), 0);
  Caller.WriteUnlockTable();  // one of two holds
  Caller.AppendRecord(Row(Caller, 102, "more").data());
  EXPECT_EQ(OtherInsert(), VORLEX_WRITELOCK);
  Caller.WriteUnlockTable();
  EXPECT_EQ(OtherInsert(), 0);
  // Released without a hold: nothing to do, and no error.
  Caller.WriteUnlockTable();
  // Without a hold each post lets go of its lock again.
  Caller.AppendRecord(Row(Caller, 103, "after").data());
  EXPECT_EQ(OtherInsert(), 0);
  // 20 rows (codes 0 to 19): 0 became 50, 1 was deleted; four added here,
  // two by the other database.
  const std::vector<TRow> Rows = Contents();
  EXPECT_EQ(Rows.size(), 25u);
  const auto Has = [&](std::int32_t Code) {
    return std::any_of(Rows.begin(), Rows.end(), [&](const TRow& R) { return R.Code == Code; });
  };
  for (const std::int32_t Code : {50, 100, 101, 102, 103}) EXPECT_TRUE(Has(Code)) << Code;
  for (const std::int32_t Code : {0, 1}) EXPECT_FALSE(Has(Code)) << Code;
}

// Inside a transaction a post takes no table write lock of its own and keeps
// no undo of itself: its end must let go of nothing, also when it fails
// half-way, and the transaction's end alone lets the other writers in. The
// commit keeps exactly the posts that succeeded; the rollback none of them.
TEST_F(LockHoldsTest, PostsInsideATransactionLeaveTheLocksToItsEnd) {
  TDataCursor& Caller = OpenPosts();
  Caller.SetIndexName("ByCode");
  const std::vector<TRow> Before = Contents();
  const auto Posts = [&] {
    Caller.AppendRecord(Row(Caller, 100, "new").data());
    // Refused by the unique check, once as an insert and once as an update.
    EXPECT_EQ(ErrorCodeOf([&] { Caller.AppendRecord(Row(Caller, 5, "twice").data()); }),
              VORLEX_KEYVIOL);
    auto Buffer = First(Caller);
    ASSERT_EQ(Caller.GetCurrentRecord(Buffer.data(), true), 0);
    std::int32_t Code = 7;
    Caller.PutField(pCode, Buffer.data(), &Code, false, false);
    EXPECT_EQ(ErrorCodeOf([&] { Caller.ModifyRecord(Buffer.data()); }), VORLEX_KEYVIOL);
    Caller.CancelRecord();
    Buffer = First(Caller);
    ASSERT_EQ(Caller.GetCurrentRecord(Buffer.data(), true), 0);
    Code = 50;
    Caller.PutField(pCode, Buffer.data(), &Code, false, false);
    Caller.ModifyRecord(Buffer.data());
    Buffer = First(Caller);
    Caller.DeleteRecord(Buffer.data());
    EXPECT_NE(OtherInsert(), 0) << "the transaction keeps the other writers out";
  };

  // The rows but the other writer's (codes from 1000 on).
  const auto Ours = [&] {
    std::vector<TRow> Rows = Contents();
    std::erase_if(Rows, [](const TRow& R) { return R.Code >= 1000; });
    return Rows;
  };

  Database->StartTransaction(false);
  Posts();
  Database->RollbackTransaction(false);
  EXPECT_EQ(OtherInsert(), 0);
  EXPECT_EQ(Ours(), Before);

  Database->StartTransaction(false);
  Posts();
  Database->CommitTransaction();
  EXPECT_EQ(OtherInsert(), 0);
  // Code 0 became 50 and code 1 was deleted; 100 and the other writer's
  // rows after each end (1001, 1003: each refused try took a code) were
  // added.
  const std::vector<TRow> After = Contents();
  const auto Has = [&](std::int32_t Code) {
    return std::any_of(After.begin(), After.end(), [&](const TRow& R) { return R.Code == Code; });
  };
  EXPECT_EQ(After.size(), Before.size() + 2);
  for (const std::int32_t Code : {5, 7, 50, 100, 1001, 1003}) EXPECT_TRUE(Has(Code)) << Code;
  for (const std::int32_t Code : {0, 1, 1000, 1002}) EXPECT_FALSE(Has(Code)) << Code;
}

TEST_F(LockHoldsTest, ClosingTheTableDropsItsHolds) {
  const struct {
    const char* Label;
    void (TDataCursor::*Lock)();
  } Locks[] = {{"read lock", &TDataCursor::ReadLockTable},
               {"write lock", &TDataCursor::WriteLockTable}};
  for (const auto& Case : Locks) {
    SCOPED_TRACE(Case.Label);
    if (!Database) Database = OpenDatabase();
    TDataCursor& Holder = OpenPosts();
    (Holder.*Case.Lock)();
    (Holder.*Case.Lock)();
    Walk(Holder);
    EXPECT_EQ(OtherInsert(), VORLEX_WRITELOCK);
    Cursors.clear();
    Database.reset();
    EXPECT_EQ(OtherInsert(), 0);
  }
}

}  // namespace
}  // namespace vorlex::testing
