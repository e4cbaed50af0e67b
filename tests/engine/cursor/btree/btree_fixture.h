// Tables for the B-tree tests: a table with one string field "Code" and one
// integer field "Number", and a secondary index "ByCode" (or "ByNumber")
// whose settings each test chooses; key images built as the index stores
// them; and a checker that walks a whole tree and compares it with the keys
// a test expects, and that no operation left a page taken.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/index_keys.h"
#include "engine/storage/indexfile/index_file.h"
#include "tests/engine/storage/table/table_fixture.h"

namespace vorlex::testing {

struct TIndexSetup {
  bool Unique = false;
  std::uint8_t Compression = CompressNone;
  int PageSize = 1024;
  int CodeSize = 8;         // declared size of the string field
  bool OnNumber = false;    // index over Number instead of Code
  bool Descending = false;  // the key field descends
  bool CaseInsensitive = false;
  bool NoKeyStatistics = false;
  std::int32_t LocaleID = 0;
  bool AlsoByNumber = false;  // a second index "ByNumber" over Number in slot 2
};

// A Code value that orders as I does: "k" and five digits.
inline std::string Code(int I) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "k%05d", I);
  return Text;
}

// Offsets of the record image.
inline constexpr int CodeOffset = 25;

class BTreeTest : public TableTest {
 protected:
  void TearDown() override {
    Cursor.reset();
    TableTest::TearDown();
  }

  // Creates table "Items" with that index in slot 1 and opens a cursor on it.
  void MakeTable(const TIndexSetup& Setup) {
    Setup_ = Setup;
    Directory = &OpenDatabase();
    Table = Directory->NewTable("Items");
    CreateItems(*Table, Setup);
    Cursor = std::make_unique<TDataCursor>(Table);
    Cursor->SetIndexPos(1);
  }

  void CreateItems(TDataTable& Into, const TIndexSetup& Setup) {
    TFieldDefinition Code;
    Code.FieldNo = 1;
    Code.Name = "Code";
    Code.DataType = 1;
    Code.Size = static_cast<std::uint16_t>(Setup.CodeSize);
    Code.PhysicalSize = static_cast<std::uint16_t>(Setup.CodeSize + 1);
    Code.Offset = CodeOffset;
    TFieldDefinition Number;
    Number.FieldNo = 2;
    Number.Name = "Number";
    Number.DataType = 6;
    Number.PhysicalSize = 4;
    Number.Offset = static_cast<std::uint16_t>(CodeOffset + 1 + Code.PhysicalSize);
    const TFieldDefinition* Fields[] = {&Code, &Number};
    std::vector<TIndexDefinition> Indexes(IndexSlotCount);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    TIndexDefinition& I = Indexes[1];
    I.Name = Setup.OnNumber ? "ByNumber" : "ByCode";
    FieldBytes = Setup.OnNumber ? 5 : Setup.CodeSize + 2;
    I.KeySize = static_cast<std::uint16_t>(FieldBytes + (Setup.Unique ? 0 : RecordIDSuffixSize));
    I.Unique = Setup.Unique ? 1 : 0;
    I.Compression = Setup.Compression;
    I.CaseInsensitive = Setup.CaseInsensitive ? 1 : 0;
    I.NoKeyStatistics = Setup.NoKeyStatistics ? 1 : 0;
    I.FieldCount = 1;
    I.FieldNumbers[0] = Setup.OnNumber ? 2 : 1;
    I.DescendingFields[0] = Setup.Descending ? 1 : 0;
    if (Setup.AlsoByNumber) {
      TIndexDefinition& N = Indexes[2];
      N.Name = "ByNumber";
      N.KeySize = 5 + RecordIDSuffixSize;
      N.FieldCount = 1;
      N.FieldNumbers[0] = 2;
    }
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    Into.SetExclusive(true);
    Into.CreateTable(
        {.LocaleID = Setup.LocaleID, .Description = "Items", .IndexPageSize = Setup.PageSize}, 2,
        Fields, Setup.AlsoByNumber ? 2 : 1, Indexes.data());
  }

  int KeyLength() const { return Cursor->GetKeyLength(); }

  // The key of a Code value (upper-cased by the locale for a case-insensitive
  // index) for record Record.
  std::string CodeKey(const std::string& Text, std::int32_t Record) const {
    std::string Key(static_cast<std::size_t>(FieldBytes), '\0');
    Key[0] = 1;
    std::string Source = Text;
    Source.resize(static_cast<std::size_t>(Setup_.CodeSize) + 1, '\0');
    PrepareDataForIndex(1, Setup_.CodeSize + 1, Source.data(), Key.data(), Setup_.CaseInsensitive,
                        Setup_.LocaleID);
    return WithSuffix(Key, Record);
  }

