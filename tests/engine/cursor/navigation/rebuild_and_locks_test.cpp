// What survives other processes: a table whose index file was lost opens
// with its primary index rebuilt from the records, and no read leaves the
// table read lock behind, so that another process can write at once.
#include <unistd.h>

#include <cstdio>

#include "engine/foundation/engine/data_engine.h"
#include "tests/engine/cursor/navigation/navigation_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(NavigationTest, LostIndexFileIsRebuiltFromTheLiveRecords) {
  MakeItems();
  TModel Model;
  {
    TDataCursor& Writer = OpenItems();
    Model = Fill(Writer, 120, 5);
    Cursors.clear();
  }
  ASSERT_EQ(
      std::remove((Path() + "Items" + DataEngine().FileSettings().TableIndexExtension).c_str()), 0);

  TDataCursor& Cursor = OpenItems();
  EXPECT_EQ(Cursor.GetRecordCount(), static_cast<std::int32_t>(Model.size()));
  EXPECT_TRUE(Cursor.GetAutoPrimaryIndex());
  std::vector<std::int32_t> Seen;
  while (Cursor.GetNextRecord(nullptr) == 0) Seen.push_back(CurrentID(Cursor));
  EXPECT_EQ(Seen, Order(Model, PrimaryIndexSlot));

  // The rebuilt index is in the file: another open finds it as it is.
  Cursors.clear();
  TDataCursor& Again = OpenItems();
  EXPECT_EQ(Again.GetRecordCount(), static_cast<std::int32_t>(Model.size()));
  EXPECT_TRUE(Again.SetToRecordNumber(static_cast<std::int32_t>(Model.size())));
  EXPECT_EQ(CurrentID(Again), Seen.back());
}

TEST_F(NavigationTest, NoReadLeavesTheReadLockHeld) {
  MakeItems();
  TDataCursor& Writer = OpenItems();
  Fill(Writer, 30, 9);
  for (bool Strict : {false, true}) {
    SCOPED_TRACE(Strict);
    Session->SetStrictChangeDetection(Strict);
    TDataCursor& Cursor = OpenItems();
    Cursor.SetToBegin();
    Cursor.GetNextRecord(nullptr);
    Cursor.SetToRecordNumber(5);
    Cursor.GetCurrentRecord(nullptr);
    Cursor.SetIndexPos(PhysicalOrderPosition);
    Cursor.GetPriorRecord(nullptr);
    // A second process must get the write lock at its first try.
    EXPECT_TRUE(AskOtherProcess([](TDataDirectory& Own) {
      DataEngine().MutableTableSettings().TableWriteLockRetryCount = 1;
      TDataCursor Theirs(&Own, false);
      Theirs.SetTableName("Items");
      Theirs.OpenCursor();
      Insert(Theirs, 99);
      return true;
    }));
    // Under strict change detection the other process's record (the
    // highest ID) shows at the next read; otherwise only once the cache
    // reads from the files again.
    if (!Strict) continue;
    Cursor.SetIndexPos(PrimaryIndexSlot);
    Cursor.SetToEnd();
    EXPECT_EQ(Cursor.GetPriorRecord(nullptr), 0);
    std::int32_t Value = 0;
    bool IsNull = true;
    Cursor.GetPhysicalField(fCount, Cursor.GetCurrentRecordBuffer(), &Value, IsNull);
    EXPECT_EQ(Value, 99);
  }
}

}  // namespace
}  // namespace vorlex::testing
