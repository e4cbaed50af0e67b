#include "engine/cursor/lifecycle/remote_state.h"

#include <cstring>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"

namespace vorlex {

void TRemoteCursorState::SaveReply(const std::uint8_t* Payload, std::uint32_t Size) {
  Saved.assign(Payload, Payload + Size);
  ReadPosition = 0;
}

void TRemoteCursorState::DropSavedReply() {
  Saved.clear();
  ReadPosition = 0;
}

std::uint32_t TRemoteCursorState::LocalUnpackView(const std::uint8_t*& Bytes) {
  std::uint32_t Length = 0;
  if (RemainingLocalReplySize() < sizeof Length) RaiseEngineError(VORLEX_UNCOMPRESS, {});
  std::memcpy(&Length, Saved.data() + ReadPosition, sizeof Length);
  if (RemainingLocalReplySize() - sizeof Length < Length) RaiseEngineError(VORLEX_UNCOMPRESS, {});
  Bytes = Saved.data() + ReadPosition + sizeof Length;
  ReadPosition += static_cast<std::uint32_t>(sizeof Length) + Length;
  return Length;
}

std::uint32_t TRemoteCursorState::LocalUnpack(void* Destination, std::uint32_t Size) {
  const std::uint32_t Start = ReadPosition;
  const std::uint8_t* Bytes = nullptr;
  const std::uint32_t Length = LocalUnpackView(Bytes);
  if (Length > Size) {
    ReadPosition = Start;
    RaiseEngineError(VORLEX_UNCOMPRESS, {});
  }
  if (Length > 0) std::memcpy(Destination, Bytes, Length);
  return Length;
}

void TRemoteCursorState::SkipLocalUnpack() {
  const std::uint8_t* Bytes = nullptr;
  LocalUnpackView(Bytes);
}

void TRemoteCursorState::Reset() {
  RecordNumber = 0;
  PhysicalNumber = 0;
  RecordCount = 0;
  Bookmark.clear();
  LastRequestCode = 0;
  DropSavedReply();
}

}  // namespace vorlex
