// The cache's checked invariants fire on a deliberately broken state: the
// recent list, the hash and the touched list that disagree, a buffer found
// under a number that is not its own, a buffer of another file, and a
// changed buffer the lowest touched number does not account for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/foundation/cache/buffered_file.h"
#include "tests/engine/foundation/cache/cache_test_files.h"
#include "tests/support/invariant_death.h"

namespace vorlex::testing {
namespace {

int NextInvariantFileNumber = 0;

class CacheInvariantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File = std::make_unique<TTestFile>(&Table,
                                       "memory/invariants" + std::to_string(::getpid()) + "-" +
                                           std::to_string(++NextInvariantFileNumber) + ".dat",
                                       true);
    File->Temporary = true;
    File->CreateWith(6);
    File->Capacity = 8;
    File->InitializeBuffers();
    // Blocks 1 to 4 cached, 2 and 3 changed.
    for (int Number = 1; Number <= 4; ++Number) {
      TBuffer* Buffer = Take(Number);
      if (Number == 2 || Number == 3) Buffer->Modified = true;
      File->PutBuffer(Buffer);
    }
  }
  void TearDown() override { File.reset(); }

  TBuffer* Take(int Number) {
    TBuffer* Buffer = nullptr;
    EXPECT_TRUE(File->GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
    return Buffer;
  }

  TStandInTable Table;
  std::unique_ptr<TTestFile> File;
};

TEST_F(CacheInvariantsTest, ASoundCacheKeepsItsInvariantsThroughHandOutsAndFlushes) {
  File->CheckConsistency();
  EXPECT_TRUE(File->FlushBuffers(false));
  File->CheckConsistency();
}

TEST_F(CacheInvariantsTest, BrokenListsAndHashAreCaughtByTheFullCheck) {
  [[maybe_unused]] const TBlockCache& Blocks = File->BlockCache();
  EXPECT_INVARIANT_FAILURE(
      {
        Blocks.Head()->Next->Prior = nullptr;
        File->CheckConsistency();
      },
      "the recent list is linked both ways");
  EXPECT_INVARIANT_FAILURE(
      {
        // The recent list ends one buffer before its tail.
        Blocks.Tail()->Prior->Next = nullptr;
        File->CheckConsistency();
      },
      "the recent list ends at its tail");
  EXPECT_INVARIANT_FAILURE(
      {
        // A buffer in the middle of the recent list cut out, its neighbours
        // linked to each other: the hash still holds it.
        TBuffer* Middle = Blocks.Head()->Next;
        Middle->Prior->Next = Middle->Next;
        Middle->Next->Prior = Middle->Prior;
        File->CheckConsistency();
      },
      "the hash holds exactly the buffers of the recent list");
  EXPECT_INVARIANT_FAILURE(
      {
        TBuffer* Changed = File->FindBuffer(2);
        Changed->Listed = false;
        File->CheckConsistency();
      },
      "a changed buffer is on the touched list");
  EXPECT_INVARIANT_FAILURE(
      {
        TTestFile Other(&Table, "memory/other.dat", true);
        File->FindBuffer(1)->File = &Other;
        File->CheckConsistency();
      },
      "a cached buffer belongs to its file");
}

// After a flush block 1, clean and not held, is off the touched list and
// below the lowest touched number (the blocks written, 2 and 3, may stay
// listed). The cases below break the bookkeeping from there, as a buffer
// changed or listed without a hand-out would.
TEST_F(CacheInvariantsTest, BrokenTouchedBookkeepingAfterAFlushIsCaughtByTheFullCheck) {
  ASSERT_TRUE(File->FlushBuffers(false));
  ASSERT_FALSE(File->FindBuffer(1)->Listed);
  File->CheckConsistency();
  EXPECT_INVARIANT_FAILURE(
      {
        // Changed and marked listed, so only the lowest number is wrong.
        TBuffer* Buffer = File->FindBuffer(1);
        Buffer->Modified = true;
        Buffer->Listed = true;
        File->CheckConsistency();
      },
      "no changed buffer lies below the lowest touched number");
  EXPECT_INVARIANT_FAILURE(
      {
        File->FindBuffer(1)->Listed = true;
        File->CheckConsistency();
      },
      "the touched list holds each listed buffer once");
}

TEST_F(CacheInvariantsTest, HotPathsCatchWhatTheyTouch) {
  EXPECT_INVARIANT_FAILURE(
      {
        // Block 3's buffer renumbered behind the hash's back.
        File->FindBuffer(3)->Number = 5;
        Take(3);
      },
      "the hash finds a block's own buffer");
  EXPECT_INVARIANT_FAILURE(
      {
        File->FindBuffer(2)->Listed = false;
        File->FlushBuffers(false);
      },
      "a buffer on the touched list is marked listed");
  EXPECT_INVARIANT_FAILURE(
      {
        File->FindBuffer(4)->Leaving = true;
        Take(4);
      },
      "a buffer leaving the cache is not handed out");
  EXPECT_INVARIANT_FAILURE(
      {
        TTestFile Other(&Table, "memory/other.dat", true);
        File->FindBuffer(4)->File = &Other;
        Take(4);
      },
      "a cached buffer belongs to its file");
}

}  // namespace
}  // namespace vorlex::testing
