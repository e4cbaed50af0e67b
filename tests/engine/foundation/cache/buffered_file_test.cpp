// The page cache against its rules: new blocks, hits and misses, read-ahead,
// eviction and growth, write-back in runs, change detection and failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/engine/foundation/cache/cache_test_files.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

int NextFileNumber = 0;

// One test file on disk or in memory, made fresh for each test.
class BufferedFileTest : public ::testing::TestWithParam<bool> {
 protected:
  TempDir Scratch;
  void SetUp() override {
    const bool Memory = GetParam();
    const std::string Directory = Memory ? std::string("memory/") : Scratch.Path() + "/";
    File = std::make_unique<TTestFile>(&Table,
                                       Directory + "cache" + std::to_string(::getpid()) + "-" +
                                           std::to_string(++NextFileNumber) + ".dat",
                                       Memory);
    File->Temporary = true;  // removed when the test closes it
  }
  void TearDown() override { File.reset(); }

  // Takes block Number and releases it again, answering its first byte.
  char Peek(int Number, bool ReadAhead = false, std::uint8_t Direction = ReadNoDirection) {
    TBuffer* Buffer = nullptr;
    EXPECT_TRUE(File->GetBuffer(nullptr, 0, Number, ReadAhead, Direction, Buffer));
    const char First = Buffer->Data[0];
    File->PutBuffer(Buffer);
    return First;
  }

  // Fills block Number with Value through the cache, leaving it modified.
  void Change(int Number, char Value) {
    TBuffer* Buffer = nullptr;
    ASSERT_TRUE(File->GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
    std::string Bytes(static_cast<std::size_t>(File->BlockSize), Value);
    Buffer->CopyBuffer(Bytes.data());
    File->PutBuffer(Buffer);
  }

  std::uint16_t ErrorOf(int Number) {
    TBuffer* Buffer = nullptr;
    try {
      File->GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer);
    } catch (const EVORLEXEngineError& Error) {
      EXPECT_EQ(Error.ErrorTableName, "customers");
      return Error.ErrorCode;
    }
    File->PutBuffer(Buffer);
    return 0;
  }

  TStandInTable Table;
  std::unique_ptr<TTestFile> File;
};

TEST_P(BufferedFileTest, NewBlockAtTheEndIsMadeWithoutReading) {
  File->CreateWith(3);
  Change(2, 'x');  // a modified buffer that must survive
  TBuffer* Buffer = nullptr;
  ASSERT_TRUE(File->GetBuffer(nullptr, 7, 4, true, ReadForward, Buffer));
  EXPECT_EQ(Buffer->Number, 4);
  EXPECT_EQ(Buffer->UseCount, 1);
  EXPECT_FALSE(Buffer->Modified);
  EXPECT_EQ(static_cast<TCipherBuffer*>(Buffer)->LastKind, 7);
  EXPECT_EQ(std::string(Buffer->Data.begin(), Buffer->Data.end()), std::string(16, '\0'));
  File->PutBuffer(Buffer);
  EXPECT_EQ(File->Used, 4);
  EXPECT_EQ(File->GetFileSize(), 32 + 4 * 16);
  EXPECT_EQ(File->Statistics().CacheHits, 1u);  // the new block counts as a hit
  EXPECT_EQ(File->Statistics().CacheMisses, 1u);
  ASSERT_EQ(File->ReadLog.size(), 1u);  // only block 2 was ever read
  EXPECT_EQ(Table.ReadLocks, 1);
}

TEST_P(BufferedFileTest, HitsComeFromTheRecentListOrTheSortedList) {
  File->CreateWith(10);
  File->Capacity = 10;
  File->InitializeBuffers();
  for (int Number = 1; Number <= 10; ++Number) EXPECT_EQ(Peek(Number), static_cast<char>(Number));
  EXPECT_EQ(File->Statistics().CacheMisses, 10u);
  EXPECT_EQ(File->Statistics().Reads, 10u);
  EXPECT_EQ(Peek(9), 9);  // within the recent scan
  EXPECT_EQ(Peek(1), 1);  // found by the binary search
  EXPECT_EQ(File->BlockCache().Head()->Number, 1);
  EXPECT_EQ(File->BlockCache().Head()->Next->Number, 9);
  EXPECT_EQ(File->Statistics().CacheHits, 2u);
  EXPECT_EQ(File->ReadLog.size(), 10u);
  EXPECT_EQ(Table.ReadLocks, 10);  // only misses take the read lock
}

