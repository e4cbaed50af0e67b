// The parent's side of the fault suite: writer processes started by fork
// and exec of the writer program, their reports read line by line, kill -9
// at any moment, and the checks a fresh opener makes afterwards: every table
// verifies sound without repair, every reported post is there whole with
// its BLOB, and the counter holds what was reported.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/repair/repair_options.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/faults/fault_tables.h"
#include "tests/support/temp_dir.h"

namespace vorlex::faults {

// A running writer program. Its reports come through a pipe; the process is
// killed and reaped when the object goes, whatever state it is in.
class TWriter {
 public:
  TWriter(const std::string& Directory, const std::string& Task,
          const std::vector<std::string>& Options) {
    ::signal(SIGPIPE, SIG_IGN);
    int Pipe[2];
    if (::pipe(Pipe) != 0) return;
    std::vector<std::string> Words = {VORLEX_FAULT_WRITER, Directory, Task};
    Words.insert(Words.end(), Options.begin(), Options.end());
    std::vector<char*> Arguments;
    for (std::string& Word : Words) Arguments.push_back(Word.data());
    Arguments.push_back(nullptr);
    FPid = ::fork();
    if (FPid == 0) {
      ::close(Pipe[0]);
      ::dup2(Pipe[1], 1);
      ::close(Pipe[1]);
      ::execv(Arguments[0], Arguments.data());
      ::_exit(127);
    }
    ::close(Pipe[1]);
    FReports = ::fdopen(Pipe[0], "r");
  }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;
  ~TWriter() {
    if (FPid > 0 && FStatus < 0) {
      Kill();
      Wait();
    }
    if (FReports != nullptr) std::fclose(FReports);
  }

  // The next report, or nothing once the writer has gone.
  std::optional<std::string> Next() {
    if (FReports == nullptr) return std::nullopt;
    char Line[256];
    if (std::fgets(Line, sizeof Line, FReports) == nullptr) return std::nullopt;
    std::string Text = Line;
    if (!Text.empty() && Text.back() == '\n') Text.pop_back();
    Lines.push_back(Text);
    FReportCount.fetch_add(1);
    return Text;
  }
  // Reads reports until one equals Wanted (false: the writer went first).
  bool WaitFor(const std::string& Wanted) {
    for (;;) {
      const auto Line = Next();
      if (!Line) return false;
      if (*Line == Wanted) return true;
    }
  }
  // Reports read so far; safe to ask while another thread reads them.
  int ReportCount() const { return FReportCount.load(); }
  void Kill() {
    if (FPid > 0 && FStatus < 0) ::kill(FPid, SIGKILL);
  }
  // Reads what is left of the reports and reaps the process: its exit code,
  // or 128 when a signal ended it.
  int Wait() {
    while (Next()) {
    }
    if (FStatus >= 0 || FPid <= 0) return FStatus;
    int Status = 0;
    if (::waitpid(FPid, &Status, 0) != FPid) return FStatus = -2;
    FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128;
    return FStatus;
  }

  std::vector<std::string> Lines;

 private:
  pid_t FPid = -1;
  int FStatus = -1;
  std::FILE* FReports = nullptr;
  std::atomic<int> FReportCount{0};
};

// The reports of writers, taken apart.
struct TReported {
  int Increments = 0;
  std::int32_t LastValue = 0;
  std::map<std::int32_t, std::int32_t> Posts;  // code -> version reported last
  int Transfers = 0;
  std::vector<int> Errors;
  bool Done = false;

  void Add(const std::vector<std::string>& Lines) {
    for (const std::string& Line : Lines) {
      int A = 0, B = 0;
      if (std::sscanf(Line.c_str(), "inc %d", &A) == 1) {
        ++Increments;
        LastValue = std::max(LastValue, A);
      } else if (std::sscanf(Line.c_str(), "post %d %d", &A, &B) == 2) {
        Posts[A] = B;
      } else if (Line == "transfer") {
        ++Transfers;
      } else if (std::sscanf(Line.c_str(), "error %d", &A) == 1) {
        Errors.push_back(A);
      } else if (Line == "done") {
        Done = true;
      }
    }
  }
};

// Runs a writer to its end and answers its exit status and its reports.
inline int RunWriter(const std::string& Directory, const std::string& Task,
                     const std::vector<std::string>& Options, TReported* Reported = nullptr) {
  TWriter Writer(Directory, Task, Options);
  const int Status = Writer.Wait();
  if (Reported != nullptr) Reported->Add(Writer.Lines);
  return Status;
}

// What a fresh opener finds in the fault tables.
struct TFound {
  bool Sound = true;  // every table verified without repair
  std::int32_t Counter = -1;
  std::map<std::int32_t, TPost> Posts;
  std::int64_t TotalA = 0, TotalB = 0;
};

// The parent's own engine, session and database over the directory.
class TChecker {
 public:
  explicit TChecker(const std::string& Directory) : FDirectory(Directory) {
    FEngine.Engine().Initialize("vorlex.lck");
  }

