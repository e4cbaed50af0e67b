// The page cache against a plain array of blocks: many interleaved reads,
// writes, appends, held buffers, flushes, evictions, capacity changes and
// transactions must always show the same bytes as the array, and after a
// flush the file itself must hold them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/os/os_memory.h"
#include "tests/engine/foundation/cache/cache_test_files.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

using TBlock = std::vector<char>;

// Built from the iterator range, not as a C string, so zero bytes inside a block are kept and take
// part in the comparison.
std::string Bytes(const std::vector<char>& Data) {
  return std::string(Data.begin(), Data.end());
}

// Runs a random sequence of cache operations on File and mirrors each content change in Model,
// where block N is Model[N - 1]. The seed fixes the random choices, so a failing seed can be run
// again. After each step CheckStructure compares the cache's own bookkeeping with what can be
// counted from outside.
class TCacheModel {
 public:
  TCacheModel(unsigned Seed, bool Memory, void* Cipher)
      : Random(Seed),
        File(&Table,
             (Memory ? std::string("memory/") : Scratch.Path() + "/") + "model" +
                 std::to_string(::getpid()) + "-" + std::to_string(Seed) + (Memory ? "m" : "d") +
                 ".dat",
             Memory) {
    Table.Cipher = Cipher;
    File.Temporary = true;
    File.Exclusive = true;  // an exclusive table may read past unwritten blocks
    Table.Written = true;
    // A small capacity against a growing number of blocks makes buffers leave the cache during the
    // run, so later reads have to fetch blocks back from the file.
    File.Capacity = 3;
    File.Expand = 2;
    File.CreateWith(0);
  }

  void Run(int Steps) {
    for (int Step = 0; Step < Steps; ++Step) {
      // The bands add up to 100: 12 append, 33 read, 25 write, 8 hold or release, 6 flush, 4
      // change capacity, 3 toggle the transaction, 2 drop the cache and 7 change the read-ahead.
      const int Choice = Pick(0, 99);
      // An empty model forces an append: the other operations pick a block from 1 to Model.size(),
      // and a range of 1 to 0 is not valid for the distribution.
      if (Choice < 12 || Model.empty()) {
        Append();
      } else if (Choice < 45) {
        ReadOne();
      } else if (Choice < 70) {
        WriteOne();
      } else if (Choice < 78) {
        HoldOrRelease();
      } else if (Choice < 84) {
        // Skipped inside a transaction, because CheckStructure requires the write count to stay
        // still until the transaction ends.
        if (!Table.Transaction) File.FlushBuffers(true);
      } else if (Choice < 88) {
        File.Capacity = Pick(1, 6);
        File.AdjustBuffers();
      } else if (Choice < 91) {
        ToggleTransaction();
      } else if (Choice < 93) {
        DropCache();
      } else {
        File.CursorReadAhead = Pick(1, 6);
        File.LimitReadAhead(Pick(1, 6));
      }
      CheckStructure();
      // A failed ASSERT leaves only CheckStructure itself, so the run has to ask for the failure
      // here to stop. EXPECT failures do not end it.
      if (::testing::Test::HasFatalFailure()) return;
    }
    while (!HeldBuffers.empty()) HoldOrRelease();
    // DropCache does nothing while buffers are held or a transaction is open, so both are cleared
    // before the last full comparison with the file.
    Table.Transaction = false;
    DropCache();
    for (int Number = 1; Number <= static_cast<int>(Model.size()); ++Number) ReadBack(Number);
  }

