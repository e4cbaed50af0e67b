// VORLEX_ASSERT: an invariant of the engine's state, checked where it must
// hold. Builds with NDEBUG off (the test builds), or with VORLEX_ASSERTS
// defined, check it: a failure writes the invariant, the condition and the
// file and line to standard error and aborts, for a broken invariant means
// the state can no longer be trusted, and no caller may catch that and carry
// on. Optimised builds compile the check out without evaluating the
// condition, so a condition must have no effect of its own.
//
//   VORLEX_ASSERT(Page->IsLeaf(), "a step moves along the leaf level");
#pragma once

namespace vorlex {

// Reports a failed VORLEX_ASSERT and aborts the process.
[[noreturn]] void InvariantFailed(const char* Invariant, const char* Condition, const char* File,
                                  int Line) noexcept;

}  // namespace vorlex

#if defined(VORLEX_ASSERTS) || !defined(NDEBUG)
#define VORLEX_ASSERTS_ON 1
#define VORLEX_ASSERT(Condition, Invariant) \
  ((Condition) ? static_cast<void>(0)       \
               : ::vorlex::InvariantFailed(Invariant, #Condition, __FILE__, __LINE__))
#else
#define VORLEX_ASSERTS_ON 0
#define VORLEX_ASSERT(Condition, Invariant) static_cast<void>(sizeof(!(Condition)))
#endif
