// One cached index page. In memory a page keeps its keys uncompressed in
// slots of key size + 10 bytes (key, record or child page, key count below a
// branch entry, duplicate and trailing count), so that searches and inserts
// work on fixed-size slots; the key compression of leaf pages happens only
// when the page is read from or written to its disk image. The running
// compressed size tells whether a compressed leaf is full without
// compressing it. Slots are numbered from 1. A full-text data page (type 4)
// holds its page buffer as the full-text index writes it.
#pragma once

#include <cstdint>

#include "engine/foundation/cache/buffer.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

class TIndexFile;

// Index positions a page may be initialised for besides the definition slots.
inline constexpr std::uint8_t NoIndexPosition = 128;
inline constexpr std::uint8_t PhysicalOrderPosition = 255;

class TPage : public TBuffer {
 public:
  explicit TPage(TIndexFile* Owner);

  // Takes the other page's size, slots, header, index settings and
  // revision.
  void Copy(TBuffer* Other) override;
  // An empty page (no keys, header zero) with the settings of the index at
  // IndexPosition (all zero for positions outside the definition slots).
  void Initialize(std::uint8_t IndexPosition) override;
  // Deciphers the image, takes the header and uncompresses the entries;
  // raises the index corruption error for entries that do not fit the page.
  void Read(char* Image) override;
  // Writes the header and the compressed entries and enciphers the image;
  // raises the index corruption error when the entries do not fit the page.
  void Write(char* Image) override;

  // What the page holds, as one number: every change to its slots, header
  // or key format (a read from disk, an Initialize, each setter below) takes
  // a new revision from one sequence of the process, and Copy hands the
  // source's revision on with its bytes. Two pages of one revision hold the
  // same keys and links, so a private copy of a cached page whose revision
  // the cached page still has is a copy of it as it stands now. Whoever
  // writes slot bytes through GetKey's pointer ends with a call that sets
  // the page's counts or sizes, which takes a new revision.
  std::uint64_t GetRevision() const { return Revision; }

  std::uint8_t GetPageType() const { return Header.PageType; }
  void SetPageType(std::uint8_t Value);
  std::uint16_t GetNumberOfKeys() const { return Header.NumberOfKeys; }
  // Resizes the slots (new slots are zero).
  void SetNumberOfKeys(std::uint16_t Value);
  std::int32_t GetLeftNumber() const { return Header.LeftNumber; }
  void SetLeftNumber(std::int32_t Value);
  std::int32_t GetRightNumber() const { return Header.RightNumber; }
  void SetRightNumber(std::int32_t Value);
  std::int32_t GetCompressedSize() const { return Header.CompressedSize; }

  // Slot N's key bytes; N must lie in 1 ... the key count. Inline with the
  // record number: every tree step reads them.
  char* GetKey(std::int32_t N) { return Slot(N); }
  void UpdateKey(const char* Key, std::int32_t N);
  // Inserts a slot after slot Pos (0 in front) holding Key, with record and
  // count 0, and sets Pos to the new slot.
  void InsertKey(const char* Key, std::int32_t& Pos);
  // InsertKey followed by SetRecordNumber(Pos, Target), SetLowerKeyCount(Pos,
  // Count) and CalculateCompressedSize(Pos, true), in one pass over the new
  // slot: the insert of every key into its page.
  void InsertEntry(const char* Key, std::int32_t& Pos, std::int32_t Target, std::int32_t Count);
  // Removes slot Pos; Pos then becomes the key count when it lies past it.
  void DeleteKey(std::int32_t& Pos);

  // The record (leaf) or child page (branch) of slot N; 0 in an empty page.
  std::int32_t GetRecordNumber(std::int32_t N) {
    if (Header.NumberOfKeys == 0) return 0;
    return GetImageInt32(reinterpret_cast<const std::uint8_t*>(Slot(N)),
                         static_cast<std::size_t>(SlotRecordOffset(Format.KeySize)));
  }
  void SetRecordNumber(std::int32_t N, std::int32_t Value);
  // Keys below branch entry N; 1 in a leaf, 0 in an empty page.
  std::int32_t GetLowerKeyCount(std::int32_t N);
  // Only in a non-empty branch of an index with key counts.
  void SetLowerKeyCount(std::int32_t N, std::int32_t Value);
  void IncLowerKeyCount(std::int32_t N);
  void DecLowerKeyCount(std::int32_t N);
  // The keys of a leaf, the sum of the counts of a branch.
  std::int32_t GetTotalLowerKeyCount();
  // The keys before slot N.
  std::int32_t GetPageKeyCount(std::int32_t N);

