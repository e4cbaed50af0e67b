// Posts that fail half-way: whichever step fails (a key violation, a lock
// or read the system refuses, any write of the flush), nothing of the post
// stays in the table's caches, the files are as they were before it, and a
// retry answer of the error event leaves the change exactly once. An
// exclusive cursor's earlier posts, still only cached, survive a later
// post's failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "tests/engine/cursor/posting/posting_fixture.h"

namespace vorlex::testing {
namespace {

enum class TPost { Insert, Update, Delete };

const char* NameOf(TPost Post) {
  switch (Post) {
    case TPost::Insert:
      return "insert";
    case TPost::Update:
      return "update";
    default:
      return "delete";
  }
}

const std::vector<TRow> BaseRows = {{10, "a", 1, 1}, {20, "b", 2, 2}, {30, "c", 3, 3}};

// What each post leaves when it succeeds.
std::vector<TRow> AfterRows(TPost Post) {
  switch (Post) {
    case TPost::Insert:
      return {{10, "a", 1, 1}, {20, "b", 2, 2}, {30, "c", 3, 3}, {40, "d", 4, 4}};
    case TPost::Update:
      return {{10, "a", 1, 1}, {25, "bb", 2, 2}, {30, "c", 3, 3}};
    default:
      return {{10, "a", 1, 1}, {30, "c", 3, 3}};
  }
}

class PostingFailureTest : public PostingTest {
 protected:
  // A fresh "Posts" holding BaseRows, and a cursor on it standing on the
  // record with code 20 (index "ByCode").
  TDataCursor& Fresh() {
    Cursors.clear();
    Database.reset();
    for (const auto& Entry : std::filesystem::directory_iterator(Path()))
      if (Entry.path().filename().string().rfind("Posts.", 0) == 0)
        std::filesystem::remove(Entry.path());
    Database = OpenDatabase();
    MakePosts();
    TDataCursor& Cursor = OpenPosts();
    for (const TRow& R : BaseRows) {
      auto Buffer = Row(Cursor, R.Code, R.Name);
      Cursor.AppendRecord(Buffer.data());
    }
    return Cursor;
  }

  // Stands Cursor on code 20; its image.
  static std::vector<std::uint8_t> Position(TDataCursor& Cursor) {
    Cursor.SetIndexName("ByCode");
    Cursor.SetToBegin();
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.GetNextRecord(Buffer.data());
    Cursor.GetNextRecord(Buffer.data());
    return Buffer;
  }

  // Runs Post on the positioned Cursor; the engine error's code (0 when it
  // succeeded).
  static int Run(TDataCursor& Cursor, TPost Post, std::vector<std::uint8_t>& Buffer) {
    switch (Post) {
      case TPost::Insert: {
        auto New = Row(Cursor, 40, "d");
        return ErrorCodeOf([&] { Cursor.AppendRecord(New.data()); });
      }
      case TPost::Update: {
        if (const int Code = ErrorCodeOf([&] { Cursor.GetCurrentRecord(Buffer.data(), true); }))
          return Code;
        const std::int32_t Code = 25;
        Cursor.PutField(pCode, Buffer.data(), &Code, false, false);
        Cursor.PutField(pName, Buffer.data(), "bb", false, false);
        const int Result = ErrorCodeOf([&] { Cursor.ModifyRecord(Buffer.data()); });
        if (Result != 0) Cursor.CancelRecord();
        return Result;
      }
      default:
        return ErrorCodeOf([&] { Cursor.DeleteRecord(Buffer.data()); });
    }
  }
  static int Run(TDataCursor& Cursor, TPost Post) {
    std::vector<std::uint8_t> Buffer = Position(Cursor);
    return Run(Cursor, Post, Buffer);
  }

