#include "engine/storage/indexfile/page.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/index_file.h"

namespace vorlex {

namespace {

std::uint8_t* AsBytes(char* P) {
  return reinterpret_cast<std::uint8_t*>(P);
}

bool KeepsDuplicates(const TPageKeyFormat& Format) {
  return (Format.Compression & CompressDuplicates) != 0;
}

bool KeepsTrailing(const TPageKeyFormat& Format) {
  return (Format.Compression & CompressTrailing) != 0;
}

// The sequence page revisions are taken from. Cursors of several sessions
// may change pages of different tables at once, so each thread takes a run
// of revisions from the sequence and hands them out one by one: every value
// is still given once in the process, and a change to a page costs no
// atomic read-modify-write (an insert revises every page on its path).
constexpr std::uint64_t RevisionRun = 4096;
std::atomic<std::uint64_t> NextRevisionRun{1};
// The thread's next revision and the end of its run; equal when it needs a
// new run.
thread_local std::uint64_t ThreadRevision = 0;
thread_local std::uint64_t ThreadRevisionEnd = 0;

// Key counts come from disk and may be damaged: sums of them wrap around
// instead of overflowing, and the B-tree's checks find the wrong total.
std::int32_t WrappingSum(std::int32_t A, std::int32_t B) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
}

}  // namespace

TPage::TPage(TIndexFile* Owner) : TBuffer(Owner), IndexFile(Owner) {
  ResizeSlots(0);
  Revise();
}

void TPage::Revise() {
  if (ThreadRevision == ThreadRevisionEnd) {
    ThreadRevision = NextRevisionRun.fetch_add(RevisionRun, std::memory_order_relaxed);
    ThreadRevisionEnd = ThreadRevision + RevisionRun;
  }
  Revision = ThreadRevision++;
}

int TPage::GetPageSize() const {
  return IndexFile->GetPageSize();
}

void TPage::Corrupt() const {
  IndexFile->CorruptError();
  std::abort();  // not reached: the corruption error always raises
}

void TPage::ResizeSlots(int Count) {
  ResizeFileBuffer(Count * GetSlotSize());
  NoteSlotBytes();
}

void TPage::SizeSlotsToFill(int Count) {
  Data.resize_for_overwrite(static_cast<std::size_t>(Count) * GetSlotSize());
  Capacity = static_cast<std::uint32_t>(Data.size());
  NoteSlotBytes();
}

void TPage::NoteSlotBytes() {
  // The base size is 16-bit; a compressed leaf's slots may take more, so the
  // slots are always addressed through Data.
  Size = static_cast<std::uint16_t>(
      std::min<std::size_t>(Data.size(), std::numeric_limits<std::uint16_t>::max()));
}

// --- Buffer operations ---------------------------------------------------------

void TPage::Copy(TBuffer* Other) {
  auto* Source = static_cast<TPage*>(Other);
  Modified = Source->Modified;
  Number = Source->Number;
  Data = Source->Data;
  Capacity = Source->Capacity;
  Size = Source->Size;
  Header = Source->Header;
  Format = Source->Format;
  Revision = Source->Revision;
}

void TPage::Initialize(std::uint8_t IndexPosition) {
  Header = TPageHeader{};
  Format = IndexFile->GetPageKeyFormat(IndexPosition);
  ResizeSlots(0);
  Modified = false;
  Revise();
}

void TPage::Read(char* Image) {
  const int PageSize = GetPageSize();
  IndexFile->DecipherImage(Image, PageSize);
  const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Image);
  Header = ReadPageHeader(Bytes);
  if (Header.PageType == PageFullTextData) {
    AllocateBuffer();
    std::memcpy(Data.data(), Bytes + PageHeaderSize, Data.size());
  } else {
    UnCompressPageData(Bytes + PageHeaderSize);
  }
  Modified = false;
  Revise();
}

void TPage::Write(char* Image) {
  const int PageSize = GetPageSize();
  auto* Bytes = reinterpret_cast<std::uint8_t*>(Image);
  std::memset(Bytes, 0, static_cast<std::size_t>(PageSize));
  if (Header.PageType == PageFullTextData) {
    const std::size_t Count =
        std::min<std::size_t>(Data.size(), static_cast<std::size_t>(GetPageBufferSize()));
    std::memcpy(Bytes + PageHeaderSize, Data.data(), Count);
  } else {
    CompressPageData(Bytes + PageHeaderSize);
  }
  WritePageHeader(Header, Bytes);
  IndexFile->EncipherImage(Image, PageSize);
  Modified = false;
}

