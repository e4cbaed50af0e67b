// The program told to end (SIGTERM, as a session's end sends it) on a real
// display (run under xvfb-run), wherever the signal finds it: timing, at
// STOP's question, at a second copy's notice, at the message of a settings
// file that cannot be written on the way out. The program is a process of
// its own running the real start-up with real message boxes: this test
// program started again with a scenario to play, which marks what it shows
// in a folder. The test waits for the mark, signals, and expects the
// process to end (a generous bound: it is no timing test, a message left
// waiting for its answer never ends) and the timed activity in the
// database. A data folder in which nothing can be recorded is refused by
// the built program at start, naming the folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "app/main/main_window.h"
#include "app/settings/ini_file.h"
#include "app/startup/startup.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/os/os_termination.h"
#include "tests/app/session/spin_until.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* ScenarioVariable = "HOURLOOM_TEST_SCENARIO";
constexpr const char* MarksVariable = "HOURLOOM_TEST_MARKS";
constexpr const char* HomeVariable = "HOURLOOM_TEST_HOME";

// --- The program's side: plays a scenario through the real start-up --------------

// What the scenario does once the main window shows, besides marking every
// message that is up ("message", holding its text).
//   timing:   starts timing the one project, marks "timing";
//   question: starts timing and presses STOP at once (below the minimum
//             length the settings ask for, so the question comes up);
//   end:      times and stops, makes the settings file a folder and ends
//             the program (the window cannot write its settings);
//   idle:     nothing (a second copy, whose notice is the message; a start
//             whose settings file cannot be written).
class TScenarioPlayer {
 public:
  TScenarioPlayer(std::string Scenario, std::string Marks)
      : FScenario(std::move(Scenario)), FMarks(std::move(Marks)) {
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
    FPoll.start(50);
  }

 private:
  void Mark(const std::string& Name, const std::string& Text) {
    if (fs::exists(FMarks + "/" + Name)) return;
    WriteText(FMarks + "/" + Name + ".part", Text);
    fs::rename(FMarks + "/" + Name + ".part", FMarks + "/" + Name);
  }

  void Poll() {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      Mark("message", Box->text().toStdString());
    if (FScenario != "idle" && FMain == nullptr && !FPlayed) {
      for (QWidget* Window : QApplication::topLevelWidgets()) {
        if (auto* Main = dynamic_cast<TMain*>(Window); Main != nullptr && Main->isVisible())
          FMain = Main;
      }
      if (FMain != nullptr) {
        FPlayed = true;
        // Played from the event loop, so that a question may wait in it.
        QTimer::singleShot(0, [this] { Play(); });
      }
    }
  }

  void Play() {
    ShortQuery(false, {"INSERT INTO project (title, billingID, status) VALUES ('Garden', 0, 1)"})
        ->ExecSQL();
    FMain->UpdateProjectBox();
    FMain->ProjectComboBox()->setCurrentIndex(0);
    FMain->ProjectComboBoxChange();
    FMain->StartBtnClick();
    FMain->ActivityMemo()->setPlainText(QStringLiteral("Dug the beds"));
    Mark("timing", "");
    if (FScenario == "question") {
      FMain->StartBtnClick();
    } else if (FScenario == "end") {
      FMain->StartBtnClick();
      const std::string Settings = std::string(std::getenv(HomeVariable)) + "/HRL.ini";
      fs::remove(Settings);
      fs::create_directory(Settings);
      FMain->Exit1Click();
    }
  }

  std::string FScenario;
  std::string FMarks;
  QTimer FPoll;
  QPointer<TMain> FMain;
  bool FPlayed = false;
};

TEST(TerminationProgram, Scenario) {
  const char* Scenario = std::getenv(ScenarioVariable);
  if (Scenario == nullptr) GTEST_SKIP() << "runs only as the program that the other tests start";
  // As the program's main does first: before the application starts threads.
  OSTerminationRequestDescriptor();
  static char Name[] = "hourloom";
  static char HomeOption[] = "--home";
  static std::string Home = std::getenv(HomeVariable);
  char* Argv[] = {Name, HomeOption, Home.data(), nullptr};
  int Argc = 3;
  THourloomApplication App(Argc, Argv);
  TScenarioPlayer Player(Scenario, std::getenv(MarksVariable));
  EXPECT_EQ(RunHourloom(Argc, Argv), 0);
}

