// The program as two processes see it, on a real display (run under
// xvfb-run): a second copy raises the first and ends with 0; the built
// program makes its tables and ends cleanly on SIGTERM.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main/main_window.h"
#include "app/startup/single_instance.h"
#include "app/startup/startup.h"
#include "tests/app/main/app_fixture.h"
#include "tests/app/session/spin_until.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Tests the program's single-copy guard and its shutdown with real child processes. One test
// binary plays two roles: the first test holds the guard and starts the same binary again with an
// environment variable set, and that child runs only the SecondCopy test. Parent and child meet in
// a temporary session folder, which the child gets as XDG_RUNTIME_DIR. The last test starts the
// built program instead and follows it from outside through its files, its socket and its exit
// status.
constexpr const char* SecondCopyVariable = "HOURLOOM_TEST_SECOND_COPY";

// The command line of the first copy's application object.
int TestArgc = 1;
// A writable array with static storage, because QApplication keeps using argc and argv for as long
// as it lives.
char TestName[] = "hourloom-test";
char* TestArgv[] = {TestName, nullptr};

// The second copy: this test program started again with the variable set.
TEST(TwoCopiesTest, SecondCopy) {
  // Without this skip an ordinary run of the whole binary would start the program with no first
  // copy to find.
  if (std::getenv(SecondCopyVariable) == nullptr)
    GTEST_SKIP() << "runs only as the second copy that the first test starts";
  TScriptedDialogs Dialogs;
  static char Name[] = "hourloom";
  char* Argv[] = {Name, nullptr};
  EXPECT_EQ(RunHourloom(1, Argv, &Dialogs), 0);
  // Stops the test here on a wrong count, since the next check reads element 0.
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0],
            std::string("N:") + AlreadyRunningCaption + "|" + AlreadyRunningText);
}

TEST(TwoCopiesTest, ASecondCopyRaisesTheMinimisedFirstAndEndsWithZero) {
  if (std::getenv(SecondCopyVariable) != nullptr) GTEST_SKIP() << "the second copy";
  // Declared first so that it is destroyed last, after the program's windows.
  QApplication App(TestArgc, TestArgv);
  TempDir Home, Session;
  TScriptedDialogs Dialogs;
  TSingleInstance Guard(QString::fromStdString(Session.Path()));
  ASSERT_TRUE(Guard.TryBecomeFirst());
  TStartupOptions Options;
  Options.Home = Home.Path();
  THourloom Program(ResolveProgramFolder(Options), Dialogs);
  int Raised = 0;
  Guard.SetOnRaise([&](const QByteArray& Token) {
    RaiseProgramWindow(&Program.Main(), Token);
    ++Raised;
  });
  // The window has to be really minimised before the child starts, or the final check that it is
  // not minimised would prove nothing. Window managers apply the state later, hence the wait.
  Program.Main().showMinimized();
  ASSERT_TRUE(SpinUntil([&] { return Program.Main().isMinimized(); }));

  QProcess Second;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(SecondCopyVariable, "1");
  // Must be the folder that Guard was built with; otherwise the child finds no first copy.
  Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Session.Path()));
  Second.setProcessEnvironment(Environment);
  Second.setProcessChannelMode(QProcess::ForwardedChannels);
  // The link is resolved in the forked child before exec, when it still names this test binary.
  Second.start(QStringLiteral("/proc/self/exe"),
               {QStringLiteral("--gtest_filter=TwoCopiesTest.SecondCopy")});
  // Guard answers the child from this process's event loop, so a blocking waitForFinished would
  // leave the child without its answer.
  ASSERT_TRUE(SpinUntil([&] { return Second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Second.exitCode(), 0);
  // Exit code 0 alone is not enough, because a skipped test ends with 0 as well; the count shows
  // that the request arrived, and only once.
  EXPECT_EQ(Raised, 1);
  EXPECT_TRUE(SpinUntil([&] { return !Program.Main().isMinimized(); }));
  EXPECT_TRUE(Program.Main().isVisible());
}

TEST(TwoCopiesTest, TheBuiltProgramMakesItsTablesAndEndsCleanlyOnSigterm) {
  if (std::getenv(SecondCopyVariable) != nullptr) GTEST_SKIP() << "the second copy";
  QApplication App(TestArgc, TestArgv);
  TempDir Home, Session;
  const std::string Folder = Home / "hourloom";
  QProcess Program;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Session.Path()));
  Program.setProcessEnvironment(Environment);
  Program.setProcessChannelMode(QProcess::ForwardedChannels);
  Program.start(QStringLiteral(HOURLOOM_PROGRAM), {"--home", QString::fromStdString(Folder)});
  // Polled while the child starts up; the first table file not there yet ends the round with
  // false.
  const auto Made = [&] {
    for (const char* Table :
         {"activity", "project", "billing", "client", "projectstatus", "settings"}) {
      if (!std::filesystem::exists(Folder + "/data/" + Table + ".dat")) return false;
    }
    return true;
  };
  ASSERT_TRUE(SpinUntil(Made));
  // Up and running once it listens for other copies.
  ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(Session / "hourloom.socket"); }));
  EXPECT_TRUE(std::filesystem::exists(Folder + "/sounds/chimes.wav"));
  Program.terminate();
  ASSERT_TRUE(SpinUntil([&] { return Program.state() == QProcess::NotRunning; }));
  // QProcess reports a process killed by a signal as CrashExit, so NormalExit means the program
  // handled SIGTERM and returned by itself.
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(Program.exitCode(), 0);
  // The window wrote its settings on the way out.
  EXPECT_NE(ReadText(Folder + "/HRL.ini").find("[Tools]"), std::string::npos);
}

}  // namespace
}  // namespace vorlex::testing