TEST_P(BufferedFileTest, ChangeFoundOnAMissReturnsNoBuffer) {
  File->CreateWith(4);
  Table.ChangePending = true;
  TBuffer* Buffer = reinterpret_cast<TBuffer*>(1);
  EXPECT_FALSE(File->GetBuffer(nullptr, 0, 2, false, ReadNoDirection, Buffer));
  EXPECT_EQ(Buffer, nullptr);
  EXPECT_TRUE(File->ReadLog.empty());
  EXPECT_EQ(File->Statistics().CacheMisses, 0u);
  // The restarted operation reads normally.
  EXPECT_EQ(Peek(2), 2);
  // With strict change detection the session already holds the read lock.
  Table.Strict = true;
  Table.ChangePending = true;
  EXPECT_EQ(Peek(3), 3);
  EXPECT_EQ(Table.ReadLocks, 2);
}

TEST_P(BufferedFileTest, FlushWritesEachRunOfBlocksOnce) {
  File->CreateWith(10);
  File->Capacity = 10;
  File->InitializeBuffers();
  for (int Number : {9, 4, 3, 5}) Change(Number, static_cast<char>('a' + Number));
  File->ReadLog.clear();
  EXPECT_TRUE(File->FlushBuffers(false));
  ASSERT_EQ(File->WriteLog.size(), 2u);
  EXPECT_EQ(File->WriteLog[0], TTransfer(File->BlockOffset(3), 3 * 16));
  EXPECT_EQ(File->WriteLog[1], TTransfer(File->BlockOffset(9), 16));
  EXPECT_EQ(File->Statistics().Writes, 2u);
  EXPECT_TRUE(Table.Written);
  for (int Number = 1; Number <= 10; ++Number) {
    const bool Changed = Number == 3 || Number == 4 || Number == 5 || Number == 9;
    const char Expected = Changed ? static_cast<char>('a' + Number) : static_cast<char>(Number);
    EXPECT_EQ(File->OnDisk(Number), std::vector<char>(16, Expected)) << Number;
  }
  EXPECT_FALSE(File->FlushBuffers(false));  // nothing left to write
}

// The owner's journal takes every region of a flush before any is written;
// each run is still announced again just before its own write.
TEST_P(BufferedFileTest, AFlushAnnouncesAllItsRunsBeforeTheFirstWrite) {
  File->CreateWith(10);
  File->Capacity = 10;
  File->InitializeBuffers();
  for (int Number : {9, 4, 3, 5}) Change(Number, 'x');
  ASSERT_TRUE(File->FlushBuffers(false));
  const TFileRegion Low{File->BlockOffset(3), 3 * 16};
  const TFileRegion High{File->BlockOffset(9), 16};
  const auto Same = [](const TFileRegion& A, const TFileRegion& B) {
    return A.Offset == B.Offset && A.Count == B.Count;
  };
  ASSERT_EQ(Table.Announced.size(), 3u);
  EXPECT_TRUE(Table.Announced[0].All);
  ASSERT_EQ(Table.Announced[0].Regions.size(), 2u);
  EXPECT_TRUE(Same(Table.Announced[0].Regions[0], Low));
  EXPECT_TRUE(Same(Table.Announced[0].Regions[1], High));
  EXPECT_FALSE(Table.Announced[1].All);
  EXPECT_TRUE(Same(Table.Announced[1].Regions[0], Low));
  EXPECT_TRUE(Same(Table.Announced[2].Regions[0], High));
}

// A flush looks only at the buffers that may hold changes: one held (and
// still clean) across a flush and changed afterwards, and one the owner
// marks changed again after a flush wrote it (as a failed flush of the
// owner's other files does), are both written by the next flush.
TEST_P(BufferedFileTest, ChangesMadeAfterAFlushAreWrittenByTheNext) {
  File->CreateWith(6);
  File->Capacity = 6;
  File->InitializeBuffers();
  Change(2, 'a');
  TBuffer* Held = nullptr;
  ASSERT_TRUE(File->GetBuffer(nullptr, 0, 5, false, ReadNoDirection, Held));
  ASSERT_TRUE(File->FlushBuffers(true));
  EXPECT_EQ(File->OnDisk(2), std::vector<char>(16, 'a'));

  const std::string Later(16, 'b');
  Held->CopyBuffer(Later.data());
  File->PutBuffer(Held);
  TBuffer* Written = File->FindBuffer(2);
  ASSERT_NE(Written, nullptr);
  ASSERT_FALSE(Written->Modified);
  std::memset(Written->Data.data(), 'c', 16);
  Written->Modified = true;
  // Other blocks come and go in between, none of them changed.
  for (int Number : {1, 3, 4, 6}) Peek(Number);

  EXPECT_TRUE(File->HasDirtyBuffers());
  ASSERT_TRUE(File->FlushBuffers(false));
  EXPECT_EQ(File->OnDisk(5), std::vector<char>(16, 'b'));
  EXPECT_EQ(File->OnDisk(2), std::vector<char>(16, 'c'));
  EXPECT_FALSE(File->HasDirtyBuffers());
  EXPECT_FALSE(File->FlushBuffers(false));
}

