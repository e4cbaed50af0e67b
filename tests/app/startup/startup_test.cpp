// Start-up: the command line, the program folder and its seeding, the
// format settings from the locale, and the single-copy guard in one process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/startup/single_instance.h"
#include "app/startup/startup.h"
#include "engine/foundation/locale/locale_settings.h"
#include "tests/app/startup/test_application.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

// Covers the steps before the main window exists: arguments become TStartupOptions,
// ResolveProgramFolder turns these into a folder ready for use, locale formats are set, and
// TSingleInstance decides which copy runs. Folder tests use temporary directories for the shipped
// files and for the user's files. Some tests change state of the whole process, namely
// XDG_DATA_HOME and the locale settings, and put it back before they check results. The guard test
// plays several copies inside one process and has to run the event loop itself.
TEST(StartupTest, TheCommandLineNamesTheHomeFolder) {
  const TStartupOptions Plain = ParseStartupArguments({"/opt/hourloom/bin/hourloom"});
  EXPECT_EQ(Plain.ProgramDir, "/opt/hourloom/bin");
  EXPECT_EQ(Plain.Home, "");
  const TStartupOptions Home =
      ParseStartupArguments({"/opt/hourloom/hourloom", "--home", "/home/me/.local/share/hourloom"});
  EXPECT_EQ(Home.Home, "/home/me/.local/share/hourloom");
  // An option without its value counts as not given.
  EXPECT_EQ(ParseStartupArguments({"hourloom", "--home"}).Home, "");
}

TEST(StartupTest, AHomeFolderIsMadeAndGetsTheShippedFilesItLacks) {
  TempDir Program, Home;
  std::filesystem::create_directories(Program / "sounds");
  WriteText(Program / "sounds/chimes.wav", "shipped");
  TStartupOptions Options;
  Options.ProgramDir = Program.Path();
  // Two levels are missing here, so the whole path has to be created.
  Options.Home = Home / "deep/hourloom";
  // The result ends in a slash, so callers can append names such as "data" directly.
  EXPECT_EQ(ResolveProgramFolder(Options), Home / "deep/hourloom/");
  EXPECT_EQ(ReadText(Home / "deep/hourloom/sounds/chimes.wav"), "shipped");
  EXPECT_TRUE(std::filesystem::is_directory(Home / "deep/hourloom/data"));
  // A file the user changed stays.
  WriteText(Home / "deep/hourloom/sounds/chimes.wav", "mine");
  // A second start on the same folder copies only what is missing.
  ResolveProgramFolder(Options);
  EXPECT_EQ(ReadText(Home / "deep/hourloom/sounds/chimes.wav"), "mine");

  Options.Home.clear();
  // With no home folder given, a writable program folder is used itself.
  EXPECT_EQ(ResolveProgramFolder(Options), Program.Path() + "/");
}

TEST(StartupTest, AReadOnlyProgramFolderGivesWayToTheUsersDataFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  EnsureStartupApplication();
  TempDir Program, Data;
  std::filesystem::create_directories(Program / "sounds");
  WriteText(Program / "sounds/chimes.wav", "shipped");
  ::chmod(Program.Path().c_str(), 0500);
  ::setenv("XDG_DATA_HOME", Data.Path().c_str(), 1);
  TStartupOptions Options;
  Options.ProgramDir = Program.Path();
  // Has to run while the folder is read-only and the variable is set; both are undone before the
  // checks. Mode 0500 still allows reading, so the shipped sound can be copied out.
  const std::string Folder = ResolveProgramFolder(Options);
  ::unsetenv("XDG_DATA_HOME");
  ::chmod(Program.Path().c_str(), 0700);
  EXPECT_EQ(Folder, Data / "hourloom/");
  EXPECT_EQ(ReadText(Data / "hourloom/sounds/chimes.wav"), "shipped");
}

TEST(StartupTest, FormatSettingsComeFromTheLocale) {
  // The format settings are shared by the whole process. Each locale's result is copied out before
  // the next call overwrites it, and the saved settings return before the checks.
  TLocaleSettings Saved;
  GetLocaleSettings(Saved);
  UseLocaleFormats(QLocale(QLocale::German, QLocale::Germany));
  TLocaleSettings German;
  GetLocaleSettings(German);
  UseLocaleFormats(QLocale(QLocale::English, QLocale::UnitedStates));
  TLocaleSettings American;
  GetLocaleSettings(American);
  SetLocaleSettings(Saved);

  EXPECT_EQ(German.DecimalSeparator, ',');
  EXPECT_EQ(German.ThousandSeparator, '.');
  // In these patterns mm is the month and nn the minutes, unlike Qt's own MM and mm.
  EXPECT_EQ(German.ShortDateFormat, "dd.mm.yy");
  EXPECT_EQ(German.ShortTimeFormat, "hh:nn");
  // Month names count from 0, so index 2 is March. The text is in a single-byte encoding, where E4
  // is the a-umlaut; UTF-8 would need two bytes.
  EXPECT_EQ(German.LongMonthNames[2], "M\xe4rz");
  // The week starts with Sunday at index 0.
  EXPECT_EQ(German.ShortDayNames[0], "So.");
  EXPECT_EQ(American.DecimalSeparator, '.');
  EXPECT_EQ(American.ShortDateFormat, "m/d/yy");
  EXPECT_EQ(American.LongTimeFormat, "h:nn:ss ampm");
}

TEST(SingleInstanceTest, OneCopyHoldsTheSessionAndHearsTheOthers) {
  EnsureStartupApplication();
  TempDir Session;
  auto First = std::make_unique<TSingleInstance>(QString::fromStdString(Session.Path()));
  ASSERT_TRUE(First->TryBecomeFirst());
  // A starting value that is not a token lets the loop below tell "not heard yet" from an empty
  // token.
  QByteArray Heard = "nothing";
  First->SetOnRaise([&](const QByteArray& Token) { Heard = Token; });

  TSingleInstance Second(QString::fromStdString(Session.Path()));
  EXPECT_FALSE(Second.TryBecomeFirst());
  // The first copy answers from its event loop; the asking copy is another
  // process in real use, so let a thread ask here.
  bool Asked = false;
  std::thread Asker([&] { Asked = Second.AskFirstToRaise("token-123"); });
  QElapsedTimer Waited;
  Waited.start();
  // The callback runs inside processEvents on this thread. The time limit ends the loop if no
  // token comes.
  while (Heard == "nothing" && Waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  // The thread writes Asked, so it must have finished before the value is read.
  Asker.join();
  EXPECT_TRUE(Asked);
  EXPECT_EQ(Heard, "token-123");

  // Once the first copy is gone, the next one takes over.
  First.reset();
  // Second still exists, but it never became first and so does not hold the session.
  TSingleInstance Third(QString::fromStdString(Session.Path()));
  EXPECT_TRUE(Third.TryBecomeFirst());
}

}  // namespace
}  // namespace vorlex::testing
