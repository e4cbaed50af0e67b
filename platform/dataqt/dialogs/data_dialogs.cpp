/*
 * Connects the data layer's password and login questions to Qt dialogs; it must run before the
 * first question is asked.
 */
#include "platform/dataqt/dialogs/data_dialogs.h"

#include "engine/components/session/vorlex_session.h"
#include "platform/data/prompts.h"
#include "platform/dataqt/dialogs/login_dialog.h"
#include "platform/dataqt/dialogs/password_dialog.h"

namespace vorlex {

void InstallDataDialogs() {
  SetPasswordPrompt([](TObject* Asker) {
    // An asker of another type gets false, with no dialog shown.
    auto* Session = dynamic_cast<TVORLEXSession*>(Asker);
    return Session != nullptr && PasswordDialog(*Session);
  });
  SetLoginPrompt([](TObject*, std::string& UserName, std::string& Password) {
    return RemoteLoginDialog(UserName, Password);
  });
}

}  // namespace vorlex
