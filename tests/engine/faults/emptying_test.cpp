// Emptying a table whose data, index and BLOB files hold posts, or its
// index file alone (as a repair does before it rebuilds the indexes), in a
// writer process that ends at once at each step of the emptying in turn: at
// each step of its journaled writing (a journal write, a header write, each
// cut of a file, the commit), after each write it makes, and in the middle
// of each write. The writer also runs with each of its cuts and writes
// failing. After every run a fresh opener finds the table opening without
// repair, with every old post or none (the index: every key or none, the
// posts kept), a reported emptying done, and no journal left behind.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/storage/journal/journal_format.h"
#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {
namespace {

enum class TEmptied { Table, Index };
enum class TStop { AtStep, AfterWrite, InsideWrite };

// What a writer said of its emptying.
struct TEmptyRun {
  int Status = -1;
  bool Emptied = false;     // reported done
  std::vector<int> Errors;  // armed failures it reported
};

// What a fresh opener finds of the posts table when its index may be empty
// while its records stay: the posts in physical order and the keys of each
// index.
struct TIndexFound {
  std::map<std::int32_t, TPost> Posts;
  std::size_t ByCode = 0;
  std::size_t ByName = 0;
};

class EmptyingTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    // Posts over several blocks of each file, some of them BLOB chains.
    ASSERT_EQ(RunWriter(Path(), "posts", {"count=12", "id=9"}), 0);
    Before = Check();
    ASSERT_TRUE(Before.Sound);
    ASSERT_GE(Before.Posts.size(), 8u);
    SaveFiles();
  }

  TEmptyRun RunEmpty(TEmptied What, std::vector<std::string> Options) {
    Options.push_back(What == TEmptied::Index ? "what=index" : "what=table");
    Options.push_back("count=1");
    Options.push_back("at=1");
    TWriter Writer(Path(), "empty", Options);
    TEmptyRun Run;
    Run.Status = Writer.Wait();
    for (const std::string& Line : Writer.Lines) {
      int Code = 0;
      if (Line == "emptied") Run.Emptied = true;
      if (std::sscanf(Line.c_str(), "error %d", &Code) == 1) Run.Errors.push_back(Code);
    }
    return Run;
  }

  // The table as a fresh opener finds it: whole and sound, with every old
  // post or none, the other tables untouched; none when the writer said it
  // emptied it. Its journal is gone once the opener has closed it.
  void ExpectOldOrEmpty(TEmptied What, const TEmptyRun& Run, const std::string& Where) {
    SCOPED_TRACE(Where);
    if (What == TEmptied::Table) {
      TFound Found;
      EXPECT_NO_THROW(Found = Check());
      EXPECT_TRUE(Found.Sound);
      EXPECT_TRUE(Found.Posts == Before.Posts || Found.Posts.empty())
          << Found.Posts.size() << " of " << Before.Posts.size() << " posts";
      if (Run.Emptied) {
        EXPECT_TRUE(Found.Posts.empty());
      }
      EXPECT_EQ(Found.Counter, Before.Counter);
      EXPECT_EQ(Found.TotalA + Found.TotalB, Before.TotalA + Before.TotalB);
    } else {
      TIndexFound Found;
      EXPECT_NO_THROW(Found = ReadIndex());
      EXPECT_EQ(Found.Posts, Before.Posts) << "an index emptying keeps the records";
      const std::size_t All = Before.Posts.size();
      EXPECT_TRUE((Found.ByCode == All && Found.ByName == All) ||
                  (Found.ByCode == 0 && Found.ByName == 0))
          << Found.ByCode << " and " << Found.ByName << " keys of " << All;
      if (Run.Emptied) {
        EXPECT_EQ(Found.ByCode, 0u);
      }
    }
    EXPECT_FALSE(std::filesystem::exists(Path() + "posts" + JournalExtension))
        << "a journal was left";
  }

  // Opens the posts table as any opener does (a header that does not match
  // its file raises here), walks it in physical order and counts each
  // index's keys.
  TIndexFound ReadIndex() {
    TScopedDataEngine Engine;
    Engine.Engine().Initialize("vorlex.lck");
    TDataSession Session(&Engine.Engine());
    TDataDirectory Database(&Session, "Check", Path());
    auto Cursor = OpenFaultCursor(Database, PostsTable);
    auto Buffer = BufferOf(*Cursor);
    TIndexFound Found;
    Cursor->SetIndexPos(PhysicalOrderPosition);
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(Buffer.data()) == 0) {
      const TPost Post = ReadPost(*Cursor, Buffer);
      Found.Posts.emplace(Post.Code, Post);
    }
    for (const auto& [Index, Count] :
         {std::pair<const char*, std::size_t*>{"ByCode", &Found.ByCode},
          {"ByName", &Found.ByName}}) {
      Cursor->SetIndexName(Index);
      Cursor->SetToBegin();
      while (Cursor->GetNextRecord(Buffer.data()) == 0) ++*Count;
    }
    return Found;
  }

  TFound Before;
};

