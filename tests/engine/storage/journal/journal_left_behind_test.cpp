// What happens to a journal that a writer left behind (a flush that failed
// and could not be undone stands for a dead writer) when the table is opened
// under another spelling, read-only, renamed or restored.
#include <cerrno>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/storage/journal/journal_fixture.h"

namespace vorlex::testing {
namespace {

class JournalLeftBehindTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    CreateItems(*World->Database, "Items");
    TDataTable* Table = World->Open("Items");
    for (int i = 1; i <= 30; ++i)
      InsertItem(*Table, World->CursorOf(Table), {"k" + std::to_string(i), i % 7});
  }

  // Leaves a half-written flush and its journal, and closes every table.
  // Answers what the table held before the flush.
  std::multiset<TItem> LeaveAJournal() {
    TDataTable* Table = World->Open("Items");
    const std::multiset<TItem> Before = VerifyItems(*Table, World->CursorOf(Table));
    Files = FileBytes("Items");
    {
      OSFailureInjection::Scope Disarm;
      // The journal and two table writes succeed; every write after fails,
      // those that would undo them too.
      OSFailureInjection::Arm("OSFileWrite", 4, EIO, OSFailureInjection::Always);
      EXPECT_EQ(ErrorCodeOf([&] {
                  InsertItem(*Table, World->CursorOf(Table), {"half", 2});
                }),
                VORLEX_WRITEERR);
    }
    World.reset();
    World = std::make_unique<TJournalWorld>(Path());
    EXPECT_TRUE(Exists(JournalOf("Items")));
    EXPECT_NE(FileBytes("Items"), Files) << "the files hold half a flush";
    return Before;
  }

  std::multiset<TItem> ItemsOf(const std::string& Name) {
    TJournalWorld Other(Path());
    TDataTable* Table = Other.Open(Name);
    return VerifyItems(*Table, Other.CursorOf(Table));
  }

  std::vector<std::string> Files;
};

// The journal has one name for every spelling of the table's name.
TEST_F(JournalLeftBehindTest, AnOpenerSpellingTheNameOtherwiseRollsItBack) {
  const std::multiset<TItem> Before = LeaveAJournal();
  EXPECT_EQ(ItemsOf("ITEMS"), Before);
  EXPECT_FALSE(Exists(JournalOf("Items")));
  EXPECT_EQ(FileBytes("Items"), Files);
}

// A read-only opener cannot roll back: it is refused, naming the journal,
// instead of reading the half-written pages; a writer then rolls it back.
TEST_F(JournalLeftBehindTest, AReadOnlyOpenerIsRefusedNamingTheJournal) {
  const std::multiset<TItem> Before = LeaveAJournal();
  MakeReadOnly("Items");
  {
    TJournalWorld Reader(Path());
    std::string Named;
    try {
      Reader.Open("Items");
      ADD_FAILURE() << "opened";
    } catch (const EVORLEXEngineError& Error) {
      EXPECT_EQ(Error.ErrorCode, VORLEX_OSEACCES);
      Named = Error.ErrorTableName;
    }
    EXPECT_EQ(Named, JournalOf("Items"));
  }
  EXPECT_TRUE(Exists(JournalOf("Items")));
  for (const char* Extension : {".dat", ".idx"})
    std::filesystem::permissions(Path() + "Items" + Extension, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  EXPECT_EQ(ItemsOf("Items"), Before);
  EXPECT_FALSE(Exists(JournalOf("Items")));
}

// The journal is rolled back before the files move: the renamed table is
// whole, and no journal is left under either name.
TEST_F(JournalLeftBehindTest, ARenameRollsTheJournalBackFirst) {
  const std::multiset<TItem> Before = LeaveAJournal();
  World->Database->RenameDataTable("Items", nullptr, "Moved", false);
  EXPECT_FALSE(Exists(JournalOf("Items")));
  EXPECT_FALSE(Exists(JournalOf("Moved")));
  EXPECT_EQ(FileBytes("Moved"), Files);
  EXPECT_EQ(ItemsOf("Moved"), Before);
}

// A rename onto a table that has a journal rolls that one back too, so that
// it is not applied to the files that take the table's place.
TEST_F(JournalLeftBehindTest, ARenameOntoATableWithAJournalLeavesNoneForTheNewFiles) {
  CreateItems(*World->Database, "Other");
  {
    TDataTable* Other = World->Open("Other");
    InsertItem(*Other, World->CursorOf(Other), {"other", 1});
  }
  const std::multiset<TItem> OtherItems = ItemsOf("Other");
  LeaveAJournal();
  World->Database->RenameDataTable("Other", nullptr, "Items", false);
  EXPECT_FALSE(Exists(JournalOf("Items")));
  EXPECT_EQ(ItemsOf("Items"), OtherItems);
}

// A restore replaces the table's files: the stale journal goes first, and
// is never applied to the restored files.
TEST_F(JournalLeftBehindTest, ARestoreLeavesNoStaleJournalOverTheRestoredFiles) {
  const std::string Backup = Path() + "items.bak";
  std::multiset<TItem> Kept;
  {
    TDataTable* Table = World->Open("Items");
    Kept = VerifyItems(*Table, World->CursorOf(Table));
    ASSERT_TRUE(World->Database->Backup(Backup, "", 0, {"Items"}, false, false));
    for (int i = 31; i <= 45; ++i)
      InsertItem(*Table, World->CursorOf(Table), {"k" + std::to_string(i), i % 7});
  }
  LeaveAJournal();
  ASSERT_TRUE(World->Database->Restore(Backup, {"Items"}, false, false));
  EXPECT_FALSE(Exists(JournalOf("Items")));
  EXPECT_EQ(ItemsOf("Items"), Kept);
}

}  // namespace
}  // namespace vorlex::testing
