// The catalogue of corruptions: for each, a corrupter damages a filled table
// in one known way; verify answers false with its exact lines and changes no
// byte of any file, repair fixes the damage, a second verify finds the table
// sound, and the live records are what they were except where a line says
// otherwise.
#include <gtest/gtest.h>

#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/cursor/repair/repair_fixture.h"

namespace vorlex::testing {
namespace {

// A test here starts from a filled table, damages it in one way and passes the lines and records
// it expects to ExpectFound, often through a wrapper that fits the kind of damage. Most damage is
// written to the file bytes with no cursor open; changes inside an index page that must stay
// readable go through ChangePage. Original, taken before the damage, is the shared baseline, and a
// test that loses data edits a copy of it. The full-text tests build their own table but reuse
// these checks, with TextKeys as a second baseline.
constexpr int Records = 120;
// Three blocks of 494 data bytes each: 494 + 494 + 212.
constexpr std::size_t NotesSize = 1200;

class CorruptionTest : public RepairTest {
 protected:
  void SetUp() override {
    RepairTest::SetUp();
    MakeFilled(SampleItems(Records, NotesSize));
    Original = Snapshot();
    ASSERT_EQ(Original.size(), static_cast<std::size_t>(Records));
  }

  // Verify finds exactly VerifyLines and writes nothing; repair reports
  // RepairLines; afterwards verify is clean and the records are Expected.
  void ExpectFound(const std::vector<std::string>& VerifyLines,
                   const std::vector<std::string>& RepairLines,
                   const std::map<std::int32_t, TRecordView>& Expected) {
    const auto Before = TableFiles();
    const TRunReport First = Verify();
    EXPECT_FALSE(First.Sound);
    EXPECT_EQ(First.Findings(), VerifyLines);
    EXPECT_EQ(TableFiles(), Before) << "verify changed a file";
    const TRunReport Fix = Repair();
    // Sound tells what the run found, not how it left the table: a repair that fixes everything
    // still answers false, and the verify after it answers true.
    EXPECT_FALSE(Fix.Sound);
    EXPECT_EQ(Fix.Findings(), RepairLines);
    const TRunReport Again = Verify();
    EXPECT_TRUE(Again.Sound);
    EXPECT_EQ(Again.Findings(), std::vector<std::string>{});
    EXPECT_EQ(Snapshot(), Expected);
  }
  // Lines that repair reports again with ", error fixed".
  void ExpectFixedLines(const std::vector<std::string>& Lines,
                        const std::map<std::int32_t, TRecordView>& Expected) {
    std::vector<std::string> Fixed;
    for (const std::string& Line : Lines) Fixed.push_back(Line + ", error fixed");
    ExpectFound(Lines, Fixed, Expected);
  }
  void ExpectOneLine(const std::string& Line, const std::map<std::int32_t, TRecordView>& Expected) {
    ExpectFixedLines({Line}, Expected);
  }
  // The memo of the record in Slot is dropped, with Line.
  void ExpectBlobDropped(std::int32_t Slot, const std::string& Line) {
    auto Expected = Original;
    Expected[Slot].Notes.clear();
    ExpectOneLine(Line, Expected);
  }
  // Index damage gets its own pair of repair lines, one before the rebuild and one after it, so
  // the ", error fixed" wrapper does not fit. Expecting Original means that no record may be lost.
  void ExpectIndexesRebuilt() {
    ExpectFound({"Indexes do not match record data and are invalid"},
                {"Indexes do not match record data and are invalid, starting to fix indexes",
                 "Invalid indexes fixed"},
                Original);
  }

  // A multi-level index: the root branch and the leaves below it.
  std::vector<TPageInfo> Leaves(std::uint8_t Slot) {
    // Levels lists the pages from the root down, so the last level is the leaves. With one level
    // the root would itself be a leaf.
    const auto All = Levels(Slot);
    EXPECT_GE(All.size(), 2u);
    return All.back();
  }