class EmptyingKillTest : public EmptyingTest,
                         public ::testing::WithParamInterface<std::tuple<TEmptied, TStop>> {};

TEST_P(EmptyingKillTest, EveryMomentOfAnEmptyingLeavesTheOldTableOrTheEmptiedOne) {
  const auto& [What, Death] = GetParam();
  int Killed = 0;
  for (int Step = 1; Step < 200; ++Step) {
    RestoreFiles();
    std::string Arming;
    if (Death == TStop::AtStep)
      Arming = "step=" + std::to_string(Step);
    else if (Death == TStop::AfterWrite)
      Arming = "end-after=" + std::to_string(Step);
    else
      Arming = "cut=" + std::to_string(Step) + ":" + std::to_string(Step % 5 * 23 + 1);
    const TEmptyRun Run = RunEmpty(What, {Arming});
    ASSERT_TRUE(Run.Status == 0 || Run.Status == 128) << "step " << Step << ": " << Run.Status;
    ExpectOldOrEmpty(What, Run, "step " + std::to_string(Step));
    if (Run.Status == 0) {
      EXPECT_TRUE(Run.Emptied);
      break;
    }
    ++Killed;
    if (HasFailure()) return;
  }
  EXPECT_GE(Killed, 4) << "the emptying took steps";
}

INSTANTIATE_TEST_SUITE_P(
    Emptyings, EmptyingKillTest,
    ::testing::Combine(::testing::Values(TEmptied::Table, TEmptied::Index),
                       ::testing::Values(TStop::AtStep, TStop::AfterWrite, TStop::InsideWrite)),
    [](const auto& Info) {
      const TStop Death = std::get<1>(Info.param);
      return std::string(std::get<0>(Info.param) == TEmptied::Table ? "Table" : "Index") +
             (Death == TStop::AtStep       ? "_AtStep"
              : Death == TStop::AfterWrite ? "_AfterWrite"
                                           : "_InsideWrite");
    });

// A cut or a write of the emptying fails (EIO), once or from then on: the
// emptying reports the failure or completes, and the table is left old or
// emptied, never with a header that does not match its file.
struct TFailureCase {
  const char* Name;
  const char* Operation;
  bool Once;
};

void PrintTo(const TFailureCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class EmptyingFailureTest
    : public EmptyingTest,
      public ::testing::WithParamInterface<std::tuple<TEmptied, TFailureCase>> {};

TEST_P(EmptyingFailureTest, AFailedCutOrWriteLeavesTheOldTableOrTheEmptiedOne) {
  const auto& [What, Case] = GetParam();
  int Failed = 0;
  for (int Call = 1; Call < 100; ++Call) {
    RestoreFiles();
    const std::string Fail = std::string("fail=") + Case.Operation + ":" + std::to_string(Call) +
                             ":" + std::to_string(EIO) + (Case.Once ? ":1" : "");
    const TEmptyRun Run = RunEmpty(What, {Fail});
    ASSERT_EQ(Run.Status, 0) << "call " << Call;
    EXPECT_NE(Run.Emptied, !Run.Errors.empty()) << "call " << Call << ": one outcome is told";
    for (const int Code : Run.Errors) EXPECT_NE(Code, VORLEX_HEADERCORRUPT) << "call " << Call;
    ExpectOldOrEmpty(What, Run, "call " + std::to_string(Call));
    if (HasFailure()) return;
    if (Run.Errors.empty()) {
      // Past the emptying's last call of the operation (or overcome).
      if (!Case.Once || Call > 8) break;
      continue;
    }
    ++Failed;
  }
  // A single failed cut may be overcome every time (made again at once).
  if (!Case.Once) {
    EXPECT_GE(Failed, 1) << "the emptying made the operation's calls";
  }
}

const TFailureCase FailureCases[] = {
    {"EveryCutFrom", "OSSetEndOfFile", false},
    {"OneCut", "OSSetEndOfFile", true},
    {"EveryWriteFrom", "OSFileWrite", false},
};

INSTANTIATE_TEST_SUITE_P(Emptyings, EmptyingFailureTest,
                         ::testing::Combine(::testing::Values(TEmptied::Table, TEmptied::Index),
                                            ::testing::ValuesIn(FailureCases)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param) == TEmptied::Table
                                                  ? "Table_"
                                                  : "Index_") +
                                  std::get<1>(Info.param).Name;
                         });

}  // namespace
}  // namespace vorlex::faults