  // The bytes of every file of "Posts".
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> Result;
    for (const auto& Entry : std::filesystem::directory_iterator(Path())) {
      const std::string Name = Entry.path().filename().string();
      if (Name.rfind("Posts.", 0) != 0) continue;
      std::ifstream In(Entry.path(), std::ios::binary);
      Result[Name] = std::string(std::istreambuf_iterator<char>(In), {});
    }
    return Result;
  }
};

// Each system call of a kind fails in turn, from the first the post makes
// to the first it no longer reaches.
struct TInjection {
  const char* Operation;
  bool ColdCache;  // the table's caches are dropped first, so the post reads
  int Count;       // calls failing from the first one on (lock calls are retried)
};

TEST_F(PostingFailureTest, AnyFailingSystemCallLeavesNothingOfThePost) {
  const TInjection Injections[] = {{"OSFileWrite", false, 1},
                                   {"OSFileLock", false, OSFailureInjection::Always},
                                   {"OSFileRead", true, 1}};
  for (const TPost Post : {TPost::Insert, TPost::Update, TPost::Delete}) {
    for (const TInjection& Injection : Injections) {
      int Failures = 0;
      for (int Nth = 1; Nth < 100; ++Nth) {
        SCOPED_TRACE(std::string(NameOf(Post)) + ", " + Injection.Operation + " #" +
                     std::to_string(Nth));
        TDataCursor& Cursor = Fresh();
        const auto FilesBefore = Files();
        std::vector<std::uint8_t> Buffer = Position(Cursor);
        if (Injection.ColdCache) Cursor.FreeBuffers({.RereadHeaders = true});
        int Code = 0;
        {
          OSFailureInjection::Scope Disarm;
          OSFailureInjection::Arm(Injection.Operation, Nth, EIO, Injection.Count);
          Code = Run(Cursor, Post, Buffer);
        }
        if (Code == 0) {
          // The post no longer reaches a failing call: it stands whole.
          EXPECT_EQ(Contents(), AfterRows(Post));
          break;
        }
        ++Failures;
        EXPECT_EQ(Contents(), BaseRows);
        EXPECT_EQ(Files(), FilesBefore);
        // The cursor goes on working: the same post now succeeds.
        EXPECT_EQ(Run(Cursor, Post), 0);
        EXPECT_EQ(Contents(), AfterRows(Post));
      }
      EXPECT_GT(Failures, 0) << NameOf(Post) << " never met " << Injection.Operation;
    }
  }
}

TEST_F(PostingFailureTest, RetryAfterAFailedFlushStoresTheChangeOnce) {
  for (const TPost Post : {TPost::Insert, TPost::Update, TPost::Delete}) {
    for (int Nth = 1; Nth < 100; ++Nth) {
      SCOPED_TRACE(std::string(NameOf(Post)) + ", write #" + std::to_string(Nth));
      TDataCursor& Cursor = Fresh();
      WatchEvents();
      Events.clear();
      Answers = {2};
      std::vector<std::uint8_t> Buffer = Position(Cursor);
      int Code = 0;
      {
        OSFailureInjection::Scope Disarm;
        OSFailureInjection::Arm("OSFileWrite", Nth, EIO);
        Code = Run(Cursor, Post, Buffer);
      }
      EXPECT_EQ(Code, 0);
      EXPECT_EQ(Contents(), AfterRows(Post));
      Engine->Engine().SetErrorCallback(0, nullptr);
      Engine->Engine().SetTriggerCallback(0, nullptr);
      // The last round met no failure, so the event was not asked.
      if (Answers.size() == 1) break;
    }
  }
}

TEST_F(PostingFailureTest, KeyViolationOnUpdateLeavesTheIndexesAlone) {
  TDataCursor& Cursor = Fresh();
  Cursor.SetIndexName("ByCode");
  std::vector<std::uint8_t> Buffer = First(Cursor);
  ASSERT_EQ(Cursor.GetCurrentRecord(Buffer.data(), true), 0);
  const std::int32_t Taken = 30;
  Cursor.PutField(pCode, Buffer.data(), &Taken, false, false);
  EXPECT_EQ(ErrorCodeOf([&] { Cursor.ModifyRecord(Buffer.data()); }), VORLEX_KEYVIOL);
  EXPECT_EQ(Contents(), BaseRows);
  // The edit is kept: the post goes through with another code.
  const std::int32_t Free = 15;
  Cursor.PutField(pCode, Buffer.data(), &Free, false, false);
  Cursor.ModifyRecord(Buffer.data());
  EXPECT_EQ(Contents(), (std::vector<TRow>{{15, "a", 1, 1}, {20, "b", 2, 2}, {30, "c", 3, 3}}));
}

// An exclusive cursor keeps its posts in the cache until it closes. A post
// that fails after it began to change the cache (a read refused half-way
// through the index updates) must leave exactly the earlier posts there.
TEST_F(PostingFailureTest, ExclusiveCursorKeepsItsEarlierCachedPosts) {
  MakePosts();
  {
    // Enough records on disk for trees of several pages.
    TDataCursor& Filler = OpenPosts();
    for (int i = 0; i < 200; ++i) {
      auto Buffer = Row(Filler, 1000 + i, "n" + std::to_string(500 + i));
      Filler.AppendRecord(Buffer.data());
    }
    Cursors.clear();
  }
  // Each round: a fresh exclusive open, one post kept in the cache, then a
  // post whose Nth read from disk fails.
  auto Count = [&](TDataCursor& Cursor) {
    std::size_t Seen = 0;
    for (const char* Index : {"ByCode", "ByName"}) {
      Cursor.SetIndexName(Index);
      Seen += Walk(Cursor).size();
    }
    Cursor.SetIndexPos(PhysicalOrderPosition);
    Seen += Walk(Cursor).size();
    return Seen;
  };
  std::size_t Stored = 200;
  int Failures = 0;
  for (int Nth = 1; Nth < 50; ++Nth) {
    SCOPED_TRACE("read #" + std::to_string(Nth));
    Cursors.clear();
    Database = OpenDatabase();
    TDataCursor& Cursor = OpenPosts(true);
    auto Early = Row(Cursor, 5000 + Nth, "zz" + std::to_string(Nth));
    Cursor.AppendRecord(Early.data());
    ++Stored;
    auto Late = Row(Cursor, 1, "a");
    int Code = 0;
    {
      OSFailureInjection::Scope Disarm;
      OSFailureInjection::Arm("OSFileRead", Nth, EIO);
      Code = ErrorCodeOf([&] { Cursor.AppendRecord(Late.data()); });
    }
    if (Code == 0) {
      EXPECT_EQ(Count(Cursor), 3 * (Stored + 1));
      break;
    }
    ++Failures;
    EXPECT_EQ(Count(Cursor), 3 * Stored);
  }
  EXPECT_GT(Failures, 1);
  // Closing wrote each round's cache out: every early post once, the late
  // one once.
  Cursors.clear();
  Database = OpenDatabase();
  const std::vector<TRow> Rows = Contents();
  EXPECT_EQ(Rows.size(), Stored + 1);
  EXPECT_EQ(std::count_if(Rows.begin(), Rows.end(), [](const TRow& R) { return R.Code == 1; }), 1);
}

}  // namespace
}  // namespace vorlex::testing