  int GetMaximumKeys() const;
  // A compressed leaf whose entries exceed the page buffer, or any other
  // page with more keys than GetMaximumKeys.
  // Inline: a tree step asks it of every page it takes.
  bool PageDataOverflowed() const {
    const int PageSize = GetPageSize();
    if (IsCompressedLeaf(Format, Header.PageType))
      return Header.CompressedSize > PageSize - PageHeaderSize;
    return Header.NumberOfKeys > PageMaximumKeys(PageSize, Format, Header.PageType);
  }

  std::uint8_t GetDuplicateByteCount(std::int32_t N);
  void SetDuplicateByteCount(std::int32_t N, std::uint8_t Value);
  std::uint8_t GetTrailingByteCount(std::int32_t N);
  void SetTrailingByteCount(std::int32_t N, std::uint8_t Value);
  // Leading bytes key A shares with key B; 0 when A is 0.
  int CalculateDuplicateByteCount(std::int32_t A, std::int32_t B);
  // Trailing zero bytes of key N after its first D bytes (before the
  // record-ID suffix of a non-unique index).
  int CalculateTrailingByteCount(std::int32_t N, int D);
  // Keeps the compressed size equal to the sum of the entry sizes after key
  // N was inserted (Inserted) or before key N is deleted (not Inserted),
  // updating the counts of N and of the key after it.
  void CalculateCompressedSize(std::int32_t N, bool Inserted);
  // Counts every key afresh against the key before it (the first shares
  // nothing) and sums the entry sizes: the size after keys were moved in
  // or out in bulk.
  void RecalculateTotalCompressedSize();
  // The entries of the page image's buffer (page size - 13 bytes at Out);
  // raises the index corruption error when they do not fit.
  void CompressPageData(std::uint8_t* Out);
  // Rebuilds the slots from the entries at In (page size - 13 bytes); raises
  // the index corruption error for malformed entries.
  void UnCompressPageData(const std::uint8_t* In);
  // Sizes the buffer to the page buffer (page size - 13), as full-text data
  // pages use it.
  void AllocateBuffer();

  int GetPageSize() const;
  int GetPageBufferSize() const { return GetPageSize() - PageHeaderSize; }
  int GetSlotSize() const { return PageSlotSize(Format.KeySize); }

  TIndexFile* IndexFile;
  TPageHeader Header;
  TPageKeyFormat Format;

 private:
  char* Slot(std::int32_t N) {
    // A full-text data page keeps its page buffer, not slots.
    const auto Stride = static_cast<std::size_t>(GetSlotSize());
    if (N < 1 || N > Header.NumberOfKeys || static_cast<std::size_t>(N) * Stride > Data.size())
      Corrupt();
    return Data.data() + static_cast<std::size_t>(N - 1) * Stride;
  }
  // Takes the next revision of the sequence (see GetRevision).
  void Revise();
  void ResizeSlots(int Count);
  // The key insert of InsertKey without the new revision: the address of
  // the new slot, whose bytes after the key are zero.
  char* OpenSlot(const char* Key, std::int32_t& Pos);
  // Sizes the slots for Count keys whose every byte the caller writes next:
  // the bytes are not cleared first (a decode on every leaf miss).
  void SizeSlotsToFill(int Count);
  // Size follows the slots' bytes.
  void NoteSlotBytes();
  bool IsEmptyBranchOrLeaf() const { return Header.NumberOfKeys == 0; }
  bool CountsKept() const { return IsBranchPage(Header.PageType) && !Format.NoKeyStatistics; }
  int EntrySizeOf(std::int32_t N);
  void RecountKey(std::int32_t N, std::int32_t PriorSlot);
  [[noreturn]] void Corrupt() const;

  std::uint64_t Revision = 0;
};

}  // namespace vorlex
