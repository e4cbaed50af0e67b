// BLOB values as chains of blocks: values of every size read back after the
// table was closed and opened again, compressed values stored as zlib
// streams, old chains reused and cut, and the blocks of deleted values
// going to the free chain for the next writes.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/engine/cursor/blobs/blobs_fixture.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Checks how values lie in the BLOB file by walking the chain from the block number in a stored
// record image and comparing its blocks with the free chain. The tests write with Insert, Update
// and Remove, then take the image afresh, since a write can change the first block. Sizes are
// given in multiples of DocsBlockData, the bytes of a value that one block holds, so the expected
// number of blocks can be worked out. dMemo is stored as it is and dPhoto compressed, which is why
// exact block counts from the plain size are checked on dMemo.
class BlobChainTest : public BlobTest {
 protected:
  void SetUp() override {
    BlobTest::SetUp();
    MakeDocs();
  }
};

// Inflates Stored with Python's zlib module: an outside truth for the stream.
TBytes InflateWithPython(const TBytes& Stored, const std::string& Dir) {
  const std::string In = Dir + "/stored.bin";
  const std::string Out = Dir + "/plain.bin";
  // The stream is a temporary, so the file is closed and fully written before Python opens it.
  std::ofstream(In, std::ios::binary)
      .write(Stored.data(), static_cast<std::streamsize>(Stored.size()));
  const std::string Command =
      "python3 -c \"import sys,zlib; open(sys.argv[2],'wb').write("
      "zlib.decompress(open(sys.argv[1],'rb').read()))\" '" +
      In + "' '" + Out + "'";
  // A failed command gives an empty result, which the caller sees as a mismatch with the expected
  // value.
  if (std::system(Command.c_str()) != 0) return {};
  std::ifstream File(Out, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

TEST_F(BlobChainTest, ValuesOfEverySizeReadBackAfterReopen) {
  // The sizes sit on the block borders: DocsBlockData bytes still fit one block, one more byte
  // needs a second, and 7 blocks plus 13 bytes need eight.
  const std::vector<std::size_t> Sizes = {
      0, 1, DocsBlockData - 1, DocsBlockData, DocsBlockData + 1, 7 * DocsBlockData + 13, 70000};
  std::vector<std::int32_t> Numbers;
  {
    TDataCursor& Cursor = OpenDocs();
    // Each field gets its own noise seed, so a value read from the wrong record or field does not
    // match.
    for (std::size_t i = 0; i < Sizes.size(); ++i)
      Numbers.push_back(Insert(Cursor, static_cast<std::int32_t>(i), Noise(Sizes[i], 1 + i),
                               Noise(Sizes[i], 100 + i)));
    Cursor.CloseCursor(false);
  }
  TDataCursor& Cursor = OpenDocs();
  for (std::size_t i = 0; i < Sizes.size(); ++i) {
    EXPECT_EQ(Read(Cursor, Numbers[i], dMemo), Noise(Sizes[i], 1 + i)) << Sizes[i] << " bytes";
    EXPECT_EQ(Read(Cursor, Numbers[i], dPhoto), Noise(Sizes[i], 100 + i))
        << Sizes[i] << " bytes, compressed";
    const std::vector<std::uint8_t> Image = StoredImage(Cursor, Numbers[i]);
    EXPECT_EQ(Image[FieldOffset(dMemo)], Sizes[i] != 0 ? 1 : 0);
    // Rounds up to whole blocks; size 0 gives 0, so an empty value has no chain at all.
    EXPECT_EQ(Chain(Cursor, FirstBlock(Image, dMemo)).size(),
              (Sizes[i] + DocsBlockData - 1) / DocsBlockData)
        << Sizes[i] << " bytes take whole blocks";
  }
}

TEST_F(BlobChainTest, ACompressedValueIsStoredAsAZlibStream) {
  TDataCursor& Cursor = OpenDocs();
  const TBytes Value = Text(5000);
  const std::int32_t Number = Insert(Cursor, 1, {}, Value);
  const std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
  TBytes Stored;
  const std::vector<std::int32_t> Blocks = Chain(Cursor, FirstBlock(Image, dPhoto), &Stored);
  // The limit is 1250 bytes for a value of 5000, which the plain bytes could not meet.
  EXPECT_LT(Stored.size(), Value.size() / 4) << "the chain holds the compressed bytes";
  EXPECT_EQ(Blocks.size(), (Stored.size() + DocsBlockData - 1) / DocsBlockData);
  // Python judges the stored bytes first; the engine's own read alone could hide a fault shared by
  // its writer and reader.
  EXPECT_EQ(InflateWithPython(Stored, Path()), Value);
  EXPECT_EQ(Read(Cursor, Number, dPhoto), Value);
}

TEST_F(BlobChainTest, RewritesReuseTheOldChainAndFreeWhatIsLeftOver) {
  struct Case {
    int Before, After;  // blocks
  };
  TDataCursor& Cursor = OpenDocs();
  std::int32_t ID = 0;
  // 5 over 3 leaves 2 blocks free; the 4-block value taken away frees its
  // blocks; 3 over 5 then takes what the free chain has before new blocks.
  for (const Case C : {Case{5, 3}, Case{4, 0}, Case{3, 5}}) {
    ++ID;
    // The cases build on each other through the free chain. The first leaves 2 blocks free; the
    // second insert uses them up and its update frees 4; the third insert takes 3 of those and
    // leaves 1 for its update.
    const std::int32_t Number = Insert(Cursor, ID, Noise(C.Before * DocsBlockData, ID));
    const std::vector<std::int32_t> Old =
        Chain(Cursor, FirstBlock(StoredImage(Cursor, Number), dMemo));
    ASSERT_EQ(Old.size(), static_cast<std::size_t>(C.Before));
    // Taken between insert and update, so the differences below come from the update alone.
    const std::set<std::int32_t> FreeBefore = FreeBlocks(Cursor);
    const std::int32_t UsedBefore = Cursor.GetTable()->GetPhysicalBlocksUsed();

    const TBytes New = Noise(C.After * DocsBlockData, 50 + ID);
    Update(Cursor, Number, dMemo, New);
    const std::vector<std::uint8_t> Image = StoredImage(Cursor, Number);
    const std::vector<std::int32_t> Now = Chain(Cursor, FirstBlock(Image, dMemo));
    const std::set<std::int32_t> FreeAfter = FreeBlocks(Cursor);
    const std::string What = std::to_string(C.Before) + " blocks over " + std::to_string(C.After);
    // The blocks both chains have in common: 3, 0 and 3 in the three cases. They must be the same
    // blocks in the same order.
    const int Kept = std::min(C.Before, C.After);
    EXPECT_EQ(std::vector<std::int32_t>(Now.begin(), Now.begin() + Kept),
              std::vector<std::int32_t>(Old.begin(), Old.begin() + Kept))
        << What << ": the old blocks come first";
    EXPECT_EQ(Now.size(), static_cast<std::size_t>(C.After)) << What;
    // Does nothing when the value grew, as the whole old chain is then still in use.
    for (std::size_t i = static_cast<std::size_t>(Kept); i < Old.size(); ++i)
      EXPECT_TRUE(FreeAfter.count(Old[i])) << What << ": left-over block " << Old[i] << " is free";
    if (C.After > C.Before) {
      ASSERT_FALSE(FreeBefore.empty()) << What;
      for (const std::int32_t Block : FreeBefore)
        EXPECT_FALSE(FreeAfter.count(Block))
            << What << ": free block " << Block << " is taken first";
    }
    const auto Added =
        static_cast<std::size_t>(Cursor.GetTable()->GetPhysicalBlocksUsed() - UsedBefore);
    // In the third case 1 free block, 3 old ones and 1 added to the file make 5, all of them in
    // the new chain.
    EXPECT_EQ(FreeAfter.size() + Now.size(), FreeBefore.size() + Old.size() + Added)
        << What << ": no block is lost";
    EXPECT_EQ(Image[FieldOffset(dMemo)], C.After != 0 ? 1 : 0) << What;
    if (C.After == 0) {
      EXPECT_EQ(FirstBlock(Image, dMemo), 0) << What;
    }
    EXPECT_EQ(Read(Cursor, Number, dMemo), New) << What;
  }
}

TEST_F(BlobChainTest, DeletedRecordsFreeEveryBlockForTheNextWrites) {
  TDataCursor& Cursor = OpenDocs();
  std::vector<std::int32_t> Numbers;
  std::set<std::int32_t> Used;
  for (int i = 0; i < 4; ++i) {
    // The added i varies the chain length: 3 blocks for the first memo, 4 for each of the others.
    Numbers.push_back(Insert(Cursor, i, Noise(3 * DocsBlockData + i, i), Noise(2000, 9 + i)));
    const std::vector<std::uint8_t> Image = StoredImage(Cursor, Numbers.back());
    for (const std::uint16_t Field : {dMemo, dPhoto})
      for (const std::int32_t Block : Chain(Cursor, FirstBlock(Image, Field))) Used.insert(Block);
  }
  const std::int64_t FileSize = Cursor.GetTable()->GetBlobFileSize();
  for (const std::int32_t Number : Numbers) Remove(Cursor, Number);
  // Comparing whole sets works both ways: no block is lost, and no block is free that was not in
  // one of the chains.
  EXPECT_EQ(FreeBlocks(Cursor), Used) << "every block of every chain is on the free chain";

  // The lengths repeat with other bytes, so the new chains need as many blocks as the deleted ones
  // gave back.
  for (int i = 0; i < 4; ++i)
    Insert(Cursor, 10 + i, Noise(3 * DocsBlockData + i, 20 + i), Noise(2000, 30 + i));
  EXPECT_TRUE(FreeBlocks(Cursor).empty()) << "the same values take the same blocks again";
  EXPECT_EQ(Cursor.GetTable()->GetBlobFileSize(), FileSize) << "the BLOB file did not grow";
}

}  // namespace
}  // namespace vorlex::testing
