// The BLOB file on disk: values of every size written as block chains and
// read back (compressed or not, encrypted or not), reuse of freed blocks,
// stale and broken chains, damaged files and the header repair.
#include <gtest/gtest.h>

#include <numeric>

#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/blobfile/blob_file.h"
#include "tests/engine/storage/datafile/data_file_fixture.h"

namespace vorlex {
namespace {

using testing::CreateSmallTable;
using testing::ErrorCodeOf;
using testing::TTestFileOwner;
using Bytes = std::vector<std::uint8_t>;

// The 18 bytes taken off are the block header, which leaves 494. Tests that count blocks rely on
// this figure and so hold only for the 512-byte block size that Open uses by default.
constexpr int Area = 512 - 18;  // data bytes of a 512-byte block

// A varied value that compresses: a repeating sentence with a counter.
std::vector<char> MakeValue(std::size_t Size) {
  // The result depends on Size alone, so a test can call MakeValue again for its expected value
  // instead of keeping a copy.
  std::vector<char> Value(Size);
  const std::string Text = "Hourloom keeps the time spent on each activity. ";
  // The sentence has 48 characters and the shift changes every 997 bytes. Since 494 is no multiple
  // of 48, neighbouring blocks start at different letters (block 2 starts at letter 14), so a
  // swapped or repeated neighbour shows up in a comparison.
  for (std::size_t i = 0; i < Size; ++i)
    Value[i] = static_cast<char>(Text[i % Text.size()] + (i / 997) % 3);
  return Value;
}

// Holds one open data file and BLOB file at a time. A test calls Open, then Store and Load, then
// Close before it looks at the bytes on disk or opens the pair again under another owner.
class BlobFileTest : public testing::TFreshEngineTest {
 protected:
  // Opens data and BLOB file of the small table, creating them first.
  void Open(TTestFileOwner& T, bool Create, bool Encrypted = false, std::int32_t BlockSize = 512) {
    Data = std::make_unique<TDataFile>(&T);
    // The BLOB file keeps company with Data through a raw pointer, so Data is created first and
    // Blob is reset first wherever the pair is dropped.
    Blob = std::make_unique<TBlobFile>(&T, Data.get());
    Blob->FileName = PathOf("activity.blb");
    if (Create) {
      TMD5Digest Stored{};
      if (Encrypted) Stored = T.UsePassword("pw");
      // The block size is handed only to the data file. The BLOB file is given none of its own and
      // gets it through Data, so the table must exist before Blob->CreateFile().
      CreateSmallTable(*Data, PathOf("activity.dat"), Encrypted, Stored, BlockSize);
      Blob->CreateFile();
      Blob->WriteHeader(true);
    } else {
      // Encrypted and BlockSize are ignored on this path. To reopen an encrypted pair, the caller
      // has to call UsePassword on the owner before Open.
      Data->FileName = PathOf("activity.dat");
      Data->OpenFile();
      Blob->OpenFile();
    }
  }
  // Writes out buffered blocks and both headers, then destroys the objects. Without this step the
  // disk image read by FileBytes could lack what Store produced. With no open pair it only resets
  // null pointers.
  void Close() {
    if (Blob) {
      Blob->FlushBuffers(false);
      Blob->WriteHeader(false);
      Data->WriteHeader(false);
    }
    Blob.reset();
    Data.reset();
  }
  // Drops the pair without writing, for tests that end without Close. After a Close both pointers
  // are null and the resets do nothing.
  void TearDown() override {
    Blob.reset();
    Data.reset();
    TFreshEngineTest::TearDown();
  }

