// The page cache's block-number hash against a plain map: puts, replaces and
// removals in crowded tables (runs of neighbouring numbers, numbers whose
// homes collide, growth while entries move) must always find exactly what
// the map holds.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>

#include "engine/foundation/cache/block_index.h"

namespace vorlex::testing {
namespace {

// Distinct fake buffer addresses, never dereferenced.
TBuffer* Fake(std::uintptr_t N) {
  return reinterpret_cast<TBuffer*>(N * 16);
}

void ExpectSame(const TBlockIndex& Index, const std::map<std::int32_t, TBuffer*>& Model,
                std::int32_t Highest) {
  ASSERT_EQ(Index.Count(), Model.size());
  for (std::int32_t Number = 1; Number <= Highest; ++Number) {
    const auto Found = Model.find(Number);
    ASSERT_EQ(Index.Find(Number), Found == Model.end() ? nullptr : Found->second) << Number;
  }
}

TEST(BlockIndex, MatchesAPlainMap) {
  struct TCase {
    const char* Name;
    std::int32_t Highest;  // numbers drawn from 1 ... Highest
    int RemovePercent;
  };
  const TCase Cases[] = {
      {"few numbers, many removals", 40, 45}, {"growing", 5000, 20}, {"wide spread", 1 << 30, 30}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::mt19937 Random(7);
    std::uniform_int_distribution<std::int32_t> Pick(1, Case.Highest);
    std::uniform_int_distribution<int> Percent(0, 99);
    TBlockIndex Index;
    std::map<std::int32_t, TBuffer*> Model;
    for (int Step = 1; Step <= 4000; ++Step) {
      const std::int32_t Number = Pick(Random);
      const int Roll = Percent(Random);
      if (Roll < Case.RemovePercent) {
        // By number alone, or only when the number still has the buffer
        // the caller holds: a stale holder must leave the entry alone.
        const auto Held = Model.find(Number);
        const bool Present = Held != Model.end();
        if (Roll % 3 == 0) {
          Index.Remove(Number);
          Model.erase(Number);
        } else if (Roll % 3 == 1) {
          ASSERT_EQ(Index.Remove(Number, Present ? Held->second : Fake(1)), Present) << Number;
          Model.erase(Number);
        } else {
          ASSERT_FALSE(Index.Remove(Number, Fake(static_cast<std::uintptr_t>(Step) + 1u)));
        }
      } else {
        Index.Put(Number, Fake(static_cast<std::uintptr_t>(Step)));
        Model[Number] = Fake(static_cast<std::uintptr_t>(Step));
      }
      if (Step % 500 == 0) {
        ASSERT_EQ(Index.Count(), Model.size());
        for (const auto& [Held, Buffer] : Model) ASSERT_EQ(Index.Find(Held), Buffer) << Held;
      }
    }
    if (Case.Highest <= 5000) ExpectSame(Index, Model, Case.Highest);
  }
}

TEST(BlockIndex, AFullCacheSlidingAlongTheFileKeepsItsWindow) {
  // A full cache reading a file in order, a run at a time, places each new
  // block and evicts the oldest: a window of consecutive numbers moves
  // through the table, and every number that left it is gone.
  struct TCase {
    const char* Name;
    std::int32_t Window;
    std::int32_t Run;  // blocks placed before as many are evicted
  };
  const TCase Cases[] = {{"one at a time", 270, 1},
                         {"runs of a read ahead", 270, 125},
                         {"a window of one table's size", 31, 8}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBlockIndex Index;
    std::map<std::int32_t, TBuffer*> Model;
    std::int32_t Oldest = 1;
    for (std::int32_t Next = 1; Next <= 3000;) {
      for (std::int32_t Placed = 0; Placed < Case.Run; ++Placed, ++Next) {
        Index.Put(Next, Fake(static_cast<std::uintptr_t>(Next)));
        Model[Next] = Fake(static_cast<std::uintptr_t>(Next));
      }
      for (; Next - Oldest > Case.Window; ++Oldest) {
        Index.Remove(Oldest);
        Model.erase(Oldest);
      }
    }
    ExpectSame(Index, Model, 3100);
  }
}

TEST(BlockIndex, ARenumberedEntryLeavesItsOldNumberForTheNew) {
  // A full cache gives the least recently used buffer to each new block: the
  // buffer's entry moves from the evicted number to the new one, while runs
  // of neighbouring numbers come and go around it. A holder that names
  // another buffer than the entry's moves nothing.
  std::mt19937 Random(11);
  std::uniform_int_distribution<std::int32_t> Pick(1, 700);
  TBlockIndex Index;
  std::map<std::int32_t, TBuffer*> Model;
  for (std::int32_t Number = 1; Number <= 270; ++Number) {
    Index.Put(Number, Fake(static_cast<std::uintptr_t>(Number)));
    Model[Number] = Fake(static_cast<std::uintptr_t>(Number));
  }
  for (int Step = 0; Step < 5000; ++Step) {
    const auto Victim = std::next(Model.begin(), Step % static_cast<int>(Model.size()));
    std::int32_t To = Pick(Random);
    while (Model.count(To) != 0) To = To % 700 + 1;
    ASSERT_FALSE(Index.Renumber(Victim->first, To, Fake(9999))) << "another buffer's entry";
    ASSERT_FALSE(Index.Renumber(To, Victim->first, Victim->second)) << "an absent number";
    TBuffer* const Buffer = Victim->second;
    ASSERT_TRUE(Index.Renumber(Victim->first, To, Buffer));
    Model.erase(Victim);
    Model[To] = Buffer;
    if (Step % 250 == 0) ExpectSame(Index, Model, 701);
  }
  ExpectSame(Index, Model, 701);
}

TEST(BlockIndex, RemovingFromARunKeepsTheRestFindable) {
  // Consecutive numbers, as a file's blocks come, then every other one
  // removed and put back: each removal moves later entries of its run.
  TBlockIndex Index;
  std::map<std::int32_t, TBuffer*> Model;
  for (std::int32_t Number = 1; Number <= 300; ++Number) {
    Index.Put(Number, Fake(static_cast<std::uintptr_t>(Number)));
    Model[Number] = Fake(static_cast<std::uintptr_t>(Number));
  }
  for (std::int32_t Number = 2; Number <= 300; Number += 2) {
    Index.Remove(Number);
    Model.erase(Number);
  }
  Index.Remove(1000);  // absent: nothing changes
  ExpectSame(Index, Model, 301);
  for (std::int32_t Number = 2; Number <= 300; Number += 4) {
    Index.Put(Number, Fake(7));
    Model[Number] = Fake(7);
  }
  ExpectSame(Index, Model, 301);
  Index.Clear();
  EXPECT_EQ(Index.Count(), 0u);
  EXPECT_EQ(Index.Find(1), nullptr);
}

TEST(BlockIndex, AppendedBlocksMixedWithReadsMatchAPlainMap) {
  // A file growing at its end while blocks are read, evicted and renumbered
  // all over it: appended numbers go to the flat run, others to the hash,
  // and a run thinned out by evictions, or passed by a read beyond it, moves
  // into the hash. Whatever the mix, the index holds what the map holds.
  struct TCase {
    const char* Name;
    int AppendPercent;
    int RemovePercent;
    int RenumberPercent;
  };
  const TCase Cases[] = {{"a transaction appending", 90, 2, 0},
                         {"appends under a full cache", 45, 5, 45},
                         {"reads and evictions", 10, 40, 30}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::mt19937 Random(5);
    std::uniform_int_distribution<int> Percent(0, 99);
    TBlockIndex Index;
    std::map<std::int32_t, TBuffer*> Model;
    std::int32_t Last = 0;  // the file's last block
    for (int Step = 1; Step <= 6000; ++Step) {
      TBuffer* const Buffer = Fake(static_cast<std::uintptr_t>(Step));
      int Roll = Percent(Random);
      const auto AnyNumber = [&] {
        return std::uniform_int_distribution<std::int32_t>(1, Last + 3)(Random);
      };
      if (Roll < Case.AppendPercent) {
        ++Last;
        Index.Put(Last, Buffer, TBlockOrigin::Appended);
        Model[Last] = Buffer;
        continue;
      }
      Roll -= Case.AppendPercent;
      if (Roll < Case.RemovePercent && !Model.empty()) {
        const auto Victim = std::next(Model.begin(), Step % static_cast<int>(Model.size()));
        ASSERT_FALSE(Index.Remove(Victim->first, Fake(999999))) << "another buffer's entry";
        ASSERT_TRUE(Index.Remove(Victim->first, Victim->second)) << Victim->first;
        Model.erase(Victim);
      } else if (Roll < Case.RemovePercent + Case.RenumberPercent && !Model.empty()) {
        // A victim taking an appended block or one read from the file.
        const auto Victim = std::next(Model.begin(), Step % static_cast<int>(Model.size()));
        const bool Appends = Percent(Random) < 50;
        std::int32_t To = Appends ? Last + 1 : AnyNumber();
        while (!Appends && Model.count(To) != 0) To = To % (Last + 3) + 1;
        if (Appends) ++Last;
        TBuffer* const Moved = Victim->second;
        ASSERT_TRUE(Index.Renumber(Victim->first, To, Moved,
                                   Appends ? TBlockOrigin::Appended : TBlockOrigin::Existing));
        Model.erase(Victim);
        Model[To] = Moved;
      } else {
        const std::int32_t Number = AnyNumber();
        Index.Put(Number, Buffer);
        Model[Number] = Buffer;
      }
      if (Step % 300 == 0) ExpectSame(Index, Model, Last + 5);
    }
    ExpectSame(Index, Model, Last + 5);
    // A transaction's blocks all leave at its commit but a few.
    for (auto At = Model.begin(); At != Model.end();) {
      if (At->first % 50 != 0) {
        Index.Remove(At->first);
        At = Model.erase(At);
      } else {
        ++At;
      }
    }
    ExpectSame(Index, Model, Last + 5);
    Index.Clear();
    EXPECT_EQ(Index.Count(), 0u);
    EXPECT_EQ(Index.Find(Last), nullptr);
    // A run starts again after a clear, below numbers read before it.
    Index.Put(3, Fake(1), TBlockOrigin::Appended);
    Index.Put(4, Fake(2), TBlockOrigin::Appended);
    EXPECT_EQ(Index.Find(3), Fake(1));
    EXPECT_EQ(Index.Find(4), Fake(2));
    EXPECT_EQ(Index.Count(), 2u);
  }
}

}  // namespace
}  // namespace vorlex::testing
