// The value buffer of an expression node as the stored bytes of its value:
// the one place that reads text out of it and writes fixed-size values and
// NULL into it. Every access stays inside the node's value buffer: a node
// whose buffer is too small for the value (one released by a data size of 0)
// takes no write and gives no bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/values/value_bytes.h"

namespace vorlex {

// The node's value bytes when its buffer holds at least Count of them; null
// otherwise. Inline: the operators read and write every operand through it
// for every record a filter judges.
inline unsigned char* NodeValueBytes(TExpToken& Node, std::size_t Count) {
  if (Node.ValueData == nullptr || Node.ValueBufferSize < 0 ||
      static_cast<std::size_t>(Node.ValueBufferSize) < Count)
    return nullptr;
  return reinterpret_cast<unsigned char*>(Node.ValueData);
}
inline const unsigned char* NodeValueBytes(const TExpToken& Node, std::size_t Count) {
  return NodeValueBytes(const_cast<TExpToken&>(Node), Count);
}

// Writes the low Count bytes (at most 8) of Value into the node's value,
// least significant first; no write when the buffer is smaller than Count.
inline void WriteNodeValue(TExpToken& Node, std::uint64_t Value, std::size_t Count) {
  if (unsigned char* Bytes = NodeValueBytes(Node, Count))
    value_bytes::WriteUnsigned(Bytes, Value, Count);
}

// The NUL-terminated text of the node's value, never read beyond its buffer
// (the whole buffer when it holds no NUL).
std::string_view NodeText(const TExpToken& Node);

// Zeroes the node's DataSize bytes within its buffer.
void ZeroNodeValue(TExpToken& Node);
// Makes the node NULL with zeroed data.
void SetNodeNullZeroed(TExpToken& Node);

}  // namespace vorlex
