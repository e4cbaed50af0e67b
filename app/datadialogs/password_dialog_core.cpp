/*
 * Turns the dialog's events into password calls on the session.
 */
#include "app/datadialogs/password_dialog_core.h"

#include "engine/components/session/vorlex_session.h"

namespace vorlex {

void TPasswordDialogCore::EditChange(const std::string& Text) {
  FEditText = Text;
}

void TPasswordDialogCore::AddButtonClick() {
  // The session call comes first, so an error leaves the flag and the text unchanged.
  FSession.AddPassword(FEditText);
  FAdded = true;
  FEditText.clear();
}

void TPasswordDialogCore::RemoveButtonClick() {
  FSession.RemovePassword(FEditText);
  FEditText.clear();
}

void TPasswordDialogCore::RemoveAllButtonClick() {
  // The edit's text is kept.
  FSession.RemoveAllPasswords();
}

void TPasswordDialogCore::OKButtonClick() {
  FSession.AddPassword(FEditText);
}

}  // namespace vorlex
