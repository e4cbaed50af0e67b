// The disk images of an index's pages after a fixed run of inserts: mostly
// ascending keys (as appended record IDs arrive), some falling in between
// and some below all, added as an append posts them (the unique-key check
// holding the pages for the insert) or with a descent of their own. The
// digest of every page's image, with the root and the free chain's head, is
// the one these inserts wrote when each key was searched for from the root
// and written slot by slot, so a faster road to the same place must leave
// the same bytes.
#include <iomanip>
#include <sstream>

#include "engine/foundation/crypto/md5.h"
#include "tests/engine/cursor/btree/btree_fixture.h"

namespace vorlex::testing {
namespace {

struct TImageCase {
  const char* Name;
  TIndexSetup Setup;
  const char* Digest;  // of the inserts below, as first written
};

void PrintTo(const TImageCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class BTreePageImageTest : public BTreeTest, public ::testing::WithParamInterface<TImageCase> {
 protected:
  // Every page of the file as it would be written, in page order, then the
  // root's and the free chain's numbers.
  std::string DigestOfPages() {
    TIndexTree& Tree = Cursor->Tree();
    std::string Bytes;
    TPage* Scratch = Tree.CreatePage();
    for (std::int32_t Number = 1; Number <= Table->GetPhysicalPagesUsed(); ++Number) {
      TPage* Page = Tree.GetPage(Number);
      EXPECT_NE(Page, nullptr);
      Scratch->Copy(Page);
      Tree.PutPage(Page);
      std::string Image(static_cast<std::size_t>(Scratch->GetPageSize()), '\0');
      Scratch->Write(Image.data());
      Bytes += Image;
    }
    Tree.FreePage(Scratch);
    Bytes += std::to_string(Tree.GetRootPageNumber()) + "/" +
             std::to_string(Tree.GetNextFreePageNumber());
    const TMD5Digest Digest = MD5Buffer(Bytes.data(), static_cast<int>(Bytes.size()));
    std::ostringstream Text;
    for (const std::uint8_t Byte : Digest)
      Text << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(Byte);
    return Text.str();
  }
};

TEST_P(BTreePageImageTest, AppendsWriteTheSameBytesWhicheverRoadTheyTake) {
  const TImageCase& C = GetParam();
  MakeTable(C.Setup);
  std::int32_t Record = 0;
  // Three roads: a descent of the insert's own, the pages the check held,
  // and those pages with the check's own copy of the key handed back. The
  // last comes in runs, as a run of appends posts keys: each check then
  // takes again the pages the insert before it kept.
  const auto Insert = [&](int Value, int Road) {
    const std::string Key = CodeKey(Code(Value), ++Record);
    if (Road == 0) {
      Add(Key, Record);
    } else if (Road == 1) {
      AddAfterHeldCheck(Key, Record);
    } else {
      TIndexTree& Tree = Cursor->Tree();
      ASSERT_FALSE(Tree.CheckKeyBeforeInsert(Key.data()));
      Tree.AddIndexKey(Tree.HeldInsertKey(), Record);
      Table->IncRecordCount();
    }
  };
  for (int N = 1; N <= 1200; ++N) {
    Insert(20000 + 2 * N, (N / 4) % 3);
    if (N % 5 == 0 && N > 37) Insert(20000 + 2 * (N - 37) + 1, N % 2);
    if (N % 9 == 0) Insert(20000 - N, 2 - N % 3);
  }
  EXPECT_GE(CheckTree(ScanForward()), 2);
  EXPECT_EQ(DigestOfPages(), C.Digest);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BTreePageImageTest,
    ::testing::Values(
        TImageCase{"UniqueUncompressed",
                   {.Unique = true, .CodeSize = 8},
                   "eb6cdeee22041fbb1090bdb617681cbd"},
        TImageCase{"DuplicatesFullyCompressed",
                   {.Unique = false, .Compression = CompressFull, .CodeSize = 40},
                   "67e27d410955e16ef76fcec7996c50f8"},
        TImageCase{"UniqueSharedPrefixes",
                   {.Unique = true, .Compression = CompressDuplicates, .CodeSize = 8},
                   "69b9c3cb519b3cec4bb59388263e1244"},
        TImageCase{
            "DuplicatesTrailingZerosLargerPages",
            {.Unique = false, .Compression = CompressTrailing, .PageSize = 4096, .CodeSize = 40},
            "e873ecd7282126ba4989c8395d02b292"},
        TImageCase{"UniqueWithoutKeyCounts",
                   {.Unique = true, .CodeSize = 8, .NoKeyStatistics = true},
                   "0805ad7a41d9b8d5fe1577505c73014b"}),
    [](const ::testing::TestParamInfo<TImageCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace vorlex::testing
