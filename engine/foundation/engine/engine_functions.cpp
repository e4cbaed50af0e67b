// The engine's table of custom-function declarations, filled by the host
// application's get-custom-functions callback.
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

// The host writes the count and the definition pointers straight into the engine's table. Entries
// are numbered from 1, so a count of 3 means slots 1 to 3, and slot 0 is not read. Without a
// callback the table stays as it was.
void TDataEngine::GetFunctions() {
  if (!FCallbacks.GetCustomFunctions.Assigned()) return;
  FCallbacks.GetCustomFunctions.Callback(FCallbacks.GetCustomFunctions.Owner, FFunctionCount,
                                         FFunctionDefinitions.data(), MaxFunctionDefinitionsHigh);
  // Whatever the callback hands back is bounded by the table: the count by its
  // highest index, each parameter count by the room for parameter types.
  if (FFunctionCount > MaxFunctionDefinitionsHigh) FFunctionCount = MaxFunctionDefinitionsHigh;
  for (int Pos = 1; Pos <= FFunctionCount; ++Pos) {
    TFunctionDefinition* Definition = FFunctionDefinitions[Pos];
    // The host may leave gaps; the lookups can therefore meet null entries as well.
    if (Definition == nullptr) continue;
    if (Definition->ParamCount > MaxFunctionParams) Definition->ParamCount = MaxFunctionParams;
    // Forces an end on the name, so that reading it as a string stops within the field even if the
    // host filled it completely.
    Definition->Name[MaxFunctionNameLength] = '\0';
  }
}

// The engine releases the definitions that the host supplied, so they must come from the allocator
// that DeAllocMem belongs to. Setting the count to 0 makes both lookups return null afterwards.
void TDataEngine::FreeFunctions() {
  for (int Pos = 1; Pos <= FFunctionCount && Pos <= MaxFunctionDefinitionsHigh; ++Pos) {
    DeAllocMem(FFunctionDefinitions[Pos]);
  }
  FFunctionCount = 0;
}

// Valid positions run from 1 to the count: with three functions, 0 and 4 give null. The pointer
// still belongs to the table and must not be used after FreeFunctions.
TFunctionDefinition* TDataEngine::GetFunctionDefinitionByPos(std::uint16_t Pos) const {
  if (Pos == 0 || Pos > FFunctionCount || Pos > MaxFunctionDefinitionsHigh) return nullptr;
  return FFunctionDefinitions[Pos];
}

// Searches from position 1 upwards, so the first of two equal names wins. Names are equal when
// OSCompareFileNames returns 0.
TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(const std::string& Name) const {
  for (int Pos = 1; Pos <= FFunctionCount && Pos <= MaxFunctionDefinitionsHigh; ++Pos) {
    TFunctionDefinition* Definition = FFunctionDefinitions[Pos];
    if (Definition != nullptr && OSCompareFileNames(GetFunctionName(*Definition), Name) == 0) {
      return Definition;
    }
  }
  return nullptr;
}

void TDataEngine::CustomFunction(const std::string& Name, std::uint16_t ArgumentCount,
                                 const TFieldDefinition* const* Arguments, int ArgumentsHigh,
                                 char* ArgumentRecord, std::uint8_t ResultType, int& ResultSize,
                                 char*& Result) {
  // Cleared first, so that a caller can recognise by null that no callback supplied a result.
  // ResultSize is left as the caller set it.
  Result = nullptr;
  if (!FCallbacks.CustomFunction.Assigned()) return;
  FCallbacks.CustomFunction.Callback(FCallbacks.CustomFunction.Owner, Name, ArgumentCount,
                                     Arguments, ArgumentsHigh, ArgumentRecord, ResultType,
                                     ResultSize, Result);
}

}  // namespace vorlex
