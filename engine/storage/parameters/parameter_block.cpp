/*
 * Keeps a flat buffer of value slots in step with a list of definitions, whose offsets are the
 * only way to find a slot. Plain values are copied into their slots, while BLOB bytes go to the
 * parameter value registry and leave just a length and an id behind. The ids to give back are
 * tracked apart from the slots, so overwriting or nulling a slot releases nothing until Clear
 * runs.
 */
#include "engine/storage/parameters/parameter_block.h"

#include <cstring>
#include <utility>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

bool IsBlobParameter(const TFieldDefinition& Definition) {
  return Definition.DataType == VORLEX_TYPE_BLOB;
}

std::size_t ParameterSlotSize(const TFieldDefinition& Definition) {
  return std::size_t{Definition.PhysicalSize} + 1;
}

TParameterBlock::TParameterBlock(TParameterBlock&& Other) noexcept
    : FDefinitions(std::move(Other.FDefinitions)),
      FValues(std::move(Other.FValues)),
      FOwnedBlobs(std::move(Other.FOwnedBlobs)) {
  Other.FDefinitions.clear();
  Other.FValues.clear();
  // An id must have one owner: left here, it would be unregistered by Other's destructor while
  // this block's slots still name it.
  Other.FOwnedBlobs.clear();
}

TParameterBlock& TParameterBlock::operator=(TParameterBlock&& Other) noexcept {
  if (this != &Other) {
    // Gives back the ids this block owns before the list that records them is overwritten.
    Clear();
    FDefinitions = std::move(Other.FDefinitions);
    FValues = std::move(Other.FValues);
    FOwnedBlobs = std::move(Other.FOwnedBlobs);
    Other.FDefinitions.clear();
    Other.FValues.clear();
    Other.FOwnedBlobs.clear();
  }
  return *this;
}

std::size_t TParameterBlock::Add(TFieldDefinition Definition) {
  if (FDefinitions.size() >= MaxParameterCount) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  if (IsBlobParameter(Definition)) Definition.PhysicalSize = ParameterBlobSize;
  const std::size_t Offset = FValues.size();
  // Offsets are 16 bits wide, so the whole buffer must stay within 65,535 bytes. Two BLOBs take 9
  // bytes each: offsets 0 and 9, buffer size 18.
  if (Offset + ParameterSlotSize(Definition) > 0xFFFF) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  Definition.Offset = static_cast<std::uint16_t>(Offset);
  FValues.resize(Offset + ParameterSlotSize(Definition), 0);
  FDefinitions.push_back(std::move(Definition));
  return FDefinitions.size() - 1;
}

char* TParameterBlock::Slot(std::size_t Index) {
  return FValues.data() + FDefinitions.at(Index).Offset;
}

const char* TParameterBlock::Slot(std::size_t Index) const {
  return FValues.data() + FDefinitions.at(Index).Offset;
}

void TParameterBlock::SetValue(std::size_t Index, const void* Bytes, std::size_t Size) {
  const std::size_t Room = FDefinitions.at(Index).PhysicalSize;
  char* At = Slot(Index);
  std::memset(At + 1, 0, Room);
  // Longer input is cut without an error. With a PhysicalSize of 4, 2 bytes are followed by two
  // zeros, and 6 bytes lose their last two.
  if (Size > 0) std::memcpy(At + 1, Bytes, Size < Room ? Size : Room);
  At[0] = 1;
}

void TParameterBlock::SetNull(std::size_t Index) {
  char* At = Slot(Index);
  std::memset(At, 0, ParameterSlotSize(FDefinitions.at(Index)));
}

bool TParameterBlock::IsNull(std::size_t Index) const {
  return Slot(Index)[0] != 1;
}

const char* TParameterBlock::Value(std::size_t Index) const {
  return Slot(Index) + 1;
}

void TParameterBlock::SetBlob(std::size_t Index, const std::string& Bytes) {
  char* At = Slot(Index);
  // The slot was looked up first, so a bad index throws before anything is registered. AdoptBlob
  // leaves the null flag alone, hence the separate step below.
  AdoptBlob(Index, static_cast<std::uint32_t>(Bytes.size()), RegisterParameterValue(Bytes));
  At[0] = 1;
}

void TParameterBlock::AdoptBlob(std::size_t Index, std::uint32_t Length, std::uint32_t Id) {
  // Recorded before the index is checked, so Clear still releases the id if the lookup throws.
  FOwnedBlobs.push_back(Id);
  char* At = Slot(Index) + 1;
  std::memcpy(At, &Length, 4);
  std::memcpy(At + 4, &Id, 4);
}

bool TParameterBlock::GetBlob(std::size_t Index, std::string& Bytes) const {
  Bytes.clear();
  const char* At = Value(Index);
  std::uint32_t Length = 0, Id = 0;
  std::memcpy(&Length, At, 4);
  std::memcpy(&Id, At + 4, 4);
  // A zero length needs no registry entry, so a slot that SetNull cleared also yields empty bytes
  // and true; only IsNull tells the two apart.
  if (Length == 0) return true;
  return LookupParameterValue(Id, Bytes) && Bytes.size() == Length;
}

void TParameterBlock::Assign(std::vector<TFieldDefinition> Definitions, std::vector<char> Values) {
  // Ids already present in Values are not owned by the block. AdoptBlob has to follow Assign,
  // because this Clear would unregister ids adopted earlier.
  Clear();
  FDefinitions = std::move(Definitions);
  FValues = std::move(Values);
}

void TParameterBlock::Clear() {
  for (const std::uint32_t Id : FOwnedBlobs) UnregisterParameterValue(Id);
  FOwnedBlobs.clear();
  FDefinitions.clear();
  FValues.clear();
}

}  // namespace vorlex
