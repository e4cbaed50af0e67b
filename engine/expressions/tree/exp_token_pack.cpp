// One node's record in the packed form of a tree: 19 items, each a 32-bit
// little-endian length followed by its bytes.
#include <algorithm>
#include <cstring>

#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

namespace {

// Turns one node into a flat record and back, leaving the walk over the tree to its caller.
// CopyToBuffer and CopyFromBuffer go through the same items in the same order, using Pack and
// Unpack, which move PackPosition or UnpackPosition past the item just handled. Child and argument
// links are stored as offsets, so the caller sets these before packing and has to restore the
// pointers after reading. Writing grows the caller's buffer, while reading works within a fixed
// size and gives -1 at the first item it refuses.
constexpr int kItemCount = 19;
// Applied on both sides: a longer name is cut when written, and a record that holds a longer one
// is refused when read.
constexpr std::int32_t kMaxFieldNameLength = 255;

// Shifting makes the record the same on hosts of either byte order: 258 in two bytes is written as
// 2, 1. Bits above the given width are dropped.
void PutLE(char* Target, std::uint64_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Target[i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
}

// The source is unsigned because a signed byte would be sign-extended on widening: 0x80 would also
// set all the higher bits of the result.
std::uint64_t GetLE(const unsigned char* Source, int Bytes) {
  std::uint64_t Value = 0;
  for (int i = 0; i < Bytes; ++i) Value |= static_cast<std::uint64_t>(Source[i]) << (8 * i);
  return Value;
}

// Writes an unsigned number as an item of Bytes bytes.
void PackNumber(TExpToken& Token, char*& Buffer, std::int32_t& Capacity, std::uint64_t Value,
                int Bytes) {
  // This scratch space limits Bytes to 8, as the one in UnpackNumber does.
  char Data[8];
  PutLE(Data, Value, Bytes);
  Token.Pack(Buffer, Capacity, Bytes, Data);
}

// Reads an item of exactly Bytes bytes as an unsigned number.
bool UnpackNumber(TExpToken& Token, const char* Buffer, std::int32_t BufferSize,
                  std::uint64_t& Value, int Bytes) {
  unsigned char Data[8];
  if (!Token.Unpack(Buffer, BufferSize, Data, Bytes)) return false;
  Value = GetLE(Data, Bytes);
  return true;
}

}  // namespace

void TExpToken::BeginPack(std::int32_t Offset) {
  PackPosition = Offset;
}

// Buffer and Capacity are references because growing can move the block. Earlier pointers into it
// are then stale, and Data must not point into it; PackPosition is an offset and stays valid.
void TExpToken::Pack(char*& Buffer, std::int32_t& Capacity, std::int32_t Length, const void* Data) {
  const std::int32_t Needed = PackPosition + Length + 4;
  if (Needed > Capacity) {
    // Grow geometrically so that packing a tree stays linear in its size.
    ResizeBuffer(std::max(Needed, Capacity + Capacity / 2), Buffer, Capacity, false);
  }
  PutLE(Buffer + PackPosition, static_cast<std::uint32_t>(Length), 4);
  // An empty item is just its length field, and Data may then be null.
  if (Length > 0) std::memcpy(Buffer + PackPosition + 4, Data, Length);
  PackPosition += Length + 4;
}

// Must follow CopyToBuffer item by item. The 19 length fields take 76 bytes and the fixed-width
// items 35, so a node without text, name and value needs 111; a five-letter field name and a
// 4-byte value make it 120.
std::int32_t TExpToken::GetTotalPackSize() const {
  return kItemCount * 4 + static_cast<std::int32_t>(TokenText.size()) + 1 + 1 + 1 +
         static_cast<std::int32_t>(std::min<std::size_t>(FieldName.size(), kMaxFieldNameLength)) +
         2 + 4 + std::max(DataSize, 0) + 1 + 4 + 5 * 1 + 4 * 4;
}

// Returns the offset just past the record. TableName, the estimates and the source position are
// not written, so they do not survive a round trip.
std::int32_t TExpToken::CopyToBuffer(char*& Buffer, std::int32_t& Capacity, std::int32_t Offset) {
  BeginPack(Offset);
  Pack(Buffer, Capacity, static_cast<std::int32_t>(TokenText.size()), TokenText.data());
  PackNumber(*this, Buffer, Capacity, TokenType, 1);
  PackNumber(*this, Buffer, Capacity, TokenOperator, 1);
  PackNumber(*this, Buffer, Capacity, OptimizeLevel, 1);
  Pack(Buffer, Capacity,
       static_cast<std::int32_t>(std::min<std::size_t>(FieldName.size(), kMaxFieldNameLength)),
       FieldName.data());
  PackNumber(*this, Buffer, Capacity, FieldNumber, 2);
  const std::int32_t Size = std::max(DataSize, 0);
  // The size goes out twice, here and as the length of the value item, and the reader insists that
  // the two agree.
  PackNumber(*this, Buffer, Capacity, static_cast<std::uint32_t>(Size), 4);
  // The value item always carries DataSize bytes; bytes the buffer lacks are zeros.
  if (Size <= ValueBufferSize) {
    Pack(Buffer, Capacity, Size, ValueData);
  } else {
    // With DataSize 1500 and a 1016-byte buffer, the 1016 stored bytes are followed by 484 zeros.
    std::vector<char> Value(Size, 0);
    if (ValueBufferSize > 0) std::memcpy(Value.data(), ValueData, ValueBufferSize);
    Pack(Buffer, Capacity, Size, Value.data());
  }
  PackNumber(*this, Buffer, Capacity, ValueIsNull ? 1 : 0, 1);
  PackNumber(*this, Buffer, Capacity, static_cast<std::uint32_t>(PartialLength), 4);
  PackNumber(*this, Buffer, Capacity, CaseInsensitive ? 1 : 0, 1);
  PackNumber(*this, Buffer, Capacity, Reserved, 1);
  PackNumber(*this, Buffer, Capacity, DataType, 1);
  PackNumber(*this, Buffer, Capacity, SubType, 1);
  PackNumber(*this, Buffer, Capacity, Scale, 1);
  PackNumber(*this, Buffer, Capacity, static_cast<std::uint32_t>(PackLeftOffset), 4);
  PackNumber(*this, Buffer, Capacity, static_cast<std::uint32_t>(PackRightOffset), 4);
  PackNumber(*this, Buffer, Capacity, static_cast<std::uint32_t>(Arguments.size()), 4);
  PackNumber(*this, Buffer, Capacity, static_cast<std::uint32_t>(PackArgumentsOffset), 4);
  return PackPosition;
}

void TExpToken::BeginUnpack(std::int32_t Offset) {
  UnpackPosition = Offset;
}

std::int32_t TExpToken::GetUnpackSize(const char* Buffer, std::int32_t BufferSize) const {
  if (UnpackPosition < 0 || BufferSize - UnpackPosition < 4) return -1;
  const std::uint64_t Length =
      GetLE(reinterpret_cast<const unsigned char*>(Buffer) + UnpackPosition, 4);
  // Compared as an unsigned 64-bit number, so a huge length cannot turn negative and pass. With
  // BufferSize 100 and position 90, six bytes follow the length field: 6 is accepted, 7 gives -1.
  if (Length > static_cast<std::uint64_t>(BufferSize - UnpackPosition - 4)) return -1;
  return static_cast<std::int32_t>(Length);
}

bool TExpToken::Unpack(const char* Buffer, std::int32_t BufferSize, void* Destination,
                       std::int32_t Length) {
  // Length must not be negative, or it could equal the -1 of a failed size check. On failure the
  // position does not move.
  if (GetUnpackSize(Buffer, BufferSize) != Length) return false;
  if (Length > 0) std::memcpy(Destination, Buffer + UnpackPosition + 4, Length);
  UnpackPosition += Length + 4;
  return true;
}

// After -1 the node is partly overwritten and should be discarded.
std::int32_t TExpToken::CopyFromBuffer(const char* Buffer, std::int32_t BufferSize,
                                       std::int32_t Offset) {
  BeginUnpack(Offset);
  std::uint64_t Number = 0;

  const std::int32_t TextLength = GetUnpackSize(Buffer, BufferSize);
  if (TextLength < 0) return -1;
  TokenText.assign(static_cast<std::size_t>(TextLength), '\0');
  if (!Unpack(Buffer, BufferSize, TokenText.data(), TextLength)) return -1;

  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1)) return -1;
  TokenType = static_cast<TExpTokenType>(Number);
  // The bound is checked before the cast, so TokenOperator stays a valid index for the operator
  // name table.
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1) || Number >= ExpOperatorCount) return -1;
  TokenOperator = static_cast<TExpOperator>(Number);
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1) || Number > olFull) return -1;
  OptimizeLevel = static_cast<TOptimizeLevel>(Number);

  const std::int32_t NameLength = GetUnpackSize(Buffer, BufferSize);
  if (NameLength < 0 || NameLength > kMaxFieldNameLength) return -1;
  FieldName.assign(static_cast<std::size_t>(NameLength), '\0');
  if (!Unpack(Buffer, BufferSize, FieldName.data(), NameLength)) return -1;

  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 2)) return -1;
  FieldNumber = static_cast<std::uint16_t>(Number);
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 4)) return -1;
  const std::int32_t Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(Number));
  // The value item follows with exactly that many bytes; check before allocating.
  if (Size < 0 || GetUnpackSize(Buffer, BufferSize) != Size) return -1;
  SetDataSize(Size);
  if (Size > 0 && !Unpack(Buffer, BufferSize, ValueData, Size)) return -1;
  // An empty value still has a length field, which must be consumed or the following items would
  // be read four bytes too early.
  if (Size == 0 && !Unpack(Buffer, BufferSize, nullptr, 0)) return -1;

  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1) || Number > 1) return -1;
  ValueIsNull = Number != 0;
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 4)) return -1;
  // The casts restore the sign: -1 is packed as 0xFFFFFFFF and comes back as -1.
  PartialLength = static_cast<std::int32_t>(static_cast<std::uint32_t>(Number));
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1) || Number > 1) return -1;
  CaseInsensitive = Number != 0;
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1)) return -1;
  Reserved = static_cast<std::uint8_t>(Number);
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1)) return -1;
  DataType = static_cast<std::uint8_t>(Number);
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1)) return -1;
  SubType = static_cast<std::uint8_t>(Number);
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 1)) return -1;
  Scale = static_cast<std::uint8_t>(Number);

  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 4)) return -1;
  // Offsets are kept as read, so code that follows them has to check them against the buffer.
  PackLeftOffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(Number));
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 4)) return -1;
  PackRightOffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(Number));
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 4)) return -1;
  const std::int32_t Count = static_cast<std::int32_t>(static_cast<std::uint32_t>(Number));
  if (!UnpackNumber(*this, Buffer, BufferSize, Number, 4)) return -1;
  PackArgumentsOffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(Number));
  // Every argument needs a record of its own: a count the rest of the buffer
  // cannot hold, or arguments without their records, is damage and must not
  // size the list.
  if (Count < 0 || (Count > 0 && PackArgumentsOffset == 0) ||
      Count > (BufferSize - UnpackPosition) / (kItemCount * 4)) {
    // The limit uses the 76 bytes of length fields as the least a record can take: with 760 bytes
    // left, 10 arguments pass and 11 fail.
    return -1;
  }
  // The slots stay null until the caller has read the argument records and linked them.
  Arguments.assign(PackArgumentsOffset != 0 ? static_cast<std::size_t>(Count) : 0, nullptr);
  return UnpackPosition;
}

}  // namespace vorlex
