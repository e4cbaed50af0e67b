// Application-defined functions: the arguments are evaluated, described by
// field definitions and packed into one argument record (a null-flag byte
// before each value), and the engine's custom-function callback computes the
// result. Any failure of the call makes the node NULL.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/evaluator/evaluator_table_services.h"
#include "engine/expressions/evaluator/function_evaluation.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/function_definition.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/strings/c_strings.h"
#include "engine/foundation/types/field_definition.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

using namespace evaluator;

namespace {

constexpr std::size_t MaxCustomNameLength = 255;
constexpr int ArgumentTableHigh = 1023;

// A column argument becomes table, column and number joined by underscores, so column Total of
// Orders as third argument gives Orders_Total_3; any other argument becomes Param_3. The number
// keeps two uses of one column apart, but the cut to FieldNameLength takes characters from the
// end, so a very long name can lose it.
std::string ArgumentName(const TExpToken& Function, const TExpToken& Argument, int Number) {
  std::string Name;
  if (Argument.TokenType == etFIELD) {
    std::string Table = Argument.TableName;
    const TEvaluatorTableServices* Services = EvaluatorTableServices();
    std::string Known;
    // Known is separate from Table so that a service answering false leaves the argument's own
    // TableName in use.
    if (Function.SourceTable != nullptr && Services != nullptr &&
        Services->ArgumentTableName != nullptr &&
        Services->ArgumentTableName(Function.SourceTable, Argument, Known))
      Table = Known;
    Name = Table + "_" + Argument.FieldName + "_" + std::to_string(Number);
  } else {
    Name = "Param_" + std::to_string(Number);
  }
  if (Name.size() > static_cast<std::size_t>(FieldNameLength)) Name.resize(FieldNameLength);
  return Name;
}

// The node's value as the function sees it: trailing blanks of a string
// removed in place (not of a fixed-length one); an empty string is NULL.
bool HasArgumentValue(TExpToken& Argument) {
  if (Argument.ValueIsNull) return false;
  if (Argument.DataType != VORLEX_TYPE_ZSTRING) return true;
  if (Argument.SubType != VORLEX_SUBTYPE_FIXED) {
    // RightTrimString receives only a pointer, so the text must have its terminator before the
    // trim looks for the end.
    TerminateText(Argument);
    RightTrimString(Argument.ValueData, ' ');
  }
  return !TextOf(Argument).empty();
}

}  // namespace

