// The longest keys: a non-unique key of 4,106 bytes of field images gets a
// 4-byte record-ID suffix, so every key buffer (range ends, bookmarks, key
// images) must hold 4,110 bytes. Run under the address sanitizer, a buffer
// one suffix short is an overflow here.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/cursor/btree/btree_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(BTreeTest, LongestNonUniqueKeysWalkRangesAndBookmarks) {
  MakeTable({.PageSize = 16384, .CodeSize = 4104});
  ASSERT_EQ(KeyLength(), 4110);
  std::vector<std::string> Keys;
  for (int i = 0; i < 24; ++i) {
    Keys.push_back(CodeKey(Code(i % 4), i + 1));
    Add(Keys.back(), i + 1);
  }
  std::sort(Keys.begin(), Keys.end(), [&](const std::string& A, const std::string& B) {
    return Cursor->CompareKeys(A.data(), B.data(), static_cast<std::uint16_t>(KeyLength())) < 0;
  });

  // A range over the duplicates of two values, bounds as full key images.
  const std::string Start = CodeKey(Code(1), 0);
  const std::string End = CodeKey(Code(2), 0x7fffffff);
  std::vector<std::string> Inside;
  std::int32_t First = 0;
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    if (Keys[i] >= Start && Keys[i] <= End) {
      if (Inside.empty()) First = static_cast<std::int32_t>(i + 1);
      Inside.push_back(Keys[i]);
    }
  }
  TKeyRange& Range = Cursor->Tree().Range();
  std::copy(Start.begin(), Start.end(), Range.StartKey.begin());
  std::copy(End.begin(), End.end(), Range.EndKey.begin());
  Range.Start = First;
  Range.End = First + static_cast<std::int32_t>(Inside.size()) - 1;
  Range.Active = true;
  EXPECT_EQ(ScanForward(), Inside);

  // Each key image, taken as a bookmark, leads back to its key.
  Range.Active = false;
  std::vector<char> Bookmark(MaxKeyBufferSize);
  for (const std::string& Key : Keys) {
    ASSERT_TRUE(Cursor->FindIndexKey(Key.data(), true, false));
    Cursor->GetBookmark(Bookmark.data());
    EXPECT_EQ(std::string(Bookmark.data(), Key.size()), Key);
    Cursor->GotoFirstIndexPosition();
    EXPECT_TRUE(Cursor->FindIndexKey(Bookmark.data(), true, false));
    EXPECT_EQ(CurrentKey(), Key);
  }
}

}  // namespace
}  // namespace vorlex::testing
