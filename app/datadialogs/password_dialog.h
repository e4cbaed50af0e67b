// The table password dialog a session shows when a table needs a password
// it lacks: the user adds passwords to the session, removes one or all, and
// confirms with OK to let the engine try the table again. The form only
// shows; what its edit and buttons do lives in TPasswordDialogCore. An
// error from the session goes to the installed exception handler and the
// dialog stays open.
#pragma once

#include <QDialog>

#include "app/datadialogs/password_dialog_core.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vorlex {

class TVORLEXPasswordDialog : public QDialog {
 public:
  explicit TVORLEXPasswordDialog(TVORLEXSession& Session, QWidget* Parent = nullptr);

  QGroupBox& GroupBox1() const { return *FGroupBox1; }
  QLineEdit& Edit() const { return *FEdit; }
  QPushButton& AddButton() const { return *FAddButton; }
  QPushButton& RemoveButton() const { return *FRemoveButton; }
  QPushButton& RemoveAllButton() const { return *FRemoveAllButton; }
  QPushButton& OKButton() const { return *FOKButton; }
  QPushButton& CancelButton() const { return *FCancelButton; }
  const TPasswordDialogCore& Core() const { return FCore; }

 private:
  // Runs a click of the core; an error goes to the exception handler.
  bool Click(void (TPasswordDialogCore::*Handler)());
  void ShowCore();

  TPasswordDialogCore FCore;
  QGroupBox* FGroupBox1;
  QLineEdit* FEdit;
  QPushButton* FAddButton;
  QPushButton* FRemoveButton;
  QPushButton* FRemoveAllButton;
  QPushButton* FOKButton;
  QPushButton* FCancelButton;
};

// Shows the dialog for Session modally, centred on the screen; true exactly
// when it was closed with OK.
bool PasswordDialog(TVORLEXSession& Session);

}  // namespace vorlex
