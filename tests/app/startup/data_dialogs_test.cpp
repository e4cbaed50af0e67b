// The program asks the user through the data dialogs: started on a data
// folder whose settings table is an encrypted copy, the table password
// dialog appears while the tables are checked; its password lets the start
// go on, and cancelling it refuses the folder as unreadable.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/data/data_errors.h"
#include "app/datadialogs/password_dialog.h"
#include "app/startup/startup.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/storage/session/data_session.h"
#include "tests/app/main/app_fixture.h"
#include "tests/app/startup/test_application.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Drives the password dialog once it shows; counts the showings.
void WhenPasswordAsked(int& Shown, std::function<void(TVORLEXPasswordDialog&)> Drive) {
  QTimer::singleShot(0, [&Shown, Drive] {
    auto* Dialog = dynamic_cast<TVORLEXPasswordDialog*>(QApplication::activeModalWidget());
    if (Dialog == nullptr) return;
    ++Shown;
    Drive(*Dialog);
  });
}

class DataDialogsTest : public ::testing::Test {
 public:
  void SetUp() override {
    EnsureStartupApplication();
    Options.ProgramDir = Program.Path();
    Options.Home = Home.Path();
    Folder = ResolveProgramFolder(Options);
    // The program makes its tables, then the settings table is encrypted.
    { THourloom First(Folder, Dialogs); }
    StartEngineComponents();
    {
      TVORLEXDatabase Data(nullptr);
      Data.SetDatabaseName("Data");
      Data.SetDirectory(Folder + "data");
      Data.Execute("ALTER TABLE settings ENCRYPTED WITH 'pw'");
    }
    StopEngineComponents();
  }

  TempDir Program, Home;
  TStartupOptions Options;
  std::string Folder;
  TScriptedDialogs Dialogs;
};

TEST_F(DataDialogsTest, TheTablePasswordDialogSuppliesTheMissingPassword) {
  const THourloomPrompts Prompts;
  int Shown = 0;
  WhenPasswordAsked(Shown, [](TVORLEXPasswordDialog& Dialog) {
    QTest::keyClicks(&Dialog.Edit(), "pw");
    QTest::keyClick(&Dialog.Edit(), Qt::Key_Return);
  });
  THourloom Started(Folder, Dialogs);
  EXPECT_EQ(Shown, 1);
  EXPECT_TRUE(Session()->GetHandle()->CheckForPassword("pw"));
}

TEST_F(DataDialogsTest, CancellingTheDialogRefusesTheFolder) {
  int Shown = 0;
  {
    const THourloomPrompts Prompts;
    WhenPasswordAsked(Shown, [](TVORLEXPasswordDialog& Dialog) { Dialog.reject(); });
    EXPECT_THROW(THourloom Started(Folder, Dialogs), EHourloomDataError);
    EXPECT_EQ(Shown, 1);
  }
  // Without the program's prompts nobody is asked.
  EXPECT_THROW(THourloom Started(Folder, Dialogs), EHourloomDataError);
  EXPECT_EQ(Shown, 1);
}

}  // namespace
}  // namespace vorlex::testing
