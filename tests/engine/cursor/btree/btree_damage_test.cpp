// A damaged index file must not lead a walk of one index into pages it
// cannot hold: a link or child number that names a page out of the file,
// a page of another index, a page of the wrong level or a page whose keys
// cannot fit is reported as a damaged index (8965) before a key is read,
// whichever road (search, step, insert, delete) reaches it.
#include <algorithm>
#include <fstream>
#include <functional>

#include "engine/storage/indexfile/index_header.h"
#include "tests/engine/cursor/btree/btree_fixture.h"

namespace vorlex::testing {
namespace {

class DamagedTreeTest : public BTreeTest {
 protected:
  void TearDown() override {
    Numbers.reset();
    BTreeTest::TearDown();
  }

  // "Items" with 206-byte keys by code (four to a page) and 9-byte keys by
  // number, filled in turn so that the pages of both indexes interleave.
  void Fill(int Count) {
    MakeTable({.CodeSize = 200, .AlsoByNumber = true});
    Numbers = std::make_unique<TDataCursor>(Table);
    Numbers->SetIndexPos(2);
    for (int i = 0; i < Count; ++i) {
      Add(CodeKey(Code(i), i + 1), i + 1);
      Numbers->AddIndexKey(NumberKey(i, i + 1).data(), i + 1);
    }
  }

  // The page numbers of each level of Of's tree, root level first, each
  // level left to right along its links.
  static std::vector<std::vector<std::int32_t>> LevelsOf(TDataCursor& Of) {
    std::vector<std::vector<std::int32_t>> TreeLevels;
    std::int32_t First = Of.GetRootPageNumber();
    while (First != 0) {
      TreeLevels.emplace_back();
      std::int32_t Next = First;
      First = 0;
      while (Next != 0) {
        TPage* Page = Of.Tree().GetPage(Next);
        EXPECT_NE(Page, nullptr);
        TreeLevels.back().push_back(Next);
        if (First == 0 && IsBranchPage(Page->GetPageType())) First = Page->GetRecordNumber(1);
        Next = Page->GetRightNumber();
        Of.Tree().PutPage(Page);
      }
    }
    return TreeLevels;
  }

  // Runs Change on the cached page Number of Of's index (a damage in memory
  // that the file never sees).
  static void Damage(TDataCursor& Of, std::int32_t Number,
                     const std::function<void(TPage&)>& Change) {
    TPage* Page = Of.Tree().GetPage(Number);
    ASSERT_NE(Page, nullptr);
    Change(*Page);
    Of.Tree().PutPage(Page);
  }

  std::string FirstKeyOf(std::int32_t Number) {
    TPage* Page = Cursor->Tree().GetPage(Number);
    EXPECT_NE(Page, nullptr);
    std::string Key(Page->GetKey(1), static_cast<std::size_t>(KeyLength()));
    Cursor->Tree().PutPage(Page);
    return Key;
  }

  // The roads that may meet a damage: the descents from the root to a key,
  // and the walks along the leaves from the first key or from the last.
  enum TRoads : unsigned { Descents = 1, Forward = 2, Backward = 4 };

  // Every road of Roads reaching the key Key must stop with 8965 and leave
  // the file's page count as it was.
  void ExpectEveryRoadRefused(const std::string& Key, unsigned Which) {
    const std::int32_t Pages = Table->GetPhysicalPagesUsed();
    struct TRoad {
      const char* Name;
      TRoads Kind;
      std::function<void()> Run;
    };
    const std::vector<TRoad> Roads = {
        {"find", Descents, [&] { Cursor->FindIndexKey(Key.data(), true, false); }},
        {"exact find", Descents, [&] { Cursor->FindExactIndexKey(Key.data()); }},
        {"key check", Descents, [&] { Cursor->CheckForKeyViolation(Key.data()); }},
        {"insert", Descents, [&] { Cursor->AddIndexKey(Key.data(), 5000); }},
        {"delete", Descents, [&] { Cursor->RemoveIndexKey(Key.data()); }},
        {"step forward", Forward,
         [&] {
           Cursor->GotoFirstIndexPosition();
           for (int i = 0; i < 200 && !Cursor->GetAtEOF(); ++i) Cursor->SkipIndexKeys(1);
         }},
        {"step back", Backward,
         [&] {
           Cursor->GotoLastIndexPosition();
           for (int i = 0; i < 200 && !Cursor->GetAtBOF(); ++i) Cursor->SkipIndexKeys(-1);
         }},
    };
    for (const TRoad& Road : Roads) {
      if ((Road.Kind & Which) == 0) continue;
      EXPECT_EQ(ErrorCodeOf(Road.Run), VORLEX_INDEXCORRUPT) << Road.Name;
    }
    EXPECT_EQ(Table->GetPhysicalPagesUsed(), Pages) << "a page was made";
  }