  std::string NumberKey(std::int32_t Value, std::int32_t Record) const {
    std::string Key(5, '\0');
    Key[0] = 1;
    FlipIntegerBits(Value, Key.data() + 1);
    return WithSuffix(Key, Record);
  }

  std::string WithSuffix(std::string Key, std::int32_t Record) const {
    if (!Setup_.Unique)
      for (int i = 3; i >= 0; --i)
        Key.push_back(static_cast<char>((static_cast<std::uint32_t>(Record) >> (8 * i)) & 0xFF));
    return Key;
  }

  // Changes a second cursor of the table makes while the test's own cursor
  // keeps a path or a road: the codes From, From + 2, ... below To added
  // with new record numbers (Record counts them), and the Count largest
  // keys of Model taken out. Model follows the index's keys.
  void AddCodesThrough(TDataCursor& Other, int From, int To, std::int32_t& Record,
                       std::set<std::string>& Model) {
    for (int i = From; i < To; i += 2) {
      const std::string Key = CodeKey(Code(i), ++Record);
      Other.AddIndexKey(Key.data(), Record);
      Table->IncRecordCount();
      Model.insert(Key);
    }
  }
  void RemoveLargestThrough(TDataCursor& Other, int Count, std::set<std::string>& Model) {
    for (int i = 0; i < Count; ++i) {
      const std::string Key = *Model.rbegin();
      Other.RemoveIndexKey(Key.data());
      Table->DecRecordCount();
      Model.erase(Key);
    }
  }

  // Adds the key as the posting code does: a duplicate in a unique index is
  // refused before any page changes.
  void Add(const std::string& Key, std::int32_t Record) {
    if (Cursor->CheckForKeyViolation(Key.data())) Cursor->RaiseKeyViolationError();
    Cursor->AddIndexKey(Key.data(), Record);
    Table->IncRecordCount();
  }

  // Adds the key as an append posts it: the unique-key check keeps the
  // pages it passed held, and the insert takes them once proved current.
  void AddAfterHeldCheck(const std::string& Key, std::int32_t Record) {
    TIndexTree& Tree = Cursor->Tree();
    struct TGiveBack {
      TIndexTree& Tree;
      ~TGiveBack() { Tree.ReleaseInsertPath(); }
    } GiveBack{Tree};
    if (Tree.CheckKeyBeforeInsert(Key.data())) Tree.RaiseKeyViolationError();
    Tree.AddIndexKey(Key.data(), Record);
    Table->IncRecordCount();
  }

  void Remove(const std::string& Key) {
    Cursor->RemoveIndexKey(Key.data());
    Table->DecRecordCount();
  }

  std::string CurrentKey() const {
    const char* Key = Cursor->GetKey();
    return Key == nullptr ? std::string() : std::string(Key, static_cast<std::size_t>(KeyLength()));
  }

  // Every key of the index from the first to the last by single steps.
  std::vector<std::string> ScanForward() {
    std::vector<std::string> Out;
    Cursor->GotoFirstIndexPosition();
    if (Cursor->GetAtBOF() && Cursor->GetAtEOF()) return Out;
    for (;;) {
      Out.push_back(CurrentKey());
      Cursor->SkipIndexKeys(1);
      if (Cursor->GetAtEOF()) break;
    }
    return Out;
  }

  std::vector<std::string> ScanBackward() {
    std::vector<std::string> Out;
    Cursor->GotoLastIndexPosition();
    if (Cursor->GetAtBOF() && Cursor->GetAtEOF()) return Out;
    for (;;) {
      Out.push_back(CurrentKey());
      Cursor->SkipIndexKeys(-1);
      if (Cursor->GetAtBOF()) break;
    }
    return Out;
  }

  // Walks the tree: no page is still taken, every page's keys ascend, branch keys equal their
  // child's first key and branch counts the keys below, the pages of each
  // level are linked in order, every leaf lies at one depth, the leaves hold
  // exactly Expected, and every page of the file is either in the tree or
  // on the free chain. Returns the tree's depth (0 when empty).
  int CheckTree(const std::vector<std::string>& Expected) {
    Levels.clear();
    Leaves.clear();
    const std::int32_t Root = Cursor->GetRootPageNumber();
    int Depth = 0;
    std::set<std::int32_t> Seen;
    if (Root == 0) {
      EXPECT_TRUE(Expected.empty());
    } else {
      TPage* Page = Cursor->Tree().GetPage(Root);
      EXPECT_NE(Page, nullptr);
      const std::uint8_t Type = Page->GetPageType();
      EXPECT_TRUE(Type == PageRootBranch || Type == PageRootLeaf) << int(Type);
      Cursor->Tree().PutPage(Page);
      std::int32_t Total = WalkPage(Root, nullptr, 1, Depth, Seen);
      if (!Setup_.NoKeyStatistics) {
        EXPECT_EQ(Total, static_cast<std::int32_t>(Expected.size()));
      }
    }
    EXPECT_EQ(Leaves, Expected);
    for (auto& Level : Levels) {
      for (std::size_t i = 0; i < Level.size(); ++i) {
        EXPECT_EQ(Level[i].Left, i == 0 ? 0 : Level[i - 1].Number);
        EXPECT_EQ(Level[i].Right, i + 1 == Level.size() ? 0 : Level[i + 1].Number);
      }
    }
    // The free chain.
    const std::int32_t Used = Table->GetPhysicalPagesUsed();
    std::int32_t Free = Cursor->Tree().GetNextFreePageNumber();
    while (Free != 0 && Free <= Used) {
      EXPECT_TRUE(Seen.insert(Free).second) << "page " << Free << " twice";
      TPage* Page = Cursor->Tree().GetPage(Free);
      EXPECT_NE(Page, nullptr);
      EXPECT_EQ(Page->GetNumberOfKeys(), 0);
      Free = Page->GetRightNumber();
      Cursor->Tree().PutPage(Page);
    }
    EXPECT_EQ(static_cast<std::int32_t>(Seen.size()), Used) << "pages lost";
    return Depth;
  }

