// Writers killed (SIGKILL) after every single write of a change: a journal
// write, a table write, the journal's deletion. The next opener rolls back
// what a dead writer left, and every table verifies with each change wholly
// there or wholly absent, across tables too.
#include <cstdio>
#include <random>

#include "engine/storage/journal/journal_kill_point.h"
#include "tests/engine/storage/journal/journal_fixture.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

using TTableItems = std::map<std::string, std::multiset<TItem>>;
using TWork = std::function<void(TJournalWorld&, std::map<std::string, TDataTable*>&)>;

class JournalCrashTest : public JournalTest {
 protected:
  // Items of every table, verified, as a fresh opener finds them.
  // A dead writer may leave its journal emptied after its last flush; the
  // opener leaves that alone, and its close removes it (unless this test's
  // own world still keeps it for its next flush).
  TTableItems ItemsOf(const std::vector<std::string>& Tables) {
    TTableItems Out;
    {
      TJournalWorld Reader(Path());
      for (const std::string& Name : Tables) {
        TDataTable* Table = Reader.Open(Name);
        Out[Name] = VerifyItems(*Table, Reader.CursorOf(Table));
        EXPECT_FALSE(Live(JournalOf(Name))) << Name;
      }
    }
    for (const std::string& Name : Tables)
      EXPECT_FALSE(World ? Live(JournalOf(Name)) : Exists(JournalOf(Name))) << Name;
    return Out;
  }

  // Runs Work in a child process that is killed at its first, second, ...
  // step until one run ends on its own; after each run the tables must hold
  // Before or After, all of them the same one. Answers the runs killed.
  int KillAtEveryStep(const std::vector<std::string>& Tables, const TWork& Work,
                      const TTableItems& Before, const TTableItems& After) {
    World.reset();
    SaveFiles(Tables);
    int Killed = 0;
    for (int Step = 1; Step < 400; ++Step) {
      RestoreFiles(Tables);
      const int Status = RunChild(Tables, Work, Step);
      EXPECT_TRUE(Status == 0 || Status == 128) << "step " << Step << ": status " << Status;
      const TTableItems Found = ItemsOf(Tables);
      if (Status == 0) {
        EXPECT_EQ(Found, After) << "the run that was not killed";
        return Killed;
      }
      ++Killed;
      EXPECT_TRUE(Found == Before || Found == After) << "killed at step " << Step;
      if (::testing::Test::HasFailure()) return Killed;
    }
    ADD_FAILURE() << "the work never ended on its own";
    return Killed;
  }

  // Work in a child with its own engine; killed at step KillStep (0: never).
  int RunChild(const std::vector<std::string>& Tables, const TWork& Work, int KillStep) {
    const std::string Where = Path();
    SecondProcess Child([&](SecondProcess&) {
      SetLockPauseFunction(&NoJournalPause);
      TJournalWorld Writer(Where);
      std::map<std::string, TDataTable*> Open;
      for (const std::string& Name : Tables) Open[Name] = Writer.Open(Name);
      ArmJournalKillPoint(KillStep);
      try {
        Work(Writer, Open);
      } catch (const EVORLEXEngineError& E) {
        // Seen in the parent's log when the work fails.
        std::fprintf(stderr, "writer failed: %d\n", int(E.ErrorCode));
        return false;
      }
      ArmJournalKillPoint(0);
      return true;
    });
    return Child.Finish();
  }

  // Makes table Name with Count items ("i1", 1), ("i2", 2), ...
  void MakeTable(const std::string& Name, int Count) {
    CreateItems(*World->Database, Name);
    TDataTable* Table = World->Open(Name);
    for (int i = 1; i <= Count; ++i) InsertItem(*Table, World->CursorOf(Table), Item(i));
  }
  static TItem Item(int i) { return {"i" + std::to_string(i), i * 3 % 11}; }
};

TEST_F(JournalCrashTest, InsertThatSplitsPages) {
  // The first insert that needs a new index page, found on a trial table.
  int Split = 0;
  {
    CreateItems(*World->Database, "Trial");
    TDataTable* Trial = World->Open("Trial");
    for (int i = 1; Split == 0 && i < 500; ++i) {
      const std::int32_t Pages = Trial->GetPhysicalPagesUsed();
      InsertItem(*Trial, World->CursorOf(Trial), Item(i));
      if (i > 1 && Trial->GetPhysicalPagesUsed() > Pages) Split = i;
    }
  }
  ASSERT_GT(Split, 1);
  MakeTable("Items", Split - 1);
  const TTableItems Before = ItemsOf({"Items"});
  TTableItems After = Before;
  After["Items"].insert(Item(Split));
  const int Killed = KillAtEveryStep(
      {"Items"},
      [&](TJournalWorld& W, auto& Open) {
        InsertItem(*Open["Items"], W.CursorOf(Open["Items"]), Item(Split));
      },
      Before, After);
  EXPECT_GE(Killed, 6);
}

TEST_F(JournalCrashTest, UpdateOfEveryKey) {
  MakeTable("Items", 60);
  const TTableItems Before = ItemsOf({"Items"});
  TTableItems After = Before;
  After["Items"].erase(After["Items"].find(Item(7)));
  After["Items"].insert({"zz", 1000});
  const int Killed = KillAtEveryStep(
      {"Items"},
      [&](TJournalWorld& W, auto& Open) {
        UpdateItem(*Open["Items"], W.CursorOf(Open["Items"]), 7, {"zz", 1000});
      },
      Before, After);
  EXPECT_GE(Killed, 4);
}

