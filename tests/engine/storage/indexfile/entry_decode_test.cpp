// The page decoder against a plain one written for clarity, entry by entry,
// over randomized page images: every compression mode, leaves and branches,
// unique and non-unique keys, runs of shared prefixes and trailing zeros,
// full pages, keys of 1 byte up to the largest, and images whose counts were
// damaged or are not the ones a write gives. Both must agree on the outcome,
// on every byte of every slot and on the fresh compressed size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {
namespace {

constexpr int MaxCountByte = 254;

// The plain decoder: each entry's counts are read, checked, and its slot
// filled field by field; the freshness of the counts is judged by counting
// the decoded key again.
bool PlainUncompress(const TPageKeyFormat& Format, std::uint8_t PageType, const std::uint8_t* In,
                     int Room, int Count, char* Slots, int* Fresh) {
  const int K = Format.KeySize;
  const int SlotSize = PageSlotSize(K);
  const int M = IsCompressedLeaf(Format, PageType) ? (Format.Compression & 3) : 0;
  const bool Counted = IsBranchPage(PageType) && !Format.NoKeyStatistics;
  const bool Dup = M == CompressDuplicates || M == CompressFull;
  const bool Trail = M == CompressTrailing || M == CompressFull;
  bool AllFresh = true;
  int Pos = 0;
  const char* Prior = nullptr;
  for (int i = 0; i < Count; ++i) {
    char* Slot = Slots + static_cast<std::ptrdiff_t>(i) * SlotSize;
    int D = 0, T = 0, Head = 0;
    if (Dup) {
      if (Pos + Head >= Room) return false;
      D = In[Pos + Head++];
      if (Prior == nullptr) D = 0;
    }
    if (Trail) {
      if (Pos + Head >= Room) return false;
      T = In[Pos + Head++];
    }
    const bool Suffix = M != 0 && !Format.Unique && K - D >= 5;
    const int Stored = K - D - T;
    if (D > K || T > K || Stored < (Suffix ? RecordIDSuffixSize : 0)) return false;
    const int Size = PageEntrySize(Format, PageType, D, T);
    if (Pos + Size > Room) return false;
    const std::uint8_t* P = In + Pos + Head;
    std::vector<char> Key(static_cast<std::size_t>(K), 0);
    for (int b = 0; b < D; ++b) Key[b] = Prior[b];
    if (Suffix) {
      const int Middle = Stored - RecordIDSuffixSize;
      for (int b = 0; b < Middle; ++b) Key[D + b] = static_cast<char>(P[b]);
      for (int b = 0; b < RecordIDSuffixSize; ++b)
        Key[K - RecordIDSuffixSize + b] = static_cast<char>(P[Middle + b]);
    } else {
      for (int b = 0; b < Stored; ++b) Key[D + b] = static_cast<char>(P[b]);
    }
    P += Stored;
    std::memcpy(Slot, Key.data(), Key.size());
    std::memcpy(Slot + SlotRecordOffset(K), P, 4);
    if (Counted) {
      std::memcpy(Slot + SlotCountOffset(K), P + 4, 4);
    } else {
      std::memset(Slot + SlotCountOffset(K), 0, 4);
    }
    Slot[SlotDuplicateOffset(K)] = static_cast<char>(M == 0 ? 0 : D);
    Slot[SlotTrailingOffset(K)] = static_cast<char>(M == 0 ? 0 : T);
    if (Dup && Prior != nullptr && KeyDuplicateCount(Format, Prior, Slot) != D) AllFresh = false;
    if (Trail && KeyTrailingCount(Format, Slot, D) != T) AllFresh = false;
    Pos += Size;
    Prior = Slot;
  }
  if (Fresh != nullptr) *Fresh = AllFresh ? Pos : -1;
  return true;
}

struct TCase {
  TPageKeyFormat Format;
  std::uint8_t PageType = PageLeaf;
  int Room = 0;
};

// Sorted keys drawn so that neighbours share prefixes of every length and
// end in runs of zeros (before a record-ID suffix in a non-unique index),
// as many as the page holds.
std::vector<char> MakeSlots(const TCase& Case, std::mt19937& Random,
                            std::vector<std::uint8_t>& Image, int& Count) {
  const int K = Case.Format.KeySize;
  const int SlotSize = PageSlotSize(K);
  std::vector<char> Slots;
  std::vector<char> Key(static_cast<std::size_t>(K), 0);
  Image.assign(static_cast<std::size_t>(Case.Room), 0);
  const bool Full = Random() % 3 != 0;
  const int Wanted = Full ? 1 << 20 : static_cast<int>(Random() % 40);
  for (Count = 0; Count < Wanted; ++Count) {
    // Keep a random prefix of the prior key, then random bytes, zeros from a
    // random point to the end (or to the suffix).
    const int Keep = static_cast<int>(Random() % static_cast<unsigned>(K + 1));
    const int ZeroFrom = Keep + static_cast<int>(Random() % static_cast<unsigned>(K - Keep + 1));
    for (int b = Keep; b < K; ++b) {
      const unsigned Pick = Random() % 4;
      Key[b] = b >= ZeroFrom ? 0 : static_cast<char>(Pick == 0 ? 0 : Random() % 256);
    }
    if (!Case.Format.Unique && K >= RecordIDSuffixSize)
      for (int b = K - RecordIDSuffixSize; b < K; ++b) Key[b] = static_cast<char>(Random() % 256);
    std::vector<char> Slot(static_cast<std::size_t>(SlotSize), 0);
    std::memcpy(Slot.data(), Key.data(), Key.size());
    for (int b = K; b < K + 8; ++b) Slot[b] = static_cast<char>(Random() % 256);
    Slots.insert(Slots.end(), Slot.begin(), Slot.end());
    if (CompressEntries(Case.Format, Case.PageType, Slots.data(), Count + 1, Image.data(),
                        Case.Room) < 0) {
      Slots.resize(Slots.size() - Slot.size());
      break;
    }
  }
  if (Count > 0)
    CompressEntries(Case.Format, Case.PageType, Slots.data(), Count, Image.data(), Case.Room);
  return Slots;
}

void ExpectSameDecode(const TCase& Case, const std::vector<std::uint8_t>& Image, int Count,
                      const char* What) {
  const std::size_t Bytes = static_cast<std::size_t>(Count) * PageSlotSize(Case.Format.KeySize);
  // Bytes neither decoder wrote would show as this filler.
  std::vector<char> Plain(Bytes, '\xA5'), Fast(Bytes, '\xA5');
  int PlainFresh = -7, FastFresh = -7;
  const bool PlainOk = PlainUncompress(Case.Format, Case.PageType, Image.data(), Case.Room, Count,
                                       Plain.data(), &PlainFresh);
  const bool FastOk = UncompressEntries(Case.Format, Case.PageType, Image.data(), Case.Room, Count,
                                        Fast.data(), &FastFresh);
  const auto Describe = [&] {
    return ::testing::Message() << What << ": key size " << Case.Format.KeySize << ", unique "
                                << Case.Format.Unique << ", mode " << int{Case.Format.Compression}
                                << ", page type " << int{Case.PageType} << ", keys " << Count;
  };
  ASSERT_EQ(PlainOk, FastOk) << Describe();
  if (!PlainOk) return;
  EXPECT_EQ(PlainFresh, FastFresh) << Describe();
  ASSERT_TRUE(Plain == Fast) << Describe();
  std::vector<char> NoFresh(Bytes, '\x5A');
  ASSERT_TRUE(UncompressEntries(Case.Format, Case.PageType, Image.data(), Case.Room, Count,
                                NoFresh.data()));
  ASSERT_TRUE(NoFresh == Fast) << Describe();
}

TEST(EntryDecodeTest, DecodesRandomizedPagesAsThePlainDecoder) {
  std::mt19937 Random(20261214);
  const int KeySizes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,   12,  13,  15,  16,  17,   24,  25,
                          26, 28, 29, 33, 56, 60, 61, 64, 253, 254, 255, 256, 300, 1000, 4110};
  const std::uint8_t PageTypes[] = {PageRootBranch, PageBranch, PageLeaf, PageRootLeaf};
  for (const int K : KeySizes) {
    for (const std::uint8_t Type : PageTypes) {
      for (int Mode = 0; Mode < 4; ++Mode) {
        for (int Flags = 0; Flags < 4; ++Flags) {
          TCase Case;
          Case.Format = {static_cast<std::uint16_t>(K), (Flags & 1) != 0, (Flags & 2) != 0,
                         static_cast<std::uint8_t>(Mode)};
          Case.PageType = Type;
          const int PageSize = K > 1000 ? MaxIndexPageSize : (Random() % 2 ? 1024 : 4096);
          Case.Room = PageSize - PageHeaderSize;
          for (int Round = 0; Round < 4; ++Round) {
            std::vector<std::uint8_t> Image;
            int Count = 0;
            MakeSlots(Case, Random, Image, Count);
            ExpectSameDecode(Case, Image, Count, "as written");
            if (HasFatalFailure()) return;
            // Damaged bytes anywhere (often the counts in front of a key, so
            // counts that are stale, too large or overrun the page), and a
            // key count past the entries.
            std::vector<std::uint8_t> Damaged = Image;
            const int Flips = 1 + static_cast<int>(Random() % 4);
            const int Reach = std::min<int>(Case.Room, std::max(Count, 1) * (K + 10));
            for (int f = 0; f < Flips; ++f) {
              const std::size_t At = Random() % static_cast<unsigned>(Reach);
              Damaged[At] =
                  static_cast<std::uint8_t>(Random() % 3 == 0 ? Damaged[At] ^ 1 : Random() % 256);
            }
            ExpectSameDecode(Case, Damaged, Count, "damaged");
            ExpectSameDecode(Case, Image, Count + 1 + static_cast<int>(Random() % 3),
                             "count too large");
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// Counts that a write would not give but that decode soundly: a shared count
// below the bytes actually shared and a trailing count below the zeros, at
// the largest counts a byte holds and beside them.
TEST(EntryDecodeTest, StaleCountsDecodeAsThePlainDecoderAndAreNotFresh) {
  for (const bool Unique : {false, true}) {
    for (const int K : {6, 254, 255, 300}) {
      TCase Case;
      Case.Format = {static_cast<std::uint16_t>(K), Unique, false, CompressFull};
      Case.PageType = PageLeaf;
      Case.Room = MaxIndexPageSize - PageHeaderSize;
      const int SlotSize = PageSlotSize(K);
      // Two keys of zeros but the suffix: everything after the suffix-free
      // part is a shared byte or a trailing zero.
      std::vector<char> Slots(static_cast<std::size_t>(2 * SlotSize), 0);
      if (!Unique) {
        Slots[static_cast<std::size_t>(K - 1)] = 1;
        Slots[static_cast<std::size_t>(SlotSize + K - 1)] = 2;
      }
      std::vector<std::uint8_t> Image(static_cast<std::size_t>(Case.Room), 0);
      ASSERT_GT(
          CompressEntries(Case.Format, Case.PageType, Slots.data(), 2, Image.data(), Case.Room), 0);
      ExpectSameDecode(Case, Image, 2, "as written");
      // Rewrite the first entry with a smaller trailing count, storing the
      // zeros it no longer counts.
      for (const int T : {0, 1, 253}) {
        const int Written = std::min(KeyTrailingCount(Case.Format, Slots.data(), 0), MaxCountByte);
        if (T >= Written) continue;
        std::vector<std::uint8_t> Stale(static_cast<std::size_t>(Case.Room), 0);
        int Pos = 0;
        Stale[Pos++] = 0;
        Stale[Pos++] = static_cast<std::uint8_t>(T);
        Pos += K - T;  // key bytes, zeros but the suffix
        if (!Unique && K >= 5) Stale[static_cast<std::size_t>(Pos - 1)] = 1;
        Pos += 4;  // record
        ExpectSameDecode(Case, Stale, 1, "stale trailing count");
        int Fresh = 0;
        std::vector<char> Out(static_cast<std::size_t>(SlotSize));
        ASSERT_TRUE(UncompressEntries(Case.Format, Case.PageType, Stale.data(), Case.Room, 1,
                                      Out.data(), &Fresh));
        EXPECT_EQ(Fresh, -1) << K << " " << T;
      }
    }
  }
}

}  // namespace
}  // namespace vorlex