void TPage::CompressPageData(std::uint8_t* Out) {
  const int Written = CompressEntries(Format, Header.PageType, Data.data(), Header.NumberOfKeys,
                                      Out, GetPageBufferSize());
  if (Written < 0) Corrupt();
  Header.CompressedSize = IsCompressedLeaf(Format, Header.PageType) ? Written : 0;
  Revise();
}

void TPage::UnCompressPageData(const std::uint8_t* In) {
  const int Count = Header.NumberOfKeys;
  const int Room = GetPageBufferSize();
  if (Count > 0) {
    // The fewest bytes an entry can take bound the key count before any
    // slot is allocated, so a damaged count cannot make a huge page.
    const int MaxShared = std::min<int>(Format.KeySize, 254);
    const int D =
        IsCompressedLeaf(Format, Header.PageType) && KeepsDuplicates(Format) ? MaxShared : 0;
    const int T = IsCompressedLeaf(Format, Header.PageType) && KeepsTrailing(Format)
                      ? std::min<int>(Format.KeySize - D, 254)
                      : 0;
    const int Smallest = PageEntrySize(Format, Header.PageType, D, T);
    if (Header.PageType > PageFullTextData || static_cast<std::int64_t>(Count) * Smallest > Room)
      Corrupt();
  }
  // The decode writes every byte of every slot (a bad page is dropped
  // whole), so the slots are not cleared first.
  SizeSlotsToFill(Count);
  int Fresh = -1;
  if (!UncompressEntries(Format, Header.PageType, In, Room, Count, Data.data(), &Fresh)) Corrupt();
  // The decode checked the stored counts against the keys as it went; only
  // a page whose counts are not the ones a write gives is counted again.
  if (Fresh >= 0) {
    Header.CompressedSize = IsCompressedLeaf(Format, Header.PageType) ? Fresh : 0;
  } else {
    RecalculateTotalCompressedSize();
  }
}

void TPage::AllocateBuffer() {
  // Exactly the page buffer, keeping what it holds: a page that held more
  // slots before must not take more than one page from an image.
  SetSize(std::max(GetPageBufferSize(), 0));
  Revise();
}

// --- Header fields ---------------------------------------------------------------

void TPage::SetPageType(std::uint8_t Value) {
  if (Header.PageType == Value) return;
  Header.PageType = Value;
  Modified = true;
  Revise();
}

void TPage::SetNumberOfKeys(std::uint16_t Value) {
  ResizeSlots(Value);
  Header.NumberOfKeys = Value;
  Modified = true;
  Revise();
}

void TPage::SetLeftNumber(std::int32_t Value) {
  if (Header.LeftNumber == Value) return;
  Header.LeftNumber = Value;
  Modified = true;
  Revise();
}

void TPage::SetRightNumber(std::int32_t Value) {
  if (Header.RightNumber == Value) return;
  Header.RightNumber = Value;
  Modified = true;
  Revise();
}

// --- Keys ------------------------------------------------------------------------

void TPage::UpdateKey(const char* Key, std::int32_t N) {
  std::memmove(Slot(N), Key, Format.KeySize);
  Modified = true;
  Revise();
}

char* TPage::OpenSlot(const char* Key, std::int32_t& Pos) {
  const int Count = Header.NumberOfKeys;
  if (Pos < 0 || Pos > Count || Count == std::numeric_limits<std::uint16_t>::max()) Corrupt();
  const int SlotSize = GetSlotSize();
  // A key taken from this page's own slots would move with the resize.
  std::vector<char> Own;
  const std::less<const char*> Before;
  if (!Before(Key, Data.data()) && Before(Key, Data.data() + Data.size())) {
    Own.assign(Key, Key + Format.KeySize);
    Key = Own.data();
  }
  // A page that takes keys one at a time is, as a rule, filled before it
  // splits: its slots take the room of a full page at once instead of
  // moving to fresh storage at every doubling on the way there (a
  // compressed leaf holding more goes on doubling).
  const auto Needed = static_cast<std::size_t>(Count + 1) * static_cast<std::size_t>(SlotSize);
  const auto FullPage = static_cast<std::size_t>(std::max(GetPageBufferSize(), 0));
  if (Needed > Data.capacity() && Data.capacity() < FullPage)
    Data.reserve(std::max(Needed, FullPage));
  // The slot added is written whole below (the slots after Pos move into
  // its bytes, the new one is cleared and takes the key), so it is not
  // cleared first: ascending keys add one at the end on every insert.
  SizeSlotsToFill(Count + 1);
  char* At = Data.data() + static_cast<std::ptrdiff_t>(Pos) * SlotSize;
  if (Pos < Count)
    std::memmove(At + SlotSize, At, static_cast<std::size_t>(Count - Pos) * SlotSize);
  std::memcpy(At, Key, Format.KeySize);
  // The record, count, duplicate and trailing bytes after the key: a fixed
  // run, cleared without a call.
  static_assert(PageSlotSize(0) == 10);
  std::memset(At + Format.KeySize, 0, static_cast<std::size_t>(PageSlotSize(0)));
  Header.NumberOfKeys = static_cast<std::uint16_t>(Count + 1);
  ++Pos;
  Modified = true;
  return At;
}

void TPage::InsertKey(const char* Key, std::int32_t& Pos) {
  OpenSlot(Key, Pos);
  Revise();
}

void TPage::InsertEntry(const char* Key, std::int32_t& Pos, std::int32_t Target,
                        std::int32_t Count) {
  auto* At = AsBytes(OpenSlot(Key, Pos));
  // What SetRecordNumber and SetLowerKeyCount would write into the slot
  // just opened; the compressed size's count takes the new revision.
  PutImageInt32(At, static_cast<std::size_t>(SlotRecordOffset(Format.KeySize)), Target);
  if (CountsKept())
    PutImageInt32(At, static_cast<std::size_t>(SlotCountOffset(Format.KeySize)), Count);
  CalculateCompressedSize(Pos, true);
}

void TPage::DeleteKey(std::int32_t& Pos) {
  const int Count = Header.NumberOfKeys;
  if (Pos < 1 || Pos > Count) Corrupt();
  const int SlotSize = GetSlotSize();
  char* At = Data.data() + static_cast<std::ptrdiff_t>(Pos - 1) * SlotSize;
  std::memmove(At, At + SlotSize, static_cast<std::size_t>(Count - Pos) * SlotSize);
  ResizeSlots(Count - 1);
  Header.NumberOfKeys = static_cast<std::uint16_t>(Count - 1);
  if (Pos > Header.NumberOfKeys) Pos = Header.NumberOfKeys;
  Modified = true;
  Revise();
}

void TPage::SetRecordNumber(std::int32_t N, std::int32_t Value) {
  if (Header.NumberOfKeys == 0) return;
  PutImageInt32(AsBytes(Slot(N)), static_cast<std::size_t>(SlotRecordOffset(Format.KeySize)),
                Value);
  Modified = true;
  Revise();
}

std::int32_t TPage::GetLowerKeyCount(std::int32_t N) {
  if (Header.NumberOfKeys == 0) return 0;
  if (!IsBranchPage(Header.PageType)) return 1;
  return GetImageInt32(AsBytes(Slot(N)), static_cast<std::size_t>(SlotCountOffset(Format.KeySize)));
}

void TPage::SetLowerKeyCount(std::int32_t N, std::int32_t Value) {
  if (Header.NumberOfKeys == 0 || !CountsKept()) return;
  PutImageInt32(AsBytes(Slot(N)), static_cast<std::size_t>(SlotCountOffset(Format.KeySize)), Value);
  Modified = true;
  Revise();
}

void TPage::IncLowerKeyCount(std::int32_t N) {
  if (Header.NumberOfKeys == 0 || !CountsKept()) return;
  // Every insert counts its key in each branch entry it passes: the slot
  // is found once for the read and the write.
  auto* Count = AsBytes(Slot(N)) + SlotCountOffset(Format.KeySize);
  PutImageInt32(Count, 0, WrappingSum(GetImageInt32(Count, 0), 1));
  Modified = true;
  Revise();
}

void TPage::DecLowerKeyCount(std::int32_t N) {
  if (Header.NumberOfKeys == 0 || !CountsKept()) return;
  SetLowerKeyCount(N, WrappingSum(GetLowerKeyCount(N), -1));
}

std::int32_t TPage::GetTotalLowerKeyCount() {
  if (!IsBranchPage(Header.PageType)) return Header.NumberOfKeys;
  return GetPageKeyCount(Header.NumberOfKeys + 1);
}