// --- The test's side ---------------------------------------------------------------

class TerminationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(ScenarioVariable) != nullptr) GTEST_SKIP() << "the program's side";
    // Each test has its own, as the two-copies tests of this program do.
    App = std::make_unique<QApplication>(Argc, Argv);
  }

  // Starts this test program as the program playing Scenario on Home,
  // marking what it shows in Seen.
  std::unique_ptr<QProcess> Play(const std::string& Scenario, const std::string& Seen) {
    fs::create_directories(Seen);
    auto Program = std::make_unique<QProcess>();
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(ScenarioVariable, QString::fromStdString(Scenario));
    Environment.insert(MarksVariable, QString::fromStdString(Seen));
    Environment.insert(HomeVariable, QString::fromStdString(Home.Path()));
    Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Session.Path()));
    Program->setProcessEnvironment(Environment);
    Program->setProcessChannelMode(QProcess::ForwardedChannels);
    Program->start(QStringLiteral("/proc/self/exe"),
                   {QStringLiteral("--gtest_filter=TerminationProgram.Scenario")});
    return Program;
  }

  // Waits for a mark and answers its text.
  static std::string AwaitMark(const std::string& Marks, const std::string& Name) {
    EXPECT_TRUE(SpinUntil([&] { return fs::exists(Marks + "/" + Name); })) << Name;
    return fs::exists(Marks + "/" + Name) ? ReadText(Marks + "/" + Name) : std::string();
  }

  // Sends SIGTERM and expects the program to end on it, cleanly.
  static void Terminate(QProcess& Program) {
    Program.terminate();
    ASSERT_TRUE(SpinUntil([&] { return Program.state() == QProcess::NotRunning; }))
        << "the program did not end on SIGTERM";
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
  }

  // The notes of every stored activity whose stop is not before its start.
  std::vector<std::string> StoredActivities() {
    std::vector<std::string> Notes;
    StartEngineComponents();
    {
      TDM DM(Home.Path() + "/");
      DM.TallybookDatabase().Open();
      auto Query = ShortQuery(false, {"SELECT notes FROM activity WHERE activeto >= activefrom"});
      Query->Open();
      for (Query->First(); !Query->Eof(); Query->Next()) Notes.push_back(TextOf(*Query, "notes"));
      Query->Close();
      Query.reset();
      DM.TallybookDatabase().Close();
    }
    StopEngineComponents();
    return Notes;
  }

  int Argc = 1;
  char Name[14] = "hourloom-test";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QApplication> App;
  TempDir Home, Session, Marks;
};

TEST_F(TerminationTest, SigtermWhileTimingOrAtStopsQuestionStoresTheActivityAndEnds) {
  for (const char* Scenario : {"timing", "question"}) {
    SCOPED_TRACE(Scenario);
    fs::remove_all(Home.Path());
    fs::create_directories(Home.Path());
    // Below five minutes STOP asks whether to keep the activity.
    WriteText(Home / "HRL.ini", "[Options]\nMinActivity=5\n");
    const std::string Seen = Marks / Scenario;
    auto Program = Play(Scenario, Seen);
    AwaitMark(Seen, "timing");
    if (std::string(Scenario) == "question") {
      EXPECT_NE(AwaitMark(Seen, "message").find("Minimum Activity Length"), std::string::npos);
    }
    Terminate(*Program);
    EXPECT_EQ(StoredActivities(), std::vector<std::string>{"Dug the beds"});
  }
}

TEST_F(TerminationTest, SigtermAtTheEndsSettingsMessageClosesItAndEnds) {
  WriteText(Home / "HRL.ini", "[Options]\nMinActivity=0\n");
  auto Program = Play("end", Marks.Path());
  EXPECT_NE(AwaitMark(Marks.Path(), "message").find("The settings could not be saved"),
            std::string::npos);
  Terminate(*Program);
  EXPECT_EQ(StoredActivities(), std::vector<std::string>{"Dug the beds"});
}

