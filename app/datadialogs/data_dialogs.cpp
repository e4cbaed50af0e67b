/*
 * Hooks the table password and login dialogs into the data-access prompts.
 */
#include "app/datadialogs/data_dialogs.h"

#include "app/datadialogs/login_dialog.h"
#include "app/datadialogs/password_dialog.h"
#include "engine/components/session/vorlex_session.h"
#include "platform/data/prompts.h"

namespace vorlex {

void InstallDataDialogs() {
  SetPasswordPrompt([](TObject* Asker) {
    auto* Session = dynamic_cast<TVORLEXSession*>(Asker);
    // An asker that is not a TVORLEXSession fails the cast and is answered false without a dialog.
    return Session != nullptr && PasswordDialog(*Session);
  });
  SetLoginPrompt([](TObject*, std::string& UserName, std::string& Password) {
    return RemoteLoginDialog(UserName, Password);
  });
}

}  // namespace vorlex
