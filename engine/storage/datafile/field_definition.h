// The 768-byte field definition record that describes one field of a table.
// Data files store it verbatim after their header, and the cursor, the SQL
// engine, the server, parameter blocks and the components pass it around in
// the same stored form; ReadFieldDefinition and WriteFieldDefinition convert
// between that form and the in-memory record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorlex {

class TExpToken;

// Bytes of one stored field definition.
inline constexpr int FieldDefinitionSize = 768;
// Room of the texts of a definition (characters after the length byte).
inline constexpr int FieldNameLength = 60;
inline constexpr int FieldTextLength = 100;

// Field numbers and positions of the two system fields every table has.
inline constexpr std::uint16_t RecordIDFieldNo = 0xFFFF;
inline constexpr std::uint16_t RecordHashFieldNo = 0xFFFE;
inline constexpr std::int16_t RecordIDPosition = -1;
inline constexpr std::int16_t RecordHashPosition = -2;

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

struct TFieldDefinition {
  std::uint16_t FieldNo = 0;  // position in the table from 1; 0xFFFF RecordID, 0xFFFE RecordHash
  std::string Name;           // at most 60 characters when valid
  std::string Description;
  std::uint8_t DataType = 0;          // type code
  std::uint8_t SubType = 0;           // subtype code
  std::uint16_t Size = 0;             // declared size of strings, bytes and variable bytes
  std::uint8_t Decimals = 0;          // declared decimals of a BCD field
  std::uint16_t PhysicalSize = 0;     // bytes of the value in a record
  std::uint8_t PhysicalDecimals = 0;  // scale of stored values
  std::uint16_t Offset = 0;           // offset of the null-flag byte in the record
  std::uint8_t Required = 0;
  std::uint8_t CharCase = 0;  // 0 unchanged, 1 lower case, 2 upper case
  std::string MinValue;
  std::string MaxValue;
  std::string DefaultValue;
  std::uint8_t Compression = 0;  // BLOB compression level 0 to 9
  std::uint8_t Calculated = 0;   // computed field without room in stored records
  // Run-time information set on in-memory copies; never stored.
  TExpToken* ExpressionTree = nullptr;
  std::uint8_t NoHash = 0;
  std::string OriginName;
  std::uint16_t SourceFieldNo = 0;
  std::uint16_t Position = 0;  // written by every lookup by number or name
  std::string OriginDatabase;
};

using TFieldDefinitionImage = std::array<std::uint8_t, FieldDefinitionSize>;

// Reads a stored definition. Texts take their stored length byte as it stands
// (an over-long name shows as such) but never reach past the 768 bytes.
TFieldDefinition ReadFieldDefinition(const std::uint8_t* Image);
// Writes the stored form: every text cut to its room and zero-padded, the
// expression tree slot and the reserved bytes zero.
void WriteFieldDefinition(const TFieldDefinition& Definition, std::uint8_t* Image);

// The built-in definitions that lookups return for the system fields.
TFieldDefinition MakeRecordIDDefinition();
TFieldDefinition MakeRecordHashDefinition();

}  // namespace vorlex
