// TFieldDefinition: the in-memory description of one field of a table (its
// number, name, type, sizes, rules and run-time links). Tables store it in
// their data files; the engine object's custom functions, the expression
// evaluator, the cursor, the SQL engine, the server and the components pass
// it around. The system fields every table has get their built-in
// definitions here too.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TExpToken;

// Room of the texts of a definition (characters after the length byte of
// the stored form).
inline constexpr int FieldNameLength = 60;
inline constexpr int FieldTextLength = 100;

// Field numbers and positions of the two system fields every table has.
inline constexpr std::uint16_t RecordIDFieldNo = 0xFFFF;
inline constexpr std::uint16_t RecordHashFieldNo = 0xFFFE;
inline constexpr std::int16_t RecordIDPosition = -1;
inline constexpr std::int16_t RecordHashPosition = -2;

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

// The built-in definitions that lookups return for the system fields.
TFieldDefinition MakeRecordIDDefinition();
TFieldDefinition MakeRecordHashDefinition();

}  // namespace vorlex