// A run longer than one write may cover (a large transaction's appends) is
// written in pieces of at most MaxWriteRunBytes, each a whole number of blocks.
TEST(BufferedFileRuns, ALongRunIsWrittenInPieces) {
  TStandInTable Table;
  constexpr int BlockBytes = 65528;
  TTestFile File(&Table, "memory/long-runs" + std::to_string(::getpid()) + ".dat", true,
                 BlockBytes);
  File.Temporary = true;
  File.CreateWith(0);
  const int PerWrite = MaxWriteRunBytes / BlockBytes;
  const int Rest = std::max(1, PerWrite / 2);
  const int Blocks = PerWrite + Rest;
  File.Capacity = Blocks;
  File.InitializeBuffers();
  Table.Transaction = true;
  std::string Bytes(BlockBytes, '\0');
  for (int Number = 1; Number <= Blocks; ++Number) {
    TBuffer* Buffer = nullptr;
    ASSERT_TRUE(File.GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
    std::fill(Bytes.begin(), Bytes.end(), static_cast<char>(Number));
    Buffer->CopyBuffer(Bytes.data());
    File.PutBuffer(Buffer);
  }
  Table.Transaction = false;
  EXPECT_TRUE(File.FlushBuffers(false));
  ASSERT_EQ(File.WriteLog.size(), 2u);
  EXPECT_EQ(File.WriteLog[0], TTransfer(File.BlockOffset(1), PerWrite * BlockBytes));
  EXPECT_EQ(File.WriteLog[1], TTransfer(File.BlockOffset(PerWrite + 1), Rest * BlockBytes));
  EXPECT_EQ(File.Statistics().Writes, 2u);
  for (const int Number : {1, PerWrite, PerWrite + 1, Blocks}) {
    EXPECT_EQ(File.OnDisk(Number), std::vector<char>(BlockBytes, static_cast<char>(Number)));
  }
}

// Flushes of one thread share a write area between them. A flush made
// while another writes its runs (the owner's journal writing a file of its
// own) must neither write through the area the first one fills nor take it.
TEST(BufferedFileRuns, AFlushInsideAnotherWritesItsOwnBytes) {
  // Before each run of the outer file, the inner file's changes are flushed.
  class TNestingTable : public TStandInTable {
   public:
    void BeforeFileWrite(TBufferedFile& File, std::int64_t Offset, std::int64_t Count) override {
      TStandInTable::BeforeFileWrite(File, Offset, Count);
      if (Inner != nullptr && &File != Inner) Inner->FlushBuffers(false);
    }
    TBufferedFile* Inner = nullptr;
  };
  TNestingTable Table;
  const std::string Name = "memory/nested-" + std::to_string(::getpid());
  TTestFile Outer(&Table, Name + "-outer.dat", true);
  TTestFile Inner(&Table, Name + "-inner.dat", true, 40);
  for (TTestFile* File : {&Outer, &Inner}) {
    File->Temporary = true;
    File->CreateWith(0);
    File->Capacity = 64;
    File->InitializeBuffers();
  }
  // Two runs of the outer file, each flushing a run of the inner file (its
  // second flush finds nothing left).
  const auto Fill = [](TTestFile& File, int First, int Last, char Base) {
    for (int Number = First; Number <= Last; ++Number) {
      TBuffer* Buffer = nullptr;
      ASSERT_TRUE(File.GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Buffer));
      const std::string Bytes(static_cast<std::size_t>(File.BlockSize),
                              static_cast<char>(Base + Number));
      Buffer->CopyBuffer(Bytes.data());
      File.PutBuffer(Buffer);
    }
  };
  Fill(Outer, 1, 8, 'a');
  Fill(Inner, 1, 6, 'A');
  // Block 10 of the outer file, after a gap, makes its second run.
  Fill(Outer, 9, 10, 'a');
  TBuffer* Gap = nullptr;
  ASSERT_TRUE(Outer.GetBuffer(nullptr, 0, 9, false, ReadNoDirection, Gap));
  Gap->Modified = false;
  Outer.PutBuffer(Gap);
  Table.Inner = &Inner;
  EXPECT_TRUE(Outer.FlushBuffers(false));
  for (int Number = 1; Number <= 10; ++Number) {
    if (Number == 9) continue;
    EXPECT_EQ(Outer.OnDisk(Number), std::vector<char>(16, static_cast<char>('a' + Number)))
        << Number;
  }
  for (int Number = 1; Number <= 6; ++Number)
    EXPECT_EQ(Inner.OnDisk(Number), std::vector<char>(40, static_cast<char>('A' + Number)))
        << Number;
}

