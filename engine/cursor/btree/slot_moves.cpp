// Moving runs of slots between two pages of one level, as splits, merges and
// rebalancing do: whole slots move between the uncompressed page copies and
// both pages count their compressed sizes afresh.
#include <cstring>
#include <vector>

#include "engine/cursor/btree/index_tree.h"

namespace vorlex {

namespace {

std::vector<char> SlotsOf(TPage* Page) {
  const std::size_t Bytes = static_cast<std::size_t>(Page->GetNumberOfKeys()) *
                            static_cast<std::size_t>(Page->GetSlotSize());
  std::vector<char> Out(Bytes);
  if (Bytes > 0) std::memcpy(Out.data(), Page->GetKey(1), Bytes);
  return Out;
}

void SetSlots(TPage* Page, const std::vector<char>& Slots) {
  const auto Count =
      static_cast<std::uint16_t>(Slots.size() / static_cast<std::size_t>(Page->GetSlotSize()));
  Page->SetNumberOfKeys(Count);
  if (Count > 0) std::memcpy(Page->GetKey(1), Slots.data(), Slots.size());
  Page->RecalculateTotalCompressedSize();
  Page->Modified = true;
}

}  // namespace

void TIndexTree::MoveSlots(TPage* Source, int From, int Count, TPage* Dest, int At) {
  if (Count <= 0) return;
  const auto SlotSize = static_cast<std::ptrdiff_t>(Source->GetSlotSize());
  std::vector<char> SourceSlots = SlotsOf(Source);
  std::vector<char> DestSlots = SlotsOf(Dest);
  const auto First = SourceSlots.begin() + (From - 1) * SlotSize;
  const auto Last = First + Count * SlotSize;
  DestSlots.insert(DestSlots.begin() + At * SlotSize, First, Last);
  SourceSlots.erase(First, Last);
  SetSlots(Source, SourceSlots);
  SetSlots(Dest, DestSlots);
}

}  // namespace vorlex
