// Data type and subtype codes of stored, indexed and computed values, with the
// sizes each takes in a record and in a value buffer and its SQL and type-name
// texts. Everything that lays out records, keys or values codes against these.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Data type codes (8-bit).
inline constexpr std::uint8_t VORLEX_TYPE_ZSTRING = 1;     // NUL-terminated text
inline constexpr std::uint8_t VORLEX_TYPE_DATE = 2;        // 32-bit day number
inline constexpr std::uint8_t VORLEX_TYPE_BLOB = 3;        // BLOB reference (8 bytes)
inline constexpr std::uint8_t VORLEX_TYPE_BOOL = 4;        // 16-bit boolean
inline constexpr std::uint8_t VORLEX_TYPE_INT16 = 5;       // 16-bit signed
inline constexpr std::uint8_t VORLEX_TYPE_INT32 = 6;       // 32-bit signed
inline constexpr std::uint8_t VORLEX_TYPE_FLOAT = 7;       // 64-bit IEEE double
inline constexpr std::uint8_t VORLEX_TYPE_BCD = 8;         // 34-byte packed decimal
inline constexpr std::uint8_t VORLEX_TYPE_BYTES = 9;       // fixed bytes
inline constexpr std::uint8_t VORLEX_TYPE_TIME = 10;       // 32-bit milliseconds of the day
inline constexpr std::uint8_t VORLEX_TYPE_TIMESTAMP = 11;  // 64-bit float date-time
inline constexpr std::uint8_t VORLEX_TYPE_UINT16 = 12;     // 16-bit unsigned
inline constexpr std::uint8_t VORLEX_TYPE_VARBYTES = 15;   // variable bytes
inline constexpr std::uint8_t VORLEX_TYPE_INT64 = 18;      // 64-bit signed

// Subtype codes (8-bit). 0 is the plain form of every type.
inline constexpr std::uint8_t VORLEX_SUBTYPE_NONE = 0;
inline constexpr std::uint8_t VORLEX_SUBTYPE_MONEY = 21;    // float: currency
inline constexpr std::uint8_t VORLEX_SUBTYPE_MEMO = 22;     // BLOB: memo text
inline constexpr std::uint8_t VORLEX_SUBTYPE_GRAPHIC = 26;  // BLOB: graphic
inline constexpr std::uint8_t VORLEX_SUBTYPE_AUTOINC = 29;  // 32-bit: auto-increment
inline constexpr std::uint8_t VORLEX_SUBTYPE_FIXED = 31;    // string: fixed length
inline constexpr std::uint8_t VORLEX_SUBTYPE_UNICODE = 32;  // string: wide characters
inline constexpr std::uint8_t VORLEX_SUBTYPE_GUID = 50;     // string: GUID text

// Bytes of a stored BCD value: precision, sign and places, 32 digit bytes.
inline constexpr int VORLEX_BCD_SIZE = 34;
// Bytes a BCD value takes in an index key (64-bit fixed point, four decimals).
inline constexpr int VORLEX_BCD_KEY_SIZE = 8;
// Default value size of the variable-length types (string, BLOB, bytes).
inline constexpr int VORLEX_DEFAULT_VARIABLE_SIZE = 513;
// Bytes of a BLOB field in a stored record: the reference to its value
// (persistent).
inline constexpr int VORLEX_BLOB_REFERENCE_SIZE = 8;

// Bytes of a value of a fixed-size type, the same in a stored record, a value
// buffer and a conversion (persistent); 0 for the types whose size a field or
// an expression declares (string, BLOB, bytes, variable bytes) and for
// unknown types. The one table of these sizes.
constexpr int FixedTypeSize(std::uint8_t DataType) {
  switch (DataType) {
    case VORLEX_TYPE_BOOL:
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_UINT16:
      return 2;
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_TIME:
      return 4;
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_TIMESTAMP:
    case VORLEX_TYPE_INT64:
      return 8;
    case VORLEX_TYPE_BCD:
      return VORLEX_BCD_SIZE;
    default:
      return 0;
  }
}

// Bytes a value of the type takes in a stored record (the PhysicalSize of a
// field definition). Size is the declared size: characters of a string, bytes
// of a bytes or variable-bytes field. Unknown types take Size bytes.
constexpr int PhysicalFieldSize(std::uint8_t DataType, std::uint8_t SubType, int Size) {
  if (DataType == VORLEX_TYPE_ZSTRING)
    return SubType == VORLEX_SUBTYPE_UNICODE ? 2 * Size + 1 : Size + 1;
  if (DataType == VORLEX_TYPE_BLOB) return VORLEX_BLOB_REFERENCE_SIZE;
  const int Fixed = FixedTypeSize(DataType);
  return Fixed != 0 ? Fixed : Size;  // bytes, variable bytes and unknown types: Size
}

// The buffer size the components and the expression engine allocate for one
// value of the type; 0 for an unknown type.
constexpr int GetDefaultDataSize(std::uint8_t DataType, std::uint8_t SubType) {
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING:
      if (SubType == VORLEX_SUBTYPE_UNICODE) return 256;
      if (SubType == VORLEX_SUBTYPE_GUID) return 39;
      return VORLEX_DEFAULT_VARIABLE_SIZE;
    case VORLEX_TYPE_BLOB:
    case VORLEX_TYPE_BYTES:
    case VORLEX_TYPE_VARBYTES:
      return VORLEX_DEFAULT_VARIABLE_SIZE;
    default:
      return FixedTypeSize(DataType);
  }
}

// Bytes a field of the type takes as one key part, after its has-value byte.
constexpr int IndexedFieldSize(std::uint8_t DataType, int PhysicalSize) {
  return DataType == VORLEX_TYPE_BCD ? VORLEX_BCD_KEY_SIZE : PhysicalSize;
}

// The field-definition forms below work on any definition record with the
// members DataType, SubType, Size, Decimals, PhysicalSize and PhysicalDecimals,
// so this module does not depend on the data file's record layout.

// Sets PhysicalSize from DataType, SubType and Size.
template <class TDefinition>
void UpdateFieldSize(TDefinition* Def) {
  Def->PhysicalSize = static_cast<decltype(Def->PhysicalSize)>(
      PhysicalFieldSize(Def->DataType, Def->SubType, Def->Size));
}

// Sets PhysicalDecimals from Decimals.
template <class TDefinition>
void UpdateFieldDecimals(TDefinition* Def) {
  Def->PhysicalDecimals = Def->Decimals;
}

// Bytes the field takes as one key part.
template <class TDefinition>
int GetIndexedSize(const TDefinition* Def) {
  return IndexedFieldSize(Def->DataType, Def->PhysicalSize);
}

// The SQL text of a type: "VARCHAR(n)", "DECIMAL(0,s)", "MEMO", ...; n is
// Size - 1 for the string types (Size counts the terminating zero) and Size for
// bytes and variable bytes, s is Scale. Empty for an unknown type.
std::string NativeDataTypeToSQLString(std::uint8_t DataType, std::uint8_t SubType,
                                      std::uint16_t Size, std::uint8_t Scale);

// The type name shown in type errors: "String", "FixedChar", "Memo", ...
// Empty for an unknown type.
std::string FieldTypeName(std::uint8_t DataType, std::uint8_t SubType);

}  // namespace vorlex