TEST_P(BufferedFileTest, FlushOfAHeldChangedBufferIsCorruptionUnlessAllowed) {
  File->CreateWith(2);
  TBuffer* Held = nullptr;
  ASSERT_TRUE(File->GetBuffer(nullptr, 0, 1, false, ReadNoDirection, Held));
  Held->Modified = true;
  EXPECT_FALSE(File->FlushBuffers(true));  // skipped, not written
  EXPECT_TRUE(Held->Modified);
  try {
    File->FlushBuffers(false);
    FAIL() << "flush wrote a buffer in use";
  } catch (const EVORLEXEngineError& Error) {
    EXPECT_EQ(Error.ErrorCode, 8962);
    EXPECT_EQ(Error.ErrorDatabaseName, "sales");
  }
  File->PutBuffer(Held);
  EXPECT_TRUE(File->FlushBuffers(false));
}

TEST_P(BufferedFileTest, AFullCacheOfChangesIsWrittenThenTheOldestReused) {
  File->CreateWith(6);
  for (int Number = 1; Number <= 4; ++Number) Change(Number, 'z');
  EXPECT_EQ(File->CacheCount(), 4);
  EXPECT_EQ(Peek(5), 5);
  EXPECT_EQ(File->CacheCount(), 4);
  EXPECT_EQ(File->CacheCapacity(), 4);
  ASSERT_EQ(File->WriteLog.size(), 1u);  // blocks 1-4 in one run
  EXPECT_EQ(File->WriteLog[0], TTransfer(File->BlockOffset(1), 4 * 16));
  EXPECT_EQ(File->FindBuffer(1), nullptr);  // least recently used went
  EXPECT_NE(File->FindBuffer(4), nullptr);
  EXPECT_EQ(File->OnDisk(1), std::vector<char>(16, 'z'));
}

TEST_P(BufferedFileTest, AMissThatCannotBeReadKeepsNoBuffer) {
  // A full cache takes its least recently used buffer for a missing block
  // before it reads the block into it: when the read fails, that buffer is
  // given up, never left holding its old block under the new number.
  File->CreateWith(4);
  for (int Number = 1; Number <= 4; ++Number) EXPECT_EQ(Peek(Number), Number);
  File->Used = 6;  // blocks 5 and 6 counted but missing on disk
  EXPECT_EQ(ErrorOf(5), 9217);
  EXPECT_EQ(File->FindBuffer(5), nullptr);
  EXPECT_EQ(File->FindBuffer(1), nullptr);
  EXPECT_EQ(File->CacheCount(), 3);
  EXPECT_EQ(File->Statistics().CacheMisses, 5u);
  for (int Number = 2; Number <= 4; ++Number) EXPECT_EQ(Peek(Number), Number);
  EXPECT_EQ(File->Statistics().CacheMisses, 5u) << "the other blocks stay cached";
  EXPECT_EQ(Peek(1), 1);
  EXPECT_EQ(File->Statistics().CacheMisses, 6u);
  // Block 1, read alone into its buffer, is known as the file holds it.
  File->WriteBehind(1, 'z');
  EXPECT_EQ(File->ReadThrough(1), std::vector<char>(16, 1));
}

TEST_P(BufferedFileTest, InsideATransactionTheCacheGrowsInsteadOfWriting) {
  File->CreateWith(6);
  Table.Transaction = true;
  for (int Number = 1; Number <= 4; ++Number) Change(Number, 'z');
  EXPECT_EQ(Peek(5), 5);
  EXPECT_TRUE(File->WriteLog.empty());
  EXPECT_EQ(File->CacheCount(), 5);
  EXPECT_EQ(File->CacheCapacity(), 4 + 64);
  // Shrinking the cache does not write a transaction's changes either.
  File->AdjustBuffers();
  EXPECT_TRUE(File->WriteLog.empty());
  EXPECT_EQ(File->CacheCount(), 4);
  EXPECT_EQ(File->CacheCapacity(), 4);
}

// After a large transaction most of the cache leaves at once: the blocks
// that stay are the most recently used ones, each still found by its
// number, and the ones that left are read back as written.
TEST_P(BufferedFileTest, ShrinkingAfterALargeTransactionKeepsTheRecentBlocks) {
  File->CreateWith(0);
  Table.Transaction = true;
  for (int Number = 1; Number <= 300; ++Number) Change(Number, static_cast<char>(Number));
  EXPECT_EQ(File->CacheCount(), 300);
  Table.Transaction = false;
  EXPECT_TRUE(File->FlushBuffers(false));
  File->AdjustBuffers();
  EXPECT_EQ(File->CacheCount(), 4);
  for (int Number = 297; Number <= 300; ++Number) EXPECT_NE(File->FindBuffer(Number), nullptr);
  EXPECT_EQ(File->FindBuffer(296), nullptr);
  for (const int Number : {300, 1, 150, 297}) EXPECT_EQ(Peek(Number), static_cast<char>(Number));
}

