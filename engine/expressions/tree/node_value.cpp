/*
 * Reads and clears the value bytes of an expression node. Its functions keep within
 * ValueBufferSize, so a node without a buffer gives empty text and takes no write.
 */
#include "engine/expressions/tree/node_value.h"

#include <algorithm>
#include <cstring>

namespace vorlex {

// The view points into the node's buffer and is good only while that stays unchanged.
std::string_view NodeText(const TExpToken& Node) {
  if (Node.ValueData == nullptr || Node.ValueBufferSize <= 0) return {};
  const std::size_t Room = static_cast<std::size_t>(Node.ValueBufferSize);
  const void* End = std::memchr(Node.ValueData, 0, Room);
  const std::size_t Length =
      End == nullptr ? Room
                     : static_cast<std::size_t>(static_cast<const char*>(End) - Node.ValueData);
  return {Node.ValueData, Length};
}

void ZeroNodeValue(TExpToken& Node) {
  const std::int32_t Count = std::min(Node.DataSize, Node.ValueBufferSize);
  if (Count > 0 && Node.ValueData != nullptr)
    std::memset(Node.ValueData, 0, static_cast<std::size_t>(Count));
}

void SetNodeNullZeroed(TExpToken& Node) {
  Node.ValueIsNull = true;
  ZeroNodeValue(Node);
}

}  // namespace vorlex
