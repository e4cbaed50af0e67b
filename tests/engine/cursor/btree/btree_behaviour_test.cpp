// The B-tree's shapes, errors, key orders, cracks, ranges, filters and its
// restart when another opener of the table changed the tree.
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "tests/engine/cursor/btree/btree_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(BTreeTest, FirstKeyMakesALeafRootAndTheFirstSplitABranchRoot) {
  MakeTable({});
  Add(CodeKey(Code(1), 1), 1);
  TPage* Root = Cursor->Tree().GetPage(Cursor->GetRootPageNumber());
  ASSERT_NE(Root, nullptr);
  EXPECT_EQ(Root->GetPageType(), PageRootLeaf);
  EXPECT_EQ(Root->GetNumberOfKeys(), 1);
  const int Capacity = Root->GetMaximumKeys();
  Cursor->Tree().PutPage(Root);
  std::vector<std::string> Keys = {CodeKey(Code(1), 1)};
  for (int i = 2; i <= Capacity + 1; ++i) {
    Keys.push_back(CodeKey(Code(i), i));
    Add(Keys.back(), i);
  }
  EXPECT_EQ(CheckTree(Keys), 2);
  Root = Cursor->Tree().GetPage(Cursor->GetRootPageNumber());
  ASSERT_NE(Root, nullptr);
  EXPECT_EQ(Root->GetPageType(), PageRootBranch);
  EXPECT_EQ(Root->GetNumberOfKeys(), 2);
  Cursor->Tree().PutPage(Root);
}

TEST_F(BTreeTest, SplitKeepsTheLowerHalfAndLinksTheNewPageOnTheRight) {
  MakeTable({});
  struct TPageLinks {
    int Keys;
    std::int32_t FirstRecord, Left, Right;
  };
  const auto Links = [&](std::int32_t Number) {
    TPage* Page = Cursor->Tree().GetPage(Number);
    EXPECT_NE(Page, nullptr);
    const TPageLinks Out{Page->GetNumberOfKeys(), Page->GetRecordNumber(1), Page->GetLeftNumber(),
                         Page->GetRightNumber()};
    Cursor->Tree().PutPage(Page);
    return Out;
  };
  const auto RootChildren = [&] {
    TPage* Root = Cursor->Tree().GetPage(Cursor->GetRootPageNumber());
    EXPECT_NE(Root, nullptr);
    std::vector<std::int32_t> Children;
    if (IsBranchPage(Root->GetPageType()))
      for (int i = 1; i <= Root->GetNumberOfKeys(); ++i)
        Children.push_back(Root->GetRecordNumber(i));
    Cursor->Tree().PutPage(Root);
    return Children;
  };
  std::map<std::string, std::int32_t> Keys;
  const auto AddCode = [&](int I, std::int32_t Record) {
    Keys[CodeKey(Code(I), Record)] = Record;
    Add(CodeKey(Code(I), Record), Record);
  };
  AddCode(0, 1);
  TPage* Root = Cursor->Tree().GetPage(Cursor->GetRootPageNumber());
  ASSERT_NE(Root, nullptr);
  const int Full = Root->GetMaximumKeys() + 1;  // keys of an overflowing leaf
  Cursor->Tree().PutPage(Root);

  // Even codes fill the root leaf until it splits into two leaves.
  for (int i = 1; i < Full; ++i) AddCode(2 * i, i + 1);
  std::vector<std::int32_t> LeafPages = RootChildren();
  ASSERT_EQ(LeafPages.size(), 2u);
  TPageLinks Lower = Links(LeafPages[0]);
  TPageLinks Upper = Links(LeafPages[1]);
  EXPECT_EQ(Lower.Keys, Full - Full / 2);
  EXPECT_EQ(Upper.Keys, Full / 2);
  EXPECT_EQ(Upper.FirstRecord, Full - Full / 2 + 1);
  EXPECT_EQ(Lower.Right, LeafPages[1]);
  EXPECT_EQ(Upper.Left, LeafPages[0]);
  EXPECT_EQ(Upper.Right, 0);

  // Odd codes below the upper leaf fill the lower one until it splits: the
  // new page goes between the two and takes the upper half of its keys.
  const std::string UpperFirst = CodeKey(Code(2 * (Full - Full / 2)), Full - Full / 2 + 1);
  for (int i = 0; RootChildren().size() == 2; ++i) {
    ASSERT_LT(2 * i + 1, 2 * (Full - Full / 2));
    AddCode(2 * i + 1, 1000 + i);
  }
  LeafPages = RootChildren();
  ASSERT_EQ(LeafPages.size(), 3u);
  std::vector<std::int32_t> LowerRecords;
  for (const auto& [Key, Record] : Keys)
    if (Key < UpperFirst) LowerRecords.push_back(Record);
  ASSERT_EQ(static_cast<int>(LowerRecords.size()), Full);
  Lower = Links(LeafPages[0]);
  const TPageLinks Middle = Links(LeafPages[1]);
  Upper = Links(LeafPages[2]);
  EXPECT_EQ(Lower.Keys, Full - Full / 2);
  EXPECT_EQ(Middle.Keys, Full / 2);
  EXPECT_EQ(Middle.FirstRecord, LowerRecords[static_cast<std::size_t>(Full - Full / 2)]);
  EXPECT_EQ(Lower.Right, LeafPages[1]);
  EXPECT_EQ(Middle.Left, LeafPages[0]);
  EXPECT_EQ(Middle.Right, LeafPages[2]);
  EXPECT_EQ(Upper.Left, LeafPages[1]);
  std::vector<std::string> All;
  for (const auto& Entry : Keys) All.push_back(Entry.first);
  CheckTree(All);
}