TEST_P(BufferedFileTest, AFullCacheOfHeldBuffersGrows) {
  File->CreateWith(6);
  File->Expand = 2;
  TBuffer* Held[4] = {};
  for (int Number = 1; Number <= 4; ++Number) {
    ASSERT_TRUE(File->GetBuffer(nullptr, 0, Number, false, ReadNoDirection, Held[Number - 1]));
  }
  EXPECT_EQ(Peek(5), 5);
  EXPECT_EQ(File->CacheCount(), 5);
  // It may grow to twice its size: the walk for a victim comes once per as
  // many new blocks as it holds.
  EXPECT_EQ(File->CacheCapacity(), 8);
  for (int Number = 1; Number <= 4; ++Number) {
    EXPECT_EQ(Held[Number - 1]->Number, Number);
    EXPECT_EQ(Held[Number - 1]->Data[0], Number);
    File->PutBuffer(Held[Number - 1]);
  }
}

TEST_P(BufferedFileTest, ReadAheadStaysInsideTheFile) {
  File->CreateWith(10);
  File->Capacity = 20;
  File->InitializeBuffers();
  File->CursorReadAhead = 8;
  // Forward from block 8: blocks 8-10 only.
  EXPECT_EQ(Peek(8, true, ReadForward), 8);
  ASSERT_EQ(File->ReadLog.size(), 1u);
  EXPECT_EQ(File->ReadLog[0], TTransfer(File->BlockOffset(8), 3 * 16));
  // Backward from block 3: blocks 1-3 only.
  EXPECT_EQ(Peek(3, true, ReadBackward), 3);
  ASSERT_EQ(File->ReadLog.size(), 2u);
  EXPECT_EQ(File->ReadLog[1], TTransfer(File->BlockOffset(1), 3 * 16));
  // Forward from block 4 reads blocks 4-7: the file's read-ahead limit.
  File->ReadAheadLimit = 4;
  File->InitializeBuffers();
  EXPECT_EQ(Peek(4, true, ReadForward), 4);
  EXPECT_EQ(File->ReadLog[2], TTransfer(File->BlockOffset(4), 4 * 16));
  for (int Number = 1; Number <= 10; ++Number) EXPECT_EQ(Peek(Number), Number);
  EXPECT_EQ(File->ReadLog.size(), 3u);  // everything else was a hit
  // The requested block is the most recent one after a read-ahead; every
  // direction other than none and forward reads backward.
  for (const std::uint8_t Direction : {ReadBackward, std::uint8_t{3}}) {
    File->FreeBuffers();
    Peek(5, true, Direction);
    EXPECT_EQ(File->ReadLog.back(), TTransfer(File->BlockOffset(2), 4 * 16)) << int{Direction};
    EXPECT_EQ(File->BlockCache().Head()->Number, 5);
    EXPECT_EQ(File->CacheCount(), 4);
  }
}

TEST_P(BufferedFileTest, AReaderAtRandomIsAskedForReadAheadOnlyNowAndThen) {
  // A reader whose misses land at random and that answers one block every
  // time (a join's lookups) stops being asked on every miss; a miss that
  // goes on where the last read ended is asked again, and a read ahead
  // answered there makes the file ask every time once more. What is handed
  // out never changes.
  File->CreateWith(400);
  File->Capacity = 500;
  File->ReadAheadLimit = 8;
  File->InitializeBuffers();
  File->CursorReadAhead = 1;
  int Number = 1;
  const auto NextAtRandom = [&] {
    Number = (Number * 37 + 11) % 380 + 1;
    while (File->FindBuffer(Number) != nullptr) Number = Number % 380 + 1;
    return Number;
  };
  for (int Miss = 0; Miss < 4 + 32; ++Miss) {
    const int At = NextAtRandom();
    ASSERT_EQ(Peek(At, true, ReadForward), static_cast<char>(At));
  }
  EXPECT_EQ(File->ReadAheadQuestions, 4 + 2) << "four in a row, then one in sixteen";
  EXPECT_EQ(File->Statistics().Reads, 36u);

  // The block after the last one read: asked, and now it reads ahead.
  File->CursorReadAhead = 8;
  const int Walk = Number + 1;
  ASSERT_EQ(File->FindBuffer(Walk), nullptr);
  const int Before = File->ReadAheadQuestions;
  ASSERT_EQ(Peek(Walk, true, ReadForward), static_cast<char>(Walk));
  EXPECT_EQ(File->ReadAheadQuestions, Before + 1);
  const int Following = NextAtRandom();
  ASSERT_EQ(Peek(Following, true, ReadForward), static_cast<char>(Following));
  EXPECT_EQ(File->ReadAheadQuestions, Before + 2) << "asked at once after a read ahead";
  EXPECT_GT(File->CacheCount(), 36 + 2) << "the walk read ahead";
}