 private:
  // Both ends are included, and Low must not exceed High.
  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); }

  TBlock RandomBlock() {
    TBlock Block(static_cast<std::size_t>(File.BlockSize));
    for (char& Byte : Block) Byte = static_cast<char>(Pick(0, 255));
    return Block;
  }

  TBuffer* Take(int Number) {
    TBuffer* Buffer = nullptr;
    const int Direction = Pick(0, 2);
    EXPECT_TRUE(File.GetBuffer(nullptr, 0, Number, Direction != 0,
                               static_cast<std::uint8_t>(Direction), Buffer));
    EXPECT_EQ(Buffer->Number, Number);
    return Buffer;
  }

  void Append() {
    // The block after the last one: with 4 blocks in the model this takes block 5, which then
    // becomes Model[4].
    TBuffer* Buffer = Take(static_cast<int>(Model.size()) + 1);
    // A block never written before must show only zero bytes, not leftovers of a buffer used for
    // another block.
    EXPECT_EQ(Bytes(Buffer->Data), std::string(static_cast<std::size_t>(File.BlockSize), '\0'));
    TBlock Block = RandomBlock();
    Buffer->CopyBuffer(Block.data());
    Model.push_back(Block);
    File.PutBuffer(Buffer);
  }

  void ReadOne() {
    const int Number = Pick(1, static_cast<int>(Model.size()));
    TBuffer* Buffer = Take(Number);
    EXPECT_EQ(Bytes(Buffer->Data), Bytes(Model[static_cast<std::size_t>(Number - 1)]))
        << "block " << Number;
    File.PutBuffer(Buffer);
  }

  void WriteOne() {
    const int Number = Pick(1, static_cast<int>(Model.size()));
    TBuffer* Buffer = Take(Number);
    TBlock Block = RandomBlock();
    Buffer->CopyBuffer(Block.data());
    Model[static_cast<std::size_t>(Number - 1)] = Block;
    File.PutBuffer(Buffer);
  }

  // Holding a buffer across other operations, changing it while held.
  void HoldOrRelease() {
    // With three held this always releases, with one or two it is an even chance, and with none it
    // takes one. The same block may be held twice, and each hold is given back by its own
    // PutBuffer.
    if (!HeldBuffers.empty() && (HeldBuffers.size() >= 3 || Pick(0, 1) == 0)) {
      TBuffer* Buffer = HeldBuffers.back();
      HeldBuffers.pop_back();
      const int Number = Buffer->Number;
      // Compared with the model as it is now, not as it was when the buffer was taken: writes made
      // to the block in the meantime must show through the held buffer.
      EXPECT_EQ(Bytes(Buffer->Data), Bytes(Model[static_cast<std::size_t>(Number - 1)]));
      TBlock Block = RandomBlock();
      Buffer->CopyBuffer(Block.data());
      Model[static_cast<std::size_t>(Number - 1)] = Block;
      File.PutBuffer(Buffer);
      return;
    }
    HeldBuffers.push_back(Take(Pick(1, static_cast<int>(Model.size()))));
  }

  void ToggleTransaction() {
    if (Table.Transaction) {
      Table.Transaction = false;
      // With buffers still held the flush is left out, and the changes wait in the cache for a
      // later one.
      if (HeldBuffers.empty()) File.FlushBuffers(false);
    } else {
      Table.Transaction = true;
      // The baseline for CheckStructure, which expects this same count after each step until the
      // transaction ends.
      Written = File.Statistics().Writes;
    }
  }

  // Everything to the file, then an empty cache: the file alone must match.
  void DropCache() {
    // Freeing the cache would break the rule that held buffers stay cached, and flushing would
    // write inside the transaction.
    if (!HeldBuffers.empty() || Table.Transaction) return;
    // The flush must come first, since changes that exist only in the buffers would be lost when
    // these are freed.
    File.FlushBuffers(false);
    File.FreeBuffers();
    for (int Number = 1; Number <= static_cast<int>(Model.size()); ++Number) {
      std::vector<char> Image = File.OnDisk(Number);
      // OnDisk gives the bytes as stored, so with a cipher they are deciphered before they can
      // match the plain model.
      if (Table.Cipher != nullptr) Decrypt(Table.Cipher, Image.data(), File.BlockSize);
      EXPECT_EQ(Bytes(Image), Bytes(Model[static_cast<std::size_t>(Number - 1)]))
          << "block " << Number << " on disk";
    }
  }

  void ReadBack(int Number) {
    TBuffer* Buffer = Take(Number);
    EXPECT_EQ(Bytes(Buffer->Data), Bytes(Model[static_cast<std::size_t>(Number - 1)]));
    File.PutBuffer(Buffer);
  }

  void CheckStructure() {
    // The recent list holds each cached block once, and the hash finds
    // each under its number; held buffers are still cached.
    std::set<TBuffer*> Linked;
    std::set<int> Numbers;
    TBuffer* Previous = nullptr;
    for (TBuffer* Buffer = File.BlockCache().Head(); Buffer != nullptr; Buffer = Buffer->Next) {
      // Previous starts as null, so the head must have no Prior. A list that loops back fails here
      // or on the repeated number below, so the walk ends.
      ASSERT_EQ(Buffer->Prior, Previous);
      ASSERT_TRUE(Numbers.insert(Buffer->Number).second) << "block " << Buffer->Number;
      ASSERT_EQ(File.FindBuffer(Buffer->Number), Buffer);
      Linked.insert(Buffer);
      Previous = Buffer;
    }
    ASSERT_EQ(File.BlockCache().Tail(), Previous);
    ASSERT_EQ(static_cast<std::size_t>(File.CacheCount()), Linked.size());
    ASSERT_LE(File.CacheCount(), File.CacheCapacity());
    for (TBuffer* Held : HeldBuffers) ASSERT_EQ(Linked.count(Held), 1u);
    // Every changed buffer is among those the cache lists as changed (a
    // flush and the rollback journal look nowhere else), in block order.
    std::vector<std::int32_t> Changed;
    for (TBuffer* Buffer = File.BlockCache().Head(); Buffer != nullptr; Buffer = Buffer->Next)
      if (Buffer->Modified) Changed.push_back(Buffer->Number);
    std::sort(Changed.begin(), Changed.end());
    ASSERT_EQ(File.ModifiedBlocksBelow(), Changed);
    // The cache's own full check agrees.
    File.CheckConsistency();
    const auto Blocks = static_cast<std::int32_t>(Model.size());
    // The limit itself is excluded: with 7 blocks the limits are 1, 2, 4, 7 and 8, where 1 must
    // give an empty list and 8 takes in block 7.
    for (const std::int32_t Limit : {1, 2, Blocks / 2 + 1, Blocks, Blocks + 1}) {
      std::vector<std::int32_t> Below;
      for (const std::int32_t Number : Changed)
        if (Number < Limit) Below.push_back(Number);
      ASSERT_EQ(File.ModifiedBlocksBelow(Limit), Below) << "below " << Limit;
    }
    // What the cache believes the disk holds, it holds.
    for (TBuffer* Buffer : Linked) {
      if (!Buffer->DiskImageKnown) continue;
      // Compared without deciphering, so DiskImage has to hold the stored form of the page,
      // enciphered when the table has a cipher.
      ASSERT_EQ(Bytes(File.OnDisk(Buffer->Number)), Bytes(Buffer->DiskImage))
          << "block " << Buffer->Number;
    }
    if (Table.Transaction) {
      ASSERT_EQ(File.Statistics().Writes, Written) << "written inside a transaction";
    }
  }

  // The order of these members matters: File is built from Scratch's path and Table's address, so
  // both must be declared before it, and they are then destroyed after it.
  std::mt19937 Random;
  TempDir Scratch;
  TStandInTable Table;
  TTestFile File;
  std::vector<TBlock> Model;
  std::vector<TBuffer*> HeldBuffers;
  std::uint32_t Written = 0;
};

