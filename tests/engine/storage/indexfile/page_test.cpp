// Pages in memory and on their way to and from disk: random keys of every
// size up to the largest an index may have, in every compression mode, read
// back identical; the largest keys, of which only two fit a page; the
// running compressed size against a fresh count; slot operations; and page
// images that are damaged or do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/indexfile/page.h"
#include "engine/storage/indexfile/page_format.h"
#include "tests/engine/storage/indexfile/index_file_fixture.h"

namespace vorlex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ErrorCodeOf;
using testing::TPageWorkbench;
using Key = std::string;

// Keys that give compression something to find: a common prefix of random
// length, a few random bytes, then zeros up to the suffix, and a random
// record-ID suffix.
Key RandomKey(std::mt19937& Random, int K) {
  Key Result(static_cast<std::size_t>(K), '\0');
  const int Body = std::max(1, K - 4);
  const int Prefix = std::uniform_int_distribution<int>(0, Body)(Random);
  const int Noise = std::uniform_int_distribution<int>(0, std::min(6, Body - Prefix))(Random);
  for (int i = 0; i < Prefix; ++i)
    Result[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 3);
  for (int i = Prefix; i < Prefix + Noise; ++i)
    Result[static_cast<std::size_t>(i)] = static_cast<char>(Random() & 0xFF);
  for (int i = Body; i < K; ++i)
    Result[static_cast<std::size_t>(i)] = static_cast<char>(Random() & 0x0F);
  return Result;
}

// The compressed size a page must report: its entries counted afresh.
int FreshCompressedSize(TPage& Page) {
  if (!IsCompressedLeaf(Page.Format, Page.GetPageType())) return 0;
  int Sum = 0;
  for (int n = 1; n <= Page.GetNumberOfKeys(); ++n) {
    const char* Prior = n > 1 ? Page.GetKey(n - 1) : nullptr;
    const bool Dup = (Page.Format.Compression & 1) != 0;
    const bool Trail = (Page.Format.Compression & 2) != 0;
    const int D = Dup ? KeyDuplicateCount(Page.Format, Prior, Page.GetKey(n)) : 0;
    const int T = Trail ? KeyTrailingCount(Page.Format, Page.GetKey(n), D) : 0;
    Sum += PageEntrySize(Page.Format, Page.GetPageType(), D, T);
  }
  return Sum;
}

// Fills a page with sorted random keys until one more would overflow it,
// writes it, reads it back into a fresh page and compares every slot.
void FillWriteAndReadBack(TPageWorkbench& Bench, std::uint8_t PageType, std::mt19937& Random) {
  const int K = Bench.Index.Definitions[1].KeySize;
  // More keys than the smallest entries (5 bytes) could fit.
  const int Needed = (Bench.Data.GetIndexPageSize() - PageHeaderSize) / 5 + 2;
  std::vector<Key> Keys;
  for (int i = 0; i < Needed; ++i) Keys.push_back(RandomKey(Random, K));
  std::sort(Keys.begin(), Keys.end());
  auto Page = Bench.NewPage(PageType);
  std::int32_t Pos = 0;
  for (const Key& Next : Keys) {
    Page->InsertKey(Next.data(), Pos);
    Page->SetRecordNumber(Pos, static_cast<std::int32_t>(Random()));
    Page->SetLowerKeyCount(Pos, static_cast<std::int32_t>(Random() & 0xFFFF));
    Page->CalculateCompressedSize(Pos, true);
    if (Page->PageDataOverflowed()) {
      Page->CalculateCompressedSize(Pos, false);
      Page->DeleteKey(Pos);
      break;
    }
  }
  ASSERT_FALSE(Page->PageDataOverflowed());
  ASSERT_GE(Page->GetNumberOfKeys(), 2);
  ASSERT_EQ(Page->GetCompressedSize(), FreshCompressedSize(*Page));

  const int PageSize = Page->GetPageSize();
  Bytes Image(static_cast<std::size_t>(PageSize), 0);
  Page->Write(reinterpret_cast<char*>(Image.data()));
  auto Back = Bench.NewPage(PageLeaf);
  Back->Read(reinterpret_cast<char*>(Image.data()));
  ASSERT_EQ(Back->GetNumberOfKeys(), Page->GetNumberOfKeys());
  ASSERT_EQ(Back->GetPageType(), PageType);
  EXPECT_EQ(Back->GetCompressedSize(), Page->GetCompressedSize());
  for (int n = 1; n <= Page->GetNumberOfKeys(); ++n) {
    ASSERT_EQ(std::memcmp(Back->GetKey(n), Page->GetKey(n), static_cast<std::size_t>(K)), 0) << n;
    ASSERT_EQ(Back->GetRecordNumber(n), Page->GetRecordNumber(n)) << n;
    ASSERT_EQ(Back->GetLowerKeyCount(n), Page->GetLowerKeyCount(n)) << n;
  }
  // A read takes every slot byte from the image, so whatever the page's
  // storage held before cannot show: neither in fresh storage nor in that of
  // a page the cache reuses, which held more slots with every byte set.
  // The slots are sized at once and every byte of them set: the state that
  // inserting Needed keys of 0xFF and setting each slot's record, count,
  // duplicate and trailing bytes to 0xFF leaves, without growing the slots
  // a key at a time (a megabyte at the largest keys, on every call).
  auto Reused = Bench.NewPage(PageType);
  Reused->SetNumberOfKeys(static_cast<std::uint16_t>(Needed));
  ASSERT_EQ(Reused->Data.size(), static_cast<std::size_t>(Needed) * Reused->GetSlotSize());
  std::memset(Reused->Data.data(), 0xFF, Reused->Data.size());
  ASSERT_EQ(Reused->GetRecordNumber(Needed), -1);
  Reused->Read(reinterpret_cast<char*>(Image.data()));
  const auto SameBytes = [&](const TPage& Read) {
    return Read.Data.size() == Page->Data.size() &&
           std::equal(Read.Data.begin(), Read.Data.end(), Page->Data.begin());
  };
  EXPECT_TRUE(SameBytes(*Back));
  EXPECT_TRUE(SameBytes(*Reused));
}