TEST_P(BufferedFileTest, ReadAheadKeepsChangedAndHeldBuffers) {
  File->CreateWith(8);
  File->Capacity = 8;
  File->InitializeBuffers();
  File->CursorReadAhead = 8;
  Change(3, 'c');
  TBuffer* Held = nullptr;
  ASSERT_TRUE(File->GetBuffer(nullptr, 0, 5, false, ReadNoDirection, Held));
  Held->Data[0] = 'h';  // being edited by its holder, not yet marked
  EXPECT_EQ(Peek(4), 4);
  TBuffer* Stale = File->FindBuffer(4);
  ASSERT_NE(Stale, nullptr);
  Stale->Data[0] = 's';  // stale clean copy
  EXPECT_EQ(Peek(1, true, ReadForward), 1);
  EXPECT_EQ(File->ReadLog.back(), TTransfer(File->BlockOffset(1), 8 * 16));
  EXPECT_EQ(Peek(3), 'c');
  EXPECT_EQ(Held->Data[0], 'h');
  EXPECT_EQ(Peek(4), 4);  // a clean copy is refreshed from the file
  File->PutBuffer(Held);
}

TEST_P(BufferedFileTest, ShortReadsAndBadNumbers) {
  File->CreateWith(3);
  EXPECT_EQ(ErrorOf(0), 8962);
  EXPECT_EQ(ErrorOf(-1), 8962);
  // A block counted in the header but missing on disk, on a shared file.
  File->Used = 5;
  EXPECT_EQ(ErrorOf(5), 9217);
  // An exclusive file that wrote may end early; the block still must exist.
  File->Exclusive = true;
  Table.Written = true;
  EXPECT_EQ(ErrorOf(5), 8962);
  File->CursorReadAhead = 4;
  EXPECT_EQ(Peek(2, true, ReadForward), 2);  // the read of 2-5 ends at 3
  EXPECT_EQ(File->Statistics().CacheMisses, 3u);
}

TEST_P(BufferedFileTest, AFailedWriteKeepsTheChanges) {
  File->CreateWith(4);
  Change(2, 'q');
  Change(3, 'q');
  File->FailWrites = true;
  EXPECT_THROW(File->FlushBuffers(false), EVORLEXEngineError);
  for (int Number : {2, 3}) {
    ASSERT_NE(File->FindBuffer(Number), nullptr);
    EXPECT_TRUE(File->FindBuffer(Number)->Modified) << "block " << Number;
  }
  File->FailWrites = false;
  EXPECT_TRUE(File->FlushBuffers(false));
  EXPECT_EQ(File->OnDisk(3), std::vector<char>(16, 'q'));
}

TEST_P(BufferedFileTest, AdjustShrinksToTheCapacity) {
  File->CreateWith(8);
  File->Capacity = 8;
  File->InitializeBuffers();
  for (int Number = 1; Number <= 8; ++Number) Change(Number, 'm');
  File->Capacity = 3;
  File->AdjustBuffers();
  EXPECT_EQ(File->CacheCount(), 3);
  EXPECT_EQ(File->CacheCapacity(), 3);
  EXPECT_EQ(File->WriteLog.size(), 1u);
  for (int Number = 1; Number <= 8; ++Number) EXPECT_EQ(Peek(Number), 'm');
}

// A shrink whose flush fails gives up the buffers it had chosen already:
// the next shrink chooses again from the least recently used end, and the
// buffers it keeps stay on the list a flush looks at.
TEST_P(BufferedFileTest, AShrinkWhoseFlushFailsChoosesAgainNextTime) {
  File->CreateWith(8);
  File->Capacity = 8;
  File->InitializeBuffers();
  for (int Number = 1; Number <= 4; ++Number) Peek(Number);
  for (int Number = 5; Number <= 8; ++Number) Change(Number, 'm');
  File->Capacity = 2;
  File->FailWrites = true;
  EXPECT_THROW(File->AdjustBuffers(), EVORLEXEngineError);
  EXPECT_EQ(File->CacheCount(), 8);
  File->FailWrites = false;
  File->AdjustBuffers();
  EXPECT_EQ(File->CacheCount(), 2);
  for (int Number = 1; Number <= 6; ++Number)
    EXPECT_EQ(File->FindBuffer(Number), nullptr) << "block " << Number;
  Change(7, 'z');
  ASSERT_TRUE(File->FlushBuffers(false));
  EXPECT_EQ(File->OnDisk(7), std::vector<char>(16, 'z'));
}

// Trimming the cache frees the buffers it drops: the hash of block numbers
// and the list of buffers a flush looks at must forget them, or the next
// hand-out or flush reaches freed memory. Blocks the trim dropped are read
// again from the file, and the change it kept is still written.
TEST_P(BufferedFileTest, ATrimmedCacheForgetsTheBuffersItFreed) {
  File->CreateWith(8);
  File->Capacity = 8;
  File->InitializeBuffers();
  for (int Number = 1; Number <= 8; ++Number) Peek(Number);
  Change(2, 'k');
  File->Capacity = 2;
  File->AdjustBuffers();
  ASSERT_EQ(File->CacheCount(), 2);
  File->ReadLog.clear();
  for (int Number : {1, 3, 7}) EXPECT_EQ(Peek(Number), static_cast<char>(Number));
  EXPECT_EQ(File->ReadLog.size(), 3u) << "a dropped block is read again";
  ASSERT_TRUE(File->FlushBuffers(false));
  EXPECT_EQ(File->OnDisk(2), std::vector<char>(16, 'k'));
  EXPECT_FALSE(File->HasDirtyBuffers());
}

// A change taken back after a full cache wrote some of its blocks out puts
// those blocks back on disk as they stood at its start, whether they are
// still cached, were dropped, or held a change waiting from before.
TEST_P(BufferedFileTest, ATakenBackChangeUndoesWhatAFullCacheWroteOfIt) {
  File->CreateWith(6);
  File->Capacity = 2;
  File->InitializeBuffers();
  Change(1, 'a');  // waiting from before the change
  File->BeginBeforeImages();
  Change(1, 'x');
  Change(2, 'y');
  Change(3, 'z');  // no clean buffer: 1 and 2 are written to make room
  ASSERT_EQ(File->OnDisk(1), std::vector<char>(16, 'x'));
  Change(4, 'w');  // 2 and 3 written, 2 dropped
  File->RestoreBeforeImages();
  for (int Number = 1; Number <= 6; ++Number) {
    SCOPED_TRACE(Number);
    EXPECT_EQ(Peek(Number), Number == 1 ? 'a' : static_cast<char>(Number));
  }
  File->FlushBuffers(false);
  File->FreeBuffers();
  EXPECT_EQ(File->OnDisk(1), std::vector<char>(16, 'a'));
  for (int Number = 2; Number <= 6; ++Number)
    EXPECT_EQ(File->OnDisk(Number), std::vector<char>(16, static_cast<char>(Number)));
}

// The rollback journal reads a block's before-image through the file just
// before the cache overwrites it. The bytes of a block the cache read for a
// caller, or wrote itself, come from memory (a change made behind the
// cache's back shows that); a write through the file over the block, or
// cutting the file, makes it read the disk again.
TEST_P(BufferedFileTest, BlockBytesTheCacheReadOrWroteComeFromMemory) {
  File->CreateWith(5);
  File->Capacity = 5;
  File->InitializeBuffers();
  const auto Block = [](char Value) { return std::vector<char>(16, Value); };
  Change(2, 'a');
  Change(3, 'b');
  ASSERT_TRUE(File->FlushBuffers(false));  // 2 and 3 known as written in one run
  Change(5, 'e');
  ASSERT_TRUE(File->FlushBuffers(false));  // 5 known as written alone
  Change(5, 'f');                          // and changed since
  Change(4, 'c');                          // 4 known as read, changed since
  for (int Number : {1, 2, 3, 4, 5}) File->WriteBehind(Number, 'z');
  EXPECT_EQ(File->ReadThrough(2), Block('a'));
  EXPECT_EQ(File->ReadThrough(3), Block('b'));
  EXPECT_EQ(File->ReadThrough(4), Block(4));
  EXPECT_EQ(File->ReadThrough(5), Block('e'));
  EXPECT_EQ(File->ReadThrough(1), Block('z')) << "block 1 was never read";

  const std::vector<char> Other = Block('w');
  File->Seek(File->BlockOffset(2), 0);
  File->Write(Other.data(), 16);
  EXPECT_EQ(File->ReadThrough(2), Other);
  EXPECT_EQ(File->ReadThrough(3), Block('b'));
  File->ClearHeader();
  EXPECT_TRUE(File->ReadThrough(3).empty()) << "a cut file has no block 3";
}

TEST_P(BufferedFileTest, ClearHeaderCutsTheFileAfterItsHeader) {
  File->CreateWith(4);
  Table.Written = false;
  File->ClearHeader();
  EXPECT_EQ(File->GetSize(), 32);
  EXPECT_TRUE(Table.Written);
}

