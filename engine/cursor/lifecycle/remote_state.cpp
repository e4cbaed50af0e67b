/*
 * Keeps one server reply in a buffer and hands out its items in order. Each item is a four-byte
 * length followed by that many bytes. A reply comes in by copy (SaveReply) or by ownership
 * (AdoptReply), and either one starts reading at the first item again. Every read passes through
 * LocalUnpackView, which checks the bounds and moves ReadPosition on.
 */
#include "engine/cursor/lifecycle/remote_state.h"

#include <cstring>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/remote/frame_codec.h"

namespace vorlex {

void TRemoteCursorState::SaveReply(const std::uint8_t* Payload, std::uint32_t Size) {
  if (Size > SavedCapacity) {
    Saved = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
    SavedCapacity = Size;
  }
  // An empty reply may come before any buffer exists, and memcpy must not be given a null pointer
  // even for 0 bytes.
  if (Size > 0) std::memcpy(Saved.get(), Payload, Size);
  SavedBegin = 0;
  SavedSize = Size;
  ReadPosition = 0;
}

void TRemoteCursorState::AdoptReply(std::unique_ptr<std::uint8_t[]> Bytes, std::uint32_t Begin,
                                    std::uint32_t Size) {
  Saved = std::move(Bytes);
  // Counts the bytes before Begin too, as a later SaveReply fills the buffer from its start: Begin
  // 16 and Size 100 give 116.
  SavedCapacity = Begin + Size;
  SavedBegin = Begin;
  SavedSize = Size;
  ReadPosition = 0;
}

void TRemoteCursorState::DropSavedReply() {
  // A buffer no larger than a connection keeps for its frames is kept for
  // the next reply; a larger one (an adopted large reply) is given back.
  if (SavedCapacity > FrameKeptBufferSize) {
    Saved.reset();
    SavedCapacity = 0;
  }
  SavedBegin = 0;
  SavedSize = 0;
  ReadPosition = 0;
}

// Bytes points into the saved buffer, so it holds only until the reply is replaced or dropped.
std::uint32_t TRemoteCursorState::LocalUnpackView(const std::uint8_t*& Bytes) {
  std::uint32_t Length = 0;
  if (RemainingLocalReplySize() < sizeof Length) RaiseEngineError(VORLEX_UNCOMPRESS, {});
  const std::uint8_t* At = Saved.get() + SavedBegin + ReadPosition;
  std::memcpy(&Length, At, sizeof Length);
  // Subtracting, where adding could wrap on a huge Length, is sound because 4 bytes are known to
  // remain. With 10 left, a Length of 6 fits and 7 raises.
  if (RemainingLocalReplySize() - sizeof Length < Length) RaiseEngineError(VORLEX_UNCOMPRESS, {});
  Bytes = At + sizeof Length;
  ReadPosition += static_cast<std::uint32_t>(sizeof Length) + Length;
  return Length;
}

std::uint32_t TRemoteCursorState::LocalUnpack(void* Destination, std::uint32_t Size) {
  const std::uint32_t Start = ReadPosition;
  const std::uint8_t* Bytes = nullptr;
  const std::uint32_t Length = LocalUnpackView(Bytes);
  if (Length > Size) {
    // The view has already moved past the item; going back lets the caller read it again with a
    // larger buffer.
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
