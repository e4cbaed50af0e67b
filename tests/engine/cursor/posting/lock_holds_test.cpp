// A table read lock that a cursor's user takes keeps other writers out
// across the reads made under it: the unlocks that end those reads leave it
// in place, holds nest, and the last release lets the writers in. The other writer is a database of
// its own in this process, whose byte locks conflict with ours like another process's.
#include <gtest/gtest.h>

#include <functional>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/posting/posting_fixture.h"
#include "tests/support/fresh_engine.h"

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

TEST_F(LockHoldsTest, ClosingTheTableDropsItsHolds) {
  TDataCursor& Reader = OpenPosts();
  Reader.ReadLockTable();
  Walk(Reader);
  EXPECT_EQ(OtherInsert(), VORLEX_WRITELOCK);
  Cursors.clear();
  Database.reset();
  EXPECT_EQ(OtherInsert(), 0);
}

}  // namespace
}  // namespace vorlex::testing
