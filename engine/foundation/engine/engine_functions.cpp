// The engine's table of custom-function declarations, filled by the host
// application's get-custom-functions callback.
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {

void TDataEngine::GetFunctions() {
  if (GetCustomFunctionsCallback == nullptr) return;
  GetCustomFunctionsCallback(GetCustomFunctionsOwner, FunctionCount, FunctionDefinitions.data(),
                             MaxFunctionDefinitionsHigh);
  // Whatever the callback hands back is bounded by the table: the count by its
  // highest index, each parameter count by the room for parameter types.
  if (FunctionCount > MaxFunctionDefinitionsHigh) FunctionCount = MaxFunctionDefinitionsHigh;
  for (int Pos = 1; Pos <= FunctionCount; ++Pos) {
    TFunctionDefinition* Definition = FunctionDefinitions[Pos];
    if (Definition == nullptr) continue;
    if (Definition->ParamCount > MaxFunctionParams) Definition->ParamCount = MaxFunctionParams;
    Definition->Name[MaxFunctionNameLength] = '\0';
  }
}

void TDataEngine::FreeFunctions() {
  for (int Pos = 1; Pos <= FunctionCount && Pos <= MaxFunctionDefinitionsHigh; ++Pos) {
    DeAllocMem(FunctionDefinitions[Pos]);
  }
  FunctionCount = 0;
}

TFunctionDefinition* TDataEngine::GetFunctionDefinitionByPos(std::uint16_t Pos) const {
  if (Pos == 0 || Pos > FunctionCount || Pos > MaxFunctionDefinitionsHigh) return nullptr;
  return FunctionDefinitions[Pos];
}

TFunctionDefinition* TDataEngine::GetFunctionDefinitionByName(const std::string& Name) const {
  for (int Pos = 1; Pos <= FunctionCount && Pos <= MaxFunctionDefinitionsHigh; ++Pos) {
    TFunctionDefinition* Definition = FunctionDefinitions[Pos];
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
  Result = nullptr;
  if (CustomFunctionCallback == nullptr) return;
  CustomFunctionCallback(CustomFunctionOwner, Name, ArgumentCount, Arguments, ArgumentsHigh,
                         ArgumentRecord, ResultType, ResultSize, Result);
}

}  // namespace vorlex