  // Writes Value as a new BLOB of the Memo field; returns first block and signature.
  std::pair<std::int32_t, std::int32_t> Store(const std::vector<char>& Value,
                                              std::uint8_t Compression = 0,
                                              std::int32_t FirstBlock = 0) {
    TBlobBuffer Buffer(nullptr);
    Buffer.FieldDefinition.Compression = Compression;
    // 0 asks for a new chain. The number of an existing first block makes the write reuse that
    // chain's blocks.
    Buffer.FirstBlock = FirstBlock;
    Buffer.Value = Value;
    // Each call draws a new signature, even when it overwrites an existing chain. Callers must
    // therefore keep the returned pair together: the old signature no longer opens the chain.
    Buffer.Signature = Data->GetNextBlobSignature();
    // An empty value has no blocks, so storing it means removing the chain, and the first block
    // returned is 0.
    if (Value.empty()) {
      RemoveBlobChain(*Blob, nullptr, Buffer);
    } else {
      WriteBlobChain(*Blob, nullptr, Buffer);
    }
    return {Buffer.FirstBlock, Buffer.Signature};
  }

  bool Load(std::int32_t FirstBlock, std::int32_t Signature, std::vector<char>& Value,
            std::uint8_t Compression = 0) {
    // A new buffer is used, so the value can come only from the file and not from what Store held.
    // Compression must equal the level given to Store, because the block header has no field for
    // it.
    TBlobBuffer Buffer(nullptr);
    Buffer.FieldDefinition.Compression = Compression;
    Buffer.FirstBlock = FirstBlock;
    Buffer.Signature = Signature;
    const bool Fresh = ReadBlobChain(*Blob, nullptr, Buffer);
    // On a stale chain this leaves Value empty. If the read throws, the line is not reached and
    // Value keeps its former content.
    Value = Buffer.Value;
    return Fresh;
  }

