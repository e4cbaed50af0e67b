// Session names: the name datasets and databases find a session by, and the
// automatic name an auto-session takes from its component name.

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/session/session_named.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/locale/string_compare.h"
#include "platform/data/data_errors.h"
#include "platform/data/strings.h"

namespace vorlex {

// Gives the session its name and carries an automatic name to the other components of the same
// owner. An automatic name is built by UpdateAutoSessionName, which goes through the checks of
// SetSessionName like a name set by hand and then lets SetSessionNames pass it on.
// SetAutoSessionName must get a session number before that, and gives it back when naming fails or
// the mode ends. FAutoNaming is the flag by which the setter tells the session's own renaming from
// a change made outside.
void TVORLEXSession::SetSessionName(const std::string& Value) {
  if (FSessionName == Value) return;
  if (FAutoSessionName && !FAutoNaming) DatabaseError(SActiveAutoSession);
  CheckInactive();
  if (!Value.empty()) {
    // An empty name is accepted without a search; StartSession refuses it later.
    const TRegisteredSession* Other = EngineComponent().FindSession(Value);
    if (Other != nullptr && Other != this) DatabaseErrorFmt(SSessionNameExists, {Value});
  }
  FSessionName = Value;
}

void TVORLEXSession::UpdateAutoSessionName() {
  FAutoNaming = true;
  try {
    // A component called Session1 with session number 0 gets the name Session1_1.
    SetSessionName(FormatText("%s_%d", {Name(), std::to_string(FSessionNumber + 1)}));
  } catch (...) {
    FAutoNaming = false;
    throw;
  }
  FAutoNaming = false;
  SetSessionNames();
}

void TVORLEXSession::SetSessionNames() {
  if (Owner() == nullptr) return;
  for (int N = 0; N < Owner()->ComponentCount(); ++N) {
    TComponent* Component = Owner()->Components(N);
    if (auto* DataSet = dynamic_cast<TSessionNamed*>(Component)) {
      // Equal names are skipped, because the setter refuses a change while the component is
      // active.
      if (!SameTextAscii(DataSet->SessionName(), FSessionName))
        DataSet->SetSessionName(FSessionName);
      continue;
    }
    auto* Database = dynamic_cast<TVORLEXDatabase*>(Component);
    if (Database != nullptr && OSCompareFileNames(Database->GetSessionName(), FSessionName) != 0) {
      Database->SetSessionName(FSessionName);
    }
  }
}

void TVORLEXSession::Notification(TComponent* Component, TOperation Operation) {
  TRegisteredSession::Notification(Component, Operation);
  // A component made under this owner is told while only its base part
  // exists, so the cast finds nothing and the dataset takes the name in its
  // own constructor; a finished component moved to the owner takes it here.
  if (Operation != TOperation::opInsert || !FAutoSessionName || Component == this) return;
  if (Component->Owner() != Owner() || Owner() == nullptr) return;
  if (auto* DataSet = dynamic_cast<TSessionNamed*>(Component))
    DataSet->TakeSessionName(FSessionName);
}

void TVORLEXSession::SetAutoSessionName(bool Value) {
  if (FAutoSessionName == Value) return;
  if (Value) {
    CheckInactive();
    ValidateAutoSession(Owner(), true);
    // Taken before the naming, since the name contains it.
    FSessionNumber = EngineComponent().GetSessionNumber();
    try {
      UpdateAutoSessionName();
    } catch (...) {
      // Number and field go back to their state before the call; FAutoSessionName has not been
      // changed yet, so the session stays in manual mode.
      EngineComponent().PutSessionNumber(FSessionNumber);
      FSessionNumber = -1;
      throw;
    }
  } else {
    EngineComponent().PutSessionNumber(FSessionNumber);
    FSessionNumber = -1;
  }
  FAutoSessionName = Value;
}

void TVORLEXSession::ValidateAutoSession(const TComponent* Owner, bool Activating) const {
  if (Owner == nullptr) return;
  for (int N = 0; N < Owner->ComponentCount(); ++N) {
    const auto* Other = dynamic_cast<const TVORLEXSession*>(Owner->Components(N));
    if (Other == nullptr || Other == this) continue;
    // Turning the mode on demands that no other session shares the owner, automatic or not;
    // without Activating, an automatic one alone is refused.
    if (Activating) DatabaseError(SOnlyActiveAutoSession);
    if (Other->FAutoSessionName) DatabaseError(SAutoSessionExists);
  }
}

TVORLEXSession* TVORLEXSession::AutoSessionOf(const TComponent* Owner) {
  if (Owner == nullptr) return nullptr;
  for (int N = 0; N < Owner->ComponentCount(); ++N) {
    auto* Session = dynamic_cast<TVORLEXSession*>(Owner->Components(N));
    if (Session != nullptr && Session->FAutoSessionName) return Session;
  }
  return nullptr;
}

// The automatic name contains the component name, so a rename has to build it anew.
void TVORLEXSession::SetName(const std::string& NewName) {
  TRegisteredSession::SetName(NewName);
  if (FAutoSessionName) UpdateAutoSessionName();
}

}  // namespace vorlex