void EvaluateCustomFunction(TExpToken& Token, void* RecordBuffer, std::intptr_t UserData,
                            pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  const std::string Name = Token.TokenText.substr(0, MaxCustomNameLength);
  const TFunctionDefinition* Declaration = DataEngine().GetFunctionDefinitionByName(Name);
  if (Declaration == nullptr) return;
  // The smaller count wins: arguments beyond the declared ones are neither evaluated nor passed,
  // and missing ones are not made up.
  const int Count = std::min<int>(Declaration->ParamCount, ArgumentCount(Token));
  for (int N = 1; N <= Count; ++N)
    EvaluateExpressionToken(Argument(Token, N), RecordBuffer, UserData, FieldCallback, LocaleID);

  // The vector gets its full size at once because Table keeps pointers to its elements; growing it
  // later would leave those pointers dangling.
  std::vector<TFieldDefinition> Definitions(static_cast<std::size_t>(Count));
  std::array<const TFieldDefinition*, ArgumentTableHigh + 1> Table{};
  std::uint16_t RecordSize = 0;
  for (int N = 1; N <= Count; ++N) {
    const TExpToken& Source = Argument(Token, N);
    TFieldDefinition& Definition = Definitions[static_cast<std::size_t>(N - 1)];
    Definition.FieldNo = static_cast<std::uint16_t>(N);
    Definition.Name = ArgumentName(Token, Source, N);
    Definition.DataType = Source.GetParamDataType();
    Definition.SubType = Source.GetParamSubType();
    Definition.PhysicalSize = static_cast<std::uint16_t>(Source.GetParamDataSize());
    Definition.PhysicalDecimals = Source.Scale;
    // Each argument takes one flag byte plus its value. With sizes 4 and 21 the first starts at 0
    // (value at 1 to 4), the second at 5 (value at 6 to 26), and RecordSize ends at 27.
    Definition.Offset = RecordSize;
    RecordSize = static_cast<std::uint16_t>(RecordSize + Definition.PhysicalSize + 1);
    Table[static_cast<std::size_t>(N - 1)] = &Definition;
  }
  // A 16-bit sum can wrap; the record always holds every value it describes.
  std::size_t RecordBytes = 0;
  for (const TFieldDefinition& Definition : Definitions)
    RecordBytes = std::max<std::size_t>(
        RecordBytes, static_cast<std::size_t>(Definition.Offset) + Definition.PhysicalSize + 1);
  // At least one byte is allocated, so a function without arguments still gets a valid record
  // pointer.
  std::vector<char> Record(std::max<std::size_t>(RecordBytes, 1), '\0');
  // The copies that memo arguments name live until the call has returned.
  struct TRegisteredValues {
    std::vector<std::uint32_t> Ids;
    // As a destructor this runs on every way out, including an exception while the record is being
    // filled and the early returns after the call.
    ~TRegisteredValues() {
      for (const std::uint32_t Id : Ids) UnregisterParameterValue(Id);
    }
  } Registered;
  for (int N = 1; N <= Count; ++N) {
    TExpToken& Source = Argument(Token, N);
    const TFieldDefinition& Definition = Definitions[static_cast<std::size_t>(N - 1)];
    // This must come before the copy below, because it trims the text in the argument's own buffer
    // and the record should receive the trimmed bytes.
    const bool HasValue = HasArgumentValue(Source);
    const std::int32_t Available = std::min(Source.DataSize, Source.ValueBufferSize);
    char* Slot = Record.data() + Definition.Offset + 1;
    // A memo is not copied inline: GetParamData fills the slot itself, and an id other than 0 has
    // to be unregistered after the call.
    if (Definition.DataType == VORLEX_TYPE_BLOB && Definition.PhysicalSize == ParamMemoSize) {
      if (const std::uint32_t Id = Source.GetParamData(Slot)) Registered.Ids.push_back(Id);
    } else if (Available > 0) {
      // The copy is limited by what the source holds and by the slot's size; the rest of the slot
      // keeps the zeros the record was created with.
      std::memcpy(
          Slot, Source.ValueData,
          static_cast<std::size_t>(std::min<std::int32_t>(Available, Definition.PhysicalSize)));
    }
    Record[Definition.Offset] = HasValue ? 1 : 0;
  }

  std::string CallName = Name;
  OSUpperString(LocaleID, CallName);
  int ResultSize = 0;
  // It starts as null so that the handler below can tell whether the callback had already handed
  // over a buffer when it threw.
  char* Result = nullptr;
  try {
    DataEngine().CustomFunction(CallName, static_cast<std::uint16_t>(Count), Table.data(),
                                ArgumentTableHigh, Record.data(), Token.DataType, ResultSize,
                                Result);
  } catch (...) {
    if (Result != nullptr) DeAllocMem(Result);
    Token.ValueIsNull = true;
    return;
  }
  // A null pointer or a negative size means no result, while size 0 with a buffer is a valid empty
  // value. The buffer belongs to this function in both cases and is freed on each of these paths.
  if (Result == nullptr || ResultSize < 0) {
    if (Result != nullptr) DeAllocMem(Result);
    Token.ValueIsNull = true;
    return;
  }
  // An empty result still gets a one-byte buffer, and DataSize then records the true length. The
  // NULL flag is not touched here, since EvaluateExpressionToken cleared it before coming to this
  // node.
  Token.ResizeValueBuffer(std::max(ResultSize, 1));
  Token.DataSize = ResultSize;
  if (ResultSize > 0) std::memcpy(Token.ValueData, Result, static_cast<std::size_t>(ResultSize));
  DeAllocMem(Result);
}

}  // namespace vorlex
