// The 768-byte stored form of a field definition. Data files store it
// verbatim after their header, and the cursor, the SQL engine, the server,
// parameter blocks and the components pass it around in the same form;
// ReadFieldDefinition and WriteFieldDefinition convert between that form and
// the in-memory TFieldDefinition.
#pragma once

#include <array>
#include <cstdint>

#include "engine/foundation/types/field_definition.h"

namespace vorlex {

// Bytes of one stored field definition.
inline constexpr int FieldDefinitionSize = 768;

// Offsets of the stored definition.
namespace FieldDefinitionOffset {
inline constexpr int FieldNo = 0;
inline constexpr int Name = 2;
inline constexpr int Description = 63;
inline constexpr int DataType = 164;
inline constexpr int SubType = 165;
inline constexpr int Size = 166;
inline constexpr int Decimals = 168;
inline constexpr int PhysicalSize = 169;
inline constexpr int PhysicalDecimals = 171;
inline constexpr int Offset = 172;
inline constexpr int Required = 174;
inline constexpr int CharCase = 175;
inline constexpr int MinValue = 176;
inline constexpr int MaxValue = 277;
inline constexpr int DefaultValue = 378;
inline constexpr int Compression = 479;
inline constexpr int Calculated = 480;
inline constexpr int ExpressionTree = 481;
inline constexpr int NoHash = 485;
inline constexpr int OriginName = 486;
inline constexpr int SourceFieldNo = 587;
inline constexpr int Position = 589;
inline constexpr int OriginDatabase = 591;
inline constexpr int Reserved = 692;
}  // namespace FieldDefinitionOffset

using TFieldDefinitionImage = std::array<std::uint8_t, FieldDefinitionSize>;

// Reads a stored definition. Texts take their stored length byte as it stands
// (an over-long name shows as such) but never reach past the 768 bytes.
TFieldDefinition ReadFieldDefinition(const std::uint8_t* Image);
// Writes the stored form: every text cut to its room and zero-padded, the
// expression tree slot and the reserved bytes zero.
void WriteFieldDefinition(const TFieldDefinition& Definition, std::uint8_t* Image);

}  // namespace vorlex
