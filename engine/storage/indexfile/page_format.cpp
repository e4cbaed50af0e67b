#include "engine/storage/indexfile/page_format.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

namespace {

namespace Off = PageHeaderOffset;

// The largest duplicate or trailing count (a count is one byte).
constexpr int MaxCount = 254;

int Mode(const TPageKeyFormat& Format, std::uint8_t PageType) {
  return IsCompressedLeaf(Format, PageType) ? (Format.Compression & 3) : 0;
}

// Non-unique keys whose unshared part is long enough keep their last four
// bytes (the record-ID suffix) apart from the trailing zeros.
bool KeepsSuffix(const TPageKeyFormat& Format, int D) {
  return !Format.Unique && Format.KeySize - D >= 5;
}

// Copies N bytes, W <= N <= 2 W, as two moves of W bytes that overlap in
// the middle: an entry's bytes in a few fixed-size moves, where a call to
// copy each entry of a page would cost more than the copy itself.
template <std::size_t W>
struct TOverlappingCopy {
  static void Copy(char* To, const std::uint8_t* From, std::size_t N) {
    std::memcpy(To, From, W);
    std::memcpy(To + N - W, From + N - W, W);
  }
};

// Entries longer than the overlapping copies take.
struct TCalledCopy {
  static void Copy(char* To, const std::uint8_t* From, std::size_t N) { std::memcpy(To, From, N); }
};

// Count entries of Entry bytes from In into slots of SlotSize bytes, each
// slot's last Tail bytes cleared.
template <typename TCopy, std::size_t Tail>
void CopyEntryRun(const std::uint8_t* In, std::size_t Entry, int Count, char* Slots,
                  std::size_t SlotSize) {
  char* Slot = Slots;
  for (int i = 0; i < Count; ++i, In += Entry, Slot += SlotSize) {
    TCopy::Copy(Slot, In, Entry);
    std::memset(Slot + Entry, 0, Tail);
  }
}

// The copy for the page's entry size is chosen once for the page.
template <std::size_t Tail>
void CopyEntries(const std::uint8_t* In, std::size_t Entry, int Count, char* Slots,
                 std::size_t SlotSize) {
  if (Entry <= 8) {
    CopyEntryRun<TOverlappingCopy<4>, Tail>(In, Entry, Count, Slots, SlotSize);
  } else if (Entry <= 16) {
    CopyEntryRun<TOverlappingCopy<8>, Tail>(In, Entry, Count, Slots, SlotSize);
  } else if (Entry <= 32) {
    CopyEntryRun<TOverlappingCopy<16>, Tail>(In, Entry, Count, Slots, SlotSize);
  } else if (Entry <= 64) {
    CopyEntryRun<TOverlappingCopy<32>, Tail>(In, Entry, Count, Slots, SlotSize);
  } else {
    CopyEntryRun<TCalledCopy, Tail>(In, Entry, Count, Slots, SlotSize);
  }
}

// Entries stored whole (every branch, and the leaves of an index without key
// compression) hold the head of a slot as it is: the key, the record or
// child page and, in a branch that keeps key counts, the count. Each is one
// copy of a fixed size, bounded against the room once; the rest of the slot
// (a leaf's count, the duplicate and trailing counts) is zero.
bool CopyWholeEntries(const TPageKeyFormat& Format, bool Counted, const std::uint8_t* In, int Room,
                      int Count, char* Slots) {
  const std::size_t K = Format.KeySize;
  const std::size_t Entry = K + (Counted ? 8 : 4);  // at least 4 bytes
  const std::size_t SlotSize = static_cast<std::size_t>(PageSlotSize(Format.KeySize));
  if (Count <= 0) return true;
  if (static_cast<std::int64_t>(Count) * static_cast<std::int64_t>(Entry) > Room) return false;
  // The zeroed tail is 2 bytes behind a counted entry and 6 otherwise.
  static_assert(PageSlotSize(0) - 8 == 2 && PageSlotSize(0) - 4 == 6);
  if (Counted) {
    CopyEntries<2>(In, Entry, Count, Slots, SlotSize);
  } else {
    CopyEntries<6>(In, Entry, Count, Slots, SlotSize);
  }
  return true;
}

// The shared bytes a key takes from the key before it and the trailing zeros
// it gets back are sized by one-byte counts. Left to the compiler, a copy or
// fill of so small a bounded size becomes a string instruction whose start-up
// cost is many times that of the move itself, paid for each decoded key;
// these move a word at a time instead. To and From do not overlap.
void CopyFewBytes(char* To, const char* From, std::size_t N) {
  if (N >= 8) {
    for (std::size_t i = 0; i + 8 < N; i += 8) std::memcpy(To + i, From + i, 8);
    std::memcpy(To + N - 8, From + N - 8, 8);
  } else if (N >= 4) {
    std::memcpy(To, From, 4);
    std::memcpy(To + N - 4, From + N - 4, 4);
  } else if (N >= 2) {
    std::memcpy(To, From, 2);
    std::memcpy(To + N - 2, From + N - 2, 2);
  } else if (N == 1) {
    *To = *From;
  }
}

void ZeroFewBytes(char* To, std::size_t N) {
  if (N >= 8) {
    for (std::size_t i = 0; i + 8 < N; i += 8) std::memset(To + i, 0, 8);
    std::memset(To + N - 8, 0, 8);
  } else if (N >= 4) {
    std::memset(To, 0, 4);
    std::memset(To + N - 4, 0, 4);
  } else if (N >= 2) {
    std::memset(To, 0, 2);
    std::memset(To + N - 2, 0, 2);
  } else if (N == 1) {
    *To = 0;
  }
}

// The entries of a compressed leaf, for one mode: a duplicate count in front
// of the key bytes (Dup), a trailing count (Trail) or both. The mode and the
// key format are fixed for the page, so they are taken once, out of the
// loop, where the slot stores could not let the compiler keep them.
template <bool Dup, bool Trail>
bool UncompressLeafEntries(const TPageKeyFormat& Format, const std::uint8_t* In, int Room,
                           int Count, char* Slots, int* Fresh) {
  const int K = Format.KeySize;
  const bool Unique = Format.Unique;
  const std::size_t SlotSize = static_cast<std::size_t>(PageSlotSize(K));
  constexpr int Head = (Dup ? 1 : 0) + (Trail ? 1 : 0);  // count bytes in front of the key
  const int SharedLimit = std::min(K, MaxCount);
  bool AllFresh = Fresh != nullptr;
  int Pos = 0;
  const char* Prior = nullptr;
  char* Slot = Slots;
  for (int i = 0; i < Count; ++i, Prior = Slot, Slot += SlotSize) {
    if (Pos + Head > Room) return false;
    int D = 0, T = 0;
    if constexpr (Dup) {
      // The first key shares nothing, whatever its count says.
      if (Prior != nullptr) D = In[Pos];
    }
    if constexpr (Trail) T = In[Pos + Head - 1];
    // Non-unique keys whose unshared part is long enough keep their record-ID
    // suffix behind the trailing zeros.
    const bool Suffix = !Unique && K - D >= 5;
    const int Stored = K - D - T;  // key bytes in the entry
    if (D > K || T > K || Stored < (Suffix ? RecordIDSuffixSize : 0)) return false;
    const int Size = Head + Stored + 4;
    if (Pos + Size > Room) return false;
    const std::uint8_t* P = In + Pos + Head;
    CopyFewBytes(Slot, Prior, static_cast<std::size_t>(D));
    // Where the trailing zeros end: before the suffix, or at the key's end.
    const int ZerosEnd = Suffix ? K - RecordIDSuffixSize : K;
    const int Middle = ZerosEnd - D - T;
    std::memcpy(Slot + D, P, static_cast<std::size_t>(Middle));
    ZeroFewBytes(Slot + D + Middle, static_cast<std::size_t>(T));
    if (Suffix) std::memcpy(Slot + ZerosEnd, P + Middle, RecordIDSuffixSize);
    std::memcpy(Slot + SlotRecordOffset(K), P + Stored, 4);
    std::memset(Slot + SlotCountOffset(K), 0, 4);  // leaves keep no key counts
    Slot[SlotDuplicateOffset(K)] = static_cast<char>(D);
    Slot[SlotTrailingOffset(K)] = static_cast<char>(T);
    if (AllFresh) {
      // The first D bytes came from the prior key, so a fresh count of the
      // shared bytes is D exactly when the next byte differs (or D is the
      // most a count holds).
      if (Dup && Prior != nullptr)
        AllFresh = D <= SharedLimit && (D == SharedLimit || Slot[D] != Prior[D]);
      // The T zeros were just written in front of ZerosEnd; a fresh count
      // finds exactly them when it stops at the byte before them (nonzero,
      // or the shared bytes), or at the most a count holds. A non-unique
      // key too short for its suffix counts no trailing zeros at all.
      if (Trail && AllFresh) {
        if (!Unique && !Suffix) {
          AllFresh = T == 0;
        } else {
          const int Before = ZerosEnd - 1 - T;
          AllFresh = T <= MaxCount && (T == MaxCount || Before < D || Slot[Before] != 0);
        }
      }
    }
    Pos += Size;
  }
  if (Fresh != nullptr) *Fresh = AllFresh ? Pos : -1;
  return true;
}

}  // namespace

