// Real processes posting to one table at once: no update is lost, record
// IDs stay unique, of two equal unique keys exactly one is refused, and a
// reader walking the table while another process inserts sees each record
// at most once, in key order, and finishes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/lockfile/lock_retry.h"
#include "tests/engine/cursor/posting/posting_fixture.h"

namespace vorlex::testing {
namespace {

class PostingProcessTest : public PostingTest {
 protected:
  // Runs Body(p) in Count processes at once, each with an engine, session
  // and database of its own and the engine's ordinary lock waits; answers
  // how many of them succeeded.
  int RunProcesses(int Count, const std::function<bool(int, TDataDirectory&)>& Body) {
    const std::string Where = Path();
    std::vector<pid_t> Children;
    for (int p = 0; p < Count; ++p) {
      const pid_t Child = ::fork();
      if (Child == 0) {
        bool Ok = false;
        try {
          TScopedDataEngine Own;
          PrepareTestEngine(Own.Engine());
          SetLockPauseFunction(nullptr);
          TDataSession OwnSession(&Own.Engine());
          TDataDirectory OwnDatabase(&OwnSession, "Other", Where);
          Ok = Body(p, OwnDatabase);
        } catch (...) {
        }
        ::_exit(Ok ? 0 : 1);
      }
      Children.push_back(Child);
    }
    int Succeeded = 0;
    for (const pid_t Child : Children) {
      int Status = 0;
      if (::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        ++Succeeded;
    }
    return Succeeded;
  }

  static std::unique_ptr<TDataCursor> OpenIn(TDataDirectory& Database) {
    auto Cursor = std::make_unique<TDataCursor>(&Database, false);
    Cursor->SetTableName("Posts");
    Cursor->OpenCursor();
    return Cursor;
  }

  // Repeats Step until it raises no engine error (a refused lock or a
  // record changed meanwhile); a failed post leaves nothing behind.
  static bool UntilDone(const std::function<void()>& Step) {
    for (int Try = 0; Try < 10000; ++Try) {
      try {
        Step();
        return true;
      } catch (const EVORLEXEngineError&) {
      }
    }
    return false;
  }
};

TEST_F(PostingProcessTest, ConcurrentInsertsAndUpdatesLoseNothing) {
  MakePosts();
  {
    TDataCursor& Cursor = OpenPosts();
    auto Counter = Row(Cursor, 0, "counter");
    Cursor.AppendRecord(Counter.data());
    Cursors.clear();
  }
  constexpr int Processes = 4;
  constexpr int Rounds = 8;
  const int Succeeded = RunProcesses(Processes, [&](int p, TDataDirectory& Own) {
    // Half the processes edit optimistically, half pessimistically.
    Own.GetDataSession()->SetLockProtocol(static_cast<std::uint8_t>(p % 2));
    auto Cursor = OpenIn(Own);
    for (int i = 0; i < Rounds; ++i) {
      auto New = RowOf(*Cursor, 1000 * (p + 1) + i, "p" + std::to_string(p));
      if (!UntilDone([&] { Cursor->AppendRecord(New.data()); })) return false;
      const bool Counted = UntilDone([&] {
        Cursor->SetIndexName("ByCode");
        std::vector<std::uint8_t> B(Cursor->GetRecordSize());
        Cursor->SetToBegin();
        if (Cursor->GetNextRecord(B.data()) != 0) throw std::runtime_error("no counter");
        Cursor->GetCurrentRecord(B.data(), true);
        std::int32_t Value = 0;
        bool Null = false;
        Cursor->GetField(pCount, B.data(), &Value, Null);
        ++Value;
        Cursor->PutField(pCount, B.data(), &Value, false, false);
        try {
          Cursor->ModifyRecord(B.data());
        } catch (...) {
          if (Own.GetDataSession()->LockProtocol == 0) Cursor->CancelRecord();
          throw;
        }
      });
      if (!Counted) return false;
    }
    return true;
  });
  EXPECT_EQ(Succeeded, Processes);

  const std::vector<TRow> Rows = Contents();  // every index agrees with the records
  ASSERT_EQ(Rows.size(), 1u + Processes * Rounds);
  std::set<std::int32_t> IDs, Codes;
  for (const TRow& R : Rows) {
    IDs.insert(R.ID);
    Codes.insert(R.Code);
  }
  EXPECT_EQ(IDs.size(), Rows.size());
  EXPECT_EQ(Codes.size(), Rows.size());
  TDataCursor& Cursor = OpenPosts();
  std::vector<std::uint8_t> Counter = First(Cursor);
  std::int32_t Count = 0;
  bool Null = true;
  Cursor.GetField(pCount, Counter.data(), &Count, Null);
  EXPECT_EQ(Count, Processes * Rounds);
}

TEST_F(PostingProcessTest, OfTwoEqualUniqueKeysExactlyOneIsRefused) {
  MakePosts();
  for (std::int32_t Code = 1; Code <= 3; ++Code) {
    int Refused = 0;
    const int Answered = RunProcesses(2, [&](int, TDataDirectory& Own) {
      auto Cursor = OpenIn(Own);
      auto New = RowOf(*Cursor, Code, "same");
      // Success and refusal are both answers; the exit code tells which.
      return ErrorCodeOf([&] { Cursor->AppendRecord(New.data()); }) == VORLEX_KEYVIOL;
    });
    Refused += Answered;
    EXPECT_EQ(Refused, 1) << "code " << Code;
  }
  EXPECT_EQ(Contents().size(), 3u);
}

TEST_F(PostingProcessTest, ReaderWalkingWhileAnotherProcessInsertsSeesEachRecordOnce) {
  MakePosts();
  {
    TDataCursor& Cursor = OpenPosts();
    for (int i = 0; i < 100; ++i) {
      auto New = Row(Cursor, 2 * i, "r" + std::to_string(i));
      Cursor.AppendRecord(New.data());
    }
    Cursors.clear();
  }
  const std::string Where = Path();
  SecondProcess Writer([Where](SecondProcess& Self) {
    TScopedDataEngine Own;
    PrepareTestEngine(Own.Engine());
    SetLockPauseFunction(nullptr);
    TDataSession OwnSession(&Own.Engine());
    TDataDirectory OwnDatabase(&OwnSession, "Other", Where);
    auto Cursor = OpenIn(OwnDatabase);
    Self.Ready();
    for (int i = 0; i < 150; ++i) {
      auto New = RowOf(*Cursor, 2 * i + 1, "w" + std::to_string(i));
      if (!UntilDone([&] { Cursor->AppendRecord(New.data()); })) return false;
    }
    return true;
  });
  ASSERT_TRUE(Writer.WaitReady());
  // The reader waits for the writer's locks as an application would.
  Engine->Engine().MutableTableSettings().TableReadLockRetryCount = 32768;
  Engine->Engine().MutableTableSettings().TableWriteLockRetryCount = 32768;
  SetLockPauseFunction(nullptr);
  TDataCursor& Reader = OpenPosts();
  for (int Walk = 0; Walk < 6; ++Walk) {
    const bool ByIndex = Walk % 2 == 0;
    if (ByIndex)
      Reader.SetIndexName("ByCode");
    else
      Reader.SetIndexPos(PhysicalOrderPosition);
    std::set<std::int32_t> Seen;
    std::int32_t LastCode = -1;
    std::vector<std::uint8_t> B(Reader.GetRecordSize());
    Reader.SetToBegin();
    int Steps = 0;
    while (Reader.GetNextRecord(B.data()) == 0 && ++Steps < 10000) {
      const TRow R = ReadOf(Reader, B.data());
      EXPECT_TRUE(Seen.insert(R.ID).second) << "record " << R.ID << " seen twice";
      if (ByIndex) {
        EXPECT_GT(R.Code, LastCode);
        LastCode = R.Code;
      }
    }
    EXPECT_LT(Steps, 10000);
    EXPECT_GE(Seen.size(), 100u);
  }
  EXPECT_EQ(Writer.Finish(), 0);
  EXPECT_EQ(Contents().size(), 250u);
}

// A reader whose every page is cached takes no read lock and so reread no
// header: without a look at the stored stamp it kept showing the table as
// it stood at its last disk read, a walk by one index disagreeing with a
// later walk that happened to miss the cache. Another database of this
// process is the other writer here, so the order of events is fixed.
TEST_F(PostingProcessTest, CachedReaderSeesAnotherWritersCommittedInserts) {
  MakePosts();
  {
    TDataCursor& Cursor = OpenPosts();
    for (int i = 0; i < 100; ++i) {
      auto New = Row(Cursor, i, "r" + std::to_string(i));
      Cursor.AppendRecord(New.data());
    }
  }
  enum class TReaderState { CursorKeptOpen, AllCursorsClosed };
  for (const TReaderState State : {TReaderState::CursorKeptOpen, TReaderState::AllCursorsClosed}) {
    SCOPED_TRACE(State == TReaderState::CursorKeptOpen ? "cursor kept open" : "cursors closed");
    Cursors.clear();
    const std::size_t Before = Contents().size();
    TDataCursor* Kept = nullptr;
    if (State == TReaderState::CursorKeptOpen) {
      Kept = &OpenPosts();
      Kept->SetIndexName("ByCode");
      ASSERT_EQ(Walk(*Kept).size(), Before);  // every page of the table now cached
    }
    {
      auto Other = OpenDatabase("Writer");
      auto Writer = OpenIn(*Other);
      for (int i = 0; i < 150; ++i) {
        auto New = RowOf(*Writer, 1000 + static_cast<std::int32_t>(Before) + i, "w");
        Writer->AppendRecord(New.data());
      }
    }
    if (Kept != nullptr) {
      EXPECT_EQ(Walk(*Kept).size(), Before + 150) << "the open cursor";
    }
    EXPECT_EQ(Contents().size(), Before + 150) << "a new cursor";
  }
}

}  // namespace
}  // namespace vorlex::testing