  // Keyed by physical slot, not by record ID.
  std::map<std::int32_t, TRecordView> Original;
};

TEST_F(CorruptionTest, EmptiedIndexFile) {
  // The index file of an empty table of the same structure takes its place.
  CreateItems("Twin");
  // The copy is a well-formed index without keys, so the damage shows when it is compared with the
  // 120 records.
  WriteBytes(FileOf("Items", ".idx"), Bytes(FileOf("Twin", ".idx")));
  ExpectIndexesRebuilt();
}

TEST_F(CorruptionTest, ZeroedLeaf) {
  const std::int32_t Leaf = Leaves(PrimaryIndexSlot)[1].Number;
  Patch(FileOf("Items", ".idx"), PageOffset(Leaf), PageSize,
        [](char* At) { std::fill(At, At + PageSize, 0); });
  ExpectIndexesRebuilt();
}

TEST_F(CorruptionTest, FlippedKeyByte) {
  const std::int32_t Leaf = Leaves(1)[0].Number;
  // Keys count from 1, so this is the leaf's second key. It is changed through the page object and
  // the compressed size is recalculated, which keeps the page readable: the key is wrong, not the
  // layout.
  ChangePage(1, Leaf, [](TPage& Page) {
    std::vector<char> Key(Page.GetKey(2), Page.GetKey(2) + Page.Format.KeySize);
    Key.back() ^= 0x01;
    Page.UpdateKey(Key.data(), 2);
    Page.RecalculateTotalCompressedSize();
  });
  ExpectIndexesRebuilt();
}

TEST_F(CorruptionTest, WrongBranchCount) {
  const auto All = Levels(PrimaryIndexSlot);
  ASSERT_GE(All.size(), 2u);
  // The root's first entry claims one key more than before, while the keys and page links stay as
  // they were.
  ChangePage(PrimaryIndexSlot, All[0][0].Number,
             [](TPage& Page) { Page.SetLowerKeyCount(1, Page.GetLowerKeyCount(1) + 1); });
  ExpectIndexesRebuilt();
}

TEST_F(CorruptionTest, BrokenSiblingLink) {
  const auto Leaf = Leaves(2)[0];
  // The path from the root down to the leaves is unharmed, so a check that only descends through
  // the branches would miss this.
  PatchInt32(".idx", PageOffset(Leaf.Number) + PageHeaderOffset::RightNumber, 0);
  ExpectIndexesRebuilt();
}

TEST_F(CorruptionTest, RootOfTheWrongType) {
  const auto All = Levels(PrimaryIndexSlot);
  ASSERT_EQ(All[0][0].Type, PageRootBranch);
  // The page keeps its entries and loses only its mark as the root. The assertion above makes sure
  // that this byte really changes.
  Patch(FileOf("Items", ".idx"), PageOffset(All[0][0].Number) + PageHeaderOffset::PageType, 1,
        [](char* At) { *At = static_cast<char>(PageBranch); });
  ExpectIndexesRebuilt();
}

TEST_F(CorruptionTest, DuplicateRecordID) {
  PatchInt32(".dat", RecordOffset(5) + RecordHeaderOffset::RecordID, 3);
  auto Expected = Original;
  // Slot 3 keeps ID 3, and slot 5 gets the number after the last one given out, 120 + 1 = 121, not
  // its old 5. The indexes were built for the old ID, so they are reported too.
  Expected[5].ID = Records + 1;
  ExpectFound({"Record ID 3 for physical record # 5 is invalid",
               "Indexes do not match record data and are invalid"},
              {"Record ID 3 for physical record # 5 is invalid, error fixed",
               "Indexes do not match record data and are invalid, starting to fix indexes",
               "Invalid indexes fixed"},
              Expected);
}

TEST_F(CorruptionTest, BadHash) {
  // One bit of the stored hash is flipped and the fields are left alone, so repair must keep the
  // record and make the hash fit it.
  Patch(FileOf("Items", ".dat"), RecordOffset(7) + RecordHeaderOffset::RecordHash + 3, 1,
        [](char* At) { *At ^= 0x40; });
  const std::string Line =
      "Checksum for physical record # 7 (logical record ID of 7) is invalid "
      "and the data is most likely corrupted";
  ExpectOneLine(Line, Original);
}

TEST_F(CorruptionTest, WrongHeaderCounters) {
  // Three counters are wrong at once: 123 records instead of 120, and last IDs far below those in
  // use. The findings list the IDs first and the count last, not in the order of these patches.
  PatchInt32(".dat", DataHeaderOffset::RecordCount, Records + 3);
  PatchInt32(".dat", DataHeaderOffset::LastRecordID, 2);
  PatchInt32(".dat", DataHeaderOffset::LastAutoIncID, 1);
  const std::string Count = std::to_string(Records + 3);
  ExpectFound(
      {"Invalid next available record ID of 2", "Invalid next available auto-increment value of 1",
       "Invalid total record count of " + Count},
      {"Invalid next available record ID of 2, error fixed",
       "Invalid next available auto-increment value of 1, error fixed",
       "Invalid total record count of " + Count + ", error fixed"},
      Original);
  // The messages speak of the next available value, but the header stores the last one used, so
  // both fields must read 120 and not 121.
  EXPECT_EQ(ReadInt32(".dat", DataHeaderOffset::LastRecordID), Records);
  EXPECT_EQ(ReadInt32(".dat", DataHeaderOffset::LastAutoIncID), Records);
}

TEST_F(CorruptionTest, BlobChainWithACycle) {
  const auto Blocks = Chain(9);
  ASSERT_EQ(Blocks.size(), 3u);
  // The second block leads back to the first: the third is cut off.
  PatchInt32(".blb", BlockOffset(Blocks[1]) + BlockHeaderOffset::NextNumber, Blocks[0]);
  const std::string Record = "physical record # 9 (logical record ID of 9)";
  auto Expected = Original;
  // Two full blocks remain, 494 + 494 = 988 bytes. The stored length still says 1200, hence the
  // size line beside the recursion line.
  Expected[9].Notes.resize(988);
  ExpectFixedLines({"Recursive intra-block pointer in BLOB file for " + Record,
                    "BLOB size mismatch in BLOB file for " + Record},
                   Expected);
}

TEST_F(CorruptionTest, BlobChainWhoseLastBlockPointsToItself) {
  const auto Blocks = Chain(11);
  ASSERT_EQ(Blocks.size(), 3u);
  // The loop starts after the last block, so the chain still adds up to 1200 bytes and no size
  // line is expected.
  PatchInt32(".blb", BlockOffset(Blocks[2]) + BlockHeaderOffset::NextNumber, Blocks[2]);
  const std::string Line =
      "Recursive intra-block pointer in BLOB file for physical record # 11 (logical record ID of "
      "11)";
  // Every byte is still in the chain: cutting the loop loses nothing.
  ExpectOneLine(Line, Original);
}

TEST_F(CorruptionTest, BlobChainWithTheWrongLength) {
  const auto Blocks = Chain(12);
  // The header claims 1205 bytes while the blocks hold 1200; repair goes by the blocks, so the
  // memo survives whole.
  PatchInt32(".blb", BlockOffset(Blocks[0]) + BlockHeaderOffset::TotalLength, NotesSize + 5);
  const std::string Line =
      "BLOB size mismatch in BLOB file for physical record # 12 (logical record ID of 12)";
  ExpectOneLine(Line, Original);
}

TEST_F(CorruptionTest, BlobOffsetOutsideTheFile) {
  TDataCursor& Cursor = OpenWriter();
  const std::uint16_t At = Cursor.GetPhysicalFieldDefinition(fNotes)->Offset;
  Cursor.CloseCursor(false);
  // A flag byte comes first in the field and the number of the first block follows it, hence the +
  // 1. Block 999999 would start about 512 million bytes in, far past the end of the file.
  PatchInt32(".dat", RecordOffset(20) + At + 1, 999999);
  ExpectBlobDropped(
      20, "Invalid BLOB offset into BLOB file for physical record # 20 (logical record ID of 20)");
}

TEST_F(CorruptionTest, BlobBlockOfTheWrongSize) {
  const auto Blocks = Chain(13);
  // Length is two bytes wide, so PatchInt32 would overwrite what follows it. A block with another
  // one after it has to be full at 494 bytes; 400 would suit only a last block.
  Patch(FileOf("Items", ".blb"), BlockOffset(Blocks[0]) + BlockHeaderOffset::Length, 2,
        [](char* At) { PutImageUInt16(reinterpret_cast<std::uint8_t*>(At), 0, 400); });
  const std::string Record = "physical record # 13 (logical record ID of 13)";
  // The chain ends after the first block, and so does the value.
  auto Expected = Original;
  Expected[13].Notes.resize(400);
  ExpectFixedLines({"Invalid block size in BLOB file for " + Record,
                    "BLOB size mismatch in BLOB file for " + Record},
                   Expected);
}

TEST_F(CorruptionTest, BlobChainStartingInAnotherValuesBlock) {
  const auto Blocks = Chain(14);
  // The signature ties a block to its value. When the first block does not match, nothing in the
  // chain can be taken as this record's, so the whole memo is dropped.
  PatchInt32(".blb", BlockOffset(Blocks[0]) + BlockHeaderOffset::BlobSignature, 123456);
  ExpectBlobDropped(
      14, "Invalid BLOB offset in BLOB file for physical record # 14 (logical record ID of 14)");
}

TEST_F(CorruptionTest, IgnoredBlobSignaturesAreWrittenAnewAndKeepTheValue) {
  const auto Blocks = Chain(15);
  PatchInt32(".blb", BlockOffset(Blocks[1]) + BlockHeaderOffset::BlobSignature, 654321);
  const std::string Record = "physical record # 15 (logical record ID of 15)";
  const TRunReport First = Verify();
  EXPECT_EQ(First.Findings(),
            (std::vector<std::string>{"Invalid intra-block pointer in BLOB file for " + Record,
                                      "BLOB size mismatch in BLOB file for " + Record}));
  // With signatures ignored the chain reads as whole, so the repair answers true and ExpectFound,
  // which wants false, cannot be used. The plain verify below does compare signatures, so it
  // passes only if repair has rewritten the one in the second block.
  const TRunReport Fix = Repair({.IgnoreBlobSignatures = true});
  EXPECT_TRUE(Fix.Sound);
  EXPECT_TRUE(Verify().Sound);
  EXPECT_EQ(Snapshot(), Original);
}

// The catalogue over a table whose full-text index covers its names and
// memos, its keys written through the cursor's full-text side.
class FullTextCorruptionTest : public CorruptionTest {
 protected:
  void SetUp() override {
    // This skips CorruptionTest::SetUp on purpose, as that would fill an Items table of its own
    // first.
    RepairTest::SetUp();
    TItemsStructure Structure;
    TIndexDefinition& Words = Structure.Indexes[FullTextIndexSlot];
    Words = MakeFullTextIndex();
    Words.FieldCount = 2;
    Words.FieldNumbers[0] = fName;
    Words.FieldNumbers[1] = fNotes;
    TCreateTableRequest Request;
    // PageOffset computes with PageSize, so a table made with another page size would be patched
    // in the wrong place.
    Request.Table.IndexPageSize = PageSize;
    TDataCursor& Creator = NewCursor();
    Creator.Flags().Exclusive = true;
    auto Fields = Structure.FieldPointers();
    TTableMaintenance(Creator).CreateTable(Request, static_cast<std::uint16_t>(Fields.size()),
                                           Fields.data(), Structure.IndexCount, Structure.Slots());
    TDataCursor& Writer = OpenWriter();
    for (int i = 1; i <= TextRecords; ++i) {
      // For i = 7 the memo is "river stone hword lantern7": two words shared by all records, one
      // shared by a few and one found nowhere else, which the missing-key test relies on.
      const std::string Notes = "river stone " + std::string(1, static_cast<char>('a' + i % 26)) +
                                "word lantern" + std::to_string(i);
      const std::int32_t Number = Insert(Writer, {i * 10, "N" + std::to_string(i % 7), Notes});
      AddWords(Writer, Number);
    }
    Writer.CloseCursor(false);
    Original = Snapshot();
    ASSERT_EQ(Original.size(), static_cast<std::size_t>(TextRecords));
    TextKeys = KeyCount(FullTextIndexSlot);
    // More than 180 keys, over three a record, shows that the words really went in; otherwise the
    // later key counts would prove little.
    ASSERT_GT(TextKeys, TextRecords * 3);
  }

