// The loop every post (append, modify, delete) runs around its write. Each
// round runs Before and then Attempt: the triggers around the write and the
// write itself. A failure of Attempt goes to AskError, which returns to try
// again (the error event answered retry) or raises; a failure of Before
// ends the post at once. Abandon runs when the post raises, Finish when it
// succeeds: each gives back what the rounds kept (the edit record, the
// BLOB copies the triggers saw).
#pragma once

#include <exception>

namespace vorlex {

template <typename TBefore, typename TAttempt, typename TAskError, typename TAbandon,
          typename TFinish>
void RunPostSequence(TBefore&& Before, TAttempt&& Attempt, TAskError&& AskError, TAbandon&& Abandon,
                     TFinish&& Finish) {
  try {
    for (;;) {
      Before();
      try {
        Attempt();
        break;
      } catch (...) {
        AskError(std::current_exception());
      }
    }
  } catch (...) {
    Abandon();
    throw;
  }
  Finish();
}

}  // namespace vorlex
