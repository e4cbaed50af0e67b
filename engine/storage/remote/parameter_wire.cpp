/*
 * Writes a parameter block as frame items and rebuilds it on the other side. Unpacking first
 * checks the definitions and slots in local vectors and hands them to the block only when all of
 * them fit, so a malformed frame leaves the block cleared. BLOB bytes travel beside their slots
 * and are registered anew by the receiver.
 */
#include "engine/storage/remote/parameter_wire.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/storage/parameters/parameter_block.h"
#include "engine/storage/remote/frame_codec.h"

namespace vorlex {

namespace {

// Uses the same error code as a reply whose payload does not inflate.
[[noreturn]] void Malformed() {
  RaiseEngineError(VORLEX_UNCOMPRESS);
}

// A BLOB slot is 9 bytes: null flag at 0, length at 1 to 4, registry id at 5 to 8. The length is
// copied out because it is not aligned.
std::uint32_t BlobLength(const char* Slot) {
  std::uint32_t Length = 0;
  std::memcpy(&Length, Slot + 1, 4);
  return Length;
}

}  // namespace

void PackParameters(TFramePacker& Frame, const TParameterBlock& Block) {
  if (Block.Values().empty()) {
    Frame.PackValue<std::uint16_t>(0);
    return;
  }
  Frame.PackValue<std::uint16_t>(Block.Count());
  TFieldDefinitionImage Image{};
  for (const TFieldDefinition& Definition : Block.Definitions()) {
    WriteFieldDefinition(Definition, Image.data());
    Frame.Pack(Image.data(), FieldDefinitionSize);
  }
  std::vector<char> Slot;
  std::string Bytes;
  for (std::size_t Index = 0; Index < Block.Count(); ++Index) {
    const TFieldDefinition& Definition = Block.Definition(Index);
    const char* At = Block.Values().data() + Definition.Offset;
    // Works on a copy, so clearing the id below leaves the block's own slot intact.
    Slot.assign(At, At + ParameterSlotSize(Definition));
    if (!IsBlobParameter(Definition)) {
      Frame.Pack(Slot.data(), static_cast<std::uint32_t>(Slot.size()));
      continue;
    }
    // The receiver registers its own copy: no id of this process travels.
    std::memset(Slot.data() + 5, 0, 4);
    // Earlier items are already in the frame when this raises, so the frame must not be sent.
    if (!Block.GetBlob(Index, Bytes)) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
    Frame.Pack(Slot.data(), static_cast<std::uint32_t>(Slot.size()));
    Frame.Pack(Bytes.data(), static_cast<std::uint32_t>(Bytes.size()));
  }
}

void UnpackParameters(TFrameUnpacker& Frame, TParameterBlock& Block) {
  Block.Clear();
  const auto Count = Frame.UnpackValue<std::uint16_t>();
  if (Count > MaxParameterCount) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  std::vector<TFieldDefinition> Definitions;
  Definitions.reserve(Count);
  std::size_t BufferSize = 0;
  for (std::uint16_t Index = 0; Index < Count; ++Index) {
    const std::uint8_t* Image = nullptr;
    if (Frame.UnpackView(Image) != FieldDefinitionSize) Malformed();
    Definitions.push_back(ReadFieldDefinition(Image));
    const TFieldDefinition& Definition = Definitions.back();
    // Holds the slot to the 9 bytes that BlobLength and the clearing of the id rely on.
    if (IsBlobParameter(Definition) && Definition.PhysicalSize != ParameterBlobSize) Malformed();
    // A 4-byte number and a BLOB need 5 + 9 = 14 bytes.
    BufferSize += ParameterSlotSize(Definition);
  }
  // Every slot arrives as an item of the frame: a buffer larger than what
  // is left of it cannot be filled.
  if (BufferSize > Frame.RemainingReplySize()) Malformed();
  std::vector<char> Values(BufferSize, 0);
  // BLOB bytes by value index, registered once the block holds its buffer.
  std::vector<std::pair<std::size_t, std::string>> Blobs;
  for (std::size_t Index = 0; Index < Definitions.size(); ++Index) {
    const TFieldDefinition& Definition = Definitions[Index];
    const std::size_t SlotSize = ParameterSlotSize(Definition);
    // Offset comes from the sender. In a buffer of 14 bytes a BLOB slot may start at 5 at the
    // latest. The sum is taken in size_t so that it does not wrap.
    if (std::size_t{Definition.Offset} + SlotSize > BufferSize) Malformed();
    const std::uint8_t* Item = nullptr;
    if (Frame.UnpackView(Item) != SlotSize) Malformed();
    char* Slot = Values.data() + Definition.Offset;
    std::memcpy(Slot, Item, SlotSize);
    if (!IsBlobParameter(Definition)) continue;
    const std::uint8_t* Bytes = nullptr;
    // The data item is read even for a length of 0, or the next slot would be read from the wrong
    // item.
    const std::uint32_t Length = Frame.UnpackView(Bytes);
    if (Length != BlobLength(Slot)) Malformed();
    std::memset(Slot + 5, 0, 4);
    // An empty BLOB is not registered: its slot keeps length 0 and id 0.
    if (Length > 0)
      Blobs.emplace_back(Index, std::string(reinterpret_cast<const char*>(Bytes), Length));
  }
  Block.Assign(std::move(Definitions), std::move(Values));
  for (const auto& [Index, Bytes] : Blobs) {
    Block.AdoptBlob(Index, static_cast<std::uint32_t>(Bytes.size()), RegisterParameterValue(Bytes));
  }
}

}  // namespace vorlex