  // The full-text keys of the stored record in slot Number.
  static void AddWords(TDataCursor& Writer, std::int32_t Number) {
    TRecord* Record = nullptr;
    ASSERT_TRUE(Writer.Records().GetRecord(Number, false, 0, Record, false));
    Writer.TextIndex().AddTextIndexes(Record->Bytes(), Number);
    Writer.Records().PutRecord(Record);
  }

  // The record ID of the stored record in slot Number.
  static std::int32_t StoredID(TDataCursor& Writer, std::int32_t Number) {
    TRecord* Record = nullptr;
    EXPECT_TRUE(Writer.Records().GetRecord(Number, false, 0, Record, false));
    // ASSERT cannot be used in a function that returns a value, so a failed fetch is noted above
    // and gives ID 0 here.
    const std::int32_t ID = Record != nullptr ? GetRecordID(Record->Bytes()) : 0;
    if (Record != nullptr) Writer.Records().PutRecord(Record);
    return ID;
  }

  // The keys the leaves of Slot's index hold.
  std::int32_t KeyCount(std::uint8_t Slot) {
    const auto All = Levels(Slot);
    std::int32_t Keys = 0;
    // Branch entries point to pages and not to records, so only the last level counts. An index
    // without a root has no levels and gives 0.
    if (!All.empty())
      for (const TPageInfo& Leaf : All.back()) Keys += Leaf.Keys;
    return Keys;
  }