TEST_P(BufferedFileTest, ClearHeaderCutsAgainAfterEveryWayTheFileGrows) {
  // The second clear of an exclusive file may skip the size query, but only
  // while nothing was written past the header since the first.
  File->Exclusive = true;  // as a table opened exclusively sets it
  File->CreateWith(4);
  File->ClearHeader();
  File->ClearHeader();
  EXPECT_EQ(File->GetSize(), 32);

  // A header rewrite keeps the file at its header.
  const std::vector<char> Header(32, 'h');
  File->Seek(0, 0);
  File->Write(Header.data(), 32);
  File->ClearHeader();
  EXPECT_EQ(File->GetSize(), 32);

  // A block written back from the cache.
  File->Used = 0;
  Change(1, 'a');
  ASSERT_TRUE(File->FlushBuffers(false));
  EXPECT_EQ(File->GetSize(), 32 + 16);
  File->ClearHeader();
  EXPECT_EQ(File->GetSize(), 32);

  // A write straddling the header's end, then one far past it.
  File->Seek(24, 0);
  File->Write(Header.data(), 16);
  File->ClearHeader();
  EXPECT_EQ(File->GetSize(), 32);
  File->Seek(32 + 5 * 16, 0);
  File->Write(Header.data(), 4);
  File->ClearHeader();
  EXPECT_EQ(File->GetSize(), 32);
}

TEST_P(BufferedFileTest, PagesAreEncipheredOnTheirWayToTheFile) {
  const char Key[] = "fedcba9876543210";
  int ContextSize = 0;
  CryptoInit(Key, 16, Table.Cipher, ContextSize);
  File->CreateWith(0);
  const std::string Plain = "sixteen bytes!!!";
  TBuffer* Buffer = nullptr;
  ASSERT_TRUE(File->GetBuffer(nullptr, 0, 1, false, ReadNoDirection, Buffer));
  Buffer->CopyBuffer(Plain.data());
  File->PutBuffer(Buffer);
  File->FlushBuffers(false);
  std::vector<char> Expected(Plain.begin(), Plain.end());
  Encrypt(Table.Cipher, Expected.data(), 16);
  EXPECT_EQ(File->OnDisk(1), Expected);
  File->FreeBuffers();
  ASSERT_TRUE(File->GetBuffer(nullptr, 0, 1, false, ReadNoDirection, Buffer));
  EXPECT_EQ(std::string(Buffer->Data.begin(), Buffer->Data.end()), Plain);
  File->PutBuffer(Buffer);
  EXPECT_EQ(File->ReadThrough(1), Expected) << "the block's known bytes are the file's";
  File.reset();
  DeAllocMem(Table.Cipher);
}

TEST_P(BufferedFileTest, RemoteTablesKeepNoCache) {
  TStandInTable Remote;
  Remote.Local = false;
  TTestFile Plain(&Remote, "remote.dat", true);
  EXPECT_EQ(Plain.CacheCount(), 0);
  EXPECT_FALSE(Plain.FlushBuffers(false));
}

// A change taken back leaves every block as it stood before that change,
// also when it follows kept changes whose block copies it reuses, and when
// it makes a block new at the end.
TEST_P(BufferedFileTest, ATakenBackChangeRestoresItsBlocksAfterKeptChanges) {
  File->Capacity = 16;  // nothing is written to make room
  File->CreateWith(6);
  struct TChange {
    std::vector<int> Blocks;
    char Value;
    bool Kept;
  };
  const TChange Changes[] = {{{1, 2, 3, 4}, 'a', true},
                             {{2, 5}, 'b', true},
                             {{6, 3}, 'c', true},
                             {{2, 3, 5, 6, 1, 7}, 'x', false}};
  std::string Expected(7, '\0');
  for (const TChange& Step : Changes) {
    File->BeginBeforeImages();
    for (const int Number : Step.Blocks) Change(Number, Step.Value);
    if (Step.Kept) {
      File->DropBeforeImages();
      for (const int Number : Step.Blocks)
        Expected[static_cast<std::size_t>(Number - 1)] = Step.Value;
    } else {
      File->RestoreBeforeImages();
    }
  }
  for (int Number = 1; Number <= 6; ++Number) {
    SCOPED_TRACE(Number);
    EXPECT_EQ(Peek(Number), Expected[static_cast<std::size_t>(Number - 1)]);
  }
  EXPECT_EQ(File->FindBuffer(7), nullptr) << "the block the change made is gone";
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, BufferedFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "InMemory" : "OnDisk";
                         });

TEST(CacheCapacity, FollowsTheSettings) {
  const int Object = static_cast<int>(sizeof(TBuffer));
  EXPECT_EQ(CalculateCacheCapacity(32768, 8192, 100, Object), 32768 / (100 + Object));
  EXPECT_EQ(CalculateCacheCapacity(32768, 8192, 0, Object), 8192);
  EXPECT_EQ(CalculateCacheCapacity(32768, 16, 1, Object), 16);
  EXPECT_EQ(CalculateCacheCapacity(100, 8192, 60000, Object), 1);
}

}  // namespace
}  // namespace vorlex::testing