TEST(CacheModel, MatchesAPlainArrayInMemory) {
  for (unsigned Seed = 1; Seed <= 12; ++Seed) {
    SCOPED_TRACE(Seed);
    TCacheModel Model(Seed, true, nullptr);
    Model.Run(1500);
    if (HasFatalFailure()) return;
  }
}

TEST(CacheModel, MatchesAPlainArrayOnDisk) {
  for (unsigned Seed = 101; Seed <= 104; ++Seed) {
    SCOPED_TRACE(Seed);
    TCacheModel Model(Seed, false, nullptr);
    Model.Run(1000);
    if (HasFatalFailure()) return;
  }
}

// Pages are enciphered with the table's key on their way to the file and
// deciphered on their way back.
TEST(CacheModel, MatchesAPlainArrayWithEncipheredPages) {
  const char Key[] = "0123456789abcdef";
  void* Context = nullptr;
  int ContextSize = 0;
  // The length is given as 16 because the array also holds a closing zero, which is not part of
  // the key.
  CryptoInit(Key, 16, Context, ContextSize);
  for (unsigned Seed = 201; Seed <= 204; ++Seed) {
    SCOPED_TRACE(Seed);
    TCacheModel Model(Seed, true, Context);
    Model.Run(1000);
    // Leaves the loop instead of returning, so that the context is still released below.
    if (HasFatalFailure()) break;
  }
  // Each model lives only for one pass of the loop, so no table refers to the context any more.
  DeAllocMem(Context);
}

}  // namespace
}  // namespace vorlex::testing
