// The several codings of one change and of the answer to its failure, and
// the conversions between them: the engine's error-callback operation
// (0 insert, 1 update, 3 delete), the engine's cached-update cause (0 insert,
// 1 update, 2 delete), the components' TUpdateType, the library's
// TUpdateKind, and the answers: the library's TDataAction and TUpdateAction
// against the engine's answer bytes (0 raise, 1 abort, 2 retry, 3 go on).
// The engine's numbers are persistent: they travel in server callbacks.
#pragma once

#include <cstdint>

#include "platform/data/data_types.h"

namespace vorlex {

// The kind of a cached change that failed to apply.
enum TUpdateType : std::uint8_t { utInsert, utUpdate, utDelete };

// The engine's answer to a failed write.
enum class TEngineAnswer : std::uint8_t { Raise = 0, Abort = 1, Retry = 2, Skip = 3 };

// The engine's error-callback operation (0 insert, 1 update, 3 delete); any
// other value counts as an update.
constexpr TUpdateKind UpdateKindOfOperation(std::uint8_t Operation) {
  return Operation == 0 ? ukInsert : Operation == 3 ? ukDelete : ukModify;
}

// The engine's cached-update cause (0 insert, 1 update, 2 delete); any other
// value counts as an update.
constexpr TUpdateType UpdateTypeOfCause(std::uint8_t Cause) {
  return Cause == 0 ? utInsert : Cause == 2 ? utDelete : utUpdate;
}

constexpr TUpdateKind UpdateKindOfType(TUpdateType Type) {
  return Type == utInsert ? ukInsert : Type == utDelete ? ukDelete : ukModify;
}

// The engine's answer byte for an update action: fail 0, abort 1, retry 2,
// skip and applied 3, any other value 0.
constexpr std::uint8_t UpdateActionToByte(TUpdateAction Action) {
  switch (Action) {
    case uaAbort:
      return static_cast<std::uint8_t>(TEngineAnswer::Abort);
    case uaRetry:
      return static_cast<std::uint8_t>(TEngineAnswer::Retry);
    case uaSkip:
    case uaApplied:
      return static_cast<std::uint8_t>(TEngineAnswer::Skip);
    default:
      return static_cast<std::uint8_t>(TEngineAnswer::Raise);
  }
}

// The engine's answer byte for a data action of an error event: fail 0,
// abort 1, retry 2.
constexpr std::uint8_t DataActionToByte(TDataAction Action) {
  return static_cast<std::uint8_t>(Action);
}

}  // namespace vorlex
