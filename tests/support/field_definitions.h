// Field definitions for test tables: one builder for a definition, and the
// pointer list the table files and the table object take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Pointers to each definition of Fields, which must outlive them.
inline std::vector<const TFieldDefinition*> FieldPointers(
    const std::vector<TFieldDefinition>& Fields) {
  std::vector<const TFieldDefinition*> Pointers;
  Pointers.reserve(Fields.size());
  for (const TFieldDefinition& F : Fields) Pointers.push_back(&F);
  return Pointers;
}

}  // namespace vorlex::testing