TPageHeader ReadPageHeader(const std::uint8_t* Image) {
  TPageHeader Header;
  Header.PageType = GetImageByte(Image, Off::PageType);
  Header.NumberOfKeys = GetImageUInt16(Image, Off::NumberOfKeys);
  Header.LeftNumber = GetImageInt32(Image, Off::LeftNumber);
  Header.RightNumber = GetImageInt32(Image, Off::RightNumber);
  Header.CompressedSize = GetImageUInt16(Image, Off::CompressedSize);
  return Header;
}

void WritePageHeader(const TPageHeader& Header, std::uint8_t* Image) {
  PutImageByte(Image, Off::PageType, Header.PageType);
  PutImageUInt16(Image, Off::NumberOfKeys, Header.NumberOfKeys);
  PutImageInt32(Image, Off::LeftNumber, Header.LeftNumber);
  PutImageInt32(Image, Off::RightNumber, Header.RightNumber);
  PutImageUInt16(Image, Off::CompressedSize, static_cast<std::uint16_t>(Header.CompressedSize));
}

int PageEntrySize(const TPageKeyFormat& Format, std::uint8_t PageType, int D, int T) {
  const int K = Format.KeySize;
  if (IsBranchPage(PageType)) return K + (Format.NoKeyStatistics ? 4 : 8);
  switch (Mode(Format, PageType)) {
    case CompressDuplicates:
      return K - D + 5;
    case CompressTrailing:
      return K - T + 5;
    case CompressFull:
      return K - D - T + 6;
    default:
      return K + 4;
  }
}

