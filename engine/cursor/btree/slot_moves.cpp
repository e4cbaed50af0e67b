// Moving runs of slots between two pages of one level, as splits, merges and
// rebalancing do: whole slots move between the uncompressed page copies in
// place (each page keeps its own buffer) and both pages count their
// compressed sizes afresh.
#include <cstring>

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

void TIndexTree::MoveSlots(TPage* Source, int From, int Count, TPage* Dest, int At) {
  if (Count <= 0) return;
  const int SourceKeys = Source->GetNumberOfKeys();
  const int DestKeys = Dest->GetNumberOfKeys();
  if (From < 1 || From - 1 + Count > SourceKeys || At < 0 || At > DestKeys) RaiseIndexCorrupt();
  const auto SlotSize = static_cast<std::size_t>(Source->GetSlotSize());
  // The destination opens a gap at At and takes the run into it.
  Dest->SetNumberOfKeys(static_cast<std::uint16_t>(DestKeys + Count));
  char* DestSlots = Dest->GetKey(1);
  std::memmove(DestSlots + static_cast<std::size_t>(At + Count) * SlotSize,
               DestSlots + static_cast<std::size_t>(At) * SlotSize,
               static_cast<std::size_t>(DestKeys - At) * SlotSize);
  char* SourceSlots = Source->GetKey(1);
  std::memcpy(DestSlots + static_cast<std::size_t>(At) * SlotSize,
              SourceSlots + static_cast<std::size_t>(From - 1) * SlotSize,
              static_cast<std::size_t>(Count) * SlotSize);
  // The source closes its gap.
  std::memmove(SourceSlots + static_cast<std::size_t>(From - 1) * SlotSize,
               SourceSlots + static_cast<std::size_t>(From - 1 + Count) * SlotSize,
               static_cast<std::size_t>(SourceKeys - (From - 1 + Count)) * SlotSize);
  Source->SetNumberOfKeys(static_cast<std::uint16_t>(SourceKeys - Count));
  Source->RecalculateTotalCompressedSize();
  Dest->RecalculateTotalCompressedSize();
  Source->Modified = true;
  Dest->Modified = true;
}

}  // namespace vorlex