  static constexpr int TextRecords = 60;
  std::int32_t TextKeys = 0;
};

TEST_F(FullTextCorruptionTest, BrokenParameterChain) {
  TDataCursor& Reader = OpenWriter();
  Reader.InternalSetIndexPos(FullTextIndexSlot);
  const std::int32_t Root = Reader.Tree().GetDataRootPageNumber();
  Reader.CloseCursor(false);
  ASSERT_NE(Root, 0);
  // The chain's first page claims to be a leaf.
  Patch(FileOf("Items", ".idx"), PageOffset(Root) + PageHeaderOffset::PageType, 1,
        [](char* At) { *At = static_cast<char>(PageLeaf); });
  ExpectFound({"Invalid or corrupt text indexing parameters in index",
               "Indexes do not match record data and are invalid"},
              {"Invalid or corrupt text indexing parameters in index, error fixed",
               "Indexes do not match record data and are invalid, starting to fix indexes",
               "Invalid indexes fixed"},
              Original);
  // The defaults written back are the ones the table was made with, so
  // every word keeps its key.
  EXPECT_EQ(KeyCount(FullTextIndexSlot), TextKeys);
}

TEST_F(FullTextCorruptionTest, StaleKeysOfARecordWhoseTextChanged) {
  // Slot 5 keeps the keys of words its memo held before: sound by every
  // record's own keys, wrong for a search of those words.
  TDataCursor& Writer = OpenWriter();
  const std::int32_t ID = StoredID(Writer, 5);
  Writer.InternalSetIndexPos(FullTextIndexSlot);
  Writer.TextIndex().AddTextKeyValues(fNotes, "Notes", "harbour beacon", ID, 5);
  Writer.CloseCursor(false);
  ASSERT_EQ(KeyCount(FullTextIndexSlot), TextKeys + 2);
  ExpectIndexesRebuilt();
  EXPECT_EQ(KeyCount(FullTextIndexSlot), TextKeys);
}

TEST_F(FullTextCorruptionTest, AMissingKeyIsFoundAndAForcedRebuildKeepsEveryKey) {
  TDataCursor& Writer = OpenWriter();
  const std::int32_t ID = StoredID(Writer, 7);
  Writer.InternalSetIndexPos(FullTextIndexSlot);
  // No other record holds this word, so exactly one key goes.
  Writer.TextIndex().RemoveTextKeyValues(fNotes, "Notes", "lantern7", ID);
  Writer.CloseCursor(false);
  ASSERT_EQ(KeyCount(FullTextIndexSlot), TextKeys - 1);
  ExpectIndexesRebuilt();
  EXPECT_EQ(KeyCount(FullTextIndexSlot), TextKeys);
  // The index is sound again by now, so this rebuild runs only because it is forced, and it must
  // neither lose nor double a key.
  EXPECT_TRUE(Repair({.ForceIndexRebuild = true}).Sound);
  EXPECT_EQ(KeyCount(FullTextIndexSlot), TextKeys);
  EXPECT_TRUE(Verify().Sound);
}

class DeletedRecordsTest : public RepairTest {};

TEST_F(DeletedRecordsTest, StaleKeysInATableWhoseRecordsAreAllDeleted) {
  MakeFilled(SampleItems(80, 0));
  const int Size = RecordSize();
  // The status byte is written straight to the file, so the indexes keep the keys of all 80
  // records.
  for (std::int32_t Number = 1; Number <= 80; ++Number)
    Patch(FileOf("Items", ".dat"), RecordOffset(Number), static_cast<std::size_t>(Size),
          [](char* At) { *At = static_cast<char>(RecordStatusDeleted); });
  // The header has to agree with the deleted slots, or a record count line would join the index
  // line.
  PatchInt32(".dat", DataHeaderOffset::RecordCount, 0);
  const auto Before = TableFiles();
  const TRunReport First = Verify();
  EXPECT_FALSE(First.Sound);
  EXPECT_EQ(First.Findings(),
            std::vector<std::string>{"Indexes do not match record data and are invalid"});
  EXPECT_EQ(TableFiles(), Before);
  const TRunReport Fix = Repair();
  EXPECT_EQ(Fix.Findings(),
            (std::vector<std::string>{
                "Indexes do not match record data and are invalid, starting to fix indexes",
                "Invalid indexes fixed"}));
  EXPECT_TRUE(Verify().Sound);
  EXPECT_TRUE(Snapshot().empty());
  // The slots were chained for reuse: a new record takes one of them.
  TDataCursor& Writer = OpenWriter();
  EXPECT_LE(Insert(Writer, {1, "new", ""}), 80);
  // A record appended at the end would make this 81.
  EXPECT_EQ(Writer.GetPhysicalRecordsUsed(), 80);
}

}  // namespace
}  // namespace vorlex::testing
