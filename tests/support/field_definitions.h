// Field definitions for test tables: one builder for a definition, one for
// a whole list of columns laid out as a table stores them, and the pointer
// list the table files and the table object take.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex::testing {

inline TFieldDefinition MakeField(std::uint16_t No, const std::string& Name, std::uint8_t Type,
                                  std::uint8_t SubType, std::uint16_t Size, std::uint16_t Physical,
                                  std::uint16_t Offset, std::uint8_t Compression = 0) {
  TFieldDefinition D;
  D.FieldNo = No;
  D.Name = Name;
  D.DataType = Type;
  D.SubType = SubType;
  D.Size = Size;
  D.PhysicalSize = Physical;
  D.Offset = Offset;
  D.Compression = Compression;
  return D;
}

// A column of a test table by name, type, declared size (0 for types of a
// fixed size) and subtype; its number and place in the record are left to
// whoever lays out the table (the table's field checks, or MakeColumnFields).
inline TFieldDefinition MakeColumn(const std::string& Name, std::uint8_t DataType,
                                   std::uint16_t Size = 0, std::uint8_t SubType = 0) {
  TFieldDefinition Field;
  Field.Name = Name;
  Field.DataType = DataType;
  Field.SubType = SubType;
  Field.Size = Size;
  return Field;
}

// One column of a test table: its name, type, subtype and declared size (0
// for types of a fixed size).
struct TTestColumn {
  const char* Name = "";
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
  std::uint16_t Size = 0;
};

// The definitions of Columns in their order: numbered from 1, each with the
// physical size of its type, laid out one after another behind the record
// header, each value behind its has-value byte.
inline std::vector<TFieldDefinition> MakeColumnFields(std::span<const TTestColumn> Columns) {
  std::vector<TFieldDefinition> Fields;
  int Offset = RecordHeaderSize;
  for (const TTestColumn& Column : Columns) {
    TFieldDefinition Field = MakeColumn(Column.Name, Column.DataType, Column.Size, Column.SubType);
    Field.FieldNo = static_cast<std::uint16_t>(Fields.size() + 1);
    Field.PhysicalSize =
        static_cast<std::uint16_t>(PhysicalFieldSize(Column.DataType, Column.SubType, Column.Size));
    Field.Offset = static_cast<std::uint16_t>(Offset);
    Offset += 1 + Field.PhysicalSize;
    Fields.push_back(Field);
  }
  return Fields;
}

// Pointers to each definition of Fields, which must outlive them.
inline std::vector<const TFieldDefinition*> FieldPointers(
    const std::vector<TFieldDefinition>& Fields) {
  std::vector<const TFieldDefinition*> Pointers;
  Pointers.reserve(Fields.size());
  for (const TFieldDefinition& F : Fields) Pointers.push_back(&F);
  return Pointers;
}

}  // namespace vorlex::testing
