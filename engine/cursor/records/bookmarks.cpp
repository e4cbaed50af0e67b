// Bookmarks: the physical record number (4 bytes, little-endian) in
// physical order, else the key image of the current record over the key
// length. A remote cursor keeps the server cursor's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/records/cursor_records.h"
#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

// --- Bookmarks ----------------------------------------------------------------------------------

std::uint16_t TCursorRecords::GetBookmarkSize() const {
  return Tree.GetIsPhysicalNavigation() ? 4 : Tree.GetKeyLength();
}

void TCursorRecords::GetBookmark(char* Bookmark) {
  if (Identity.GetIsRemote()) {
    // The server cursor's bookmark, as its last reply carried it.
    const std::vector<char>& Remote = Identity.RemoteState().Bookmark;
    const std::size_t Size = GetBookmarkSize();
    std::memset(Bookmark, 0, Size);
    std::memcpy(Bookmark, Remote.data(), std::min(Size, Remote.size()));
    return;
  }
  if (Tree.GetIsPhysicalNavigation()) {
    PutImageInt32(reinterpret_cast<std::uint8_t*>(Bookmark), 0, Tree.GetPhysicalPosition());
    return;
  }
  const char* Key = Tree.GetKey();
  if (Key == nullptr)
    ClearBookmark(Bookmark);
  else
    std::memcpy(Bookmark, Key, Tree.GetKeyLength());
}

void TCursorRecords::ClearBookmark(char* Bookmark) const {
  std::memset(Bookmark, 0, GetBookmarkSize());
}

int TCursorRecords::CompareBookmarks(const char* A, const char* B) {
  if (Tree.GetIsPhysicalNavigation())
    return TIndexTree::CompareNumbers(GetImageInt32(reinterpret_cast<const std::uint8_t*>(A), 0),
                                      GetImageInt32(reinterpret_cast<const std::uint8_t*>(B), 0));
  return Tree.CompareKeys(A, B, Tree.GetKeyLength());
}

}  // namespace vorlex
