// The byte-level writing and reading of table streams: little-endian
// integers, length-prefixed names and the chunked output.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/cursor/streams/stream_format.h"

namespace vorlex {

namespace {

// Shifts the unsigned value rather than copying its memory, so the low byte comes first whatever
// the host's byte order: 0x1234 gives 34 12 in hex.
template <class T>
void Encode(T Value, std::uint8_t* Target) {
  using U = std::make_unsigned_t<T>;
  const U Bits = static_cast<U>(Value);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    Target[i] = static_cast<std::uint8_t>(Bits >> (8 * i));
}

template <class T>
T Decode(const std::uint8_t* Source) {
  using U = std::make_unsigned_t<T>;
  // Each byte is widened to U before the shift, since an int64 moves its top byte by 56 bits, more
  // than an int can hold.
  U Bits = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    Bits |= static_cast<U>(static_cast<U>(Source[i]) << (8 * i));
  return static_cast<T>(Bits);
}

}  // namespace

// --- Writer ------------------------------------------------------------------------

void TStreamWriter::PutBytes(const void* Data, std::size_t Count) {
  // Keeps Chunk within StreamChunkSize; a chunk that is exactly full stays until the next bytes or
  // Finish.
  if (Chunk.size() + Count > StreamChunkSize) FlushChunk();
  // A block larger than a whole chunk bypasses Chunk. The flush inside PutLarge keeps it behind
  // the bytes written earlier.
  if (Count > StreamChunkSize) {
    PutLarge(Data, Count);
    return;
  }
  const auto* Bytes = static_cast<const std::uint8_t*>(Data);
  Chunk.insert(Chunk.end(), Bytes, Bytes + Count);
}

template <class T>
void TStreamWriter::PutLittleEndian(T Value) {
  std::uint8_t Bytes[sizeof(T)];
  Encode(Value, Bytes);
  PutBytes(Bytes, sizeof Bytes);
}

// The template body is visible only here, so a further integer type needs its own line or callers
// fail to link.
template void TStreamWriter::PutLittleEndian(std::int16_t);
template void TStreamWriter::PutLittleEndian(std::uint16_t);
template void TStreamWriter::PutLittleEndian(std::int32_t);
template void TStreamWriter::PutLittleEndian(std::int64_t);

void TStreamWriter::PutShortString(const std::string& Text) {
  // The length must fit its one-byte prefix: a 300-byte text is cut to its first 255 bytes without
  // an error.
  const std::size_t Length = std::min<std::size_t>(Text.size(), 255);
  PutUInt8(static_cast<std::uint8_t>(Length));
  PutBytes(Text.data(), Length);
}

void TStreamWriter::PutLarge(const void* Data, std::size_t Count) {
  FlushChunk();
  const auto* Bytes = static_cast<const std::uint8_t*>(Data);
  Output.insert(Output.end(), Bytes, Bytes + Count);
}

std::vector<std::uint8_t> TStreamWriter::Finish() {
  FlushChunk();
  std::vector<std::uint8_t> Result;
  // The swap hands over the bytes without copying and leaves the writer empty.
  Result.swap(Output);
  return Result;
}

void TStreamWriter::FlushChunk() {
  Output.insert(Output.end(), Chunk.begin(), Chunk.end());
  Chunk.clear();
}

// --- Reader ------------------------------------------------------------------------

bool TStreamReader::GetBytes(void* Target, std::size_t Count) {
  // A failed read changes neither Target nor Position.
  if (GetRemaining() < Count) return false;
  if (Count > 0) std::memcpy(Target, Data + Position, Count);
  Position += Count;
  return true;
}

bool TStreamReader::Skip(std::size_t Count) {
  if (GetRemaining() < Count) return false;
  Position += Count;
  return true;
}

template <class T>
bool TStreamReader::GetLittleEndian(T& Value) {
  if (GetRemaining() < sizeof(T)) return false;
  Value = Decode<T>(Data + Position);
  Position += sizeof(T);
  return true;
}

template bool TStreamReader::GetLittleEndian(std::int16_t&);
template bool TStreamReader::GetLittleEndian(std::uint16_t&);
template bool TStreamReader::GetLittleEndian(std::int32_t&);
template bool TStreamReader::GetLittleEndian(std::int64_t&);

bool TStreamReader::GetShortString(std::string& Text) {
  if (GetRemaining() < 1) return false;
  const std::uint8_t Length = Data[Position];
  // The check above keeps this subtraction from wrapping below zero. A prefix of 5 with 3 bytes
  // left fails with Position still on the prefix.
  if (GetRemaining() - 1 < Length) return false;
  Text.assign(reinterpret_cast<const char*>(Data + Position + 1), Length);
  Position += 1u + Length;
  return true;
}

}  // namespace vorlex
