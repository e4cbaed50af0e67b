// Pages filled at once from entries in key order: in every compression mode,
// for leaves and branches (with and without key counts), with keys small and
// large, runs of equal and shared bytes, and a key too large to share a
// page, each page takes the same entries and ends with the same slots, size
// and disk image as a page filled one entry at a time, inserting each and
// taking it out again when the page overflowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/btree/ordered_page_fill.h"
#include "engine/storage/indexfile/page.h"
#include "engine/storage/indexfile/page_format.h"
#include "tests/engine/storage/indexfile/index_file_fixture.h"

namespace vorlex {
namespace {

using testing::TPageWorkbench;

// Sorted keys of size K with shared prefixes of varying length, a few
// random bytes, zero runs and repeats, so that every compression mode finds
// something.
std::vector<char> SortedKeys(std::mt19937& Random, int K, int Count) {
  std::vector<std::string> Keys;
  for (int I = 0; I < Count; ++I) {
    if (I > 0 && Random() % 8 == 0) {
      Keys.push_back(Keys.back());
      continue;
    }
    std::string Key(static_cast<std::size_t>(K), '\0');
    const int Prefix = static_cast<int>(Random() % static_cast<unsigned>(K + 1));
    for (int C = 0; C < Prefix; ++C) Key[static_cast<std::size_t>(C)] = 'A';
    const int Noise = std::min(K - Prefix, static_cast<int>(Random() % 4));
    for (int C = Prefix; C < Prefix + Noise; ++C)
      Key[static_cast<std::size_t>(C)] = static_cast<char>(Random() & 0xFF);
    Keys.push_back(Key);
  }
  std::sort(Keys.begin(), Keys.end());
  std::vector<char> Joined;
  for (const std::string& Key : Keys) Joined.insert(Joined.end(), Key.begin(), Key.end());
  return Joined;
}

// The entries a page takes when they are inserted one at a time.
int FillOneAtATime(TPage& Page, const std::vector<char>& Keys, int K,
                   const std::vector<std::int32_t>& Targets,
                   const std::vector<std::int32_t>& Counts) {
  const int Count = static_cast<int>(Targets.size());
  for (int I = 0; I < Count; ++I) {
    std::int32_t Slot = Page.GetNumberOfKeys();
    Page.InsertKey(Keys.data() + static_cast<std::size_t>(I) * static_cast<std::size_t>(K), Slot);
    Page.SetRecordNumber(Slot, Targets[static_cast<std::size_t>(I)]);
    Page.SetLowerKeyCount(Slot, Counts[static_cast<std::size_t>(I)]);
    Page.CalculateCompressedSize(Slot, true);
    if (Page.PageDataOverflowed() && Slot > 1) {
      Page.CalculateCompressedSize(Slot, false);
      Page.DeleteKey(Slot);
      return I;
    }
  }
  return Count;
}

std::vector<char> ImageOf(TPage& Page) {
  std::vector<char> Image(static_cast<std::size_t>(Page.GetPageSize()));
  Page.Write(Image.data());
  return Image;
}

void ExpectSamePages(TPageWorkbench& Bench, std::uint8_t Type, const std::vector<char>& Keys, int K,
                     std::mt19937& Random) {
  const std::size_t Count = Keys.size() / static_cast<std::size_t>(K);
  std::vector<std::int32_t> Targets(Count), Counts(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    Targets[I] = static_cast<std::int32_t>(Random());
    Counts[I] = static_cast<std::int32_t>(Random() % 5000);
  }
  // Page after page, as a level is laid, until the entries run out.
  for (std::size_t From = 0; From < Count;) {
    SCOPED_TRACE("from entry " + std::to_string(From));
    auto Single = Bench.NewPage(Type);
    const std::vector<char> Rest(Keys.begin() + static_cast<std::ptrdiff_t>(From * K), Keys.end());
    const std::vector<std::int32_t> RestTargets(Targets.begin() + static_cast<std::ptrdiff_t>(From),
                                                Targets.end());
    const std::vector<std::int32_t> RestCounts(Counts.begin() + static_cast<std::ptrdiff_t>(From),
                                               Counts.end());
    const int Expected = FillOneAtATime(*Single, Rest, K, RestTargets, RestCounts);

    auto Bulk = Bench.NewPage(Type);
    const std::size_t Taken =
        FillPageInOrder(*Bulk, Rest.data(), RestTargets.data(), RestCounts.data(), Count - From);
    ASSERT_EQ(Taken, static_cast<std::size_t>(Expected));
    ASSERT_EQ(Bulk->GetNumberOfKeys(), Single->GetNumberOfKeys());
    EXPECT_EQ(Bulk->GetCompressedSize(), Single->GetCompressedSize());
    EXPECT_EQ(Bulk->PageDataOverflowed(), Single->PageDataOverflowed());
    EXPECT_EQ(Bulk->GetTotalLowerKeyCount(), Single->GetTotalLowerKeyCount());
    EXPECT_TRUE(Bulk->Modified);
    EXPECT_TRUE(
        std::equal(Bulk->Data.begin(), Bulk->Data.end(), Single->Data.begin(), Single->Data.end()));
    EXPECT_EQ(ImageOf(*Bulk), ImageOf(*Single));
    if (::testing::Test::HasFailure()) return;
    From += Taken;
  }
}

TEST(OrderedPageFillTest, PagesMatchOneEntryAtATimeInEveryMode) {
  std::mt19937 Random(1412);
  for (const int PageSize : {1024, 4096}) {
    // The largest key leaves room for two on a page: three in a row show
    // the page that keeps a single oversized entry.
    for (const int Fields : {4, 21, MaxKeyFieldSize(PageSize)}) {
      for (const bool Unique : {true, false}) {
        const int K = Fields + (Unique ? 0 : RecordIDSuffixSize);
        for (std::uint8_t Mode = 0; Mode <= 3; ++Mode) {
          for (const bool NoStatistics : {false, true}) {
            SCOPED_TRACE(std::to_string(PageSize) + " K=" + std::to_string(K) +
                         " unique=" + std::to_string(Unique) + " mode=" + std::to_string(Mode) +
                         " nostats=" + std::to_string(NoStatistics));
            TPageWorkbench Bench(PageSize);
            Bench.Define(static_cast<std::uint16_t>(K), Unique, Mode, NoStatistics);
            const int Count = std::max(3, 3 * (PageSize - PageHeaderSize) / std::max(K / 2, 3));
            const std::vector<char> Keys = SortedKeys(Random, K, Count);
            ExpectSamePages(Bench, PageLeaf, Keys, K, Random);
            ExpectSamePages(Bench, PageBranch, Keys, K, Random);
            if (::testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlex
