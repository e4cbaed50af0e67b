#include "engine/cursor/btree/ordered_page_fill.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/indexfile/page.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

namespace {

// The compression counts of one entry against the key before it.
struct TEntryCounts {
  std::uint8_t Duplicates = 0;
  std::uint8_t Trailing = 0;
};

// How many of the entries a page of this type takes, with the counts of
// each taken entry of a compressed leaf in Counted and the bytes all of
// them but the last take in SizeBeforeLast. A compressed leaf is full when
// the next entry, counted against the key before it, would overflow its
// buffer; any other page at its most keys. A single entry too large for the
// page stays alone on it.
std::size_t EntriesThatFit(const TPage& Page, const char* Keys, std::size_t Available,
                           std::vector<TEntryCounts>& Counted, int& SizeBeforeLast) {
  const TPageKeyFormat& Format = Page.Format;
  const std::uint8_t Type = Page.GetPageType();
  const std::size_t Most =
      std::min<std::size_t>(Available, std::numeric_limits<std::uint16_t>::max());
  SizeBeforeLast = 0;
  if (!IsCompressedLeaf(Format, Type)) {
    const int MostKeys = PageMaximumKeys(Page.GetPageSize(), Format, Type);
    return std::min<std::size_t>(Most, static_cast<std::size_t>(std::max(MostKeys, 1)));
  }
  Counted.reserve(std::min<std::size_t>(Most, static_cast<std::size_t>(Page.GetPageBufferSize())));
  const bool Duplicates = (Format.Compression & CompressDuplicates) != 0;
  const bool Trailing = (Format.Compression & CompressTrailing) != 0;
  const int Room = Page.GetPageBufferSize();
  const std::size_t Length = Format.KeySize;
  int Size = 0;
  int Last = 0;
  std::size_t Taken = 0;
  const char* Prior = nullptr;
  for (; Taken < Most; ++Taken) {
    const char* Key = Keys + Taken * Length;
    const int D = Duplicates ? KeyDuplicateCount(Format, Prior, Key) : 0;
    const int T = Trailing ? KeyTrailingCount(Format, Key, D) : 0;
    const int Entry = PageEntrySize(Format, Type, D, T);
    if (Taken > 0 && Size + Entry > Room) break;
    Size += Entry;
    Last = Entry;
    Counted.push_back({static_cast<std::uint8_t>(D), static_cast<std::uint8_t>(T)});
    Prior = Key;
  }
  SizeBeforeLast = Size - Last;
  return Taken;
}

}  // namespace

std::size_t FillPageInOrder(TPage& Page, const char* Keys, const std::int32_t* Targets,
                            const std::int32_t* Counts, std::size_t Available) {
  std::vector<TEntryCounts> Counted;
  int SizeBeforeLast = 0;
  const std::size_t Taken = EntriesThatFit(Page, Keys, Available, Counted, SizeBeforeLast);
  const int Length = Page.Format.KeySize;
  const bool KeepsCounts = IsBranchPage(Page.GetPageType()) && !Page.Format.NoKeyStatistics;
  // New slots come zeroed: what a slot does not set here stays 0, as an
  // inserted slot's does.
  Page.SetNumberOfKeys(static_cast<std::uint16_t>(Taken));
  auto* Slot = reinterpret_cast<std::uint8_t*>(Page.GetKey(1));
  const auto Stride = static_cast<std::size_t>(Page.GetSlotSize());
  for (std::size_t I = 0; I < Taken; ++I, Slot += Stride) {
    std::memcpy(Slot, Keys + I * static_cast<std::size_t>(Length),
                static_cast<std::size_t>(Length));
    PutImageInt32(Slot, static_cast<std::size_t>(SlotRecordOffset(Length)), Targets[I]);
    if (KeepsCounts)
      PutImageInt32(Slot, static_cast<std::size_t>(SlotCountOffset(Length)), Counts[I]);
    if (I < Counted.size()) {
      Slot[SlotDuplicateOffset(Length)] = Counted[I].Duplicates;
      Slot[SlotTrailingOffset(Length)] = Counted[I].Trailing;
    }
  }
  // The size of every entry but the last, which the page counts itself as
  // the one inserted last (a page that is no compressed leaf keeps no
  // size); that also takes the page's new revision for the slot bytes
  // written above.
  Page.Header.CompressedSize = SizeBeforeLast;
  Page.CalculateCompressedSize(static_cast<std::int32_t>(Taken), true);
  return Taken;
}

}  // namespace vorlex
