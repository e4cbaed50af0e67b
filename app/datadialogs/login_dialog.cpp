/*
 * Lays out a fixed-size form with two edits and two buttons, and wraps it in a function that runs
 * it once. The constructor fills the edits from the given texts, and the accessors convert what
 * they hold back to the library's encoding. RemoteLoginDialog reads them after exec has returned,
 * while the dialog object still exists.
 */
#include "app/datadialogs/login_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dataqt/qt_text.h"

namespace vorlex {

TRemoteLoginDialog::TRemoteLoginDialog(const std::string& UserName, const std::string& Password,
                                       QWidget* Parent)
    : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Remote Login"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  // Each widget takes the dialog as parent, so Qt deletes it and the raw pointers need no delete.
  FUserNameEdit = new QLineEdit(ToQString(UserName), this);
  FPasswordEdit = new QLineEdit(ToQString(Password), this);
  FPasswordEdit->setEchoMode(QLineEdit::Password);
  FOKButton = new QPushButton(QStringLiteral("&OK"), this);
  FCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  // Enter in either edit presses the default button.
  FOKButton->setDefault(true);

  auto* Fields = new QFormLayout;
  auto* UserLabel = new QLabel(QStringLiteral("&User name:"), this);
  // The buddy makes the label's shortcut, Alt+U, move the focus to the edit.
  UserLabel->setBuddy(FUserNameEdit);
  auto* PasswordLabel = new QLabel(QStringLiteral("&Password:"), this);
  PasswordLabel->setBuddy(FPasswordEdit);
  Fields->addRow(UserLabel, FUserNameEdit);
  Fields->addRow(PasswordLabel, FPasswordEdit);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(FOKButton);
  Buttons->addWidget(FCancelButton);
  auto* Form = new QVBoxLayout(this);
  Form->addLayout(Fields);
  Form->addLayout(Buttons);
  // The dialog keeps its layout's size hint, so the user cannot resize it.
  Form->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(FUserNameEdit, FPasswordEdit);
  setTabOrder(FPasswordEdit, FOKButton);
  setTabOrder(FOKButton, FCancelButton);
  connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // The user name is asked first; with one given, the password.
  (UserName.empty() ? FUserNameEdit : FPasswordEdit)->setFocus();
}

std::string TRemoteLoginDialog::UserName() const {
  return FromQString(FUserNameEdit->text());
}

std::string TRemoteLoginDialog::Password() const {
  return FromQString(FPasswordEdit->text());
}

bool RemoteLoginDialog(std::string& UserName, std::string& Password) {
  TRemoteLoginDialog Dialog(UserName, Password, QApplication::activeWindow());
  // Closing the window or pressing Escape also ends in Rejected, as Cancel does.
  if (Dialog.exec() != QDialog::Accepted) return false;
  UserName = Dialog.UserName();
  Password = Dialog.Password();
  return true;
}

}  // namespace vorlex
