// One shared file object used by many threads at once, as sessions of one
// process use a table file: each transfer is positioned and done as one step,
// handles come and go beside it, and the lock table is worked on meanwhile.
// Run alike against an in-memory file and a disk file.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/files/physical_file.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::TempDir;

constexpr int Slots = 8;
constexpr int RecordSize = 64;

class SharedFileThreadsTest : public ::testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<TBaseFile> MakeFile() {
    std::unique_ptr<TBaseFile> file;
    if (GetParam()) {
      file = std::make_unique<TPhysicalFile>(nullptr);
    } else {
      file = std::make_unique<TMemoryFile>(nullptr);
    }
    file->FileName = Dir / "shared.dat";
    return file;
  }
  TempDir Dir;
};

// Writers rewrite whole records while readers, each with a handle of its own
// that it opens and closes every round, read them back: a record is always
// one writer's version, never parts of two, and every position stays with its
// handle. Lockers take overlapping ranges on the same object meanwhile.
TEST_P(SharedFileThreadsTest, TransfersHandlesAndLocksFromManyThreads) {
  auto file = MakeFile();
  const std::int32_t anchor = file->CreateNew();
  ASSERT_GT(anchor, 0);
  const std::string initial(Slots * RecordSize, 'a');
  ASSERT_EQ(file->Write(anchor, initial.data(), static_cast<std::int32_t>(initial.size())),
            static_cast<std::int32_t>(initial.size()));

  constexpr int Rounds = 400;
  std::atomic<int> torn{0};
  std::atomic<int> shortReads{0};
  std::atomic<int> misplaced{0};
  std::atomic<int> lockHolders{0};
  std::atomic<bool> lockShared{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      const std::int32_t h = file->Open();
      for (int i = 0; i < Rounds; ++i) {
        const int slot = (i * 3 + w) % Slots;
        const std::string record(RecordSize, static_cast<char>('b' + (i + w) % 20));
        file->Seek(h, std::int64_t{slot} * RecordSize, 0);
        file->Write(h, record.data(), RecordSize);
        // The handle's own position follows its own transfer only.
        if (file->Seek(h, 0, 1) != std::int64_t{slot + 1} * RecordSize) ++misplaced;
      }
      file->Close(h);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&, r] {
      for (int i = 0; i < Rounds; ++i) {
        const std::int32_t h = file->Open();
        const int slot = (i + r) % Slots;
        char record[RecordSize];
        file->Seek(h, std::int64_t{slot} * RecordSize, 0);
        if (file->Read(h, record, RecordSize) != RecordSize) {
          ++shortReads;
        } else {
          for (char c : record) {
            if (c != record[0]) {
              ++torn;
              break;
            }
          }
        }
        if (file->Seek(h, 0, 2) != Slots * RecordSize) ++misplaced;
        file->Close(h);
      }
    });
  }
  for (int l = 0; l < 2; ++l) {
    threads.emplace_back([&, l] {
      // [5000, 5002] and [5002, 5004] share one byte.
      const std::int64_t start = 5000 + 2 * l;
      for (int i = 0; i < Rounds; ++i) {
        if (!file->Lock(start, 3)) continue;
        if (lockHolders.fetch_add(1) != 0) lockShared = true;
        lockHolders.fetch_sub(1);
        EXPECT_TRUE(file->Unlock(start, 3));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(shortReads.load(), 0);
  EXPECT_EQ(misplaced.load(), 0);
  EXPECT_FALSE(lockShared);
  EXPECT_TRUE(file->Locks.empty());
  EXPECT_EQ(file->OpenCount, 1);
  ASSERT_EQ(file->Handles.size(), 1u);
  EXPECT_EQ(file->Handles[0].Handle, anchor);
  EXPECT_EQ(file->GetFileSize(), Slots * RecordSize);
  file->Close(anchor);
}

// The first open and the last close of a disk file change its system handle,
// and the last close forgets its locks, while other threads keep locking
// through the object: each lock either fails cleanly or lands in the table,
// and once all is closed no stale lock is left behind.
TEST_P(SharedFileThreadsTest, FirstOpenAndLastCloseBesideLockers) {
  auto file = MakeFile();
  ASSERT_GT(file->CreateNew(), 0);
  file->Close(file->Handles[0].Handle);
  std::atomic<bool> done{false};
  std::vector<std::thread> lockers;
  for (int t = 0; t < 3; ++t) {
    lockers.emplace_back([&, t] {
      for (int i = 0; !done; ++i) {
        const std::int64_t offset = 100 + t * 10 + i % 5;
        if (file->Lock(offset, 1)) file->Unlock(offset, 1);
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    const std::int32_t h = file->Open();
    ASSERT_GT(h, 0);
    file->Close(h);
  }
  done = true;
  for (auto& locker : lockers) locker.join();
  // A disk file dropped its locks with each last close; an in-memory file
  // keeps its table, but every lock taken above was given back.
  EXPECT_TRUE(file->Locks.empty());
  EXPECT_EQ(file->OpenCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SharedFileThreadsTest, ::testing::Values(false, true),
                         [](const auto& Param) { return Param.param ? "Disk" : "Memory"; });

}  // namespace
}  // namespace vorlex
