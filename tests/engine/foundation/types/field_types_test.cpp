/*
 * Checks the helpers that turn a field's type, subtype and declared size into stored size, key
 * size, buffer size, type name and SQL text. One table row per type goes through all of them, and
 * the physical size and decimals filled in by the update helpers feed the later checks. A short
 * second test covers SQL text for sizes given directly.
 */
#include "engine/foundation/types/field_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vorlex {
namespace {

// The members a field definition record has, as the size helpers read them.
struct TTestDefinition {
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
  std::uint16_t Size = 0;
  std::uint8_t Decimals = 0;
  std::uint16_t PhysicalSize = 0;
  std::uint8_t PhysicalDecimals = 0;
};

// One type with the values expected for it; the subtype picks a variant such as Memo within BLOB.
struct TypeRow {
  std::uint8_t DataType;
  std::uint8_t SubType;
  std::uint16_t Size;  // declared size
  int Stored;          // bytes in a record
  int Indexed;         // bytes in a key part
  int DefaultSize;     // value buffer size
  int Fixed;           // bytes of a fixed-size value anywhere; 0 when a field declares it
  const char* TypeName;
  const char* Sql;  // SQL text for the stored size and scale 2
};

TEST(FieldTypes, SizesAndNamesOfEveryType) {
  // Strings take one byte more than declared, so 20 is stored as 21, and wide strings take two per
  // character plus one, so 20 becomes 41. BCD is stored in 34 bytes but takes only 8 in a key.
  const TypeRow rows[] = {
      {1, 0, 20, 21, 21, 513, 0, "String", "VARCHAR(20)"},
      {1, 31, 10, 11, 11, 513, 0, "FixedChar", "CHAR(10)"},
      {1, 32, 20, 41, 41, 256, 0, "WideString", "WIDECHAR(40)"},
      {1, 50, 38, 39, 39, 39, 0, "GUID", "GUID"},
      {2, 0, 0, 4, 4, 4, 4, "Date", "DATE"},
      {3, 0, 0, 8, 8, 513, 0, "BLOB", "BLOB"},
      {3, 22, 0, 8, 8, 513, 0, "Memo", "MEMO"},
      {3, 26, 0, 8, 8, 513, 0, "Graphic", "GRAPHIC"},
      {4, 0, 0, 2, 2, 2, 2, "Boolean", "BOOLEAN"},
      {5, 0, 0, 2, 2, 2, 2, "SmallInt", "SMALLINT"},
      {6, 0, 0, 4, 4, 4, 4, "Integer", "INTEGER"},
      {6, 29, 0, 4, 4, 4, 4, "AutoInc", "AUTOINC"},
      {7, 0, 0, 8, 8, 8, 8, "Float", "FLOAT"},
      {7, 21, 0, 8, 8, 8, 8, "Currency", "MONEY"},
      {8, 0, 0, 34, 8, 34, 34, "BCD", "DECIMAL(0,2)"},
      {9, 0, 16, 16, 16, 513, 0, "Bytes", "BYTES(16)"},
      {10, 0, 0, 4, 4, 4, 4, "Time", "TIME"},
      {11, 0, 0, 8, 8, 8, 8, "Timestamp", "TIMESTAMP"},
      {12, 0, 0, 2, 2, 2, 2, "Word", "WORD"},
      {15, 0, 100, 100, 100, 513, 0, "VarBytes", "VARBYTES(100)"},
      {18, 0, 0, 8, 8, 8, 8, "LargeInt", "LARGEINT"},
      {13, 0, 7, 7, 7, 0, 0, "", ""},  // unknown type: stored size = Size
  };
  for (const TypeRow& row : rows) {
    // Adds the type and subtype to any failure message in this pass, since the checks alone would
    // not tell which row failed.
    SCOPED_TRACE(std::to_string(row.DataType) + "/" + std::to_string(row.SubType));
    TTestDefinition def;
    def.DataType = row.DataType;
    def.SubType = row.SubType;
    def.Size = row.Size;
    def.Decimals = 2;
    // Has to run before the checks below, because it fills PhysicalSize, which is 0 until then and
    // is passed on to the SQL text.
    UpdateFieldSize(&def);
    UpdateFieldDecimals(&def);
    EXPECT_EQ(def.PhysicalSize, row.Stored);
    EXPECT_EQ(def.PhysicalDecimals, 2);
    EXPECT_EQ(GetIndexedSize(&def), row.Indexed);
    EXPECT_EQ(GetDefaultDataSize(row.DataType, row.SubType), row.DefaultSize);
    EXPECT_EQ(FixedTypeSize(row.DataType), row.Fixed);
    EXPECT_EQ(FieldTypeName(row.DataType, row.SubType), row.TypeName);
    EXPECT_EQ(NativeDataTypeToSQLString(row.DataType, row.SubType, def.PhysicalSize, 2), row.Sql);
  }
}

TEST(FieldTypes, SqlTextOfStringsCountsTheTerminator) {
  // The size passed in is the stored one, so 11 gives CHAR(10) and 1 gives VARCHAR(0). For DECIMAL
  // the size is not shown, only the scale, and an unknown type gives an empty text.
  EXPECT_EQ(NativeDataTypeToSQLString(1, 31, 11, 0), "CHAR(10)");
  EXPECT_EQ(NativeDataTypeToSQLString(1, 0, 1, 0), "VARCHAR(0)");
  EXPECT_EQ(NativeDataTypeToSQLString(8, 0, 34, 4), "DECIMAL(0,4)");
  EXPECT_EQ(NativeDataTypeToSQLString(99, 0, 10, 0), "");
}

}  // namespace
}  // namespace vorlex
