// A native parameter block built in a test: field definitions and one data
// buffer holding a null-flag byte and the value at each definition's offset.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/types/field_types.h"
#include "engine/sql/statement/statement_parameters.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex::testing {

// A parameter block under construction: definitions and one data buffer.
class TParameterBlock {
 public:
  void AddInteger(std::int32_t Value, bool Null = false) {
    TFieldDefinition& Definition = Add(VORLEX_TYPE_INT32, 0, 4);
    std::memcpy(&FBuffer[Definition.Offset + 1], &Value, 4);
    FBuffer[Definition.Offset] = Null ? 0 : 1;
  }
  void AddString(const std::string& Value, std::uint16_t Size) {
    TFieldDefinition& Definition = Add(VORLEX_TYPE_ZSTRING, 0, Size + 1);
    std::memcpy(&FBuffer[Definition.Offset + 1], Value.c_str(), Value.size() + 1);
    FBuffer[Definition.Offset] = 1;
  }
  // A BLOB or memo: the length and the registry id of its value.
  void AddBlob(std::uint8_t SubType, std::uint32_t Length, std::uint32_t Id) {
    TFieldDefinition& Definition = Add(VORLEX_TYPE_BLOB, SubType, 8);
    std::memcpy(&FBuffer[Definition.Offset + 1], &Length, 4);
    std::memcpy(&FBuffer[Definition.Offset + 5], &Id, 4);
    FBuffer[Definition.Offset] = 1;
  }
  TStatementParameters Parameters() const {
    return {static_cast<std::uint16_t>(FDefinitions.size()), FDefinitions.data(), FBuffer.data(),
            FBuffer.size()};
  }
  std::vector<char>& Buffer() { return FBuffer; }

 private:
  TFieldDefinition& Add(std::uint8_t Type, std::uint8_t SubType, std::uint16_t Size) {
    TFieldDefinition& Definition = FDefinitions.emplace_back();
    Definition.DataType = Type;
    Definition.SubType = SubType;
    Definition.PhysicalSize = Size;
    Definition.Offset = static_cast<std::uint16_t>(FBuffer.size());
    FBuffer.resize(FBuffer.size() + 1 + Size, '\0');
    return Definition;
  }

  std::vector<TFieldDefinition> FDefinitions;
  std::vector<char> FBuffer;
};

}  // namespace vorlex::testing
