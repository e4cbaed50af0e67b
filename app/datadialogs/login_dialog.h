// The login dialog of remote sessions that have no OnRemoteLogin handler:
// a user name and a password, confirmed with OK or dropped with Cancel.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace vorlex {

class TRemoteLoginDialog : public QDialog {
 public:
  // Starts with the user name and password the session has.
  TRemoteLoginDialog(const std::string& UserName, const std::string& Password,
                     QWidget* Parent = nullptr);

  QLineEdit& UserNameEdit() const { return *FUserNameEdit; }
  QLineEdit& PasswordEdit() const { return *FPasswordEdit; }
  QPushButton& OKButton() const { return *FOKButton; }
  QPushButton& CancelButton() const { return *FCancelButton; }
  // The texts as entered, in the library's encoding.
  std::string UserName() const;
  std::string Password() const;

 private:
  QLineEdit* FUserNameEdit;
  QLineEdit* FPasswordEdit;
  QPushButton* FOKButton;
  QPushButton* FCancelButton;
};

// Asks for a user name and password modally over the application's active
// window; on OK writes both back and answers true, else leaves them.
bool RemoteLoginDialog(std::string& UserName, std::string& Password);

}  // namespace vorlex