  struct TLevelPage {
    std::int32_t Number, Left, Right;
  };

  std::int32_t WalkPage(std::int32_t Number, const std::string* EntryKey, int Level, int& Depth,
                        std::set<std::int32_t>& Seen) {
    EXPECT_TRUE(Seen.insert(Number).second) << "page " << Number << " reached twice";
    TPage* Page = Cursor->Tree().GetPage(Number);
    EXPECT_NE(Page, nullptr);
    // Held by this walk alone: an operation left no page taken.
    EXPECT_EQ(Page->UseCount, 1) << "page " << Number;
    const int Keys = Page->GetNumberOfKeys();
    EXPECT_GT(Keys, 0) << "page " << Number;
    if (Levels.size() < static_cast<std::size_t>(Level))
      Levels.resize(static_cast<std::size_t>(Level));
    Levels[static_cast<std::size_t>(Level - 1)].push_back(
        {Number, Page->GetLeftNumber(), Page->GetRightNumber()});
    std::vector<std::string> PageKeys;
    for (int i = 1; i <= Keys; ++i)
      PageKeys.emplace_back(Page->GetKey(i), static_cast<std::size_t>(KeyLength()));
    for (int i = 1; i < Keys; ++i)
      EXPECT_LT(Cursor->CompareKeys(PageKeys[i - 1].data(), PageKeys[i].data(),
                                    static_cast<std::uint16_t>(KeyLength())),
                0)
          << "page " << Number << " slot " << i;
    if (EntryKey != nullptr && Keys > 0) {
      EXPECT_EQ(PageKeys[0], *EntryKey) << "page " << Number;
    }
    const bool Leaf = IsLeafPage(Page->GetPageType());
    if (Level > 1) {
      EXPECT_EQ(Page->GetPageType(), Leaf ? PageLeaf : PageBranch) << "page " << Number;
    }
    if (IsCompressedLeaf(Page->Format, Page->GetPageType())) {
      EXPECT_LE(Page->GetCompressedSize(), Page->GetPageBufferSize());
    } else {
      EXPECT_LE(Keys, Page->GetMaximumKeys());
    }
    if (Leaf) {
      if (Depth == 0) Depth = Level;
      EXPECT_EQ(Depth, Level) << "leaves at different depths";
      for (auto& K : PageKeys) Leaves.push_back(K);
      Cursor->Tree().PutPage(Page);
      return Keys;
    }
    std::vector<std::int32_t> Children, Counts;
    for (int i = 1; i <= Keys; ++i) {
      Children.push_back(Page->GetRecordNumber(i));
      Counts.push_back(Page->GetLowerKeyCount(i));
    }
    Cursor->Tree().PutPage(Page);
    std::int32_t Total = 0;
    for (int i = 0; i < Keys; ++i) {
      const std::int32_t Below =
          WalkPage(Children[static_cast<std::size_t>(i)], &PageKeys[static_cast<std::size_t>(i)],
                   Level + 1, Depth, Seen);
      if (Setup_.NoKeyStatistics) {
        EXPECT_EQ(Counts[static_cast<std::size_t>(i)], 0);
      } else {
        EXPECT_EQ(Counts[static_cast<std::size_t>(i)], Below)
            << "entry " << i + 1 << " of page " << Number;
      }
      Total += Below;
    }
    return Total;
  }

  TIndexSetup Setup_;
  int FieldBytes = 0;
  TTestDirectory* Directory = nullptr;
  TDataTable* Table = nullptr;
  std::unique_ptr<TDataCursor> Cursor;
  std::vector<std::vector<TLevelPage>> Levels;
  std::vector<std::string> Leaves;
};

}  // namespace vorlex::testing