  // Verifies each table (exclusively, as a repair run does), then reads it.
  TFound Check() {
    TFound Found;
    TDataSession Session(&FEngine.Engine());
    TDataDirectory Database(&Session, "Check", FDirectory);
    for (const char* Table : {CounterTable, PostsTable, AccountsA, AccountsB}) {
      // The verify run opens the table itself, exclusively.
      TDataCursor Cursor(&Database, false);
      Cursor.SetTableName(Table);
      Cursor.Flags().Exclusive = true;
      if (!Cursor.RepairTable(TRepairOptions{})) {
        ADD_FAILURE() << Table << " does not verify";
        Found.Sound = false;
      }
    }
    {
      auto Cursor = OpenFaultCursor(Database, CounterTable);
      auto Buffer = BufferOf(*Cursor);
      Cursor->SetToBegin();
      if (Cursor->GetNextRecord(Buffer.data()) == 0)
        Found.Counter = IntField(*Cursor, Buffer, cValue);
    }
    Found.Posts = Posts(Database);
    for (const char* Table : {AccountsA, AccountsB}) {
      auto Cursor = OpenFaultCursor(Database, Table);
      auto Buffer = BufferOf(*Cursor);
      std::int64_t Sum = 0;
      Cursor->SetToBegin();
      while (Cursor->GetNextRecord(Buffer.data()) == 0) Sum += IntField(*Cursor, Buffer, aAmount);
      (Table == std::string(AccountsA) ? Found.TotalA : Found.TotalB) = Sum;
    }
    return Found;
  }

  // The posts by code, walked by the primary index; walks by the two
  // secondary indexes and in physical order must find the same posts.
  static std::map<std::int32_t, TPost> Posts(TDataDirectory& Database) {
    auto Cursor = OpenFaultCursor(Database, PostsTable);
    auto Walk = [&](const std::string& Index) {
      if (Index.empty())
        Cursor->SetIndexPos(PhysicalOrderPosition);
      else
        Cursor->SetIndexName(Index);
      std::map<std::int32_t, TPost> Out;
      auto Buffer = BufferOf(*Cursor);
      Cursor->SetToBegin();
      while (Cursor->GetNextRecord(Buffer.data()) == 0) {
        const TPost Post = ReadPost(*Cursor, Buffer);
        EXPECT_TRUE(Out.emplace(Post.Code, Post).second) << "code " << Post.Code << " twice";
      }
      return Out;
    };
    const auto ByCode = Walk("ByCode");
    EXPECT_EQ(Walk("ByName"), ByCode);
    EXPECT_EQ(Walk(""), ByCode);
    return ByCode;
  }

 private:
  TScopedDataEngine FEngine;
  std::string FDirectory;
};

// Every post found is whole: one of the versions its writer makes, its
// BLOB read back byte for byte. Every reported post is there at its
// reported version or a later one; at most InFlight posts that were not
// reported are there.
inline void ExpectPostsKept(const TFound& Found, const TReported& Reported, int InFlight) {
  int Unreported = 0;
  for (const auto& [Code, Post] : Found.Posts) {
    const bool Whole = Post == PostOf(Code, 0) || Post == PostOf(Code, 1);
    EXPECT_TRUE(Whole) << "post " << Code << " is torn (" << Post.Name << ", " << Post.Notes.size()
                       << " bytes of notes)";
    const auto Was = Reported.Posts.find(Code);
    if (Was == Reported.Posts.end()) {
      ++Unreported;
    } else {
      EXPECT_TRUE(Post == PostOf(Code, Was->second) ||
                  (Was->second == 0 && Post == PostOf(Code, 1)))
          << "post " << Code << " lost its reported version " << Was->second;
    }
  }
  for (const auto& [Code, Version] : Reported.Posts)
    EXPECT_TRUE(Found.Posts.count(Code)) << "reported post " << Code << " is gone";
  EXPECT_LE(Unreported, InFlight) << "posts that were never reported";
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunWriter(Path(), "make", {}), 0); }
  std::string Path() const { return FDir.Path() + "/"; }
  TFound Check() { return TChecker(Path()).Check(); }

  // Copies of the tables' files, to start many runs from one state (the
  // lock file stays: it belongs to whoever uses the directory).
  void SaveFiles() {
    namespace fs = std::filesystem;
    fs::remove_all(Saved());
    fs::create_directories(Saved());
    for (const auto& Entry : fs::directory_iterator(FDir.Path()))
      if (Entry.path().extension() != ".lck")
        fs::copy_file(Entry.path(), Saved() / Entry.path().filename());
  }
  void RestoreFiles() {
    namespace fs = std::filesystem;
    for (const auto& Entry : fs::directory_iterator(FDir.Path()))
      if (Entry.path().extension() != ".lck") fs::remove(Entry.path());
    for (const auto& Entry : fs::directory_iterator(Saved()))
      fs::copy_file(Entry.path(), fs::path(FDir.Path()) / Entry.path().filename());
  }

 private:
  std::filesystem::path Saved() const { return std::filesystem::path(FSavedDir.Path()) / "saved"; }
  testing::TempDir FDir;
  testing::TempDir FSavedDir;
};

}  // namespace vorlex::faults