std::int32_t TPage::GetPageKeyCount(std::int32_t N) {
  if (!IsBranchPage(Header.PageType)) return N - 1;
  // Every descent that keeps a logical position sums a branch page's counts
  // up to its slot: the slots are checked once and then read in one pass.
  std::uint32_t Sum = 0;
  const int Last = std::min<int>(N - 1, Header.NumberOfKeys);
  if (Last < 1) return 0;
  const std::size_t Stride = static_cast<std::size_t>(GetSlotSize());
  if (static_cast<std::size_t>(Last) * Stride > Data.size()) Corrupt();
  const auto* Count =
      AsBytes(Data.data()) + static_cast<std::size_t>(SlotCountOffset(Format.KeySize));
  for (int i = 0; i < Last; ++i, Count += Stride) Sum += GetImageUInt32(Count, 0);
  return static_cast<std::int32_t>(Sum);
}

// --- Size rules ------------------------------------------------------------------

int TPage::GetMaximumKeys() const {
  return PageMaximumKeys(GetPageSize(), Format, Header.PageType);
}

std::uint8_t TPage::GetDuplicateByteCount(std::int32_t N) {
  return static_cast<std::uint8_t>(Slot(N)[SlotDuplicateOffset(Format.KeySize)]);
}

void TPage::SetDuplicateByteCount(std::int32_t N, std::uint8_t Value) {
  Slot(N)[SlotDuplicateOffset(Format.KeySize)] = static_cast<char>(Value);
  Revise();
}

std::uint8_t TPage::GetTrailingByteCount(std::int32_t N) {
  return static_cast<std::uint8_t>(Slot(N)[SlotTrailingOffset(Format.KeySize)]);
}

void TPage::SetTrailingByteCount(std::int32_t N, std::uint8_t Value) {
  Slot(N)[SlotTrailingOffset(Format.KeySize)] = static_cast<char>(Value);
  Revise();
}

int TPage::CalculateDuplicateByteCount(std::int32_t A, std::int32_t B) {
  if (A == 0) return 0;
  return KeyDuplicateCount(Format, GetKey(A), GetKey(B));
}

int TPage::CalculateTrailingByteCount(std::int32_t N, int D) {
  return KeyTrailingCount(Format, GetKey(N), D);
}

int TPage::EntrySizeOf(std::int32_t N) {
  return PageEntrySize(Format, Header.PageType, GetDuplicateByteCount(N), GetTrailingByteCount(N));
}

// Counts key N anew against key Prior (0: no prior key).
void TPage::RecountKey(std::int32_t N, std::int32_t PriorSlot) {
  const int D = KeepsDuplicates(Format) ? CalculateDuplicateByteCount(PriorSlot, N) : 0;
  const int T = KeepsTrailing(Format) ? CalculateTrailingByteCount(N, D) : 0;
  // The callers take the page's new revision once for all keys they count.
  char* At = Slot(N);
  At[SlotDuplicateOffset(Format.KeySize)] = static_cast<char>(D);
  At[SlotTrailingOffset(Format.KeySize)] = static_cast<char>(T);
}

void TPage::CalculateCompressedSize(std::int32_t N, bool Inserted) {
  Revise();
  if (!IsCompressedLeaf(Format, Header.PageType)) {
    Header.CompressedSize = 0;
    return;
  }
  const bool Chained = KeepsDuplicates(Format);  // the next key depends on this one
  const bool HasNext = N + 1 <= Header.NumberOfKeys;
  if (Inserted) {
    RecountKey(N, N - 1);
    Header.CompressedSize += EntrySizeOf(N);
    if (Chained && HasNext) {
      Header.CompressedSize -= EntrySizeOf(N + 1);
      RecountKey(N + 1, N);
      Header.CompressedSize += EntrySizeOf(N + 1);
    }
  } else {
    Header.CompressedSize -= EntrySizeOf(N);
    if (Chained && HasNext) {
      Header.CompressedSize -= EntrySizeOf(N + 1);
      RecountKey(N + 1, N - 1);
      Header.CompressedSize += EntrySizeOf(N + 1);
    }
  }
  Modified = true;
}

void TPage::RecalculateTotalCompressedSize() {
  Revise();
  if (!IsCompressedLeaf(Format, Header.PageType)) {
    Header.CompressedSize = 0;
    return;
  }
  // The counts are taken afresh: after keys moved between pages (a split
  // or a merge) the stored ones may belong to a former neighbour, and the
  // size must be what writing the page will produce.
  std::int32_t Sum = 0;
  for (int i = 1; i <= Header.NumberOfKeys; ++i) {
    RecountKey(i, i - 1);
    Sum += EntrySizeOf(i);
  }
  Header.CompressedSize = Sum;
}

}  // namespace vorlex