  std::unique_ptr<TDataCursor> Numbers;
};

TEST_F(DamagedTreeTest, OneFlippedBitOfALeftLinkInTheFileLeadsIntoAnotherIndex) {
  Fill(40);
  const std::vector<std::int32_t> LeafPages = LevelsOf(*Cursor).back();
  std::vector<std::int32_t> Others;
  for (const auto& Level : LevelsOf(*Numbers))
    Others.insert(Others.end(), Level.begin(), Level.end());
  ASSERT_GE(LeafPages.size(), 3u);
  // A leaf whose left link, one bit flipped, names a page of the other index.
  std::size_t Leaf = 0;
  std::int32_t Bit = -1;
  for (std::size_t i = 1; i < LeafPages.size() && Bit < 0; ++i)
    for (std::int32_t b = 0; b < 16 && Bit < 0; ++b)
      if (std::find(Others.begin(), Others.end(), LeafPages[i - 1] ^ (1 << b)) != Others.end()) {
        Leaf = i;
        Bit = b;
      }
  ASSERT_GE(Bit, 0) << "no page of the other index one bit away";
  const std::string First = FirstKeyOf(LeafPages[Leaf]);
  const int PageSize = Table->GetIndexPageSize();
  Cursor.reset();
  Numbers.reset();
  Table->CloseTable();

  {
    std::fstream File(FileOf("Items.idx"), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(File.is_open());
    const std::streamoff At = IndexFileHeaderSize +
                              static_cast<std::streamoff>(LeafPages[Leaf] - 1) * PageSize +
                              PageHeaderOffset::LeftNumber + Bit / 8;
    char Byte = 0;
    File.seekg(At);
    File.read(&Byte, 1);
    Byte = static_cast<char>(Byte ^ (1 << (Bit % 8)));
    File.seekp(At);
    File.write(&Byte, 1);
    ASSERT_TRUE(File.good());
  }

  TDataTable* Reopened = OpenDatabase().NewTable("Items");
  Reopened->OpenTable();
  Table = Reopened;
  // The other index is read first: its pages sit in the cache in its form.
  Numbers = std::make_unique<TDataCursor>(Reopened);
  Numbers->SetIndexPos(2);
  Numbers->GotoFirstIndexPosition();
  while (!Numbers->GetAtEOF()) Numbers->SkipIndexKeys(1);
  Cursor = std::make_unique<TDataCursor>(Reopened);
  Cursor->SetIndexPos(1);
  ASSERT_TRUE(Cursor->FindIndexKey(First.data(), false, false));
  EXPECT_EQ(ErrorCodeOf([&] { Cursor->SkipIndexKeys(-1); }), VORLEX_INDEXCORRUPT);
  // The sound part of the index still serves.
  Cursor->GotoLastIndexPosition();
  EXPECT_EQ(Cursor->GetCurrentRecordNumber(), 40);
}

TEST_F(DamagedTreeTest, ChildNumbersOutOfTheFileAreRefusedBeforeAnyPageIsMade) {
  Fill(40);
  const std::int32_t Root = Cursor->GetRootPageNumber();
  for (const std::int32_t Offset : {1, 2, 1 << 20}) {
    SCOPED_TRACE(Offset);
    std::string Key;
    std::int32_t Sound = 0;
    Damage(*Cursor, Root, [&](TPage& Page) {
      ASSERT_TRUE(IsBranchPage(Page.GetPageType()));
      const std::int32_t Entry = Page.GetNumberOfKeys();
      Key = std::string(Page.GetKey(Entry), static_cast<std::size_t>(KeyLength()));
      Sound = Page.GetRecordNumber(Entry);
      Page.SetRecordNumber(Entry, Table->GetPhysicalPagesUsed() + Offset);
    });
    ExpectEveryRoadRefused(Key, Descents | Backward);
    Damage(*Cursor, Root,
           [&](TPage& Page) { Page.SetRecordNumber(Page.GetNumberOfKeys(), Sound); });
  }
}

TEST_F(DamagedTreeTest, ALeafWithMoreKeysThanFitIsRefused) {
  Fill(40);
  const std::vector<std::int32_t> LeafPages = LevelsOf(*Cursor).back();
  const std::int32_t Leaf = LeafPages[LeafPages.size() / 2];
  const std::string Key = FirstKeyOf(Leaf);
  Damage(*Cursor, Leaf, [](TPage& Page) {
    Page.SetNumberOfKeys(static_cast<std::uint16_t>(Page.GetMaximumKeys() + 1));
  });
  ExpectEveryRoadRefused(Key, Descents | Forward | Backward);
}

TEST_F(DamagedTreeTest, ARightLinkIntoABranchIsRefused) {
  Fill(40);
  const auto TreeLevels = LevelsOf(*Cursor);
  const std::vector<std::int32_t>& LeafPages = TreeLevels.back();
  const std::int32_t Branch = TreeLevels[TreeLevels.size() - 2].front();
  Damage(*Cursor, LeafPages[1], [&](TPage& Page) { Page.SetRightNumber(Branch); });
  ExpectEveryRoadRefused(FirstKeyOf(LeafPages[2]), Forward);
}

TEST_F(DamagedTreeTest, AChildNumberNamingTheOtherIndexsRootIsRefused) {
  Fill(40);
  const std::int32_t Other = Numbers->GetRootPageNumber();
  std::string Key;
  Damage(*Cursor, Cursor->GetRootPageNumber(), [&](TPage& Page) {
    Key = std::string(Page.GetKey(1), static_cast<std::size_t>(KeyLength()));
    Page.SetRecordNumber(1, Other);
  });
  ExpectEveryRoadRefused(Key, Descents | Forward);
}

TEST_F(DamagedTreeTest, ALeftLinkNamingAFreePageIsRefused) {
  Fill(40);
  // Keys added past the end and removed again leave emptied leaves on the
  // free chain.
  for (int i = 40; i < 48; ++i) Add(CodeKey(Code(i), i + 1), i + 1);
  for (int i = 40; i < 48; ++i) Remove(CodeKey(Code(i), i + 1));
  const std::int32_t Free = Cursor->Tree().GetNextFreePageNumber();
  ASSERT_LE(Free, Table->GetPhysicalPagesUsed());
  const std::vector<std::int32_t> LeafPages = LevelsOf(*Cursor).back();
  Damage(*Cursor, LeafPages[2], [&](TPage& Page) { Page.SetLeftNumber(Free); });
  ExpectEveryRoadRefused(FirstKeyOf(LeafPages[2]), Backward);
}

// The road an append's insert keeps serves the next check without proving
// its pages again only while the index file hands nothing out: a damage
// made through a hand-out in between is refused as on any other road.
TEST_F(DamagedTreeTest, ADamageBetweenTwoAppendsIsRefusedOnTheKeptRoad) {
  Fill(40);
  TIndexTree& Tree = Cursor->Tree();
  std::int32_t Record = 40;
  // Appends until one splits no page: its insert kept its road.
  for (int Tries = 0; Tries < 10; ++Tries) {
    const std::int32_t Pages = Table->GetPhysicalPagesUsed();
    const std::string Key = CodeKey(Code(1000 + Record), Record + 1);
    ++Record;
    ASSERT_FALSE(Tree.CheckKeyBeforeInsert(Key.data()));
    Tree.AddIndexKey(Tree.HeldInsertKey(), Record);
    Table->IncRecordCount();
    if (Table->GetPhysicalPagesUsed() == Pages) break;
  }
  const std::int32_t Leaf = LevelsOf(*Cursor).back().back();
  Damage(*Cursor, Leaf, [](TPage& Page) {
    Page.SetNumberOfKeys(static_cast<std::uint16_t>(Page.GetMaximumKeys() + 1));
  });
  const std::string Next = CodeKey(Code(1000 + Record), Record + 1);
  EXPECT_EQ(ErrorCodeOf([&] { Tree.CheckKeyBeforeInsert(Next.data()); }), VORLEX_INDEXCORRUPT);
  EXPECT_EQ(Tree.HeldInsertKey(), nullptr) << "nothing held after the refusal";
}

}  // namespace
}  // namespace vorlex::testing