// One transaction changes old records on either side of many appended ones:
// the journal keeps images of the old blocks only (the appended ones go
// when the files are cut back), and a writer killed at any write leaves the
// old records as they were and none of the new.
TEST_F(JournalCrashTest, ATransactionChangingOldRecordsAndAppendingMany) {
  MakeTable("Items", 20);
  const TTableItems Before = ItemsOf({"Items"});
  TTableItems After = Before;
  for (const int Record : {2, 19}) {
    After["Items"].erase(After["Items"].find(Item(Record)));
    After["Items"].insert({"c" + std::to_string(Record), 700 + Record});
  }
  for (int i = 21; i <= 120; ++i) After["Items"].insert(Item(i));
  const int Killed = KillAtEveryStep(
      {"Items"},
      [&](TJournalWorld& W, auto& Open) {
        TDataTable& Table = *Open["Items"];
        W.Database->StartTransaction(false);
        UpdateItem(Table, W.CursorOf(&Table), 2, {"c2", 702});
        for (int i = 21; i <= 120; ++i) InsertItem(Table, W.CursorOf(&Table), Item(i));
        UpdateItem(Table, W.CursorOf(&Table), 19, {"c19", 719});
        W.Database->CommitTransaction();
      },
      Before, After);
  EXPECT_GE(Killed, 3);
}

// A reader that kept the table open while a writer died in the middle of
// its flush rolls the journal back when it next takes the read lock.
TEST_F(JournalCrashTest, AReaderThatKeptTheTableOpenFindsTheDeadWritersJournal) {
  MakeTable("Items", 30);
  World.reset();
  const TTableItems Before = ItemsOf({"Items"});
  TJournalWorld Reader(Path());
  TDataTable* Table = Reader.Open("Items");
  EXPECT_EQ(VerifyItems(*Table, Reader.CursorOf(Table)), Before.at("Items"));
  // Killed after its first table write.
  const int Status = RunChild(
      {"Items"},
      [&](TJournalWorld& W, auto& Open) {
        InsertItem(*Open["Items"], W.CursorOf(Open["Items"]), {"dead", 1});
      },
      4);
  EXPECT_EQ(Status, 128);
  ASSERT_TRUE(Exists(JournalOf("Items")));
  EXPECT_TRUE(Table->ReadLockTable());
  EXPECT_FALSE(Exists(JournalOf("Items")));
  EXPECT_EQ(VerifyItems(*Table, Reader.CursorOf(Table)), Before.at("Items"));
}

// One table in a transaction of its own, then two tables in one: the
// commit over both is one unit.
TEST_F(JournalCrashTest, CommitsOfOneAndOfTwoTables) {
  MakeTable("A", 30);
  MakeTable("B", 50);
  for (const std::vector<std::string>& Listed :
       {std::vector<std::string>{"A"}, std::vector<std::string>{"A", "B"}}) {
    World.reset();
    const TTableItems Before = ItemsOf({"A", "B"});
    // Codes of their own: the first round's items stay in A.
    const TItem First{"t" + std::to_string(Listed.size()) + "a", 500};
    const TItem Second{"t" + std::to_string(Listed.size()) + "b", 501};
    TTableItems After = Before;
    for (const std::string& Name : Listed) {
      After[Name].insert(First);
      After[Name].insert(Second);
    }
    const int Killed = KillAtEveryStep(
        {"A", "B"},
        [&](TJournalWorld& W, auto& Open) {
          W.Database->StartTransaction(false, &Listed);
          for (const std::string& Name : Listed) {
            InsertItem(*Open[Name], W.CursorOf(Open[Name]), First);
            InsertItem(*Open[Name], W.CursorOf(Open[Name]), Second);
          }
          W.Database->CommitTransaction();
        },
        Before, After);
    EXPECT_GE(Killed, 3 * static_cast<int>(Listed.size())) << Listed.size() << " tables";
  }
}

// A writer loops small transactions over two tables (every other one over
// the whole database) and is killed at a random step; after each kill both
// tables verify and hold the same items: every transaction wholly there or
// wholly absent, and the next writer goes on from there.
TEST_F(JournalCrashTest, WriterKilledAtRandomInALoopOfTransactions) {
  MakeTable("A", 10);
  MakeTable("B", 10);
  World.reset();
  std::mt19937 Random(20261212);
  std::size_t Last = 10;
  for (int Round = 0; Round < 6; ++Round) {
    const int Step = std::uniform_int_distribution<int>(1, 250)(Random);
    const int Status = RunChild(
        {"A", "B"},
        [&](TJournalWorld& W, auto& Open) {
          const std::vector<std::string> Listed = {"A", "B"};
          for (int i = static_cast<int>(Open["A"]->GetRecordCount()) + 1;; ++i) {
            W.Database->StartTransaction(false, i % 2 == 0 ? &Listed : nullptr);
            for (const std::string& Name : Listed)
              InsertItem(*Open[Name], W.CursorOf(Open[Name]), Item(i));
            W.Database->CommitTransaction();
          }
        },
        Step);
    EXPECT_EQ(Status, 128) << "round " << Round;
    const TTableItems Found = ItemsOf({"A", "B"});
    EXPECT_EQ(Found.at("A"), Found.at("B")) << "round " << Round << ", step " << Step;
    EXPECT_GE(Found.at("A").size(), Last);
    Last = Found.at("A").size();
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(Last, 10u) << "some transactions committed";
}

}  // namespace
}  // namespace vorlex::testing
