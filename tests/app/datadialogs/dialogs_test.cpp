// The table password dialog through its core and through its widgets, the
// remote login dialog, and both installed as the library's prompts: an
// encrypted table opens once the password dialog supplies its password.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/datadialogs/data_dialogs.h"
#include "app/datadialogs/login_dialog.h"
#include "app/datadialogs/password_dialog.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/session/data_session.h"
#include "platform/data/field.h"
#include "platform/data/prompts.h"
#include "tests/platform/dataqt/qt_fixture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

// Runs Drive on the dialog of type T once it shows modally.
template <class T>
void WhenShown(std::function<void(T&)> Drive) {
  // The zero timer fires in the event loop that the modal dialog runs, so this must be called
  // before the call that blocks on the dialog. Drive is copied into the timer because this
  // function returns long before it runs.
  QTimer::singleShot(0, [Drive] {
    auto* Dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
    if (Dialog == nullptr) {
      ADD_FAILURE() << "no dialog shown";
      // Closing the unexpected dialog lets its blocking call return, so the test fails instead of
      // hanging.
      if (QApplication::activeModalWidget() != nullptr) QApplication::activeModalWidget()->close();
      return;
    }
    Drive(*Dialog);
  });
}

class DialogsTest : public DataQtTest {
 public:
  void SetUp() override {
    DataQtTest::SetUp();
    // With both prompts emptied, a test sees a dialog only when it opens one or installs the
    // prompts itself. The setters return what they replaced, which TearDown puts back.
    PreviousPassword = SetPasswordPrompt({});
    PreviousLogin = SetLoginPrompt({});
    // Errors raised inside a widget's click handler cannot reach the test as exceptions, so their
    // messages are collected in Errors. Rethrowing is how the text is read out of an
    // exception_ptr.
    PreviousHandler = SetExceptionHandler([this](TObject*, std::exception_ptr Error) {
      try {
        std::rethrow_exception(Error);
      } catch (const std::exception& E) {
        Errors.push_back(E.what());
      }
    });
  }
  // The handler captures this fixture, so it must be replaced before the fixture is destroyed.
  void TearDown() override {
    SetPasswordPrompt(PreviousPassword);
    SetLoginPrompt(PreviousLogin);
    SetExceptionHandler(PreviousHandler);
    DataQtTest::TearDown();
  }

  // Asks the engine's session rather than the dialog, so the tests see what was really stored.
  static bool Has(const std::string& Password) {
    return Session()->GetHandle()->CheckForPassword(Password);
  }

  TPasswordPrompt PreviousPassword;
  TLoginPrompt PreviousLogin;
  TExceptionHandler PreviousHandler;
  std::vector<std::string> Errors;
};

// Drives the core without widgets: EditChange stands for typing, and the click methods stand for
// the buttons.
TEST_F(DialogsTest, TheCoreEnablesTheButtonsAndChangesTheSessionsPasswords) {
  TPasswordDialogCore Core(*Session());
  EXPECT_FALSE(Core.AddEnabled());
  EXPECT_FALSE(Core.RemoveEnabled());
  EXPECT_FALSE(Core.OKEnabled());
  Core.EditChange("alpha");
  EXPECT_TRUE(Core.AddEnabled() && Core.RemoveEnabled() && Core.OKEnabled());
  Core.AddButtonClick();
  EXPECT_EQ(Core.EditText(), "");
  EXPECT_TRUE(Has("alpha"));
  // Once a password was added, OK stays enabled with an empty edit.
  EXPECT_FALSE(Core.AddEnabled());
  EXPECT_TRUE(Core.OKEnabled());
  Core.EditChange("beta");
  Core.AddButtonClick();
  // The second add emptied the edit, so OK has no text to add here and must leave both passwords
  // in place.
  Core.OKButtonClick();
  EXPECT_TRUE(Has("alpha") && Has("beta"));

  Core.EditChange("alpha");
  Core.RemoveButtonClick();
  EXPECT_EQ(Core.EditText(), "");
  EXPECT_FALSE(Has("alpha"));
  EXPECT_TRUE(Has("beta"));
  // The edit is already empty at this point: removing all passwords does not depend on its text.
  Core.RemoveAllButtonClick();
  EXPECT_FALSE(Has("beta"));

  // OK adds the edit's text as it stands.
  Core.EditChange("gamma");
  Core.OKButtonClick();
  EXPECT_TRUE(Has("gamma"));

  // An inactive session's error passes out and the state stays.
  TVORLEXSession Idle(nullptr);
  // Idle is never opened, which is what makes the calls below throw.
  Idle.SetSessionName("Idle");
  TPasswordDialogCore IdleCore(Idle);
  IdleCore.EditChange("x");
  EXPECT_THROW(IdleCore.AddButtonClick(), EDatabaseError);
  // The add has to fail before the core records it or clears the edit. Otherwise OK would count a
  // password that the session never received, and the user would have to type it again.
  EXPECT_FALSE(IdleCore.PasswordAdded());
  EXPECT_EQ(IdleCore.EditText(), "x");
  EXPECT_THROW(IdleCore.RemoveAllButtonClick(), EDatabaseError);
}

