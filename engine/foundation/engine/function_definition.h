// The declaration of one custom function as the host application supplies it
// through the get-custom-functions callback: name, result type and parameter
// types (type codes of the engine's field types).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlex {

// Longest custom-function name.
inline constexpr std::size_t MaxFunctionNameLength = 128;
// Most parameters of one custom function.
inline constexpr std::uint8_t MaxFunctionParams = 64;
// Highest usable index of the engine's declaration table (positions 1-1023).
inline constexpr int MaxFunctionDefinitionsHigh = 1023;

struct TFunctionParamType {
  std::uint8_t DataType;
  std::uint8_t SubType;
};

// A plain record: the callback allocates it zero-filled with AllocMem and
// stores its pointer in the engine's table, which frees it with DeAllocMem.
struct TFunctionDefinition {
  char Name[MaxFunctionNameLength + 1];  // zero-terminated, up to 128 characters
  std::uint8_t ResultType;
  std::uint8_t ResultSubType;
  std::uint8_t ParamCount;  // at most MaxFunctionParams
  TFunctionParamType ParamTypes[MaxFunctionParams];
};

// Writes Name into the record, cut to MaxFunctionNameLength characters.
void SetFunctionName(TFunctionDefinition& Definition, const std::string& Name);
// The record's name as a string.
std::string GetFunctionName(const TFunctionDefinition& Definition);

}  // namespace vorlex
