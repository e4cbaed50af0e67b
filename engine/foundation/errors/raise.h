// Shorthand for raising an engine error with only the contexts at hand:
//   RaiseEngineError(VORLEX_HEADERCORRUPT, {.TableName = Name});
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/errors/engine_error.h"

namespace vorlex {

// Every member has a default member initializer, so that a designated
// initializer naming only some of them compiles without warnings.
struct TErrorContext {
  std::string ServerAddress{}, UserName{}, DatabaseName{}, TableName{}, FieldName{}, IndexName{},
      Message{}, ProcedureName{}, EventName{};
  int Line = 0, Column = 0;
};

// Longest context text that an error keeps, in characters.
inline constexpr std::size_t MaxErrorContextLength = 255;

// The information of an error raised with Context and the given system and
// socket codes, each text cut to MaxErrorContextLength characters.
TErrorInformation MakeErrorInformation(std::uint16_t Code, std::int32_t OSErrorCode,
                                       std::int32_t SocketErrorCode, const TErrorContext& Context);

// The engine code of the calling thread's last failed system call and its
// last socket error, kept for the next raised error: the raise takes both
// into its exception and clears them.
std::int32_t& PendingOSError();
std::int32_t& PendingSocketError();

// How errors reach the process's engine, which records an error's context
// before raising it and hands out a copy of the context it holds. The engine
// registers these when it is built; until then an error is raised from its
// own context alone.
struct TEngineErrorHooks {
  // Records the context and raises; never returns.
  void (*RaiseError)(std::uint16_t Code, const TErrorContext& Context) = nullptr;
  TErrorInformation (*ErrorInformation)() = nullptr;
};
void SetEngineErrorHooks(const TEngineErrorHooks& Hooks);

// The process's engine raises Code with the context's texts, line and column.
[[noreturn]] void RaiseEngineError(std::uint16_t Code, const TErrorContext& Context = {});

// A copy of the process's engine's error context; empty before an engine exists.
TErrorInformation ProcessErrorInformation();

}  // namespace vorlex
