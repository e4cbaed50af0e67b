#include "engine/sql/statement/statement_parameters.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

std::uint32_t ReadUInt32(const char* Bytes) {
  const auto* Byte = reinterpret_cast<const unsigned char*>(Bytes);
  return static_cast<std::uint32_t>(Byte[0]) | (static_cast<std::uint32_t>(Byte[1]) << 8) |
         (static_cast<std::uint32_t>(Byte[2]) << 16) | (static_cast<std::uint32_t>(Byte[3]) << 24);
}

void SetValue(TExpToken* Marker, const char* Bytes, std::size_t Length, std::int32_t Size) {
  // Room for at least one byte, so that an empty value still has a buffer.
  const std::int32_t Room = std::max<std::int32_t>(Size, 1);
  // A prepared statement binds its values again and again into buffers of
  // the least capacity, which resizing would leave as they are.
  const bool Kept = Marker->ValueData != nullptr && Room <= MinValueBufferSize &&
                    Marker->ValueBufferSize == MinValueBufferSize;
  if (!Kept) Marker->ResizeValueBuffer(Room);
  Marker->DataSize = Size;
  // The value, then zeros up to the size: every byte of it written once.
  if (Length > 0) std::memcpy(Marker->ValueData, Bytes, Length);
  if (static_cast<std::size_t>(Room) > Length)
    std::memset(Marker->ValueData + Length, 0, static_cast<std::size_t>(Room) - Length);
}

}  // namespace

bool BindStatementParameters(const TQueryStatement& Statement,
                             const std::vector<TExpToken*>& Markers,
                             const TStatementParameters& Parameters) {
  bool Reshaped = false;
  const std::size_t Count = std::min<std::size_t>(Parameters.Count, Markers.size());
  if (Count > 0 && Parameters.Definitions == nullptr) {
    Statement.ExecuteError("The parameter block has no definitions");
  }
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const TFieldDefinition& Definition = Parameters.Definitions[Index];
    TExpToken* Marker = Markers[Index];
    // Read once: the stores into the marker below could otherwise be taken
    // to change the definition's bytes.
    const std::uint8_t DataType = Definition.DataType;
    const std::uint8_t SubType = Definition.SubType;
    const std::uint16_t PhysicalSize = Definition.PhysicalSize;
    const std::size_t Offset = Definition.Offset;
    const bool IsBlob = DataType == VORLEX_TYPE_BLOB;
    // The null-flag byte, then the value or the BLOB's length and id.
    const std::size_t ValueBytes = IsBlob ? 8 : PhysicalSize;
    if (Parameters.Buffer == nullptr || Offset + 1 + ValueBytes > Parameters.BufferSize) {
      Statement.ExecuteError("Parameter " + std::to_string(Index + 1) +
                             " lies outside the parameter buffer");
    }
    const char* Value = Parameters.Buffer + Offset + 1;
    const bool IsNull = Parameters.Buffer[Offset] != 1;
    // What the marker's verification depends on besides its bytes.
    Reshaped |= Marker->DataType != DataType;
    Reshaped |= Marker->SubType != SubType;
    Reshaped |= Marker->ValueIsNull != IsNull;
    Marker->DataType = DataType;
    Marker->SubType = SubType;
    Marker->ValueIsNull = IsNull;
    if (!IsBlob) {
      const std::uint8_t Scale = Definition.PhysicalDecimals;
      Reshaped |= Marker->Scale != Scale;
      Reshaped |= Marker->DataSize != PhysicalSize;
      Marker->Scale = Scale;
      SetValue(Marker, Value, PhysicalSize, PhysicalSize);
      continue;
    }
    // A BLOB's bytes are looked up by id, and its size follows them.
    Reshaped = true;
    Marker->Scale = 0;
    const bool IsMemo = SubType == VORLEX_SUBTYPE_MEMO;
    if (IsNull) {
      SetValue(Marker, nullptr, 0, IsMemo ? 1 : 0);
      continue;
    }
    const std::uint32_t Length = ReadUInt32(Value);
    std::string Bytes;
    if (Length > 0 && (!LookupParameterValue(ReadUInt32(Value + 4), Bytes) ||
                       Bytes.size() < Length || Length >= 0x7FFFFFFFu)) {
      Statement.ExecuteError("Invalid BLOB value for parameter " + std::to_string(Index + 1));
    }
    // A memo's value ends with a zero byte.
    const auto Size = static_cast<std::int32_t>(IsMemo ? Length + 1 : Length);
    SetValue(Marker, Bytes.data(), Length, Size);
  }
  return Reshaped;
}

namespace {

// Type, subtype, scale and nullness in the low bytes, the size above them.
std::uint64_t PackShape(std::uint8_t DataType, std::uint8_t SubType, std::uint8_t Scale,
                        bool IsNull, std::uint32_t Size) {
  return std::uint64_t{DataType} | (std::uint64_t{SubType} << 8) | (std::uint64_t{Scale} << 16) |
         (std::uint64_t{IsNull} << 24) | (std::uint64_t{Size} << 32);
}

// Above any definition's packed shape: its size has 16 bits.
constexpr std::uint64_t UnmatchedShape = ~std::uint64_t{0};

}  // namespace

std::uint64_t MarkerShape(const TExpToken& Marker) {
  if (Marker.DataType == VORLEX_TYPE_BLOB) return UnmatchedShape;
  return PackShape(Marker.DataType, Marker.SubType, Marker.Scale, Marker.ValueIsNull,
                   static_cast<std::uint32_t>(Marker.DataSize));
}

bool ParametersKeepMarkerShapes(const std::vector<std::uint64_t>& Shapes,
                                const TStatementParameters& Parameters) {
  // Asked once per execution of a prepared statement: the markers' shapes
  // lie side by side, and each value costs one comparison of its own.
  const std::size_t Count = Shapes.size();
  const char* Buffer = Parameters.Buffer;
  const std::size_t BufferSize = Parameters.BufferSize;
  const TFieldDefinition* Definition = Parameters.Definitions;
  if (Parameters.Count < Count || Definition == nullptr || Buffer == nullptr) return false;
  for (std::size_t Index = 0; Index < Count; ++Index, ++Definition) {
    const std::size_t Offset = Definition->Offset;
    const std::uint16_t Size = Definition->PhysicalSize;
    if (Offset + 1 + Size > BufferSize) return false;
    const bool IsNull = Buffer[Offset] != 1;
    if (PackShape(Definition->DataType, Definition->SubType, Definition->PhysicalDecimals, IsNull,
                  Size) != Shapes[Index])
      return false;
  }
  return true;
}

}  // namespace vorlex