TEST_F(TerminationTest, SigtermAtASecondCopysNoticeEndsItAndLeavesTheFirstTiming) {
  auto First = Play("timing", Marks / "first");
  AwaitMark(Marks / "first", "timing");
  auto Second = Play("idle", Marks / "second");
  EXPECT_NE(AwaitMark(Marks / "second", "message").find("already running"), std::string::npos);
  Terminate(*Second);
  EXPECT_EQ(First->state(), QProcess::Running);
  Terminate(*First);
  EXPECT_EQ(StoredActivities(), std::vector<std::string>{"Dug the beds"});
}

TEST_F(TerminationTest, ASettingsFileThatCannotBeWrittenIsSaidAtStartAndSigtermEndsAll) {
  struct TCase {
    const char* Label;
    void (*Make)(const std::string& File);
    const char* Reason;
  };
  const TCase Cases[] = {
      {"a folder", [](const std::string& File) { fs::create_directory(File); }, "it is a folder"},
      // Read-only for root too, as the engine judges its own files.
      {"a file nobody may write",
       [](const std::string& File) {
         WriteText(File, "[Tools]\nToolbar=0\n");
         ::chmod(File.c_str(), 0444);
       },
       "it is read-only"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    fs::remove_all(Home.Path());
    fs::create_directories(Home.Path());
    const std::string File = Home / "HRL.ini";
    Case.Make(File);
    const std::string Seen = Marks / Case.Label;
    auto Program = Play("idle", Seen);
    EXPECT_EQ(AwaitMark(Seen, "message"), SettingsReadOnlyText(File, Case.Reason));
    // The window, about to be made, and its end's message that the
    // settings were not saved do not keep the program either.
    Terminate(*Program);
  }
}

// The built program on a data folder it cannot record in: it says so at
// start, naming the folder, and ends (here on SIGTERM, with its message up).
TEST_F(TerminationTest, TheBuiltProgramRefusesADataFolderThatCannotBeWritten) {
  const fs::path Shipped = fs::path(HOURLOOM_PROGRAM).parent_path() / "data";
  struct TCase {
    const char* Label;
    void (*Make)(const fs::path& Shipped, const fs::path& Data);
    const char* Reason;
  };
  const TCase Cases[] = {
      // Table files nobody may write, in a folder nobody may add to: read-only
      // for root too, as the engine judges its table files.
      {"read-only tables",
       [](const fs::path& From, const fs::path& Data) {
         fs::copy(From, Data);
         for (const auto& Entry : fs::directory_iterator(Data))
           fs::permissions(Entry.path(), fs::perms::owner_read | fs::perms::group_read);
         fs::permissions(Data, fs::perms::owner_read | fs::perms::owner_exec);
       },
       "it cannot be written: Permission denied"},
      {"a file in the folder's place",
       [](const fs::path&, const fs::path& Data) { WriteText(Data, "not a folder"); },
       "it is not a folder"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TempDir Folder;
    const fs::path Data = fs::path(Folder.Path()) / "data";
    Case.Make(Shipped, Data);
    QProcess Program;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Session.Path()));
    Program.setProcessEnvironment(Environment);
    Program.start(QStringLiteral(HOURLOOM_PROGRAM),
                  {"--home", QString::fromStdString(Folder.Path())});
    std::string Said;
    const auto Refused = [&] {
      Said += Program.readAllStandardError().toStdString();
      return Said.find("nothing can be recorded there") != std::string::npos;
    };
    EXPECT_TRUE(SpinUntil(Refused)) << Said;
    EXPECT_NE(Said.find("The data folder " + Data.string() + " cannot be used"), std::string::npos)
        << Said;
    EXPECT_NE(Said.find(Case.Reason), std::string::npos) << Said;
    Program.terminate();
    ASSERT_TRUE(SpinUntil([&] { return Program.state() == QProcess::NotRunning; }));
    EXPECT_EQ(Program.exitCode(), 1);
    if (fs::is_directory(Data)) fs::permissions(Data, fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace vorlex::testing
