/*
 * Shows the state of a TPasswordDialogCore and passes user input to it. Typing goes through
 * EditChange and the clicks on Add, Remove, Remove all and OK through Click; both paths then call
 * ShowCore, which copies the core's text and enabled states back to the widgets. Cancel closes the
 * dialog without undoing passwords already added or removed.
 */
#include "app/datadialogs/password_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "platform/data/prompts.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

namespace {

QPushButton* MakeButton(const char* Caption, int Width, QWidget* Parent) {
  auto* Button = new QPushButton(QString::fromLatin1(Caption), Parent);
  Button->setFixedSize(Width, 25);
  return Button;
}

}  // namespace

TVORLEXPasswordDialog::TVORLEXPasswordDialog(TVORLEXSession& Session, QWidget* Parent)
    : QDialog(Parent), FCore(Session) {
  setWindowTitle(QStringLiteral("Enter password"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  FGroupBox1 = new QGroupBox(QStringLiteral("Password"), this);
  FGroupBox1->setFixedSize(257, 81);
  FEdit = new QLineEdit(FGroupBox1);
  FEdit->setFixedWidth(225);
  FEdit->setEchoMode(QLineEdit::Password);
  FAddButton = MakeButton("&Add", 65, FGroupBox1);
  FRemoveButton = MakeButton("&Remove", 65, FGroupBox1);
  FRemoveAllButton = MakeButton("Re&move all", 81, FGroupBox1);
  FOKButton = MakeButton("&OK", 75, this);
  FCancelButton = MakeButton("Cancel", 75, this);
  FOKButton->setDefault(true);

  auto* GroupButtons = new QHBoxLayout;
  GroupButtons->addWidget(FAddButton);
  GroupButtons->addWidget(FRemoveButton);
  GroupButtons->addWidget(FRemoveAllButton);
  GroupButtons->addStretch();
  auto* Group = new QVBoxLayout(FGroupBox1);
  Group->addWidget(FEdit);
  Group->addLayout(GroupButtons);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(FOKButton);
  Buttons->addWidget(FCancelButton);
  auto* Form = new QVBoxLayout(this);
  Form->addWidget(FGroupBox1);
  Form->addLayout(Buttons);
  Form->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(FEdit, FAddButton);
  setTabOrder(FAddButton, FRemoveButton);
  setTabOrder(FRemoveButton, FRemoveAllButton);
  setTabOrder(FRemoveAllButton, FOKButton);
  setTabOrder(FOKButton, FCancelButton);

  connect(FEdit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    FCore.EditChange(FromQString(Text));
    ShowCore();
  });
  connect(FAddButton, &QPushButton::clicked, this,
          [this] { Click(&TPasswordDialogCore::AddButtonClick); });
  connect(FRemoveButton, &QPushButton::clicked, this,
          [this] { Click(&TPasswordDialogCore::RemoveButtonClick); });
  connect(FRemoveAllButton, &QPushButton::clicked, this,
          [this] { Click(&TPasswordDialogCore::RemoveAllButtonClick); });
  connect(FOKButton, &QPushButton::clicked, this, [this] {
    // A failed AddPassword keeps the dialog open, with the typed text still there to correct.
    if (Click(&TPasswordDialogCore::OKButtonClick)) accept();
  });
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // The core starts with no text and nothing added, so Add, Remove and OK begin disabled, while
  // Remove all is never disabled here.
  ShowCore();
  FEdit->setFocus();
}

bool TVORLEXPasswordDialog::Click(void (TPasswordDialogCore::*Handler)()) {
  bool Done = true;
  try {
    (FCore.*Handler)();
  } catch (...) {
    // The error is handled here so that it does not leave a slot, which Qt does not support.
    Done = false;
    HandleException(nullptr, std::current_exception());
  }
  ShowCore();
  // The click may have just disabled the button that held the focus, so typing goes on in the
  // edit.
  FEdit->setFocus();
  return Done;
}

void TVORLEXPasswordDialog::ShowCore() {
  const QString Text = ToQString(FCore.EditText());
  // setText fires textChanged, which calls ShowCore again; the comparison ends the nesting. After
  // Add clears abc in the core, the inner call stores an empty text, finds both equal and sets
  // nothing.
  if (Text != FEdit->text()) FEdit->setText(Text);
  FAddButton->setEnabled(FCore.AddEnabled());
  FRemoveButton->setEnabled(FCore.RemoveEnabled());
  FOKButton->setEnabled(FCore.OKEnabled());
}

bool PasswordDialog(TVORLEXSession& Session) {
  // Owned by the application rather than a window, so it is centred on the
  // screen.
  TVORLEXPasswordDialog Dialog(Session);
  return Dialog.exec() == QDialog::Accepted;
}

}  // namespace vorlex