TEST_F(BTreeTest, KeyBelowEveryKeyUpdatesTheWholeLeftEdge) {
  MakeTable({.CodeSize = 300});  // few keys to a page: a deep tree soon
  std::vector<std::string> Keys;
  for (int i = 100; i < 160; ++i) {
    Keys.push_back(CodeKey(Code(i), i));
    Add(Keys.back(), i);
  }
  ASSERT_GE(CheckTree(Keys), 3);
  Keys.insert(Keys.begin(), CodeKey(Code(1), 1));
  Add(Keys.front(), 1);
  CheckTree(Keys);  // the entry keys down the left edge are the new key
}

TEST_F(BTreeTest, WithoutKeyStatisticsCountsStayZeroAndTheTreeStaysSound) {
  MakeTable({.CodeSize = 200, .NoKeyStatistics = true});
  std::mt19937 Random(5);
  std::set<std::string> Model;
  for (int Step = 0; Step < 600; ++Step) {
    if (Model.empty() || Random() % 3 != 0) {
      const std::string Key = CodeKey(Code(static_cast<int>(Random() % 5000)), Step + 1);
      Add(Key, Step + 1);
      Model.insert(Key);
    } else {
      auto It = Model.begin();
      std::advance(It, static_cast<long>(Random() % Model.size()));
      Remove(*It);
      Model.erase(It);
    }
    CheckTree({Model.begin(), Model.end()});
    if (HasFailure()) FAIL() << "after step " << Step;
  }
  const std::vector<std::string> Keys(Model.begin(), Model.end());
  EXPECT_EQ(ScanForward(), Keys);
  // Record numbers are still reached, by stepping.
  Cursor->GotoRecordNumber(static_cast<std::int32_t>(Keys.size()) / 2);
  EXPECT_EQ(CurrentKey(), Keys[Keys.size() / 2 - 1]);
  Cursor->GotoRecordNumber(static_cast<std::int32_t>(Keys.size()) + 1);
  EXPECT_EQ(CurrentKey(), Keys.back());
  EXPECT_TRUE(Cursor->GetAtEOF());
}

TEST_F(BTreeTest, EmptyingALeafRemovesItAndAOneKeyLeafStays) {
  MakeTable({.CodeSize = 300});
  std::vector<std::string> Keys;
  for (int i = 0; i < 9; ++i) {
    Keys.push_back(CodeKey(Code(i), i + 1));
    Add(Keys.back(), i + 1);
  }
  const std::int32_t PagesBefore = Table->GetPhysicalPagesUsed();
  // Remove the middle keys one by one; the tree stays linked and no page is lost.
  for (int i : {4, 3, 5, 2, 6}) {
    Remove(Keys[static_cast<std::size_t>(i)]);
    Keys[static_cast<std::size_t>(i)].clear();
    std::vector<std::string> Left;
    for (auto& K : Keys)
      if (!K.empty()) Left.push_back(K);
    CheckTree(Left);
  }
  EXPECT_EQ(Table->GetPhysicalPagesUsed(), PagesBefore);
  // Freed pages are used again before the file grows.
  for (int i = 20; i < 23; ++i) Add(CodeKey(Code(i), i), i);
  EXPECT_EQ(Table->GetPhysicalPagesUsed(), PagesBefore);
}

TEST_F(BTreeTest, MissingKeysAndMissingRootAreCorruption) {
  MakeTable({});
  EXPECT_EQ(ErrorCodeOf([&] { Cursor->RemoveIndexKey(CodeKey("a", 1).data()); }),
            VORLEX_INDEXCORRUPT);
  Add(CodeKey("a", 1), 1);
  EXPECT_EQ(ErrorCodeOf([&] { Cursor->RemoveIndexKey(CodeKey("b", 2).data()); }),
            VORLEX_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf(
                [&] { Cursor->UpdateIndexKey(CodeKey("c", 3).data(), CodeKey("d", 3).data(), 3); }),
            VORLEX_INDEXCORRUPT);
  Cursor->UpdateIndexKey(CodeKey("a", 1).data(), CodeKey("z", 1).data(), 1);
  EXPECT_EQ(ScanForward(), std::vector<std::string>{CodeKey("z", 1)});
}

TEST_F(BTreeTest, DuplicateInAUniqueIndexNamesIndexAndTable) {
  MakeTable({.Unique = true});
  Add(CodeKey("same", 1), 1);
  try {
    Add(CodeKey("same", 2), 2);
    FAIL() << "no key violation";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_KEYVIOL);
    EXPECT_EQ(E.ErrorIndexName, "ByCode");
    EXPECT_EQ(E.ErrorTableName, "Items");
  }
  EXPECT_EQ(ScanForward().size(), 1u);
  // The primary index has no name: errors call it "Primary".
  Cursor->SetIndexPos(PrimaryIndexSlot);
  std::string Key(5, '\0');
  Key[0] = 1;
  FlipIntegerBits(7, Key.data() + 1);
  Cursor->AddIndexKey(Key.data(), 7);
  ASSERT_TRUE(Cursor->CheckForKeyViolation(Key.data()));
  try {
    Cursor->RaiseKeyViolationError();
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorIndexName, "Primary");
  }
}

