// The on-disk form of an index page: the 13-byte page header, the entries
// that follow it in each key compression mode, and the size rules (entry
// sizes, the most keys a page holds, the largest key an index may have).
// Pages keep their keys uncompressed in memory, in fixed slots of key size +
// 10 bytes (key, record or child, key count, duplicate count, trailing
// count); CompressEntries and UncompressEntries convert between those slots
// and the entries of a page image.
#pragma once

#include <cstdint>

namespace vorlex {

inline constexpr int PageHeaderSize = 13;
// Page sizes an index file may have.
inline constexpr int MinIndexPageSize = 1024;
inline constexpr int MaxIndexPageSize = 16384;
// The key fields of one key take at most this many bytes (before the
// record-ID suffix of a non-unique index).
inline constexpr int MaxKeyFieldBytes = 4106;
// Bytes of the record-ID suffix of a non-unique index's keys.
inline constexpr int RecordIDSuffixSize = 4;

// Page types.
inline constexpr std::uint8_t PageRootBranch = 0;
inline constexpr std::uint8_t PageBranch = 1;
inline constexpr std::uint8_t PageLeaf = 2;
inline constexpr std::uint8_t PageRootLeaf = 3;  // the only page of its index
inline constexpr std::uint8_t PageFullTextData = 4;

// Offsets of the page header.
namespace PageHeaderOffset {
inline constexpr int PageType = 0;
inline constexpr int NumberOfKeys = 1;
inline constexpr int LeftNumber = 3;
inline constexpr int RightNumber = 7;
inline constexpr int CompressedSize = 11;
}  // namespace PageHeaderOffset

struct TPageHeader {
  std::uint8_t PageType = 0;
  std::uint16_t NumberOfKeys = 0;
  std::int32_t LeftNumber = 0;   // left neighbour on the same level, 0 at the end
  std::int32_t RightNumber = 0;  // right neighbour; on a free page the next free page
  // Bytes the entries of a compressed leaf take, 0 otherwise. Stored in 16
  // bits; in memory a page that overflowed before its split may exceed that.
  std::int32_t CompressedSize = 0;
};

TPageHeader ReadPageHeader(const std::uint8_t* Image);
void WritePageHeader(const TPageHeader& Header, std::uint8_t* Image);

// What a page takes from its index's definition.
struct TPageKeyFormat {
  std::uint16_t KeySize = 0;
  bool Unique = false;
  bool NoKeyStatistics = false;
  std::uint8_t Compression = 0;  // 0 none, 1 leading duplicates, 2 trailing zeros, 3 both
};

// Offsets inside an in-memory slot of key size K.
inline constexpr int SlotRecordOffset(int K) {
  return K;
}
inline constexpr int SlotCountOffset(int K) {
  return K + 4;
}
inline constexpr int SlotDuplicateOffset(int K) {
  return K + 8;
}
inline constexpr int SlotTrailingOffset(int K) {
  return K + 9;
}
inline constexpr int PageSlotSize(int K) {
  return K + 10;
}

inline constexpr bool IsBranchPage(std::uint8_t PageType) {
  return PageType == PageRootBranch || PageType == PageBranch;
}
inline constexpr bool IsLeafPage(std::uint8_t PageType) {
  return PageType == PageLeaf || PageType == PageRootLeaf;
}
// Only leaves are compressed; branches always hold whole keys.
inline bool IsCompressedLeaf(const TPageKeyFormat& Format, std::uint8_t PageType) {
  return IsLeafPage(PageType) && (Format.Compression & 3) != 0;
}

// Bytes of one entry with duplicate count D and trailing count T.
int PageEntrySize(const TPageKeyFormat& Format, std::uint8_t PageType, int D, int T);
// The most keys a page of this type holds, judged by key count (a compressed
// leaf is judged by its compressed size instead).
inline int PageMaximumKeys(int PageSize, const TPageKeyFormat& Format, std::uint8_t PageType) {
  const int K = Format.KeySize;
  const int Entry = IsBranchPage(PageType) && !Format.NoKeyStatistics ? K + 8 : K + 4;
  return (PageSize - PageHeaderSize) / Entry;
}
// The largest sum of key-field bytes an index may have on pages of this size:
// (PageSize - 13) / 3, at most 4106. The entry overhead is not counted, so at
// this size only two keys fit a page of less than 16384 bytes.
int MaxKeyFieldSize(int PageSize);

// Leading bytes Key shares with Prior (0 without a prior key), at most the
// key size and 254.
int KeyDuplicateCount(const TPageKeyFormat& Format, const char* Prior, const char* Key);
// Zero bytes at the end of Key over the bytes after the D shared ones; in a
// non-unique index counted before the record-ID suffix, and 0 when fewer
// than 5 bytes follow the shared ones. At most 254.
int KeyTrailingCount(const TPageKeyFormat& Format, const char* Key, int D);

// Writes the entries of Count slots into Out (Room bytes, the page buffer)
// and stores each key's recomputed counts in its slot. Returns the bytes
// written, or -1 when the entries do not fit (nothing past Room is written).
int CompressEntries(const TPageKeyFormat& Format, std::uint8_t PageType, char* Slots, int Count,
                    std::uint8_t* Out, int Room);
// Rebuilds Count slots from the entries in In (Room bytes). False when an
// entry is malformed or would reach past Room; nothing is read past Room.
// When Fresh is given it receives the bytes the entries take if every stored
// count is the one CompressEntries gives the decoded keys (as a page this
// engine wrote always has), else -1: the caller must then count the keys
// afresh, since writing the page would produce other entries.
bool UncompressEntries(const TPageKeyFormat& Format, std::uint8_t PageType, const std::uint8_t* In,
                       int Room, int Count, char* Slots, int* Fresh = nullptr);

}  // namespace vorlex
