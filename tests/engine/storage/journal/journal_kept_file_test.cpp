// A writer keeps its journal file open and empty between flushes. Writers
// killed there, or while another process handles the file meanwhile (opens
// the table, writes it, closes it, deletes or replaces the file), must leave
// nothing an opener mistakes for a rollback, and never a flush that no
// journal on disk guards.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "engine/storage/journal/journal_kill_point.h"
#include "tests/engine/storage/journal/journal_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

class JournalKeptFileTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    CreateItems(*World->Database, "Items");
    TDataTable* Table = World->Open("Items");
    for (int i = 1; i <= 20; ++i) InsertItem(*Table, World->CursorOf(Table), Item(i));
    Before = VerifyItems(*Table, World->CursorOf(Table));
    World.reset();
  }

  static TItem Item(int i) { return {"k" + std::to_string(i), i % 7}; }

  // Items as a fresh writer finds them (rolling back what a dead one left).
  std::multiset<TItem> ItemsNow() {
    TJournalWorld Reader(Path());
    TDataTable* Table = Reader.Open("Items");
    return VerifyItems(*Table, Reader.CursorOf(Table));
  }

  std::multiset<TItem> With(std::initializer_list<TItem> Items) const {
    std::multiset<TItem> Out = Before;
    Out.insert(Items);
    return Out;
  }

  std::multiset<TItem> Before;
};

// Inserts in a child that is killed (as kill -9 kills) between its flushes,
// or at KillStep of the last insert.
struct TChildRun {
  int Inserts = 1;
  int KillStep = 0;  // 0: killed after the last insert
  std::function<void(SecondProcess&)> BeforeLast = {};
};

int RunChild(const std::string& Where, const TChildRun& Run) {
  SecondProcess Child([&](SecondProcess& Self) {
    SetLockPauseFunction(&NoJournalPause);
    TJournalWorld Writer(Where);
    TDataTable* Table = Writer.Open("Items");
    try {
      for (int i = 1; i <= Run.Inserts; ++i) {
        if (i == Run.Inserts) {
          if (Run.BeforeLast) Run.BeforeLast(Self);
          ArmJournalKillPoint(Run.KillStep);
        }
        InsertItem(*Table, Writer.CursorOf(Table), {"new" + std::to_string(i), 100 + i});
      }
    } catch (const EVORLEXEngineError& E) {
      std::fprintf(stderr, "writer failed: %d\n", int(E.ErrorCode));
      return false;
    }
    ::kill(::getpid(), SIGKILL);
    return false;
  });
  return Child.Finish();
}

// Killed between flushes, the writer leaves its journal empty. Nothing is
// rolled back; a read-only opener (which must refuse a journal it cannot
// roll back) reads the table; the next close removes the file.
TEST_F(JournalKeptFileTest, AnEmptyJournalLeftByADeadWriterAsksForNoRollback) {
  ASSERT_EQ(RunChild(Path(), {.Inserts = 2}), 128);
  ASSERT_TRUE(Exists(JournalOf("Items")));
  EXPECT_FALSE(Live(JournalOf("Items")));
  const auto After = With({{"new1", 101}, {"new2", 102}});
  MakeReadOnly("Items");
  {
    TJournalWorld Reader(Path());
    TDataTable* Table = nullptr;
    ASSERT_NO_THROW(Table = Reader.Open("Items"));
    EXPECT_TRUE(Table->GetReadOnly());
    EXPECT_EQ(VerifyItems(*Table, Reader.CursorOf(Table)), After);
  }
  for (const char* Extension : {".dat", ".idx"})
    std::filesystem::permissions(Path() + "Items" + Extension, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  EXPECT_EQ(ItemsNow(), After);
  EXPECT_FALSE(Exists(JournalOf("Items")));
}

// Killed in its next flush after the file it kept lost its name (another
// process deleted it, or deleted it and made a new empty file there): the
// flush must be guarded by a journal at the name, and rolled back from it.
TEST_F(JournalKeptFileTest, AKeptFileThatLostItsNameIsNotWrittenAgain) {
  const std::string Journal = JournalOf("Items");
  const struct {
    const char* What;
    std::function<void()> Action;
  } Cases[] = {
      {"deleted", [&] { std::filesystem::remove(Journal); }},
      {"replaced",
       [&] {
         std::filesystem::remove(Journal);
         std::FILE* Made = std::fopen(Journal.c_str(), "wb");
         if (Made != nullptr) std::fclose(Made);
       }},
  };
  SaveFiles({"Items"});
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    RestoreFiles({"Items"});
    // Dies after the journal's write and one table write of the second insert.
    const int Status = RunChild(
        Path(),
        {.Inserts = 2, .KillStep = 3, .BeforeLast = [&](SecondProcess&) { Case.Action(); }});
    ASSERT_EQ(Status, 128);
    EXPECT_TRUE(Live(Journal)) << "the dead flush's journal is on disk";
    EXPECT_EQ(ItemsNow(), With({{"new1", 101}}));
    EXPECT_FALSE(Exists(Journal));
  }
}

// While the writer keeps its journal between flushes, another process opens
// the table, writes and closes it (its close must not take the file from the
// writer); the writer's next flush, killed half-way, is rolled back.
TEST_F(JournalKeptFileTest, AnotherWriterBetweenTheFlushesLeavesTheKeptJournalSafe) {
  const std::string Where = Path();
  SecondProcess Child([&](SecondProcess& Self) {
    SetLockPauseFunction(&NoJournalPause);
    TJournalWorld Writer(Where);
    TDataTable* Table = Writer.Open("Items");
    try {
      InsertItem(*Table, Writer.CursorOf(Table), {"new1", 101});
      Self.Ready();
      Self.WaitRelease();
      ArmJournalKillPoint(3);
      InsertItem(*Table, Writer.CursorOf(Table), {"new2", 102});
    } catch (const EVORLEXEngineError& E) {
      std::fprintf(stderr, "writer failed: %d\n", int(E.ErrorCode));
    }
    return false;
  });
  ASSERT_TRUE(Child.WaitReady());
  EXPECT_TRUE(Exists(JournalOf("Items")));
  EXPECT_FALSE(Live(JournalOf("Items")));
  {
    TJournalWorld Other(Path());
    TDataTable* Table = Other.Open("Items");
    InsertItem(*Table, Other.CursorOf(Table), {"other", 7});
  }
  EXPECT_TRUE(Exists(JournalOf("Items"))) << "the writer still holds it";
  EXPECT_FALSE(Live(JournalOf("Items")));
  EXPECT_EQ(Child.Finish(), 128);
  EXPECT_TRUE(Live(JournalOf("Items")));
  EXPECT_EQ(ItemsNow(), With({{"new1", 101}, {"other", 7}}));
  EXPECT_FALSE(Exists(JournalOf("Items")));
}

}  // namespace
}  // namespace vorlex::testing