  // Declared before Blob so that it is destroyed after it, since Blob refers to it.
  std::unique_ptr<TDataFile> Data;
  std::unique_ptr<TBlobFile> Blob;
};

TEST_F(BlobFileTest, ValuesRoundTripThroughTheFile) {
  struct Case {
    std::size_t Size;
    std::uint8_t Compression;
    bool Encrypted;
    // -1 where the count depends on how well the value compresses; such a case is only checked to
    // need fewer blocks than the plain value.
    int Blocks;  // blocks the stored value takes
  };
  // The sizes lie around the block limits: 494 bytes fill one block, 495 need a second, and 989
  // need a third for a single byte. 20000 bytes fill 40 blocks (19760 bytes) and leave 240 for the
  // 41st. Encryption does not change the counts.
  const std::vector<Case> Cases = {
      {0, 0, false, 0},        {1, 0, false, 1},        {Area, 0, false, 1},
      {Area + 1, 0, false, 2}, {2 * Area, 0, false, 2}, {2 * Area + 1, 0, false, 3},
      {20000, 0, false, 41},   {20000, 0, true, 41},    {2 * Area + 1, 0, true, 3},
      {20000, 6, false, -1},   {20000, 9, true, -1},    {1, 6, false, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Size << " bytes, level " << int(C.Compression)
                                      << (C.Encrypted ? ", encrypted" : ""));
    TTestFileOwner Table;
    Open(Table, true, C.Encrypted);
    const std::vector<char> Value = MakeValue(C.Size);
    const auto [First, Signature] = Store(Value, C.Compression);
    EXPECT_EQ(First == 0, C.Size == 0);
    // Read before Close, which destroys Blob.
    const int Used = Blob->GetIOBlocksUsed();
    if (C.Blocks >= 0) {
      EXPECT_EQ(Used, C.Blocks);
    } else {
      EXPECT_LT(Used, 41);  // compressed
    }
    Close();

    if (C.Encrypted) {
      // Header and blocks are enciphered whole.
      const Bytes Disk = FileBytes("activity.blb");
      // Byte 8 holds the format version, 6 in a plain header, so finding 6 here would mean the
      // header was written unenciphered.
      EXPECT_NE(Disk[8], 6);
    }
    // A second owner and new file objects make the read start from the disk, with no buffers left
    // over from the write.
    TTestFileOwner Reader;
    if (C.Encrypted) Reader.UsePassword("pw");
    Open(Reader, false);
    EXPECT_NO_THROW(Blob->CheckHeader());
    std::vector<char> Back;
    EXPECT_TRUE(Load(First, Signature, Back, C.Compression));
    EXPECT_EQ(Back, Value);
    Close();
    // The next case creates files of the same names, so both are removed, after Close has let go
    // of them.
    std::filesystem::remove(PathOf("activity.dat"));
    std::filesystem::remove(PathOf("activity.blb"));
  }
}

TEST_F(BlobFileTest, CompressedWriteLeavesThePlainValueEvenWhenItFails) {
  TTestFileOwner Table;
  Open(Table, true);
  const std::vector<char> Value = MakeValue(20000);
  TBlobBuffer Buffer(nullptr);
  Buffer.FieldDefinition.Compression = 6;
  Buffer.Value = Value;
  Buffer.Signature = Data->GetNextBlobSignature();
  Buffer.FirstBlock = 99;  // a chain the file does not have
  EXPECT_EQ(ErrorCodeOf([&] { WriteBlobChain(*Blob, nullptr, Buffer); }), VORLEX_MEMOCORRUPT);
  // The caller's buffer must hold the plain value after the error too. If compressed bytes stayed
  // in it, the second write below would compress them again.
  EXPECT_EQ(Buffer.Value, Value);

  // Tried again, the value is compressed once, not twice.
  Buffer.FirstBlock = 0;
  WriteBlobChain(*Blob, nullptr, Buffer);
  EXPECT_EQ(Buffer.Value, Value);
  EXPECT_FALSE(Buffer.Modified);
  std::vector<char> Back;
  // Load undoes one compression. Had the value been compressed twice, Back would still hold
  // compressed bytes and differ from Value.
  EXPECT_TRUE(Load(Buffer.FirstBlock, Buffer.Signature, Back, 6));
  EXPECT_EQ(Back, Value);
}

TEST_F(BlobFileTest, ChainBlocksAreLinkedBothWays) {
  TTestFileOwner Table;
  Open(Table, true);
  const auto [First, Signature] = Store(MakeValue(2 * Area + 1));
  Close();
  const Bytes Disk = FileBytes("activity.blb");
  // An assertion and not an expectation, because the header reads below would run past the end of
  // a shorter image.
  ASSERT_EQ(Disk.size(), 512u + 3 * 512);
  // The file header takes the first 512 bytes and blocks are numbered from 1, so block n starts at
  // 512 * n. Number 0 is free to mean "no block" in the links.
  auto Header = [&](int Block) { return ReadBlockHeader(Disk.data() + 512 * Block); };
  EXPECT_EQ(First, 1);
  EXPECT_EQ(Header(1).PrevNumber, 0);
  EXPECT_EQ(Header(1).NextNumber, 2);
  EXPECT_EQ(Header(1).Length, Area);
  EXPECT_EQ(Header(1).TotalLength, 2 * Area + 1);
  EXPECT_EQ(Header(2).PrevNumber, 1);
  EXPECT_EQ(Header(2).NextNumber, 3);
  // The total length stands in the first block of the chain; this later block carries 0.
  EXPECT_EQ(Header(2).TotalLength, 0);
  EXPECT_EQ(Header(3).PrevNumber, 2);
  EXPECT_EQ(Header(3).NextNumber, 0);
  // 989 bytes less the 988 in the first two blocks.
  EXPECT_EQ(Header(3).Length, 1);
  for (int Block = 1; Block <= 3; ++Block) EXPECT_EQ(Header(Block).BlobSignature, Signature);
}

TEST_F(BlobFileTest, FreedBlocksAreReused) {
  TTestFileOwner Table;
  Open(Table, true);
  auto [First, Signature] = Store(MakeValue(5 * Area));
  EXPECT_EQ(Blob->GetIOBlocksUsed(), 5);

  // Shorter: the first three blocks are reused, the other two freed.
  std::tie(First, Signature) = Store(MakeValue(3 * Area), 0, First);
  EXPECT_EQ(First, 1);
  EXPECT_EQ(Blob->GetIOBlocksUsed(), 5);
  EXPECT_NE(Blob->Header.FreeChainHead, 0);

  // A new two-block value takes the freed blocks instead of growing the file.
  const auto [Second, SecondSignature] = Store(MakeValue(2 * Area));
  EXPECT_EQ(Blob->GetIOBlocksUsed(), 5);
  EXPECT_EQ(Blob->Header.FreeChainHead, 0);
  // Blocks 4 and 5 are the free ones. Which of them comes off the free chain first is left open.
  EXPECT_TRUE(Second == 4 || Second == 5);

  // Longer again: three reused, two more from the end of the file.
  std::tie(First, Signature) = Store(MakeValue(5 * Area), 0, First);
  // The free chain is empty by now, so the file grows from 5 to 7 blocks.
  EXPECT_EQ(Blob->GetIOBlocksUsed(), 7);

  // Removing a value frees its whole chain; the next value takes it.
  TBlobBuffer Buffer(nullptr);
  Buffer.FirstBlock = First;
  Buffer.Signature = Signature;
  RemoveBlobChain(*Blob, nullptr, Buffer);
  EXPECT_EQ(Buffer.FirstBlock, 0);
  const auto [Third, ThirdSignature] = Store(MakeValue(5 * Area));
  EXPECT_EQ(Blob->GetIOBlocksUsed(), 7);

  std::vector<char> Back;
  // The second value lived through the growth, removal and reuse around it, which shows that no
  // block was given to two chains.
  EXPECT_TRUE(Load(Second, SecondSignature, Back));
  EXPECT_EQ(Back, MakeValue(2 * Area));
  EXPECT_TRUE(Load(Third, ThirdSignature, Back));
  EXPECT_EQ(Back, MakeValue(5 * Area));
  Close();
  TTestFileOwner Reader;
  Open(Reader, false);
  EXPECT_NO_THROW(Blob->CheckHeader());
  EXPECT_TRUE(Load(Third, ThirdSignature, Back));
  EXPECT_EQ(Back, MakeValue(5 * Area));
}

TEST_F(BlobFileTest, StaleSignatureAndBrokenChains) {
  TTestFileOwner Table;
  Open(Table, true);
  const auto [First, Signature] = Store(MakeValue(3 * Area));
  std::vector<char> Back;
  // A record image whose signature is not the chain's is stale.
  EXPECT_FALSE(Load(First, Signature + 1, Back));
  EXPECT_TRUE(Back.empty());
  // So is one whose chain starts past the blocks this opener knows; the read
  // makes no block.
  EXPECT_FALSE(Load(Blob->GetIOBlocksUsed() + 1, Signature, Back));
  EXPECT_EQ(Blob->GetIOBlocksUsed(), 3);
  Close();

  const Bytes Good = FileBytes("activity.blb");
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    int Error;
  };
  // Changes just the forward link of one block and leaves its other header fields as they were.
  // The intact chain runs 1, 2, 3, 0.
  auto SetNext = [](Bytes& B, int Block, std::int32_t Next) {
    TBlockHeader H = ReadBlockHeader(B.data() + 512 * Block);
    H.NextNumber = Next;
    WriteBlockHeader(H, B.data() + 512 * Block);
  };
  // Links that cannot be followed (back to block 1, to block 9 of 3, to -4) count as corruption. A
  // chain that runs out before its stated length ends with VORLEX_ENDOFBLOB: cutting it after
  // block 2 gives 988 of 1482 bytes. In the last case the links are intact but block 3 is gone
  // from the disk, so the read itself fails.
  const std::vector<Case> Cases = {
      {"chain loops back", [&](Bytes& B) { SetNext(B, 2, 1); }, VORLEX_MEMOCORRUPT},
      {"next beyond the file", [&](Bytes& B) { SetNext(B, 2, 9); }, VORLEX_MEMOCORRUPT},
      {"negative next", [&](Bytes& B) { SetNext(B, 1, -4); }, VORLEX_MEMOCORRUPT},
      {"chain ends early", [&](Bytes& B) { SetNext(B, 2, 0); }, VORLEX_ENDOFBLOB},
      {"block shorter than stated",
       [](Bytes& B) {
         // The chain still has three blocks but now yields 494 + 10 + 494 = 998 bytes of the 1482
         // stated.
         TBlockHeader H = ReadBlockHeader(B.data() + 512 * 2);
         H.Length = 10;
         WriteBlockHeader(H, B.data() + 512 * 2);
       },
       VORLEX_ENDOFBLOB},
      {"huge total length",
       [](Bytes& B) {
         // Three blocks can never supply 2147483647 bytes. The expected result is the same as for
         // any chain that ends early, not a failed allocation.
         TBlockHeader H = ReadBlockHeader(B.data() + 512);
         H.TotalLength = 0x7FFFFFFF;
         WriteBlockHeader(H, B.data() + 512);
       },
       VORLEX_ENDOFBLOB},
      {"last block cut off the file", [](Bytes& B) { B.resize(512 + 2 * 512); }, VORLEX_READERR},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes Damaged = Good;
    C.Damage(Damaged);
    WriteFileBytes("activity.blb", Damaged);
    TTestFileOwner Reader;
    Open(Reader, false);
    EXPECT_EQ(ErrorCodeOf([&] { Load(First, Signature, Back); }), C.Error);
    // Reset instead of Close, which would write headers into the damaged file. The next case then
    // replaces the file.
    Blob.reset();
    Data.reset();
  }
}

// A walk remembers every block it reached, however long the chain: a loop
// far down a long value is found as surely as one near its start, and an
// intact long value reads back whole.
TEST_F(BlobFileTest, LoopsFarDownALongChainAreFound) {
  TTestFileOwner Table;
  Open(Table, true);
  // 148217 bytes: 300 full blocks and a block 301 with the last 17.
  const std::vector<char> Value = MakeValue(300 * Area + 17);
  const auto [First, Signature] = Store(Value);
  std::vector<char> Back;
  ASSERT_TRUE(Load(First, Signature, Back));
  EXPECT_EQ(Back, Value);
  Close();
  const Bytes Good = FileBytes("activity.blb");
  for (const int LoopTo : {1, 150, 299}) {
    SCOPED_TRACE(LoopTo);
    Bytes Damaged = Good;
    // Block 300 is the last full one and normally leads to block 301. After it 17 bytes are still
    // wanted, and any block looped back to could supply them, so the length alone would not reveal
    // the loop. The walk has to notice that it has been there before.
    TBlockHeader Last = ReadBlockHeader(Damaged.data() + 512 * 300);
    Last.NextNumber = LoopTo;
    WriteBlockHeader(Last, Damaged.data() + 512 * 300);
    WriteFileBytes("activity.blb", Damaged);
    TTestFileOwner Reader;
    Open(Reader, false);
    EXPECT_EQ(ErrorCodeOf([&] { Load(First, Signature, Back); }), VORLEX_MEMOCORRUPT);
    Blob.reset();
    Data.reset();
  }
}

// Damage is caught in two stages. OpenFile refuses a wrong version, a wrong signature or a short
// header; CheckHeader, called only after a successful open, judges the block numbers.
TEST_F(BlobFileTest, DamagedHeadersAreRefused) {
  TTestFileOwner Table;
  Open(Table, true);
  Store(MakeValue(2 * Area));
  Close();
  const Bytes Good = FileBytes("activity.blb");
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    int OpenError;
    int CheckError;
  };
  // The offsets follow the header layout: version at 8, signature digest from 9 to 24, free chain
  // head from 25 to 28, next block number from 29 to 32, low byte first. Two blocks exist, so a
  // free head of 3 is the first invalid one, and 0xFF in byte 28 turns the head negative.
  const std::vector<Case> Cases = {
      {"version 3", [](Bytes& B) { B[8] = 3; }, VORLEX_OLDVERSION, 0},
      {"version 9", [](Bytes& B) { B[8] = 9; }, VORLEX_BADSIGNATURE, 0},
      {"foreign signature", [](Bytes& B) { B[20] ^= 0x40; }, VORLEX_BADSIGNATURE, 0},
      {"header cut short", [](Bytes& B) { B.resize(100); }, VORLEX_READERR, 0},
      {"free chain head past the blocks", [](Bytes& B) { B[25] = 3; }, 0, VORLEX_HEADERCORRUPT},
      {"negative free chain head", [](Bytes& B) { B[28] = 0xFF; }, 0, VORLEX_HEADERCORRUPT},
      // The lowest block count must not overflow when the blocks in use are
      // derived from it; free chain head 0 is still valid.
      {"lowest next block number",
       [](Bytes& B) {
         // The four bytes make -2147483648. The blocks in use are one less than this number in a
         // sound header, and taking 1 from it would overflow.
         B[29] = B[30] = B[31] = 0;
         B[32] = 0x80;
       },
       0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Bytes Damaged = Good;
    C.Damage(Damaged);
    WriteFileBytes("activity.blb", Damaged);
    TTestFileOwner Reader;
    // The steps of Open are repeated here so that the error of Blob->OpenFile() alone can be
    // caught.
    Data = std::make_unique<TDataFile>(&Reader);
    Data->FileName = PathOf("activity.dat");
    Data->OpenFile();
    Blob = std::make_unique<TBlobFile>(&Reader, Data.get());
    Blob->FileName = PathOf("activity.blb");
    EXPECT_EQ(ErrorCodeOf([&] { Blob->OpenFile(); }), C.OpenError);
    if (C.OpenError == 0) {
      EXPECT_EQ(ErrorCodeOf([&] { Blob->CheckHeader(); }), C.CheckError);
      EXPECT_GE(Blob->GetIOBlocksUsed(), 0);
    }
    Blob.reset();
    Data.reset();
  }
}

TEST_F(BlobFileTest, RepairCutsPartialBlocksAndFixesTheHeader) {
  TTestFileOwner Table;
  Open(Table, true);
  Store(MakeValue(2 * Area));
  Close();
  Bytes Damaged = FileBytes("activity.blb");
  Damaged.resize(512 + 2 * 512 + 256, 0);  // 2.5 blocks
  Damaged[25] = 7;                         // and a free pointer past them
  WriteFileBytes("activity.blb", Damaged);

  TTestFileOwner Reader;
  Open(Reader, false);
  std::vector<std::string> Lines;
  auto Log = [&](const std::string& L) { Lines.push_back(L); };
  // With true the call only reports: the file keeps its size and the messages lack "error fixed".
  // With false it repairs as well.
  EXPECT_FALSE(Blob->RepairHeaderLogged(true, Log));
  EXPECT_EQ(Lines,
            (std::vector<std::string>{"BLOB blocks not aligned on even block size boundaries",
                                      "Invalid free BLOB block pointer in header"}));
  EXPECT_EQ(Blob->GetSize(), 512 + 2 * 512 + 256);

  Lines.clear();
  // False means that errors were found, even though this call has fixed them.
  EXPECT_FALSE(Blob->RepairHeaderLogged(false, Log));
  EXPECT_EQ(Lines, (std::vector<std::string>{
                       "BLOB blocks not aligned on even block size boundaries, error fixed",
                       "Invalid free BLOB block pointer in header, error fixed"}));
  EXPECT_EQ(Blob->GetSize(), 512 + 2 * 512);
  // Always one more than the number of blocks: two whole blocks remain after the cut, so the next
  // is 3.
  EXPECT_EQ(Blob->Header.NextBufferNumber, 3);
  EXPECT_EQ(Blob->Header.FreeChainHead, 0);
  EXPECT_TRUE(Blob->IsHeaderModified());

  // A block count that disagrees with the file.
  Blob->Header.NextBufferNumber = 9;
  Lines.clear();
  EXPECT_FALSE(Blob->RepairHeaderLogged(false, Log));
  EXPECT_EQ(Lines,
            (std::vector<std::string>{"Physical BLOB block count not correct, error fixed"}));
  EXPECT_EQ(Blob->Header.NextBufferNumber, 3);
  Lines.clear();
  // True comes back only once nothing is left to report, which confirms the repairs above.
  EXPECT_TRUE(Blob->RepairHeaderLogged(true, Log));
  EXPECT_TRUE(Lines.empty());
}

TEST_F(BlobFileTest, EmptyFileAcceptsOnlyFreeHeadZeroAndKeepsItsStampWhenCleared) {
  TTestFileOwner Table;
  Open(Table, true);
  // 0 stands for an empty free chain and is valid even in a file without blocks, while block 1
  // does not exist yet.
  EXPECT_TRUE(Blob->CheckBlockNumber(0));
  EXPECT_FALSE(Blob->CheckBlockNumber(1));
  Store(MakeValue(3 * Area));
  Blob->FlushBuffers(false);
  Blob->WriteHeader(false);
  // Taken after the header is written, so that the stamp already counts that write.
  const int Stamp = Blob->GetLastUpdateStamp();
  Blob->ClearHeader();
  EXPECT_EQ(Blob->GetSize(), 512);
  EXPECT_EQ(Blob->GetIOBlocksUsed(), 0);
  EXPECT_EQ(Blob->GetLastUpdateStamp(), Stamp);
  // Clearing leaves the header in need of writing, hence true. The stamp advances by one with this
  // write, not with the clearing.
  EXPECT_TRUE(Blob->WriteHeader(false));
  EXPECT_EQ(Blob->GetLastUpdateStamp(), Stamp + 1);
}

TEST_F(BlobFileTest, BlockDataAreaLimits) {
  TTestFileOwner Table;
  Open(Table, true);
  // The block is held from here until PutBuffer at the end gives it back.
  TBlock* Block = TakeFreeBlock(*Blob, nullptr);
  // One byte longer than the data area, so the refused call has a source of full length and fails
  // on the limit alone.
  std::vector<char> Source(Area + 1, 'x');
  EXPECT_EQ(ErrorCodeOf([&] { Block->PutBlockData(0, Area + 1, Source.data()); }),
            VORLEX_INVALIDBLOBLEN);
  // Offset and length together must fit too.
  EXPECT_EQ(ErrorCodeOf([&] { Block->PutBlockData(Area - 1, 2, Source.data()); }),
            VORLEX_INVALIDBLOBLEN);
  EXPECT_EQ(Block->PutBlockData(Area - 1, 1, Source.data()), 1);
  EXPECT_EQ(Block->GetLength(), Area);
  // A write sets the length to offset plus count, even when that is less than before: here it
  // drops from 494 to 10.
  EXPECT_EQ(Block->PutBlockData(0, 10, "0123456789"), 10);
  EXPECT_EQ(Block->GetLength(), 10);
  char Out[Area + 1] = {};
  EXPECT_EQ(ErrorCodeOf([&] { Block->GetBlockData(0, Area + 1, Out); }), VORLEX_INVALIDBLOBLEN);
  // A read past the used length is shortened, not refused: 50 asked at offset 0 give 10, at offset
  // 4 give 6, and at offset 40 give 0. Only a request larger than the data area is an error.
  EXPECT_EQ(Block->GetBlockData(0, 50, Out), 10);
  EXPECT_EQ(Block->GetBlockData(4, 50, Out), 6);
  EXPECT_EQ(std::string(Out, 6), "456789");
  EXPECT_EQ(Block->GetBlockData(40, 5, Out), 0);
  // Truncating cannot lengthen: the block holds 10 bytes, so 494 is refused although it fits the
  // area.
  EXPECT_EQ(ErrorCodeOf([&] { Block->TruncateBlockData(Area); }), VORLEX_INVALIDBLOBLEN);
  Block->TruncateBlockData(4);
  EXPECT_EQ(Block->GetBlockData(0, 50, Out), 4);
  // The bytes cut off are cleared as well; this one held '5' before.
  EXPECT_EQ(Block->Data[5], 0);
  Block->TruncateBlockData(0);
  EXPECT_EQ(Block->GetLength(), 0);
  EXPECT_TRUE(Block->Modified);
  Blob->PutBuffer(Block);
}

TEST_F(BlobFileTest, BlockSizesOutsideTheFormatAreRefused) {
  // 18 is a block header with no room for data, and 65536 is one more than an unsigned 16-bit
  // number can hold.
  for (std::int32_t Size : {0, 18, 63, 65536}) {
    SCOPED_TRACE(Size);
    TTestFileOwner Table;
    Data = std::make_unique<TDataFile>(&Table);
    // Outside ErrorCodeOf, because the data file accepts these sizes; the refusal has to come from
    // the BLOB file.
    CreateSmallTable(*Data, PathOf("bad.dat"), false, {}, Size);
    TBlobFile File(&Table, Data.get());
    File.FileName = PathOf("bad.blb");
    EXPECT_EQ(ErrorCodeOf([&] { File.CreateFile(); }), VORLEX_HEADERCORRUPT);
    Data.reset();
    std::filesystem::remove(PathOf("bad.dat"));
  }
}

TEST(BlobBuffer, SizeUseCountAndCompression) {
  TBlobBuffer Buffer(nullptr);
  EXPECT_TRUE(TSafeObject::IsObject(&Buffer));
  // Setting the size a buffer already has is no change, so Modified stays false.
  Buffer.SetSize(0);
  EXPECT_FALSE(Buffer.Modified);
  Buffer.SetSize(5);
  EXPECT_TRUE(Buffer.Modified);
  EXPECT_EQ(Buffer.Value, std::vector<char>(5, 0));
  Buffer.DecUseCount();
  EXPECT_EQ(Buffer.UseCount, 0);

  Buffer.FieldDefinition.Compression = 0;
  Buffer.Value = MakeValue(3000);
  Buffer.Compress();
  EXPECT_EQ(Buffer.Value.size(), 3000u);  // level 0: stored as it is
  Buffer.FieldDefinition.Compression = 9;
  Buffer.Modified = false;
  Buffer.Compress();
  EXPECT_LT(Buffer.Value.size(), 3000u);
  // Compressing alters only the stored form of the value, so it must not mark the buffer as
  // changed.
  EXPECT_FALSE(Buffer.Modified);
  Buffer.SaveBuffer();
  Buffer.Decompress();
  EXPECT_EQ(Buffer.Value, MakeValue(3000));

  // A value that grows when compressed is kept at its compressed length.
  Buffer.Value = {'a'};
  Buffer.Compress();
  EXPECT_GT(Buffer.Value.size(), 1u);
  Buffer.Decompress();
  EXPECT_EQ(Buffer.Value, std::vector<char>{'a'});

  // These bytes are no compressed stream. Decompress has to report that and not hand them back as
  // the value.
  Buffer.Value = {'n', 'o', 't', ' ', 'z'};
  EXPECT_EQ(ErrorCodeOf([&] { Buffer.Decompress(); }), VORLEX_UNCOMPRESS);
}

}  // namespace
}  // namespace vorlex
