// Shorthand for raising an engine error with only the contexts at hand:
//   RaiseEngineError(VORLEX_HEADERCORRUPT, {.TableName = Name});
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

// Every member has a default member initializer, so that a designated
// initializer naming only some of them compiles without warnings.
struct TErrorContext {
  std::string ServerAddress{}, UserName{}, DatabaseName{}, TableName{}, FieldName{}, IndexName{},
      Message{}, ProcedureName{}, EventName{};
  int Line = 0, Column = 0;
};

// DataEngine().RaiseError with the context's texts, line and column.
[[noreturn]] void RaiseEngineError(std::uint16_t Code, const TErrorContext& Context = {});

}  // namespace vorlex