int MaxKeyFieldSize(int PageSize) {
  return std::min(MaxKeyFieldBytes, (PageSize - PageHeaderSize) / 3);
}

int KeyDuplicateCount(const TPageKeyFormat& Format, const char* Prior, const char* Key) {
  if (Prior == nullptr) return 0;
  const int Limit = std::min<int>(Format.KeySize, MaxCount);
  int D = 0;
  while (D < Limit && Prior[D] == Key[D]) ++D;
  return D;
}

int KeyTrailingCount(const TPageKeyFormat& Format, const char* Key, int D) {
  const int K = Format.KeySize;
  int End = K;  // the counted bytes are D ... End - 1
  if (!Format.Unique) {
    if (K - D < 5) return 0;
    End = K - RecordIDSuffixSize;
  }
  int T = 0;
  while (T < MaxCount && End - 1 - T >= D && Key[End - 1 - T] == 0) ++T;
  return T;
}

int CompressEntries(const TPageKeyFormat& Format, std::uint8_t PageType, char* Slots, int Count,
                    std::uint8_t* Out, int Room) {
  const int K = Format.KeySize;
  const int SlotSize = PageSlotSize(K);
  const int M = Mode(Format, PageType);
  const bool Branch = IsBranchPage(PageType);
  int Pos = 0;
  const char* Prior = nullptr;
  for (int i = 0; i < Count; ++i) {
    char* Slot = Slots + static_cast<std::ptrdiff_t>(i) * SlotSize;
    int D = 0, T = 0;
    if (M == CompressDuplicates || M == CompressFull) D = KeyDuplicateCount(Format, Prior, Slot);
    if (M == CompressTrailing || M == CompressFull) T = KeyTrailingCount(Format, Slot, D);
    Slot[SlotDuplicateOffset(K)] = static_cast<char>(D);
    Slot[SlotTrailingOffset(K)] = static_cast<char>(T);
    const int Size = PageEntrySize(Format, PageType, D, T);
    if (Pos + Size > Room) return -1;
    std::uint8_t* P = Out + Pos;
    if (M == CompressDuplicates || M == CompressFull) *P++ = static_cast<std::uint8_t>(D);
    if (M == CompressTrailing || M == CompressFull) *P++ = static_cast<std::uint8_t>(T);
    if (M == CompressNone) {
      std::memcpy(P, Slot, static_cast<std::size_t>(K));
      P += K;
    } else if (KeepsSuffix(Format, D)) {
      const int Middle = K - RecordIDSuffixSize - D - T;
      std::memcpy(P, Slot + D, static_cast<std::size_t>(Middle));
      P += Middle;
      std::memcpy(P, Slot + K - RecordIDSuffixSize, RecordIDSuffixSize);
      P += RecordIDSuffixSize;
    } else {
      const int Middle = K - D - T;
      std::memcpy(P, Slot + D, static_cast<std::size_t>(Middle));
      P += Middle;
    }
    std::memcpy(P, Slot + SlotRecordOffset(K), 4);
    P += 4;
    if (Branch && !Format.NoKeyStatistics) {
      std::memcpy(P, Slot + SlotCountOffset(K), 4);
      P += 4;
    }
    Pos += Size;
    Prior = Slot;
  }
  return Pos;
}

bool UncompressEntries(const TPageKeyFormat& Format, std::uint8_t PageType, const std::uint8_t* In,
                       int Room, int Count, char* Slots, int* Fresh) {
  switch (Mode(Format, PageType)) {
    case CompressDuplicates:
      return UncompressLeafEntries<true, false>(Format, In, Room, Count, Slots, Fresh);
    case CompressTrailing:
      return UncompressLeafEntries<false, true>(Format, In, Room, Count, Slots, Fresh);
    case CompressFull:
      return UncompressLeafEntries<true, true>(Format, In, Room, Count, Slots, Fresh);
    default:
      break;
  }
  if (Fresh != nullptr) *Fresh = Count > 0 ? Count * PageEntrySize(Format, PageType, 0, 0) : 0;
  return CopyWholeEntries(Format, IsBranchPage(PageType) && !Format.NoKeyStatistics, In, Room,
                          Count, Slots);
}

}  // namespace vorlex
