// Guarded: runs a body, then a closing step that must follow it whether the
// body returns or fails (a flag cleared, a temporary cursor freed, a
// callback unregistered). The body's result, if any, is passed on; its
// failure is passed on after the closing step.
#pragma once

#include <type_traits>

namespace vorlex {

template <typename TBody, typename TFinally>
auto Guarded(TBody&& Body, TFinally&& Finally) {
  if constexpr (std::is_void_v<decltype(Body())>) {
    try {
      Body();
    } catch (...) {
      Finally();
      throw;
    }
    Finally();
  } else {
    auto Result = [&] {
      try {
        return Body();
      } catch (...) {
        Finally();
        throw;
      }
    }();
    Finally();
    return Result;
  }
}

}  // namespace vorlex
