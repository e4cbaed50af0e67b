// Table passwords of the session component.

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/session/data_session.h"
#include "platform/data/prompts.h"

namespace vorlex {

// Passes table passwords on to the active engine session, and answers through GetPassword when the
// engine asks for one: OnPassword decides if it is set, otherwise a prompt does.
void TVORLEXSession::AddPassword(const std::string& Password) {
  CheckActive();
  FHandle->AddPassword(ShortString(Password));
}

void TVORLEXSession::RemovePassword(const std::string& Password) {
  CheckActive();
  FHandle->DeletePassword(ShortString(Password));
}

void TVORLEXSession::RemoveAllPasswords() {
  CheckActive();
  FHandle->DeleteAllPasswords();
}

bool TVORLEXSession::GetPassword() {
  if (OnPassword) {
    // Starts as false, so a handler that leaves it alone refuses.
    bool Continue = false;
    OnPassword(this, Continue);
    return Continue;
  }
  // A server engine does not prompt; without a handler the answer is no.
  if (EngineComponent().GetEngineType() == etServer) return false;
  return PromptPassword(this);
}

}  // namespace vorlex
