/*
 * Sorts a failed write into a cause and context, and turns a cause into an answer. Ask keeps
 * Continue and StopAsking between calls, so one callback reply can settle later questions too.
 */
#include "engine/cursor/alter/data_loss.h"

#include <exception>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/indexbuild/index_management.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"

namespace vorlex {

TLossAnswer TDataLossQuestions::Ask(std::uint8_t Cause, const std::string& Context) {
  // Tested before StopAsking, so a reply that clears Continue and sets StopAsking still stops the
  // alter.
  if (!Continue) return TLossAnswer::Stop;
  if (StopAsking) return TLossAnswer::Accept;
  if (!Asking) {
    const bool ValueOnly = Cause == DataLossFieldDeletion || Cause == DataLossFieldConversion;
    return ValueOnly ? TLossAnswer::Accept : TLossAnswer::Refuse;
  }
  Cursor.DoDataLost(Cause, Context, Continue, StopAsking);
  return Continue ? TLossAnswer::Accept : TLossAnswer::Stop;
}

void ClassifyLoss(const std::exception_ptr& Failure, std::uint8_t& Cause, std::string& Context) {
  Cause = DataLossUnknown;
  Context.clear();
  try {
    // Rethrown only to learn the exception's type; the handlers swallow it, so callers raise
    // Failure themselves on a Refuse.
    std::rethrow_exception(Failure);
  } catch (const EVORLEXEngineError& E) {
    if (E.ErrorCode == VORLEX_KEYVIOL) {
      Cause = DataLossKeyViolation;
      Context = E.ErrorIndexName;
    } else if (E.ErrorCode == VORLEX_MINVALERR || E.ErrorCode == VORLEX_MAXVALERR ||
               E.ErrorCode == VORLEX_REQDERR) {
      Cause = DataLossValidityCheckFail;
      Context = E.ErrorFieldName;
    }
  } catch (...) {
  }
}

}  // namespace vorlex