TEST(PageTest, RandomKeysOfEverySizeReadBackIdenticalInEveryMode) {
  std::mt19937 Random(20261212);
  for (const int PageSize : {1024, 4096}) {
    const int Limit = MaxKeyFieldSize(PageSize);
    for (int Fields = 1; Fields <= Limit; Fields += PageSize == 1024 ? 1 : 7) {
      for (const bool Unique : {true, false}) {
        const int K = Fields + (Unique ? 0 : 4);
        for (std::uint8_t Mode = 0; Mode <= 3; ++Mode) {
          SCOPED_TRACE(std::to_string(PageSize) + " K=" + std::to_string(K) +
                       " unique=" + std::to_string(Unique) + " mode=" + std::to_string(Mode));
          TPageWorkbench Bench(PageSize);
          Bench.Define(static_cast<std::uint16_t>(K), Unique, Mode);
          FillWriteAndReadBack(Bench, PageLeaf, Random);
          if (Mode == 0) FillWriteAndReadBack(Bench, PageBranch, Random);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(PageTest, LargestPagesAndKeysReadBackIdentical) {
  std::mt19937 Random(7);
  for (const int Fields : {1, 100, 254, 255, 509, 2000, MaxKeyFieldBytes}) {
    for (std::uint8_t Mode = 0; Mode <= 3; ++Mode) {
      SCOPED_TRACE(std::to_string(Fields) + " mode=" + std::to_string(Mode));
      TPageWorkbench Bench(MaxIndexPageSize);
      Bench.Define(static_cast<std::uint16_t>(Fields + 4), false, Mode);
      FillWriteAndReadBack(Bench, PageRootLeaf, Random);
      Bench.Define(static_cast<std::uint16_t>(Fields), true, Mode, true);
      FillWriteAndReadBack(Bench, PageRootBranch, Random);
    }
  }
}

// At the largest key an index may have, the entry overhead leaves room for
// two keys only (on every page size where the limit is a third of the page): two fit in every mode
// and page kind, a third overflows, and a split of three keys (two stay, one moves) leaves both
// halves fitting.
TEST(PageTest, TwoKeysOfTheLargestSizeFitEveryPage) {
  for (int PageSize = MinIndexPageSize; PageSize <= MaxIndexPageSize; PageSize += 512) {
    const int Fields = MaxKeyFieldSize(PageSize);
    for (const bool Unique : {true, false}) {
      const int K = Fields + (Unique ? 0 : 4);
      for (std::uint8_t Mode = 0; Mode <= 3; ++Mode) {
        for (const std::uint8_t Type : {PageRootBranch, PageLeaf}) {
          SCOPED_TRACE(std::to_string(PageSize) + " K=" + std::to_string(K) +
                       " mode=" + std::to_string(Mode) + " type=" + std::to_string(Type));
          TPageWorkbench Bench(PageSize);
          Bench.Define(static_cast<std::uint16_t>(K), Unique, Mode);
          auto Page = Bench.NewPage(Type);
          EXPECT_GE(Page->GetMaximumKeys(), 2);
          // Keys that share nothing and end in no zero: the largest entries.
          std::int32_t Pos = 0;
          for (int i = 0; i < 3; ++i) {
            const Key Next(static_cast<std::size_t>(K), static_cast<char>('a' + i));
            Page->InsertKey(Next.data(), Pos);
            Page->SetRecordNumber(Pos, i + 1);
            Page->CalculateCompressedSize(Pos, true);
            if (i == 1) {
              EXPECT_FALSE(Page->PageDataOverflowed());
              Bytes Image(static_cast<std::size_t>(PageSize), 0);
              Page->Write(reinterpret_cast<char*>(Image.data()));
              auto Back = Bench.NewPage(PageLeaf);
              Back->Read(reinterpret_cast<char*>(Image.data()));
              ASSERT_EQ(Back->GetNumberOfKeys(), 2);
              EXPECT_EQ(Back->GetKey(2)[K - 1], 'b');
              EXPECT_EQ(Back->GetRecordNumber(2), 2);
            }
          }
          if (Fields < MaxKeyFieldBytes) {
            EXPECT_TRUE(Page->PageDataOverflowed());
          }
        }
      }
    }
  }
}

TEST(PageTest, CompressedLeafMayHoldMoreKeysThanTheMaximumUncompressedNever) {
  TPageWorkbench Bench(1024);
  Bench.Define(20, false, 1);
  auto Page = Bench.NewPage(PageLeaf);
  const int Maximum = Page->GetMaximumKeys();  // 1011 / 24 = 42
  EXPECT_EQ(Maximum, 42);
  std::int32_t Pos = 0;
  for (int i = 0; i < 100; ++i) {  // equal keys but for the suffix: 6-byte entries
    Key Next(16, 'x');
    Next += std::string{0, 0, 0, static_cast<char>(i)};
    Page->InsertKey(Next.data(), Pos);
    Page->CalculateCompressedSize(Pos, true);
  }
  EXPECT_GT(Page->GetNumberOfKeys(), Maximum);
  EXPECT_FALSE(Page->PageDataOverflowed());
  EXPECT_EQ(Page->GetCompressedSize(), 25 + 99 * 6);

  Bench.Define(20, false, 0);
  auto Plain = Bench.NewPage(PageLeaf);
  Pos = 0;
  for (int i = 0; i < Maximum; ++i) Plain->InsertKey(Key(20, 'x').data(), Pos);
  EXPECT_FALSE(Plain->PageDataOverflowed());
  Plain->InsertKey(Key(20, 'x').data(), Pos);
  EXPECT_TRUE(Plain->PageDataOverflowed());
  EXPECT_EQ(Plain->GetCompressedSize(), 0);
}

TEST(PageTest, CompressionCountEdgeCases) {
  // Two equal keys of a non-unique index differ only in the suffix: mode 1
  // shares everything before the differing suffix byte.
  TPageKeyFormat Format{12, false, false, 1};
  const Key A = std::string(8, 'k') + std::string{0, 0, 1, 5};
  const Key B = std::string(8, 'k') + std::string{0, 0, 1, 9};
  EXPECT_EQ(KeyDuplicateCount(Format, A.data(), B.data()), 11);
  EXPECT_GE(KeyDuplicateCount(Format, A.data(), B.data()), 12 - 4);

  // An all-zero key of a unique index, mode 2: t = K, at most 254.
  TPageKeyFormat Unique{6, true, false, 2};
  EXPECT_EQ(KeyTrailingCount(Unique, Key(6, '\0').data(), 0), 6);
  EXPECT_EQ(PageEntrySize(Unique, PageLeaf, 0, 6), 5);
  TPageKeyFormat Long{300, true, false, 2};
  EXPECT_EQ(KeyTrailingCount(Long, Key(300, '\0').data(), 0), 254);
  EXPECT_EQ(KeyDuplicateCount(Long, Key(300, 'q').data(), Key(300, 'q').data()), 254);

  // The suffix is never dropped as trailing zeros: zeros before it count,
  // its own zeros do not.
  TPageKeyFormat Suffixed{9, false, false, 3};
  EXPECT_EQ(KeyTrailingCount(Suffixed, Key(9, '\0').data(), 0), 5);
  EXPECT_EQ(KeyTrailingCount(Suffixed, Key(9, '\0').data(), 5), 0);  // K - d < 5
  EXPECT_EQ(KeyTrailingCount(Suffixed, Key(9, '\0').data(), 4), 1);

  // All-zero keys through a page, unique and non-unique, round trip.
  for (const bool IsUnique : {true, false}) {
    for (std::uint8_t Mode = 1; Mode <= 3; ++Mode) {
      TPageWorkbench Bench(1024);
      Bench.Define(300, IsUnique, Mode);
      auto Page = Bench.NewPage(PageLeaf);
      std::int32_t Pos = 0;
      for (int i = 0; i < 3; ++i) {
        Page->InsertKey(Key(300, '\0').data(), Pos);
        Page->SetRecordNumber(Pos, i);
        Page->CalculateCompressedSize(Pos, true);
      }
      EXPECT_EQ(Page->GetCompressedSize(), FreshCompressedSize(*Page));
      Bytes Image(1024, 0);
      Page->Write(reinterpret_cast<char*>(Image.data()));
      auto Back = Bench.NewPage(PageLeaf);
      Back->Read(reinterpret_cast<char*>(Image.data()));
      ASSERT_EQ(Back->GetNumberOfKeys(), 3);
      EXPECT_EQ(Key(Back->GetKey(3), 300), Key(300, '\0'));
      EXPECT_EQ(Back->GetRecordNumber(3), 2);
    }
  }
}

TEST(PageTest, DeletingTheFirstKeyRewritesTheNextWithNoSharedBytes) {
  TPageWorkbench Bench(1024);
  Bench.Define(8, true, 1);
  auto Page = Bench.NewPage(PageLeaf);
  std::int32_t Pos = 0;
  for (const char* Next : {"abcdefgh", "abcdxxxx", "abzzzzzz"}) {
    Page->InsertKey(Next, Pos);
    Page->CalculateCompressedSize(Pos, true);
  }
  EXPECT_EQ(Page->GetDuplicateByteCount(2), 4);
  EXPECT_EQ(Page->GetCompressedSize(), 13 + 9 + 11);
  std::int32_t First = 1;
  Page->CalculateCompressedSize(First, false);
  Page->DeleteKey(First);
  EXPECT_EQ(First, 1);
  EXPECT_EQ(Page->GetDuplicateByteCount(1), 0);
  EXPECT_EQ(Page->GetDuplicateByteCount(2), 2);
  EXPECT_EQ(Page->GetCompressedSize(), 13 + 11);
}

// A split moves whole slots, counts included, to a new page; the recount
// there gives its first key no shared bytes and the size writing produces.
TEST(PageTest, RecalculatedSizeAfterSlotsMovedInBulk) {
  for (std::uint8_t Mode = 1; Mode <= 3; ++Mode) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TPageWorkbench Bench(1024);
    Bench.Define(13, false, Mode);
    auto Page = Bench.NewPage(PageLeaf);
    std::int32_t Pos = 0;
    for (int i = 0; i < 6; ++i) {
      Key Next =
          std::string("name") + std::string(5, '\0') + std::string{0, 0, 0, static_cast<char>(i)};
      Page->InsertKey(Next.data(), Pos);
      Page->CalculateCompressedSize(Pos, true);
    }
    auto Right = Bench.NewPage(PageLeaf);
    std::int32_t To = 0;
    for (int n = 4; n <= 6; ++n) {  // slots as they are, stale counts and all
      Right->InsertKey(Page->GetKey(n), To);
      Right->SetDuplicateByteCount(To, Page->GetDuplicateByteCount(n));
      Right->SetTrailingByteCount(To, Page->GetTrailingByteCount(n));
    }
    Right->RecalculateTotalCompressedSize();
    EXPECT_EQ(Right->GetDuplicateByteCount(1), 0);
    EXPECT_EQ(Right->GetCompressedSize(), FreshCompressedSize(*Right));
    Bytes Image(1024, 0);
    Right->Write(reinterpret_cast<char*>(Image.data()));
    EXPECT_EQ(Image[11] | (Image[12] << 8), Right->GetCompressedSize());
  }
}

TEST(PageTest, RunningCompressedSizeFollowsRandomInsertsAndDeletes) {
  std::mt19937 Random(99);
  for (std::uint8_t Mode = 0; Mode <= 3; ++Mode) {
    for (const bool Unique : {true, false}) {
      SCOPED_TRACE(std::to_string(Mode) + (Unique ? " unique" : ""));
      TPageWorkbench Bench(4096);
      Bench.Define(24, Unique, Mode);
      auto Page = Bench.NewPage(PageLeaf);
      for (int Step = 0; Step < 3000; ++Step) {
        const int Count = Page->GetNumberOfKeys();
        if (Count > 0 && (Random() % 3 == 0 || Page->PageDataOverflowed())) {
          std::int32_t Pos = static_cast<std::int32_t>(Random() % static_cast<unsigned>(Count)) + 1;
          Page->CalculateCompressedSize(Pos, false);
          Page->DeleteKey(Pos);
        } else {
          std::int32_t Pos = static_cast<std::int32_t>(Random() % static_cast<unsigned>(Count + 1));
          Page->InsertKey(RandomKey(Random, 24).data(), Pos);
          Page->CalculateCompressedSize(Pos, true);
        }
        ASSERT_EQ(Page->GetCompressedSize(), FreshCompressedSize(*Page)) << Step;
      }
    }
  }
}

// The one-step insert of a key with its record and count leaves the page
// exactly as the four calls it stands for: the same slot bytes, header and
// compressed size, in every compression mode, on leaves and on branches with
// and without key counts, at random places and from a key of the page's own.
TEST(PageTest, EntryInsertMatchesItsFourSteps) {
  std::mt19937 Random(7);
  for (std::uint8_t Mode = 0; Mode <= 3; ++Mode) {
    for (const std::uint8_t Type : {PageLeaf, PageRootLeaf, PageBranch, PageRootBranch}) {
      for (const bool NoStatistics : {false, true}) {
        SCOPED_TRACE(std::to_string(Mode) + " type " + std::to_string(Type) +
                     (NoStatistics ? " no statistics" : ""));
        TPageWorkbench Bench(2048);
        Bench.Define(12, false, Mode, NoStatistics);
        auto Stepped = Bench.NewPage(Type);
        auto Joined = Bench.NewPage(Type);
        for (int Step = 0; Step < 120 && !Stepped->PageDataOverflowed(); ++Step) {
          const int Count = Stepped->GetNumberOfKeys();
          std::int32_t Pos = static_cast<std::int32_t>(Random() % static_cast<unsigned>(Count + 1));
          std::int32_t JoinedPos = Pos;
          const auto Record = static_cast<std::int32_t>(Random());
          const auto Below = static_cast<std::int32_t>(Random() & 0xFFFF);
          Key Next = RandomKey(Random, 12);
          // Now and then a key that lies in the page's own slots.
          const bool Own = Count > 0 && Step % 5 == 0;
          const char* StepKey = Own ? Stepped->GetKey(Count) : Next.data();
          const char* JoinKey = Own ? Joined->GetKey(Count) : Next.data();
          Stepped->InsertKey(StepKey, Pos);
          Stepped->SetRecordNumber(Pos, Record);
          Stepped->SetLowerKeyCount(Pos, Below);
          Stepped->CalculateCompressedSize(Pos, true);
          const std::uint64_t Before = Joined->GetRevision();
          Joined->InsertEntry(JoinKey, JoinedPos, Record, Below);
          ASSERT_NE(Joined->GetRevision(), Before);
          ASSERT_EQ(JoinedPos, Pos);
          ASSERT_EQ(Joined->GetNumberOfKeys(), Stepped->GetNumberOfKeys());
          ASSERT_EQ(Joined->GetCompressedSize(), Stepped->GetCompressedSize()) << Step;
          ASSERT_TRUE(Joined->Modified);
          ASSERT_TRUE(std::equal(Joined->Data.begin(), Joined->Data.end(), Stepped->Data.begin(),
                                 Stepped->Data.end()))
              << Step;
        }
        const int PageSize = Stepped->GetPageSize();
        if (Stepped->PageDataOverflowed()) continue;
        Bytes SteppedImage(static_cast<std::size_t>(PageSize), 0);
        Bytes JoinedImage(static_cast<std::size_t>(PageSize), 0);
        Stepped->Write(reinterpret_cast<char*>(SteppedImage.data()));
        Joined->Write(reinterpret_cast<char*>(JoinedImage.data()));
        EXPECT_EQ(JoinedImage, SteppedImage);
      }
    }
  }
}

TEST(PageTest, SlotOperations) {
  TPageWorkbench Bench(1024);
  Bench.Define(4, true, 0);
  auto Page = Bench.NewPage(PageBranch);
  EXPECT_EQ(Page->GetRecordNumber(1), 0);  // empty page
  EXPECT_EQ(Page->GetLowerKeyCount(1), 0);
  Page->SetRecordNumber(1, 5);  // ignored
  std::int32_t Pos = 0;
  Page->InsertKey("bbbb", Pos);
  EXPECT_EQ(Pos, 1);
  Pos = 0;
  Page->InsertKey("aaaa", Pos);  // in front
  EXPECT_EQ(Pos, 1);
  Pos = 2;
  Page->InsertKey("cccc", Pos);  // at the end
  EXPECT_EQ(Pos, 3);
  EXPECT_EQ(Key(Page->GetKey(2), 4), "bbbb");
  for (int n = 1; n <= 3; ++n) Page->SetLowerKeyCount(n, n * 10);
  Page->IncLowerKeyCount(2);
  Page->DecLowerKeyCount(3);
  EXPECT_EQ(Page->GetTotalLowerKeyCount(), 10 + 21 + 29);
  EXPECT_EQ(Page->GetPageKeyCount(3), 31);
  EXPECT_EQ(Page->GetPageKeyCount(1), 0);
  Page->UpdateKey("zzzz", 1);
  EXPECT_EQ(Key(Page->GetKey(1), 4), "zzzz");
  Pos = 3;
  Page->DeleteKey(Pos);  // the last slot: Pos becomes the new key count
  EXPECT_EQ(Pos, 2);
  EXPECT_EQ(Page->GetNumberOfKeys(), 2);

  // Key counts are kept only in branches of indexes with statistics.
  auto Leaf = Bench.NewPage(PageLeaf);
  Pos = 0;
  Leaf->InsertKey("aaaa", Pos);
  Leaf->InsertKey("bbbb", Pos);
  Leaf->SetLowerKeyCount(1, 7);
  EXPECT_EQ(Leaf->GetLowerKeyCount(1), 1);
  EXPECT_EQ(Leaf->GetTotalLowerKeyCount(), 2);
  EXPECT_EQ(Leaf->GetPageKeyCount(2), 1);

  // Setters of links and type mark the page only when the value changes.
  Leaf->Modified = false;
  Leaf->SetLeftNumber(0);
  Leaf->SetPageType(PageLeaf);
  EXPECT_FALSE(Leaf->Modified);
  Leaf->SetRightNumber(3);
  EXPECT_TRUE(Leaf->Modified);

  // Copy takes size, slots, header and settings.
  auto Copy = Bench.NewPage(PageLeaf);
  Bench.Define(9, false, 2);
  Copy->Initialize(1);
  Copy->Copy(Page.get());
  EXPECT_EQ(Copy->Format.KeySize, 4);
  EXPECT_EQ(Copy->GetPageType(), PageBranch);
  EXPECT_EQ(Key(Copy->GetKey(2), 4), "bbbb");
  EXPECT_EQ(Copy->GetLowerKeyCount(2), 21);

  // A slot outside the page is an index corruption, not a stray read.
  EXPECT_EQ(ErrorCodeOf([&] { Page->GetKey(3); }), VORLEX_INDEXCORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] {
              Pos = 4;
              Page->InsertKey("qqqq", Pos);
            }),
            VORLEX_INDEXCORRUPT);
}

TEST(PageTest, PagesInitialisedOutsideTheDefinitionsHaveNoKeySettings) {
  TPageWorkbench Bench(1024);
  Bench.Define(9, false, 3, true);
  TPage Page(&Bench.Index);
  for (const std::uint8_t Position : {NoIndexPosition, PhysicalOrderPosition}) {
    Page.Initialize(Position);
    EXPECT_EQ(Page.Format.KeySize, 0);
    EXPECT_FALSE(Page.Format.Unique);
    EXPECT_EQ(Page.Format.Compression, 0);
  }
  Page.Initialize(1);
  EXPECT_EQ(Page.Format.KeySize, 9);
  EXPECT_TRUE(Page.Format.NoKeyStatistics);
}

// Damaged images are refused with the index corruption error; nothing is
// read past the page (the image buffers are exactly one page long).
TEST(PageTest, DamagedImagesAreRefused) {
  struct Case {
    const char* What;
    std::uint8_t Compression;
    Bytes Head;  // bytes from offset 0
  };
  const std::vector<Case> Cases = {
      {"key count beyond the page", 0, {2, 0xFF, 0xFF}},
      {"uncompressed entries past the end", 0, {2, 79, 0}},  // 79 * 13 > 1011
      {"branch entries past the end", 0, {1, 60, 0}},        // 60 * 17 > 1011
      {"duplicate count above the key size", 1, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0, 0, 10}},
      {"trailing count above the key size", 2, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
      {"counts that leave no room for the suffix",
       3,
       {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6}},
      {"unknown page type with keys", 0, {9, 1, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TPageWorkbench Bench(1024);
    Bench.Define(9, false, C.Compression);
    Bytes Image(1024, 0xAB);
    std::copy(C.Head.begin(), C.Head.end(), Image.begin());
    auto Page = Bench.NewPage(PageLeaf);
    EXPECT_EQ(ErrorCodeOf([&] { Page->Read(reinterpret_cast<char*>(Image.data())); }),
              VORLEX_INDEXCORRUPT);
  }
  // The last entry may end exactly at the end of the page.
  TPageWorkbench Bench(1024);
  Bench.Define(9, false, 1);
  Bytes Image(1024, 0);
  Image[0] = 2;
  Image[1] = 72;  // 72 entries of d = 9 (5 bytes) after a first of 14: 14 + 71 * 5 = 369
  Image[13] = 0;
  for (int i = 1; i < 72; ++i) Image[13 + 14 + static_cast<std::size_t>(i - 1) * 5] = 9;
  auto Page = Bench.NewPage(PageLeaf);
  EXPECT_EQ(ErrorCodeOf([&] { Page->Read(reinterpret_cast<char*>(Image.data())); }), 0);
  EXPECT_EQ(Page->GetCompressedSize(), 369);
}

// The cache refreshes a clean page from the file without initialising it
// first: a page that held many slots may find a full-text data page there
// (another opener freed the leaf and reused it) and takes only that page.
TEST(PageTest, PageRefreshedWithADataPageTakesOnlyThePage) {
  TPageWorkbench Bench(1024);
  Bench.Define(4, true, 0);
  auto Page = Bench.NewPage(PageLeaf);
  std::int32_t Pos = 0;
  while (!Page->PageDataOverflowed()) Page->InsertKey("keys", Pos);
  ASSERT_GT(Page->Data.size(), 1011u);
  Bytes Image(1024, 0);
  Image[0] = PageFullTextData;
  Image[13] = 'S';
  Image[1023] = 'Z';
  Page->Read(reinterpret_cast<char*>(Image.data()));
  ASSERT_EQ(Page->Data.size(), 1011u);
  EXPECT_EQ(Page->Data[0], 'S');
  EXPECT_EQ(Page->Data[1010], 'Z');
  Bytes Again(1024, 0xEE);
  Page->Write(reinterpret_cast<char*>(Again.data()));
  EXPECT_EQ(Again, Image);
}

TEST(PageTest, OverflowedPageIsNotWritten) {
  TPageWorkbench Bench(1024);
  Bench.Define(341, false, 0);  // (1024 - 13) / 3 + 4: two keys per page
  auto Page = Bench.NewPage(PageLeaf);
  std::int32_t Pos = 0;
  for (int i = 0; i < 3; ++i) Page->InsertKey(Key(341, 'k').data(), Pos);
  ASSERT_TRUE(Page->PageDataOverflowed());
  Bytes Image(1024, 0);
  Page->Modified = true;
  EXPECT_EQ(ErrorCodeOf([&] { Page->Write(reinterpret_cast<char*>(Image.data())); }),
            VORLEX_INDEXCORRUPT);
}

// Random damage to page images of every kind: a read either refuses the
// image with the index corruption error or takes it, and a page taken
// from an image reports the compressed size its keys give, always writes
// back (its entries can only have become smaller) and reads back to the
// same slots. The images are exactly one page long, so a read past their
// end is caught.
TEST(PageTest, DamagedImagesAreTakenSoundlyOrRefused) {
  std::mt19937 Random(4242);
  int Taken = 0;
  for (int Round = 0; Round < 6000; ++Round) {
    const int K = std::uniform_int_distribution<int>(1, Random() % 8 == 0 ? 600 : 40)(Random);
    const bool Unique = Random() % 2 == 0;
    const auto Mode = static_cast<std::uint8_t>(Random() % 4);
    const auto Type = static_cast<std::uint8_t>(Random() % 6);
    TPageWorkbench Bench(1024);
    Bench.Define(static_cast<std::uint16_t>(K), Unique, Mode, Random() % 2 == 0);
    Bytes Image(1024, 0);
    // Mostly small bytes, so that counts and keys look plausible.
    for (auto& B : Image)
      B = static_cast<std::uint8_t>(Random() % 4 == 0 ? Random() : Random() % 8);
    Image[0] = Type;
    Image[1] = static_cast<std::uint8_t>(Random() % 120);
    Image[2] = Random() % 16 == 0 ? static_cast<std::uint8_t>(Random()) : 0;
    auto Page = Bench.NewPage(PageLeaf);
    const int Code = ErrorCodeOf([&] { Page->Read(reinterpret_cast<char*>(Image.data())); });
    if (Code != 0) {
      ASSERT_EQ(Code, VORLEX_INDEXCORRUPT);
      continue;
    }
    ++Taken;
    if (Type == PageFullTextData) continue;
    ASSERT_FALSE(Page->PageDataOverflowed()) << Round;
    // Damaged counts are not taken on trust: the size is what a write gives.
    ASSERT_EQ(Page->GetCompressedSize(), FreshCompressedSize(*Page)) << Round;
    Bytes Again(1024, 0);
    ASSERT_EQ(ErrorCodeOf([&] { Page->Write(reinterpret_cast<char*>(Again.data())); }), 0) << Round;
    auto Back = Bench.NewPage(PageLeaf);
    Back->Read(reinterpret_cast<char*>(Again.data()));
    ASSERT_EQ(Back->GetNumberOfKeys(), Page->GetNumberOfKeys());
    for (int n = 1; n <= Page->GetNumberOfKeys(); ++n) {
      ASSERT_EQ(std::memcmp(Back->GetKey(n), Page->GetKey(n), static_cast<std::size_t>(K)), 0);
      ASSERT_EQ(Back->GetRecordNumber(n), Page->GetRecordNumber(n));
      ASSERT_EQ(Back->GetTotalLowerKeyCount(), Page->GetTotalLowerKeyCount());
    }
  }
  EXPECT_GT(Taken, 100);
}

// A copy shares its source's revision until the source changes in any way:
// a step may then keep its copy instead of taking the page again.
TEST(PageTest, EveryChangeTakesANewRevisionAndACopyKeepsItsSources) {
  TPageWorkbench Bench(1024);
  Bench.Define(4, false, 3);
  auto Page = Bench.NewPage(PageLeaf);
  std::int32_t Pos = 0;
  for (const char* K : {"aaaa", "bbbb", "cccc"}) Page->InsertKey(K, Pos);
  Page->RecalculateTotalCompressedSize();
  auto Copy = Bench.NewPage(PageLeaf);
  const std::vector<std::pair<const char*, std::function<void(TPage&)>>> Changes = {
      {"type", [](TPage& P) { P.SetPageType(PageRootLeaf); }},
      {"left", [](TPage& P) { P.SetLeftNumber(7); }},
      {"right", [](TPage& P) { P.SetRightNumber(9); }},
      {"key", [](TPage& P) { P.UpdateKey("abcd", 1); }},
      {"record", [](TPage& P) { P.SetRecordNumber(2, 42); }},
      {"insert",
       [](TPage& P) {
         std::int32_t At = 1;
         P.InsertKey("abab", At);
       }},
      {"delete",
       [](TPage& P) {
         std::int32_t At = 1;
         P.DeleteKey(At);
       }},
      {"size", [](TPage& P) { P.CalculateCompressedSize(1, true); }},
      {"recount", [](TPage& P) { P.RecalculateTotalCompressedSize(); }},
      {"count", [](TPage& P) { P.SetNumberOfKeys(P.GetNumberOfKeys()); }},
      {"read",
       [](TPage& P) {
         Bytes Image(1024, 0);
         P.Write(reinterpret_cast<char*>(Image.data()));
         P.Read(reinterpret_cast<char*>(Image.data()));
       }},
  };
  for (const auto& [Name, Change] : Changes) {
    Copy->Copy(Page.get());
    EXPECT_EQ(Copy->GetRevision(), Page->GetRevision()) << Name;
    Change(*Page);
    EXPECT_NE(Copy->GetRevision(), Page->GetRevision()) << Name;
  }
  auto Other = Bench.NewPage(PageLeaf);
  EXPECT_NE(Other->GetRevision(), Page->GetRevision());
}

// Pages changed on several threads at once never share a revision: a step
// on one thread must not take another thread's page for its copy. Each
// thread takes more revisions than a thread keeps at hand, so that the
// threads draw from the shared sequence again while the others do.
TEST(PageTest, PagesChangedOnSeveralThreadsNeverShareARevision) {
  TPageWorkbench Bench(1024);
  Bench.Define(4, false, 3);
  constexpr int Threads = 4;
  constexpr int Changes = 20000;
  std::vector<std::unique_ptr<TPage>> Pages;
  for (int t = 0; t < Threads; ++t) Pages.push_back(Bench.NewPage(PageLeaf));
  std::vector<std::vector<std::uint64_t>> Taken(Threads);
  std::vector<std::thread> Workers;
  for (int t = 0; t < Threads; ++t) {
    Workers.emplace_back([&, t] {
      TPage& Page = *Pages[static_cast<std::size_t>(t)];
      auto& Mine = Taken[static_cast<std::size_t>(t)];
      Mine.reserve(Changes);
      for (int n = 1; n <= Changes; ++n) {
        Page.SetLeftNumber(n);
        Mine.push_back(Page.GetRevision());
      }
    });
  }
  for (std::thread& Worker : Workers) Worker.join();
  std::set<std::uint64_t> Seen;
  for (const auto& Mine : Taken) {
    for (const std::uint64_t Revision : Mine) ASSERT_TRUE(Seen.insert(Revision).second);
  }
  // A page made afterwards on this thread is new to all of them.
  EXPECT_EQ(Seen.count(Bench.NewPage(PageLeaf)->GetRevision()), 0u);
}

}  // namespace
}  // namespace vorlex