TEST_F(DialogsTest, TheFormHasItsCaptionsOrderAndButtons) {
  TVORLEXPasswordDialog Dialog(*Session());
  // Shown without a modal loop, so the test can work the widgets directly from here on.
  Dialog.show();
  EXPECT_EQ(Dialog.windowTitle(), "Enter password");
  EXPECT_EQ(Dialog.GroupBox1().title(), "Password");
  EXPECT_EQ(Dialog.AddButton().text(), "&Add");
  EXPECT_EQ(Dialog.RemoveButton().text(), "&Remove");
  EXPECT_EQ(Dialog.RemoveAllButton().text(), "Re&move all");
  EXPECT_EQ(Dialog.OKButton().text(), "&OK");
  EXPECT_EQ(Dialog.CancelButton().text(), "Cancel");
  EXPECT_EQ(Dialog.Edit().echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Dialog.OKButton().isDefault());
  EXPECT_FALSE(Dialog.AddButton().isEnabled());
  EXPECT_FALSE(Dialog.RemoveButton().isEnabled());
  EXPECT_TRUE(Dialog.RemoveAllButton().isEnabled());
  EXPECT_FALSE(Dialog.OKButton().isEnabled());
  EXPECT_EQ(Dialog.GroupBox1().size(), QSize(257, 81));
  EXPECT_EQ(Dialog.Edit().width(), 225);
  EXPECT_EQ(Dialog.RemoveAllButton().size(), QSize(81, 25));

  // Tab order: edit, Add, Remove, Remove all, OK, Cancel.
  std::vector<QWidget*> Order;
  // The focus chain also links widgets that take no focus, so the walk skips those. It starts at
  // the edit and records six stops, each pushed before moving on to the next.
  QWidget* Next = &Dialog.Edit();
  for (int I = 0; I < 6; ++I) {
    Order.push_back(Next);
    Next = Next->nextInFocusChain();
    while (Next->focusPolicy() == Qt::NoFocus) Next = Next->nextInFocusChain();
  }
  EXPECT_EQ(Order, (std::vector<QWidget*>{&Dialog.Edit(), &Dialog.AddButton(),
                                          &Dialog.RemoveButton(), &Dialog.RemoveAllButton(),
                                          &Dialog.OKButton(), &Dialog.CancelButton()}));

  QTest::keyClicks(&Dialog.Edit(), "abc");
  EXPECT_TRUE(Dialog.AddButton().isEnabled() && Dialog.RemoveButton().isEnabled() &&
              Dialog.OKButton().isEnabled());
  // Each button has its accelerator; Add adds and clears.
  EXPECT_EQ(Dialog.AddButton().shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
  EXPECT_EQ(Dialog.RemoveButton().shortcut(), QKeySequence(Qt::ALT | Qt::Key_R));
  EXPECT_EQ(Dialog.RemoveAllButton().shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
  EXPECT_EQ(Dialog.OKButton().shortcut(), QKeySequence(Qt::ALT | Qt::Key_O));
  QTest::mouseClick(&Dialog.AddButton(), Qt::LeftButton);
  EXPECT_TRUE(Has("abc"));
  EXPECT_EQ(Dialog.Edit().text(), "");
  EXPECT_FALSE(Dialog.AddButton().isEnabled());
  EXPECT_TRUE(Dialog.OKButton().isEnabled());
}

TEST_F(DialogsTest, EnterAddsAndClosesWithOK) {
  // Return in the edit reaches the default button, OK, which adds the typed text and closes the
  // dialog; Add is never clicked.
  WhenShown<TVORLEXPasswordDialog>([](TVORLEXPasswordDialog& Dialog) {
    QTest::keyClicks(&Dialog.Edit(), "typed");
    QTest::keyClick(&Dialog.Edit(), Qt::Key_Return);
  });
  EXPECT_TRUE(PasswordDialog(*Session()));
  EXPECT_TRUE(Has("typed"));
}

TEST_F(DialogsTest, TwoAddsThenOKWithAnEmptyEditClosesWithOK) {
  WhenShown<TVORLEXPasswordDialog>([](TVORLEXPasswordDialog& Dialog) {
    QTest::keyClicks(&Dialog.Edit(), "one");
    QTest::mouseClick(&Dialog.AddButton(), Qt::LeftButton);
    QTest::keyClicks(&Dialog.Edit(), "two");
    QTest::mouseClick(&Dialog.AddButton(), Qt::LeftButton);
    // The edit is empty by now; OK can be clicked only because passwords were added before.
    QTest::mouseClick(&Dialog.OKButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(PasswordDialog(*Session()));
  EXPECT_TRUE(Has("one") && Has("two"));
}

// Add changes the session at once, so leaving the dialog afterwards undoes nothing. The three runs
// leave by the Cancel button, by Escape and by closing the window, and each must return false.
TEST_F(DialogsTest, CancelOrTheCloseBoxReturnFalseAndKeepAddedPasswords) {
  WhenShown<TVORLEXPasswordDialog>([](TVORLEXPasswordDialog& Dialog) {
    QTest::keyClicks(&Dialog.Edit(), "kept");
    QTest::mouseClick(&Dialog.AddButton(), Qt::LeftButton);
    QTest::mouseClick(&Dialog.CancelButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(PasswordDialog(*Session()));
  EXPECT_TRUE(Has("kept"));
  WhenShown<TVORLEXPasswordDialog>([](TVORLEXPasswordDialog& Dialog) {
    QTest::keyClicks(&Dialog.Edit(), "also");
    QTest::mouseClick(&Dialog.AddButton(), Qt::LeftButton);
    QTest::keyClick(&Dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(PasswordDialog(*Session()));
  EXPECT_TRUE(Has("also"));
  WhenShown<TVORLEXPasswordDialog>([](TVORLEXPasswordDialog& Dialog) { Dialog.close(); });
  EXPECT_FALSE(PasswordDialog(*Session()));
}

TEST_F(DialogsTest, AnErrorOfTheSessionLeavesTheDialogOpen) {
  TVORLEXSession Idle(nullptr);
  Idle.SetSessionName("Idle");
  bool StillOpen = false;
  WhenShown<TVORLEXPasswordDialog>([&](TVORLEXPasswordDialog& Dialog) {
    QTest::keyClicks(&Dialog.Edit(), "x");
    // The add fails and the edit keeps its "x", so OK stays enabled and its click tries the same
    // add again.
    QTest::mouseClick(&Dialog.AddButton(), Qt::LeftButton);
    QTest::mouseClick(&Dialog.OKButton(), Qt::LeftButton);
    StillOpen = Dialog.isVisible();
    // Nothing else closes the dialog after the failed OK; without this, PasswordDialog would not
    // return.
    Dialog.reject();
  });
  EXPECT_FALSE(PasswordDialog(Idle));
  EXPECT_TRUE(StillOpen);
  // One message comes from Add and one from OK.
  EXPECT_EQ(Errors, (std::vector<std::string>(2, SSessionInactive)));
}

TEST_F(DialogsTest, AnEncryptedTableOpensOnceTheDialogSuppliesItsPassword) {
  // Session needs the password to create and fill the table. It is dropped afterwards, and the
  // table is then read through a second session that was never given it.
  Session()->AddPassword("pw");
  Run("CREATE TABLE secret (id INTEGER, name VARCHAR(20) ENCRYPTED WITH 'pw')");
  Run("INSERT INTO secret VALUES (1, 'hidden')");
  Session()->RemoveAllPasswords();

  TVORLEXSession Other(nullptr);
  Other.SetSessionName("Other");
  Other.SetPrivateDir(Directory.Path());
  Other.Open();
  TVORLEXDatabase OtherMain(nullptr);
  OtherMain.SetSessionName("Other");
  OtherMain.SetDatabaseName("OtherMain");
  OtherMain.SetDirectory(Directory.Path());
  OtherMain.Open();

  // Without a prompt the engine's error stands.
  {
    // The scope destroys the failed query before the second attempt, which starts with a fresh
    // one. SetUp emptied the password prompt, so nothing can supply the password here.
    TVORLEXQuery Secret(nullptr);
    Secret.SetSessionName("Other");
    Secret.SetDatabaseName("OtherMain");
    Secret.SetRequestLive(true);
    Secret.SetSQLText("SELECT * FROM secret");
    EXPECT_EQ(ErrorCodeOf([&] { Secret.Open(); }), VORLEX_NOTSUFFTABLERIGHTS);
    EXPECT_FALSE(Secret.Active());
  }
  // TearDown puts the earlier prompts back, so this installation does not outlast the test.
  InstallDataDialogs();
  int Shown = 0;
  WhenShown<TVORLEXPasswordDialog>([&](TVORLEXPasswordDialog& Dialog) {
    // Shows that the dialog really supplied the password and that the table did not open by some
    // other way.
    ++Shown;
    QTest::keyClicks(&Dialog.Edit(), "pw");
    QTest::keyClick(&Dialog.Edit(), Qt::Key_Return);
  });
  TVORLEXQuery Secret(nullptr);
  Secret.SetSessionName("Other");
  Secret.SetDatabaseName("OtherMain");
  Secret.SetRequestLive(true);
  Secret.SetSQLText("SELECT * FROM secret");
  Secret.Open();
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(Secret.FieldByName("name")->AsString(), "hidden");
  // The password went to the session that opened the query, not to the fixture's own.
  EXPECT_TRUE(Other.GetHandle()->CheckForPassword("pw"));
}

TEST_F(DialogsTest, TheLoginDialogAsksForAUserNameAndPassword) {
  InstallDataDialogs();
  // User goes in as the suggested name and comes back as the typed one.
  std::string User = "guest", Password;
  WhenShown<TRemoteLoginDialog>([](TRemoteLoginDialog& Dialog) {
    EXPECT_EQ(Dialog.UserNameEdit().text(), "guest");
    EXPECT_TRUE(Dialog.OKButton().isDefault());
    Dialog.UserNameEdit().clear();
    TypeText(&Dialog.UserNameEdit(), QString::fromUtf8("Zoë"));
    QTest::keyClicks(&Dialog.PasswordEdit(), "secret");
    QTest::keyClick(&Dialog.PasswordEdit(), Qt::Key_Return);
  });
  EXPECT_TRUE(PromptLogin(nullptr, User, Password));
  // The name comes back as Windows-1252, where "ë" is the single byte EB; in UTF-8 it would be the
  // two bytes C3 AB.
  EXPECT_EQ(User, "Zo\xEB");
  EXPECT_EQ(Password, "secret");

  WhenShown<TRemoteLoginDialog>([](TRemoteLoginDialog& Dialog) {
    QTest::keyClicks(&Dialog.PasswordEdit(), "other");
    QTest::mouseClick(&Dialog.CancelButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(PromptLogin(nullptr, User, Password));
  // Cancel discards the typed "other", and the caller's password keeps its value from the first
  // login.
  EXPECT_EQ(Password, "secret");
}

}  // namespace
}  // namespace vorlex::testing
