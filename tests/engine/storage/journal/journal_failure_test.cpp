// Flushes that fail on the way: a failed journal write leaves the tables as
// they were and raises; a failed table write after a complete journal is
// undone at once, the shared table's caches dropped and its headers reread
// (so the next change starts from what the files hold), while an exclusive
// table keeps the changes it acknowledged and writes them at its next flush.
#include <cerrno>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/journal/journal_fixture.h"

namespace vorlex::testing {
namespace {

class JournalFailureTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    CreateItems(*World->Database, "Items");
    Table = World->Open("Items");
    for (int i = 1; i <= 40; ++i) InsertItem(*Table, Cursor(), {"k" + std::to_string(i), i % 7});
  }
  TDataCursor& Cursor() { return World->CursorOf(Table); }

  // What another database object finds in the files.
  std::multiset<TItem> ItemsFromOutside() {
    TJournalWorld Other(Path());
    TDataTable* Fresh = Other.Open("Items");
    return VerifyItems(*Fresh, Other.CursorOf(Fresh));
  }

  TDataTable* Table = nullptr;
};

// The first write of an insert into a table with three indexes fails with a
// full disk; the next insert must neither carry two keys per index nor
// leave the failed record's unique key pointing at it.
TEST_F(JournalFailureTest, InsertAfterAFailedFirstWriteStartsFromTheFiles) {
  {
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC);
    EXPECT_EQ(ErrorCodeOf([&] { InsertItem(*Table, Cursor(), {"lost", 99}); }), VORLEX_WRITEERR);
  }
  EXPECT_EQ(Table->GetRecordCount(), 40) << "the failed change is gone from the cache too";
  const std::int32_t Record = InsertItem(*Table, Cursor(), {"next", 5});
  EXPECT_EQ(Record, 41);
  std::multiset<TItem> Expected = VerifyItems(*Table, Cursor());
  EXPECT_EQ(Expected.count({"lost", 99}), 0u);
  EXPECT_EQ(Expected.count({"next", 5}), 1u);
  Cursor().SetIndexPos(ByCode);
  EXPECT_FALSE(Cursor().SearchIndexKeys(CodeKey("lost", false, 0).data()));
  EXPECT_EQ(ItemsFromOutside(), Expected);
}

// Every write of one insert in turn fails: the first is the journal's, the
// others the table files'. Each time the files hold exactly what they held,
// no journal is left, and the table goes on from there.
TEST_F(JournalFailureTest, AFailureAtAnyWriteOfAFlushIsUndoneAtOnce) {
  const std::multiset<TItem> Before = VerifyItems(*Table, Cursor());
  const std::vector<std::string> Files = FileBytes("Items");
  int Failed = 0;
  for (int Nth = 1;; ++Nth) {
    int Code = 0;
    {
      OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileWrite", Nth, ENOSPC);
      Code = ErrorCodeOf([&] { InsertItem(*Table, Cursor(), {"new", 1}); });
    }
    if (Code == 0) break;
    ++Failed;
    ASSERT_EQ(Code, VORLEX_WRITEERR) << "write " << Nth;
    EXPECT_EQ(FileBytes("Items"), Files) << "write " << Nth;
    EXPECT_FALSE(Live(JournalOf("Items"))) << "write " << Nth;
    EXPECT_EQ(VerifyItems(*Table, Cursor()), Before) << "write " << Nth;
  }
  EXPECT_GE(Failed, 4) << "the journal, index pages, headers and the record";
  std::multiset<TItem> After = Before;
  After.insert({"new", 1});
  EXPECT_EQ(VerifyItems(*Table, Cursor()), After);
  EXPECT_FALSE(Live(JournalOf("Items")));
  EXPECT_EQ(ItemsFromOutside(), After);
}

// A failure while the journal is undone leaves the journal: the next opener
// (here: the next writer) undoes the flush from it.
TEST_F(JournalFailureTest, AJournalThatCouldNotBeUndoneIsUndoneByTheNextWriter) {
  const std::multiset<TItem> Before = VerifyItems(*Table, Cursor());
  const std::vector<std::string> Files = FileBytes("Items");
  {
    OSFailureInjection::Scope Disarm;
    // The journal and two table writes succeed; every write after fails,
    // those that would undo them too.
    OSFailureInjection::Arm("OSFileWrite", 4, EIO, OSFailureInjection::Always);
    EXPECT_EQ(ErrorCodeOf([&] { InsertItem(*Table, Cursor(), {"half", 2}); }), VORLEX_WRITEERR);
  }
  EXPECT_TRUE(Exists(JournalOf("Items")));
  EXPECT_NE(FileBytes("Items"), Files);
  EXPECT_EQ(ItemsFromOutside(), Before) << "an opener rolls the journal back";
  EXPECT_FALSE(Exists(JournalOf("Items")));
  EXPECT_EQ(FileBytes("Items"), Files);
  InsertItem(*Table, Cursor(), {"later", 3});
  std::multiset<TItem> After = Before;
  After.insert({"later", 3});
  EXPECT_EQ(VerifyItems(*Table, Cursor()), After);
}

class ExclusiveFailureTest : public JournalTest {};

// On an exclusive table the posts acknowledged before the failed flush stay
// cached and modified: the files are undone, the next flush writes them.
TEST_F(ExclusiveFailureTest, AcknowledgedChangesSurviveAFailedFlush) {
  CreateItems(*World->Database, "Items");
  TDataTable* Table = World->Open("Items", true);
  TDataCursor& Cursor = World->CursorOf(Table);
  std::multiset<TItem> Expected;
  for (int i = 1; i <= 30; ++i) {
    InsertItem(*Table, Cursor, {"e" + std::to_string(i), i});
    Expected.insert({"e" + std::to_string(i), i});
  }
  Table->FlushBuffers();
  for (int i = 31; i <= 60; ++i) {
    InsertItem(*Table, Cursor, {"e" + std::to_string(i), i}, false);
    Expected.insert({"e" + std::to_string(i), i});
  }
  const std::vector<std::string> Files = FileBytes("Items");
  for (int Nth : {1, 2, 3, 5}) {
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileWrite", Nth, ENOSPC);
    EXPECT_EQ(ErrorCodeOf([&] { Table->FlushBuffers(); }), VORLEX_WRITEERR) << Nth;
    EXPECT_EQ(FileBytes("Items"), Files) << Nth;
    EXPECT_EQ(VerifyItems(*Table, Cursor), Expected) << Nth;
  }
  Table->FlushBuffers();
  EXPECT_NE(FileBytes("Items"), Files);
  World.reset();
  TJournalWorld Other(Path());
  TDataTable* Fresh = Other.Open("Items");
  EXPECT_EQ(VerifyItems(*Fresh, Other.CursorOf(Fresh)), Expected);
}

}  // namespace
}  // namespace vorlex::testing
