// Writers of every kind run at once while the parent kills one of them
// with kill -9 at a random moment, again and again, starting another in
// its place: the others must go on (the dead one's locks went with it), and
// in the end a fresh opener must find every table sound, every reported
// change kept, at most one change in flight per killed writer and each
// table name in one slot of the lock file's list. The
// default run makes a few rounds; the soak run makes many.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/faults/fault_fixture.h"

namespace vorlex::faults {

class RandomKillTest : public FaultTest {
 protected:
  // Rounds of one kill each, the moments and victims drawn from Seed.
  void KillAtRandom(int Rounds, unsigned Seed) {
    std::mt19937 Random(Seed);
    // No lock file to begin with: the writers that start together race to
    // make it and list the tables, and each table must still get one slot.
    std::filesystem::remove(Path() + "vorlex.lck");
    constexpr int Kinds = 4;
    std::vector<TRunning> Running;
    int NextId = 1;
    for (int Kind = 0; Kind < Kinds; ++Kind) Running.push_back(Start(Kind, NextId++));
    TReported Reported;
    int Killed = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 400)(Random)));
      const int Victim = std::uniform_int_distribution<int>(0, Kinds - 1)(Random);
      Running[Victim].Writer->Kill();
      Running[Victim].Reader.join();
      Reported.Add(Running[Victim].Writer->Lines);
      ++Killed;
      // The others go on past the moment of the kill.
      for (int Kind = 0; Kind < Kinds; ++Kind) {
        if (Kind == Victim) continue;
        const TWriter& Other = *Running[Kind].Writer;
        EXPECT_TRUE(Progresses(Other, Other.ReportCount(), 2))
            << "writer " << Kind << " stopped after the kill in round " << Round;
      }
      if (::testing::Test::HasFailure()) break;
      Running[Victim] = Start(Victim, NextId++);
    }
    for (TRunning& Each : Running) {
      Each.Writer->Kill();
      if (Each.Reader.joinable()) Each.Reader.join();
      Reported.Add(Each.Writer->Lines);
      ++Killed;
    }
    EXPECT_GT(Reported.Posts.size(), 0u);
    EXPECT_GT(Reported.Increments, 0);
    EXPECT_GT(Reported.Transfers, 0);
    const TFound Found = Check();
    EXPECT_TRUE(Found.Sound);
    ExpectPostsKept(Found, Reported, Killed);
    EXPECT_GE(Found.Counter, Reported.LastValue);
    EXPECT_LE(Found.Counter, Reported.LastValue + 1);
    EXPECT_EQ(Found.TotalA + Found.TotalB, 2 * AccountCount * StartAmount);
  }

 private:
  // One running writer and the thread that reads its reports.
  struct TRunning {
    std::unique_ptr<TWriter> Writer;
    std::thread Reader;
  };

  // Kinds: posts, the counter, transfers over both tables, posts in
  // transactions of their own table.
  TRunning Start(int Kind, int Id) {
    static const std::vector<std::string> Tasks = {"posts", "counter", "transfers", "posts"};
    std::vector<std::string> Options = {"count=0", "id=" + std::to_string(Id)};
    if (Kind == 2) Options.push_back("tx=database");
    if (Kind == 3) Options.push_back("tx=table");
    TRunning Running;
    Running.Writer = std::make_unique<TWriter>(Path(), Tasks[Kind], Options);
    TWriter* Writer = Running.Writer.get();
    Running.Reader = std::thread([Writer] { Writer->Wait(); });
    return Running;
  }

  // Waits until Writer reported Count more lines than Before (false: it
  // did not within half a minute).
  static bool Progresses(const TWriter& Writer, int Before, int Count) {
    for (int i = 0; i < 3000; ++i) {
      if (Writer.ReportCount() >= Before + Count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

}  // namespace vorlex::faults
