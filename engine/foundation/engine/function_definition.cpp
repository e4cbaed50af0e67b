/*
 * Moves a function name between a string and the record's fixed array, using at most 128
 * characters in either direction.
 */
#include "engine/foundation/engine/function_definition.h"

#include <cstring>

namespace vorlex {

void SetFunctionName(TFunctionDefinition& Definition, const std::string& Name) {
  const std::size_t Length =
      Name.size() < MaxFunctionNameLength ? Name.size() : MaxFunctionNameLength;
  std::memcpy(Definition.Name, Name.data(), Length);
  // For a 200-character name Length is 128, the last index of the 129-character array.
  Definition.Name[Length] = '\0';
}

std::string GetFunctionName(const TFunctionDefinition& Definition) {
  return std::string(Definition.Name, strnlen(Definition.Name, MaxFunctionNameLength));
}

}  // namespace vorlex
