// A reference to a step a posting frame calls before it returns (the
// writing steps of one insert, update or delete; the work done on each
// index). Unlike std::function it never copies the step: a lambda that
// captures a post's locals by reference is larger than std::function keeps
// in place, and a heap block for every row would cost more than the call.
// The referenced callable must outlive the call it is passed to.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vorlex {

template <class TSignature>
class TStepRef;

template <class TResult, class... TArgs>
class TStepRef<TResult(TArgs...)> {
 public:
  // Refers to Step, which stays where it is.
  template <class TCallable>
  requires(!std::is_same_v<std::remove_cvref_t<TCallable>, TStepRef> &&
           std::is_invocable_r_v<TResult, TCallable&, TArgs...>) TStepRef(TCallable&& Step)
      : Target(const_cast<void*>(static_cast<const void*>(std::addressof(Step)))),
        Invoke([](void* Callable, TArgs... Args) -> TResult {
          return (*static_cast<std::remove_reference_t<TCallable>*>(Callable))(
              std::forward<TArgs>(Args)...);
        }) {}

  TResult operator()(TArgs... Args) const { return Invoke(Target, std::forward<TArgs>(Args)...); }

 private:
  void* Target;
  TResult (*Invoke)(void*, TArgs...);
};

}  // namespace vorlex
