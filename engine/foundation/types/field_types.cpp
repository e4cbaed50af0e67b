/*
 * Turns a type and subtype code into text, once as SQL column syntax with lengths and once as a
 * plain name. Both functions switch on the data type first and look at the subtype only where it
 * changes the answer, so an unexpected subtype falls back to the type's plain form. They share no
 * table, so a new type code needs a case in each.
 */
#include "engine/foundation/types/field_types.h"

namespace vorlex {

// String lengths come out right only when Size includes the terminating zero: 21 gives
// VARCHAR(20), while 0 and 1 both give VARCHAR(0).
std::string NativeDataTypeToSQLString(std::uint8_t DataType, std::uint8_t SubType,
                                      std::uint16_t Size, std::uint8_t Scale) {
  // Size counts the terminating zero of a string; a size of 0 is shown as 0.
  const std::string stringLength = std::to_string(Size > 0 ? Size - 1 : 0);
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING:
      switch (SubType) {
        case VORLEX_SUBTYPE_FIXED:
          return "CHAR(" + stringLength + ")";
        case VORLEX_SUBTYPE_UNICODE:
          return "WIDECHAR(" + stringLength + ")";
        case VORLEX_SUBTYPE_GUID:
          return "GUID";
        default:
          return "VARCHAR(" + stringLength + ")";
      }
    case VORLEX_TYPE_DATE:
      return "DATE";
    case VORLEX_TYPE_BLOB:
      if (SubType == VORLEX_SUBTYPE_MEMO) return "MEMO";
      if (SubType == VORLEX_SUBTYPE_GRAPHIC) return "GRAPHIC";
      return "BLOB";
    case VORLEX_TYPE_BOOL:
      return "BOOLEAN";
    case VORLEX_TYPE_INT16:
      return "SMALLINT";
    case VORLEX_TYPE_INT32:
      return SubType == VORLEX_SUBTYPE_AUTOINC ? "AUTOINC" : "INTEGER";
    case VORLEX_TYPE_FLOAT:
      return SubType == VORLEX_SUBTYPE_MONEY ? "MONEY" : "FLOAT";
    case VORLEX_TYPE_BCD:
      // The precision is written as 0 whatever the field holds; only the scale varies, so Scale 4
      // gives DECIMAL(0,4).
      return "DECIMAL(0," + std::to_string(Scale) + ")";
    case VORLEX_TYPE_BYTES:
      // Size goes in unreduced, as there is no terminator to take off: 16 gives BYTES(16).
      return "BYTES(" + std::to_string(Size) + ")";
    case VORLEX_TYPE_TIME:
      return "TIME";
    case VORLEX_TYPE_TIMESTAMP:
      return "TIMESTAMP";
    case VORLEX_TYPE_UINT16:
      return "WORD";
    case VORLEX_TYPE_VARBYTES:
      return "VARBYTES(" + std::to_string(Size) + ")";
    case VORLEX_TYPE_INT64:
      return "LARGEINT";
    default:
      // An unknown type is reported only by the empty text, so a caller building a statement has
      // to test for it.
      return {};
  }
}

std::string FieldTypeName(std::uint8_t DataType, std::uint8_t SubType) {
  switch (DataType) {
    case VORLEX_TYPE_ZSTRING:
      switch (SubType) {
        case VORLEX_SUBTYPE_FIXED:
          return "FixedChar";
        case VORLEX_SUBTYPE_UNICODE:
          return "WideString";
        case VORLEX_SUBTYPE_GUID:
          return "GUID";
        default:
          return "String";
      }
    case VORLEX_TYPE_DATE:
      return "Date";
    case VORLEX_TYPE_BLOB:
      if (SubType == VORLEX_SUBTYPE_MEMO) return "Memo";
      if (SubType == VORLEX_SUBTYPE_GRAPHIC) return "Graphic";
      return "BLOB";
    case VORLEX_TYPE_BOOL:
      return "Boolean";
    case VORLEX_TYPE_INT16:
      return "SmallInt";
    case VORLEX_TYPE_INT32:
      return SubType == VORLEX_SUBTYPE_AUTOINC ? "AutoInc" : "Integer";
    case VORLEX_TYPE_FLOAT:
      // The same codes read MONEY in the SQL text, so the two functions' results are not
      // interchangeable.
      return SubType == VORLEX_SUBTYPE_MONEY ? "Currency" : "Float";
    case VORLEX_TYPE_BCD:
      return "BCD";
    case VORLEX_TYPE_BYTES:
      return "Bytes";
    case VORLEX_TYPE_TIME:
      return "Time";
    case VORLEX_TYPE_TIMESTAMP:
      return "Timestamp";
    case VORLEX_TYPE_UINT16:
      return "Word";
    case VORLEX_TYPE_VARBYTES:
      return "VarBytes";
    case VORLEX_TYPE_INT64:
      return "LargeInt";
    default:
      return {};
  }
}

}  // namespace vorlex