// The pages a check holds for an append's key serve its insert only while
// they still lead to the key's place. Another cursor changing the tree in
// between (filling the key's leaf until it splits, emptying the leaves
// around it, adding keys elsewhere, growing a new root) must leave a sound
// tree with right counts whichever way the insert then goes.
TEST_F(BTreeTest, HeldPathServesTheInsertOnlyWhileItStillLeads) {
  MakeTable({.Unique = true});
  std::set<std::string> Model;
  std::int32_t Record = 0;
  for (int i = 0; i < 600; i += 2) {
    ++Record;
    Add(CodeKey(Code(i), Record), Record);
    Model.insert(CodeKey(Code(i), Record));
  }
  TDataCursor Other(Table);
  Other.SetIndexPos(1);
  const auto OtherAdds = [&](int From, int To, int Step) {
    for (int i = From; i < To; i += Step) {
      const std::string Key = CodeKey(Code(i), ++Record);
      Other.AddIndexKey(Key.data(), Record);
      Table->IncRecordCount();
      Model.insert(Key);
    }
  };
  const auto OtherRemoves = [&](int From, int To) {
    for (int i = From; i < To; i += 2) {
      const std::string Key = CodeKey(Code(i), 0);
      Other.RemoveIndexKey(Key.data());
      Table->DecRecordCount();
      Model.erase(Key);
    }
  };
  struct TCase {
    const char* Name;
    int Held;  // the code whose key the check holds the path for
    std::function<void()> Between;
  };
  const std::vector<TCase> Cases = {
      {"nothing between", 101, [] {}},
      {"the key's leaf filled until it splits", 201, [&] { OtherAdds(203, 300, 4); }},
      {"the leaves around the key emptied", 401, [&] { OtherRemoves(300, 500); }},
      {"keys added far away", 51, [&] { OtherAdds(20001, 20041, 1); }},
      {"a new root grown", 1, [&] { OtherAdds(30001, 33001, 1); }},
      {"the key's leaf merged away", 151,
       [&] {
         OtherRemoves(0, 300);
         OtherRemoves(500, 600);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Key = CodeKey(Code(C.Held), ++Record);
    ASSERT_FALSE(Cursor->Tree().CheckKeyBeforeInsert(Key.data()));
    C.Between();
    Cursor->Tree().AddIndexKey(Key.data(), Record);
    Table->IncRecordCount();
    Model.insert(Key);
    CheckTree(std::vector<std::string>(Model.begin(), Model.end()));
    if (HasFailure()) return;
  }
  // A duplicate found by the check holds nothing.
  ASSERT_TRUE(Cursor->Tree().CheckKeyBeforeInsert(Model.begin()->data()));
  CheckTree(std::vector<std::string>(Model.begin(), Model.end()));
}

// An append's insert keeps its road for the next check of the index, which
// takes those pages again without proving them only while the index file
// handed out, restored and dropped nothing since. Each change below comes
// between two runs of appends; the tree must stay sound with right counts,
// and a check must still find a key just appended.
TEST_F(BTreeTest, KeptRoadServesTheNextCheckOnlyWhileNothingChanged) {
  MakeTable({.Unique = true});
  std::set<std::string> Model;
  std::int32_t Record = 0;
  int Next = 1000;
  std::string Last;
  const auto Appends = [&](int Count) {
    TIndexTree& Tree = Cursor->Tree();
    for (int i = 0; i < Count; ++i) {
      Last = CodeKey(Code(Next), ++Record);
      Next += 2;
      ASSERT_FALSE(Tree.CheckKeyBeforeInsert(Last.data()));
      // An empty index holds no path.
      const char* Held = Tree.HeldInsertKey();
      Tree.AddIndexKey(Held != nullptr ? Held : Last.data(), Record);
      Table->IncRecordCount();
      Model.insert(Last);
    }
  };
  Appends(400);
  TDataCursor Other(Table);
  Other.SetIndexPos(1);
  const auto OtherAdds = [&](int From, int To) { AddCodesThrough(Other, From, To, Record, Model); };
  const auto OtherRemovesLast = [&](int Count) { RemoveLargestThrough(Other, Count, Model); };
  struct TCase {
    const char* Name;
    std::function<void()> Between;
  };
  const std::vector<TCase> Cases = {
      {"nothing between", [] {}},
      // Odd codes just above the last key fill the road's leaf until it
      // splits, and the next appends go above them.
      {"the road's leaf filled past a split",
       [&] {
         OtherAdds(Next - 1, Next + 401);
         Next += 402;
       }},
      {"the road's leaf emptied", [&] { OtherRemovesLast(300); }},
      {"a key added below all", [&] { OtherAdds(1, 3); }},
      {"the caches written and dropped",
       [&] {
         Table->FlushBuffers();
         Table->FreeBuffers();
       }},
      // Shrinking the cache frees buffers without a hand-out: the road's
      // pages are gone from memory (the address sanitizer reports a look
      // at one), and the next check has to fetch them anew.
      {"the caches written and trimmed to one page",
       [&] {
         TDataEngine& Settings = DataEngine();
         const std::int32_t Count = Settings.TableSettings().MaxTableIndexBufferCount;
         Settings.MutableTableSettings().MaxTableIndexBufferCount = 1;
         Table->FlushBuffers({.Adjust = true});
         EXPECT_EQ(Table->GetIndexFile()->CacheCount(), 1);
         Settings.MutableTableSettings().MaxTableIndexBufferCount = Count;
         Table->FlushBuffers({.Adjust = true});
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Appends(3);
    C.Between();
    Appends(3);
    if (HasFailure()) return;
    // A duplicate found by the check holds nothing, and the next append
    // descends anew.
    ASSERT_TRUE(Cursor->Tree().CheckKeyBeforeInsert(Last.data()));
    Appends(2);
    CheckTree(std::vector<std::string>(Model.begin(), Model.end()));
    if (HasFailure()) return;
  }
}

// A check of a key above every key of the index, right after an append
// kept its road, proves the key new from the road's leaf without taking a
// page; the insert takes the road's pages then, and only while the index
// file handed out, restored, dropped and freed nothing since the check.
// Each change below comes between such a check and its insert: the insert
// must still put the key in its place and leave a sound tree with right
// counts.
TEST_F(BTreeTest, CheckProvedFromTheRoadServesTheInsertOnlyWhileNothingChanged) {
  MakeTable({.Unique = true});
  std::set<std::string> Model;
  std::int32_t Record = 0;
  int Next = 1000;
  TIndexTree& Tree = Cursor->Tree();
  const auto Append = [&](const std::function<void()>& Between) {
    const std::string Key = CodeKey(Code(Next), ++Record);
    Next += 2;
    ASSERT_FALSE(Tree.CheckKeyBeforeInsert(Key.data()));
    Between();
    const char* Held = Tree.HeldInsertKey();
    Tree.AddIndexKey(Held != nullptr ? Held : Key.data(), Record);
    Table->IncRecordCount();
    Model.insert(Key);
  };
  for (int i = 0; i < 400; ++i) Append([] {});
  TDataCursor Other(Table);
  Other.SetIndexPos(1);
  const auto OtherAdds = [&](int From, int To) { AddCodesThrough(Other, From, To, Record, Model); };
  // The checked key is not in the model yet: the last keys lie below it.
  const auto OtherRemovesLast = [&](int Count) { RemoveLargestThrough(Other, Count, Model); };
  struct TCase {
    const char* Name;
    std::function<void()> Between;
  };
  const std::vector<TCase> Cases = {
      {"nothing between", [] {}},
      // Odd codes above the checked key fill the road's leaf past a split:
      // the key then goes in below them, and the next appends above them.
      {"keys added above the key past a split",
       [&] {
         OtherAdds(Next + 1, Next + 401);
         Next += 402;
       }},
      {"the keys below the key removed", [&] { OtherRemovesLast(300); }},
      {"a key added below all", [&] { OtherAdds(1, 3); }},
      {"the caches written and dropped",
       [&] {
         Table->FlushBuffers();
         Table->FreeBuffers();
       }},
      // Shrinking the cache frees buffers without a hand-out: the road's
      // pages are gone from memory (the address sanitizer reports a look
      // at one), and the insert has to descend from the root.
      {"the caches written and trimmed to one page",
       [&] {
         TDataEngine& Settings = DataEngine();
         const std::int32_t Count = Settings.TableSettings().MaxTableIndexBufferCount;
         Settings.MutableTableSettings().MaxTableIndexBufferCount = 1;
         Table->FlushBuffers({.Adjust = true});
         EXPECT_EQ(Table->GetIndexFile()->CacheCount(), 1);
         Settings.MutableTableSettings().MaxTableIndexBufferCount = Count;
         Table->FlushBuffers({.Adjust = true});
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Appends until one splits no page, so that its insert kept its road.
    for (int Tries = 0; Tries < 20; ++Tries) {
      const std::int32_t Pages = Table->GetPhysicalPagesUsed();
      Append([] {});
      if (Table->GetPhysicalPagesUsed() == Pages) break;
    }
    // The check proves the next key new without taking a page.
    const std::uint64_t HandOuts = Table->GetIndexFile()->HandOutCount();
    Append([&] {
      EXPECT_EQ(Table->GetIndexFile()->HandOutCount(), HandOuts);
      C.Between();
    });
    if (HasFailure()) return;
    Append([] {});
    CheckTree(std::vector<std::string>(Model.begin(), Model.end()));
    if (HasFailure()) return;
  }
  // A road kept by an insert into a leaf with a right neighbour proves
  // nothing: the largest key, which that neighbour's side holds, is found.
  for (int i = 1001;; i += 2) {
    ASSERT_LT(i, 1200) << "no insert near the start kept its road";
    const std::int32_t Pages = Table->GetPhysicalPagesUsed();
    ++Record;
    AddAfterHeldCheck(CodeKey(Code(i), Record), Record);
    Model.insert(CodeKey(Code(i), Record));
    if (Table->GetPhysicalPagesUsed() == Pages) break;
  }
  EXPECT_TRUE(Tree.CheckKeyBeforeInsert(Model.rbegin()->data()));
  CheckTree(std::vector<std::string>(Model.begin(), Model.end()));
}

TEST_F(BTreeTest, DescendingFieldOrdersKeysFromHighToLow) {
  MakeTable({.OnNumber = true, .Descending = true});
  std::vector<int> Values(41);
  std::iota(Values.begin(), Values.end(), -20);
  std::shuffle(Values.begin(), Values.end(), std::mt19937(3));
  for (std::size_t i = 0; i < Values.size(); ++i)
    Add(NumberKey(Values[i], static_cast<std::int32_t>(i + 1)), static_cast<std::int32_t>(i + 1));
  std::vector<int> Seen;
  for (const std::string& Key : ScanForward()) {
    std::uint32_t Bits = 0;
    for (int b = 1; b <= 4; ++b)
      Bits = (Bits << 8) | static_cast<std::uint8_t>(Key[static_cast<std::size_t>(b)]);
    Seen.push_back(static_cast<std::int32_t>(Bits ^ 0x80000000u));
  }
  std::vector<int> Expected = Values;
  std::sort(Expected.begin(), Expected.end(), std::greater<>());
  EXPECT_EQ(Seen, Expected);
}

TEST_F(BTreeTest, CaseInsensitiveKeysFollowTheLocaleOrder) {
  MakeTable({.Unique = true, .CodeSize = 20, .CaseInsensitive = true, .LocaleID = 0x0409});
  // Byte order would put "\xC9T\xC9" after "FIN"; the locale ignores accents.
  const std::vector<std::string> Words = {"fin", "\xC9t\xE9", "Essai", "zoo", "Abc"};
  for (std::size_t i = 0; i < Words.size(); ++i)
    Add(CodeKey(Words[i], 0), static_cast<std::int32_t>(i + 1));
  std::vector<std::int32_t> Records;
  Cursor->GotoFirstIndexPosition();
  while (true) {
    Records.push_back(Cursor->GetCurrentRecordNumber());
    Cursor->SkipIndexKeys(1);
    if (Cursor->GetAtEOF()) break;
  }
  EXPECT_EQ(Records, (std::vector<std::int32_t>{5, 3, 2, 1, 4}));
  // Case and accents do not make a key different.
  EXPECT_EQ(ErrorCodeOf([&] { Add(CodeKey("ABC", 0), 9); }), VORLEX_KEYVIOL);
  EXPECT_EQ(ErrorCodeOf([&] { Add(CodeKey("ETE", 0), 9); }), VORLEX_KEYVIOL);
  EXPECT_TRUE(Cursor->FindIndexKey(CodeKey("essai", 0).data(), false, false));
  EXPECT_EQ(Cursor->GetLogicalPosition(), 2);
}

// Key comparison may take whole images as bytes only where that is the
// order of the values field by field: ascending fields without a locale.
// Each layout is checked against the values' own order, NULL (no value)
// first in an ascending field and last in a descending one, and the record
// suffix after the field.
struct TCompareLayout {
  TIndexSetup Setup;
  const char* Name;
};

class KeyComparisonTest : public BTreeTest, public ::testing::WithParamInterface<TCompareLayout> {};

TEST_P(KeyComparisonTest, FollowsTheValuesFieldByField) {
  struct TValue {
    bool Null;
    std::int32_t Number;
    std::string Text;
    std::int32_t Record;
  };
  const std::vector<TValue> Values = {{true, 0, "", 1},         {false, INT_MIN, "", 2},
                                      {false, -70000, "a", 3},  {false, -1, "ab", 4},
                                      {false, 0, "abc", 5},     {false, 0, "abc", 6},
                                      {false, 1, "b", 7},       {false, 255, "b\x7F", 8},
                                      {false, 256, "b\x80", 9}, {false, INT_MAX, "zz", 10}};
  const TIndexSetup& Setup = GetParam().Setup;
  MakeTable(Setup);
  const auto KeyOf = [&](const TValue& V) {
    std::string Key = Setup.OnNumber ? NumberKey(V.Number, V.Record) : CodeKey(V.Text, V.Record);
    if (V.Null) std::fill(Key.begin(), Key.begin() + FieldBytes, '\0');
    return Key;
  };
  const auto Expected = [&](const TValue& A, const TValue& B) {
    int Field = 0;
    if (A.Null || B.Null)
      Field = (B.Null ? 1 : 0) - (A.Null ? 1 : 0);
    else if (Setup.OnNumber)
      Field = (A.Number > B.Number) - (A.Number < B.Number);
    else
      Field = (A.Text > B.Text) - (A.Text < B.Text);
    if (Setup.Descending) Field = -Field;
    return Field != 0 ? Field : (A.Record > B.Record) - (A.Record < B.Record);
  };
  for (const TValue& A : Values)
    for (const TValue& B : Values)
      EXPECT_EQ(Cursor->CompareKeys(KeyOf(A).data(), KeyOf(B).data(),
                                    static_cast<std::uint16_t>(KeyLength())),
                Expected(A, B))
          << A.Record << " against " << B.Record;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyComparisonTest,
    ::testing::Values(TCompareLayout{{.OnNumber = true}, "NumberAscending"},
                      TCompareLayout{{.OnNumber = true, .Descending = true}, "NumberDescending"},
                      TCompareLayout{{.CodeSize = 6}, "TextAscending"},
                      TCompareLayout{{.CodeSize = 6, .Descending = true}, "TextDescending"}),
    [](const ::testing::TestParamInfo<TCompareLayout>& Info) { return Info.param.Name; });

// With a locale, text is not compared as bytes: the accented capital (0xC9)
// orders with E, before F.
TEST_F(BTreeTest, KeysWithALocaleAreNotComparedAsBytes) {
  MakeTable({.Unique = true, .CodeSize = 20, .LocaleID = 0x0409});
  const std::string Accented = CodeKey("\xC9t\xE9", 0);
  const std::string Plain = CodeKey("fin", 0);
  ASSERT_GT(std::memcmp(Accented.data(), Plain.data(), Accented.size()), 0);
  EXPECT_LT(
      Cursor->CompareKeys(Accented.data(), Plain.data(), static_cast<std::uint16_t>(KeyLength())),
      0);
}

TEST_F(BTreeTest, CracksAtBothEnds) {
  MakeTable({});
  std::vector<std::string> Keys;
  for (int i = 0; i < 5; ++i) {
    Keys.push_back(CodeKey(Code(i * 10), i + 1));
    Add(Keys.back(), i + 1);
  }
  Cursor->GotoRecordNumber(3);
  Cursor->SkipIndexKeys(-5);
  EXPECT_EQ(CurrentKey(), Keys[0]);
  EXPECT_TRUE(Cursor->GetAtBOF());
  EXPECT_FALSE(Cursor->GetAtEOF());
  Cursor->GotoRecordNumber(0);
  EXPECT_TRUE(Cursor->GetAtBOF());
  EXPECT_FALSE(Cursor->GetAtEOF());
  Cursor->GotoRecordNumber(6);
  EXPECT_TRUE(Cursor->GetAtEOF());
  EXPECT_FALSE(Cursor->GetAtBOF());
  EXPECT_FALSE(Cursor->FindIndexKey(CodeKey("zzz", 1).data(), true, false));
  EXPECT_EQ(CurrentKey(), Keys[4]);
  EXPECT_TRUE(Cursor->GetAtEOF());
  // Keys that differ only in their record-ID suffix are one key without it.
  EXPECT_EQ(Cursor->CompareKeys(CodeKey("x", 1).data(), CodeKey("x", 2).data(),
                                static_cast<std::uint16_t>(KeyLength() - 4)),
            0);
  EXPECT_TRUE(Cursor->FindExactIndexKey(CodeKey(Code(20), 999).data()));
  EXPECT_EQ(CurrentKey(), Keys[2]);
  bool Changed = true;
  EXPECT_TRUE(Cursor->FindFilterKey(Keys[3].data(), Changed));
  EXPECT_FALSE(Changed);
  EXPECT_EQ(Cursor->GetLogicalPosition(), 4);
  // Another key of the same leaf, and the same key again, count on from
  // where the position stands.
  EXPECT_TRUE(Cursor->FindFilterKey(Keys[1].data(), Changed));
  EXPECT_EQ(CurrentKey(), Keys[1]);
  EXPECT_EQ(Cursor->GetLogicalPosition(), 2);
  EXPECT_TRUE(Cursor->FindFilterKey(Keys[1].data(), Changed));
  EXPECT_EQ(Cursor->GetLogicalPosition(), 2);
  EXPECT_FALSE(Cursor->FindFilterKey(CodeKey(Code(25), 1).data(), Changed));
  EXPECT_EQ(CurrentKey(), Keys[1]);
  // An emptied index resets every positioning.
  for (auto& K : Keys) Remove(K);
  Cursor->GotoFirstIndexPosition();
  EXPECT_TRUE(Cursor->GetAtBOF() && Cursor->GetAtEOF());
  EXPECT_EQ(Cursor->GetKey(), nullptr);
}

TEST_F(BTreeTest, RangeLimitsPositioningAndNumbersRecordsFromItsStart) {
  MakeTable({.CodeSize = 100});
  std::vector<std::string> Keys;
  for (int i = 0; i < 60; ++i) {
    Keys.push_back(CodeKey(Code(i), i + 1));
    Add(Keys.back(), i + 1);
  }
  const auto SetRange = [&](int From, int To) {
    Cursor->Tree().Range().Active = true;
    const std::string Start = CodeKey(Code(From), 0);
    std::string End = CodeKey(Code(To), 0);
    std::fill(End.end() - 4, End.end(), '\xFF');
    std::copy(Start.begin(), Start.end(), Cursor->Tree().Range().StartKey.begin());
    std::copy(End.begin(), End.end(), Cursor->Tree().Range().EndKey.begin());
    Cursor->Tree().Range().Start = 1;
    Cursor->Tree().Range().End = INT_MAX;
  };
  SetRange(20, 39);
  Cursor->GotoFirstIndexPosition();
  EXPECT_EQ(CurrentKey(), Keys[20]);
  Cursor->Tree().Range().Start = Cursor->GetLogicalPosition();
  Cursor->GotoLastIndexPosition();
  EXPECT_EQ(CurrentKey(), Keys[39]);
  Cursor->Tree().Range().End = Cursor->GetLogicalPosition();
  Cursor->GotoRecordNumber(5);
  EXPECT_EQ(CurrentKey(), Keys[24]);
  Cursor->SkipIndexKeys(100);
  EXPECT_EQ(CurrentKey(), Keys[39]);
  EXPECT_TRUE(Cursor->GetAtEOF());
  Cursor->FindIndexKey(Keys[3].data(), true, false);
  EXPECT_EQ(CurrentKey(), Keys[20]);
  Cursor->FindIndexKey(Keys[50].data(), true, false);
  EXPECT_EQ(CurrentKey(), Keys[39]);
  EXPECT_TRUE(Cursor->FindIndexKey(Keys[30].data(), false, false));
  EXPECT_EQ(Cursor->GetLogicalPosition(), 31);
  // A range whose start lies above its end holds nothing.
  SetRange(40, 30);
  Cursor->GotoFirstIndexPosition();
  EXPECT_TRUE(Cursor->GetAtBOF() && Cursor->GetAtEOF());
}

// A nearest find inside the bounds of a range that holds no key at all
// (between two keys, or before every key) finds nothing to stand on.
TEST_F(BTreeTest, NearestFindInARangeWithoutKeysResets) {
  MakeTable({.CodeSize = 100});
  for (int i = 0; i < 60; ++i) Add(CodeKey(Code(i * 10), i + 1), i + 1);
  struct TCase {
    const char *From, *To, *Probe;
  };
  for (const TCase& C : {TCase{"k00101", "k00109", "k00105"}, TCase{"j", "jz", "jm"},
                         TCase{"k00301", "k00309", "k00301"}}) {
    SCOPED_TRACE(C.Probe);
    Cursor->Tree().Range().Active = true;
    const std::string Start = CodeKey(C.From, 0);
    std::string End = CodeKey(C.To, 0);
    std::fill(End.end() - 4, End.end(), '\xFF');
    std::copy(Start.begin(), Start.end(), Cursor->Tree().Range().StartKey.begin());
    std::copy(End.begin(), End.end(), Cursor->Tree().Range().EndKey.begin());
    Cursor->GotoRecordNumber(20);
    EXPECT_FALSE(Cursor->FindIndexKey(CodeKey(C.Probe, 1).data(), true, false));
    EXPECT_TRUE(Cursor->GetAtBOF() && Cursor->GetAtEOF());
    EXPECT_EQ(Cursor->GetKey(), nullptr);
  }
}

// The checks of a sound tree pass and name what is wrong in a damaged one;
// a branch entry leading back to the root (a loop) ends every descent as
// corruption instead of going round for ever.
TEST_F(BTreeTest, ChecksAcceptASoundTreeAndRejectALoop) {
  MakeTable({.CodeSize = 100});
  std::vector<std::string> Keys;
  for (int i = 0; i < 120; ++i) {
    Keys.push_back(CodeKey(Code(i), i + 1));
    Add(Keys.back(), i + 1);
    AddRecord(*Table, i + 1);
  }
  const std::int32_t Root = Cursor->GetRootPageNumber();
  EXPECT_TRUE(Cursor->VerifyNextIndexPage(Root, nullptr, 120));
  EXPECT_FALSE(Cursor->VerifyNextIndexPage(Root, nullptr, 119));
  EXPECT_FALSE(Cursor->VerifyNextIndexPage(Root, Keys[1].data(), 120));
  EXPECT_TRUE(Cursor->VerifyIndexKey(Keys[77].data(), 78));
  EXPECT_FALSE(Cursor->VerifyIndexKey(Keys[77].data(), 77));

  TPage* Page = Cursor->Tree().GetPage(Root);
  ASSERT_NE(Page, nullptr);
  ASSERT_EQ(Page->GetPageType(), PageRootBranch);
  Page->SetRecordNumber(1, Root);  // its first key is the root's own
  Page->Modified = true;
  Cursor->Tree().PutPage(Page);
  EXPECT_FALSE(Cursor->VerifyNextIndexPage(Root, nullptr, 120));
  EXPECT_FALSE(Cursor->VerifyIndexKey(Keys[0].data(), 1));
  EXPECT_EQ(ErrorCodeOf([&] { Cursor->SearchIndexKeys(Keys[0].data()); }), VORLEX_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { Cursor->GotoFirstIndexPosition(); }), VORLEX_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { Cursor->FindIndexKey(Keys[0].data(), true, false); }),
            VORLEX_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { Cursor->FindExactIndexKey(Keys[0].data()); }), VORLEX_INDEXCORRUPT);
}

// Runs of consecutive record numbers within one leaf, either way.
TEST_F(BTreeTest, SequentialRecordRunsStopAtAGapTheLimitOrThePageEdge) {
  MakeTable({});
  for (int i = 1; i <= 10; ++i) Add(CodeKey(Code(i), i), i == 6 ? 50 : i);
  TPage* Leaf = Cursor->Tree().GetPage(Cursor->GetRootPageNumber());
  ASSERT_NE(Leaf, nullptr);
  ASSERT_EQ(Leaf->GetPageType(), PageRootLeaf);
  struct TCase {
    std::int32_t Slot, Max;
    bool Forward;
    std::int32_t Run;
  };
  for (const TCase& C : {TCase{1, 100, true, 5}, TCase{1, 3, true, 3}, TCase{10, 100, false, 4},
                         TCase{6, 100, true, 1}, TCase{7, 100, true, 4}, TCase{5, 100, false, 5},
                         TCase{3, 0, true, 0}, TCase{11, 5, true, 0}}) {
    EXPECT_EQ(Cursor->Tree().CountSequentialRecords(Leaf, C.Max, C.Slot, C.Forward), C.Run)
        << "slot " << C.Slot << " max " << C.Max << (C.Forward ? " forward" : " backward");
  }
  Cursor->Tree().PutPage(Leaf);
}

TEST_F(BTreeTest, FilterBitmapHidesRecordsFromSteps) {
  MakeTable({});
  std::vector<std::string> Keys;
  for (int i = 0; i < 200; ++i) {
    Keys.push_back(CodeKey(Code(i), i + 1));
    Add(Keys.back(), i + 1);
  }
  Cursor->Tree().Filters().Bitmap.SetNumOfBits(200);
  std::vector<std::string> Visible;
  for (int i = 0; i < 200; ++i)
    if (i % 7 == 3 && i != 199) {
      Cursor->Tree().Filters().Bitmap.SetBit(i + 1);
      Visible.push_back(Keys[static_cast<std::size_t>(i)]);
    }
  Cursor->Tree().Filters().Active = true;
  Cursor->Tree().Filters().RecordCount = static_cast<std::int32_t>(Visible.size());
  EXPECT_EQ(ScanForward(), Visible);
  std::vector<std::string> Backward = ScanBackward();
  std::reverse(Backward.begin(), Backward.end());
  EXPECT_EQ(Backward, Visible);
  // A nearest find on a hidden key moves on to the next visible one.
  EXPECT_FALSE(Cursor->FindIndexKey(Keys[5].data(), true, false));
  EXPECT_EQ(CurrentKey(), Keys[10]);
  EXPECT_FALSE(Cursor->FindIndexKey(Keys[198].data(), true, false));
  EXPECT_EQ(CurrentKey(), Visible.back());
  EXPECT_TRUE(Cursor->GetAtEOF());
}

TEST_F(BTreeTest, PhysicalOrderWalksTheVisibleRecords) {
  MakeTable({});
  for (int i = 0; i < 10; ++i) Add(CodeKey(Code(i), i + 1), i + 1);
  for (int i = 0; i < 10; ++i) AddRecord(*Table, i);
  Cursor->Tree().InternalSetIndexPos(PhysicalOrderPosition);
  Cursor->Tree().Filters().Bitmap.SetNumOfBits(Table->GetPhysicalRecordsUsed());
  for (int r : {2, 3, 5, 8}) Cursor->Tree().Filters().Bitmap.SetBit(r);
  Cursor->Tree().Filters().RecordCount = 4;
  Cursor->GotoPhysicalRecordNumber(-3);
  EXPECT_EQ(Cursor->GetPhysicalPosition(), 2);
  Cursor->GotoPhysicalRecordNumber(6);  // hidden: the next visible one
  EXPECT_EQ(Cursor->GetPhysicalPosition(), 8);
  Cursor->GotoLastIndexPosition();
  EXPECT_EQ(Cursor->GetPhysicalPosition(), 8);
  Cursor->SkipIndexKeys(-2);
  EXPECT_EQ(Cursor->GetPhysicalPosition(), 3);
  Cursor->GotoRecordNumber(3);
  EXPECT_EQ(Cursor->GetPhysicalPosition(), 5);
}

// Another cursor of the same table inserts before this cursor's key in the
// page of its copy: a skip steps from the key itself, not from the copy's
// old slot that now holds another key.
TEST_F(BTreeTest, SkipStepsFromTheCopysKeyAfterAnotherCursorMovedIt) {
  MakeTable({});
  for (int i = 0; i < 10; ++i) Add(CodeKey(Code(i * 10), i + 1), i + 1);
  ASSERT_TRUE(Cursor->FindIndexKey(CodeKey(Code(50), 6).data(), false, false));
  TDataCursor Other(Table);
  Other.SetIndexPos(1);
  Other.AddIndexKey(CodeKey(Code(45), 11).data(), 11);
  Table->IncRecordCount();
  Cursor->SkipIndexKeys(1);
  EXPECT_EQ(CurrentKey(), CodeKey(Code(60), 7));
  EXPECT_EQ(Cursor->GetLogicalPosition(), 8);
  Cursor->SkipIndexKeys(-2);
  EXPECT_EQ(CurrentKey(), CodeKey(Code(45), 11));
  EXPECT_EQ(Cursor->GetLogicalPosition(), 6);
}

// Another table object on the same files (another session) changes the tree
// while this cursor holds stale pages: the descent meets the change on its
// first page read, starts again from the new root and finds the key.
TEST_F(BTreeTest, ChangeByAnotherOpenerRestartsFromTheRoot) {
  {
    TTestDirectory Maker(Path());
    TDataTable* Made = Maker.NewTable("Items");
    CreateItems(*Made, {.CodeSize = 100});
    Made->CloseTable();
  }
  Setup_ = {.CodeSize = 100};
  FieldBytes = 102;
  TDataTable* Mine = OpenDatabase().NewTable("Items");
  TDataTable* Theirs = OpenDatabase().NewTable("Items");
  Mine->OpenTable();
  Theirs->OpenTable();
  TDataCursor MyCursor(Mine);
  TDataCursor TheirCursor(Theirs);
  MyCursor.SetIndexPos(1);
  TheirCursor.SetIndexPos(1);
  const auto Write = [&](int From, int To) {
    Theirs->WriteLockTable();
    for (int i = From; i < To; ++i) {
      TheirCursor.AddIndexKey(CodeKey(Code(i), i + 1).data(), i + 1);
      Theirs->IncRecordCount();
    }
    Theirs->UpdateHeaderStamps(true, true, false);
    Theirs->FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    Theirs->WriteUnlockTable();
  };
  Write(0, 100);
  // Every read operation of a cursor starts by looking for changes.
  Mine->ReadLockTable();
  Mine->ReadUnlockTable();
  MyCursor.GotoFirstIndexPosition();  // caches the root and the left edge
  Mine->ReadUnlockTable();
  ASSERT_EQ(MyCursor.GetLogicalPosition(), 1);
  Write(100, 400);
  // This time the cursor does not look first: its stale root leads to pages
  // it never read, and reading one reveals the change.
  int ChangesSeen = 0;
  Mine->SetCursorReadLock([&](TDataCursor*) {
    const bool Changed = Mine->ReadLockTable();
    ChangesSeen += Changed ? 1 : 0;
    return Changed;
  });
  const std::string Wanted = CodeKey(Code(350), 351);
  ASSERT_TRUE(MyCursor.FindIndexKey(Wanted.data(), false, false));
  Mine->ReadUnlockTable();
  EXPECT_EQ(std::string(MyCursor.GetKey(), Wanted.size()), Wanted);
  EXPECT_EQ(MyCursor.GetLogicalPosition(), 351);
  EXPECT_EQ(ChangesSeen, 1);
  MyCursor.GotoLastIndexPosition();
  Mine->ReadUnlockTable();
  EXPECT_EQ(MyCursor.GetLogicalPosition(), 400);
}

}  // namespace
}  // namespace vorlex::testing
