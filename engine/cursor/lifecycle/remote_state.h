// TRemoteCursorState: what a cursor of a remote session knows of the server
// cursor behind it. The position it reports is the server's, as the last
// cursor info carried it: record number, physical record number, record
// count and bookmark (the crack flags go to the cursor's tree). Next and
// prior reads are served from a saved reply of several records, read item
// by item with LocalUnpack; the last request code tells whether that reply
// still stands where the server cursor stands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlex {

class TRemoteCursorState {
 public:
  // --- The server cursor's position, from the last cursor info.
  std::int32_t RecordNumber = 0;
  std::int32_t PhysicalNumber = 0;
  std::int32_t RecordCount = 0;
  std::vector<char> Bookmark;
  // Set while an open reads a reply that arrived already (a statement's).
  bool AlreadyReplied = false;
  // The index position and crack flags the open reply named.
  std::uint8_t OpenIndexPosition = 0;
  bool OpenBOF = false;
  bool OpenEOF = false;

  // Records a next or prior read asks for per round trip (at least 1).
  std::int32_t RemoteReadAhead = 1;
  // The code of the last request that may have moved the server cursor or
  // changed its records (0 before the first).
  std::uint16_t LastRequestCode = 0;

  // --- The saved reply -----------------------------------------------------
  // Keeps a copy of a reply's items (Payload bytes, items back to back).
  void SaveReply(const std::uint8_t* Payload, std::uint32_t Size);
  // Keeps a reply's whole buffer instead of a copy (a large reply costs no
  // second buffer): its items are the Size bytes from Begin.
  void AdoptReply(std::unique_ptr<std::uint8_t[]> Bytes, std::uint32_t Begin, std::uint32_t Size);
  // Forgets the saved reply: the next read asks the server. A buffer larger
  // than a connection keeps for its frames is freed; a smaller one is kept
  // for the next reply.
  void DropSavedReply();
  // The next item into Destination (at most Size bytes); its length. 15002
  // when the item is longer than Size or runs past the saved bytes.
  std::uint32_t LocalUnpack(void* Destination, std::uint32_t Size);
  // The next item's bytes without copying; its length (15002 as above).
  std::uint32_t LocalUnpackView(const std::uint8_t*& Bytes);
  void SkipLocalUnpack();
  template <typename T>
  T LocalUnpackValue() {
    T Value{};
    LocalUnpack(&Value, sizeof Value);
    return Value;
  }
  std::uint32_t RemainingLocalReplySize() const { return SavedSize - ReadPosition; }

  // Forgets everything of the server cursor's state (a close).
  void Reset();

 private:
  // The saved items: SavedSize bytes from SavedBegin in a buffer of
  // SavedCapacity bytes.
  std::unique_ptr<std::uint8_t[]> Saved;
  std::uint32_t SavedCapacity = 0;
  std::uint32_t SavedBegin = 0;
  std::uint32_t SavedSize = 0;
  // Relative to SavedBegin.
  std::uint32_t ReadPosition = 0;
};

}  // namespace vorlex
