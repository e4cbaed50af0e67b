#include "engine/expressions/tree/node_value.h"

#include <algorithm>
#include <cstring>

#include "engine/expressions/values/value_bytes.h"

namespace vorlex {

unsigned char* NodeValueBytes(TExpToken& Node, std::size_t Count) {
  if (Node.ValueData == nullptr || Node.ValueBufferSize < 0 ||
      static_cast<std::size_t>(Node.ValueBufferSize) < Count)
    return nullptr;
  return reinterpret_cast<unsigned char*>(Node.ValueData);
}

const unsigned char* NodeValueBytes(const TExpToken& Node, std::size_t Count) {
  return NodeValueBytes(const_cast<TExpToken&>(Node), Count);
}

void WriteNodeValue(TExpToken& Node, std::uint64_t Value, std::size_t Count) {
  if (unsigned char* Bytes = NodeValueBytes(Node, Count))
    value_bytes::WriteUnsigned(Bytes, Value, Count);
}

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
