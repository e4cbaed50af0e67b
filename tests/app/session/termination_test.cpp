// The program told to end (SIGTERM, as a session's end sends it) on a real
// display (run under xvfb-run), wherever the signal finds it: timing (after
// a form refreshed the window, the notes typed kept), at STOP's question, at
// a second copy's notice, at the message of a settings file that cannot be
// written on the way out; and a timed activity that cannot be stored then is
// said on standard error, with a status that is not 0. The program is a
// process of its own running the real start-up with real message boxes:
// this test program started again with a scenario to play, which marks what
// it shows in a folder. The test waits for the mark, signals, and expects the
// process to end (a generous bound: it is no timing test, a message left
// waiting for its answer never ends) and the timed activity in the
// database. Every refusal, at start or later, names what is wrong and why. A
// data folder in which nothing can be recorded is refused by the built
// program at start, naming the folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "app/forms/backup/restore_backup.h"
#include "app/forms/report/report_form.h"
#include "app/main/main_window.h"
#include "app/settings/ini_file.h"
#include "app/startup/startup.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/os/os_termination.h"
#include "tests/app/forms/modal_steps.h"
#include "tests/app/session/spin_until.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* ScenarioVariable = "HOURLOOM_TEST_SCENARIO";
constexpr const char* MarksVariable = "HOURLOOM_TEST_MARKS";
constexpr const char* HomeVariable = "HOURLOOM_TEST_HOME";
// Notes with characters the tables cannot hold (UTF-8), and as stored.
constexpr const char* LossyNotes = "\u65e5\u672c \u2192 \u03a9 notes";
constexpr const char* LossyStored = "?? ? ? notes";

// --- The program's side: plays a scenario through the real start-up --------------

// Writes a mark whole: the test never reads half of one.
void Mark(const std::string& Marks, const std::string& Name, const std::string& Text) {
  if (fs::exists(Marks + "/" + Name)) return;
  WriteText(Marks + "/" + Name + ".part", Text);
  fs::rename(Marks + "/" + Name + ".part", Marks + "/" + Name);
}

// What the scenario does once the main window shows, besides marking every
// message that comes up ("message-1", "message-2", ... holding their texts;
// the first also as "message"):
//   timing:   starts timing the one project (which lists an activity of
//             today with other notes), types notes, opens and closes
//             Edit > Projects (which refreshes the window), marks "timing";
//   question: as timing, then presses STOP at once (below the minimum
//             length the settings ask for, so the question comes up);
//   end:      as timing, then stops, makes the settings file a folder and
//             ends the program (the window cannot write its settings);
//   lossy:    as timing, but the notes hold characters the tables cannot
//             hold; then presses STOP and answers No to the question
//             whether to store them with "?" in their place (timing goes
//             on), marks "refused";
//   lossy-asked: as lossy, but leaves the question up;
//   idle:     nothing (a second copy, whose notice is the message; a start
//             whose settings file cannot be written).
// The "answer-" scenarios answer every message as it comes (OK, a file
// dialog cancelled) and end the program once they have played:
//   answer-start:   nothing more (a start that is refused never gets there);
//   answer-restore: File > Restore Backup, "Select Backup";
//   answer-report:  Reports > Reporting, the billing rates' report.
class TScenarioPlayer {
 public:
  TScenarioPlayer(std::string Scenario, std::string Marks)
      : FScenario(std::move(Scenario)),
        FMarks(std::move(Marks)),
        FAnswer(FScenario.starts_with("answer-")) {
    QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
    FPoll.start(50);
  }

 private:
  void Poll() {
    QWidget* Modal = QApplication::activeModalWidget();
    if (auto* Box = qobject_cast<QMessageBox*>(Modal); Box != nullptr && Box != FLastBox) {
      FLastBox = Box;
      const std::string Text = Box->text().toStdString();
      Mark(FMarks, "message", Text);
      Mark(FMarks, "message-" + std::to_string(++FMessages), Text);
      if (FAnswer) Box->accept();
      if (FScenario == "lossy" && Box->button(QMessageBox::No) != nullptr)
        Box->button(QMessageBox::No)->click();
    }
    if (auto* Files = qobject_cast<QFileDialog*>(Modal); Files != nullptr && FAnswer)
      Files->reject();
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
    if (FAnswer) {
      if (FScenario == "answer-restore") {
        WorkModalForm(FMain->FormAction(TMainForm::mfRestoreBackup), [](QDialog& Form) {
          dynamic_cast<TRestoreBackup&>(Form).RestoreBtn()->click();
        });
      } else if (FScenario == "answer-report") {
        WorkModalForm(FMain->FormAction(TMainForm::mfReporting), [](QDialog& Form) {
          auto& Reports = dynamic_cast<TReport&>(Form);
          Reports.TreeView1()->setCurrentItem(Reports.NodeOf(300));
          Reports.DisplayReportBtn()->click();
        });
      }
      FMain->Exit1Click();
      return;
    }
    ShortQuery(false, {"INSERT INTO project (title, billingID, status) VALUES ('Garden', 0, 1)"})
        ->ExecSQL();
    // Listed first when the project is chosen: the notes box shows its notes.
    const std::string Today =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    ShortQuery(false,
               {"INSERT INTO activity (projectID, activefrom, activeto, notes) VALUES (1, '" +
                Today + "', '" + Today + "', 'Weeded')"})
        ->ExecSQL();
    FMain->UpdateProjectBox();
    FMain->ProjectComboBox()->setCurrentIndex(0);
    FMain->ProjectComboBoxChange();
    FMain->StartBtnClick();
    const bool Lossy = FScenario.starts_with("lossy");
    FMain->ActivityMemo()->setPlainText(Lossy ? QString::fromUtf8(LossyNotes)
                                              : QStringLiteral("Dug the beds"));
    // The form refreshes the window as it closes.
    WorkModalForm(FMain->FormAction(TMainForm::mfProjects), [](QDialog&) {});
    Mark(FMarks, "timing", "");
    if (FScenario == "question" || FScenario == "lossy-asked") {
      FMain->StartBtnClick();
    } else if (FScenario == "lossy") {
      FMain->StartBtnClick();
      if (FMain->Timing() == 1) Mark(FMarks, "refused", "");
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
  bool FAnswer;
  QTimer FPoll;
  QPointer<TMain> FMain;
  QPointer<QMessageBox> FLastBox;
  int FMessages = 0;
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
  // The status the program's main would end with.
  Mark(std::getenv(MarksVariable), "status", std::to_string(RunHourloom(Argc, Argv)));
}

// --- The test's side ---------------------------------------------------------------

class TerminationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv(ScenarioVariable) != nullptr) GTEST_SKIP() << "the program's side";
    // Each test has its own, as the two-copies tests of this program do.
    App = std::make_unique<QApplication>(Argc, Argv);
  }

  // Starts this test program as the program playing Scenario on HomeFolder
  // (empty: Home), marking what it shows in Seen. Its standard error is
  // read by Terminate or AwaitEnd.
  std::unique_ptr<QProcess> Play(const std::string& Scenario, const std::string& Seen,
                                 const std::string& HomeFolder = {}) {
    fs::create_directories(Seen);
    auto Program = std::make_unique<QProcess>();
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(ScenarioVariable, QString::fromStdString(Scenario));
    Environment.insert(MarksVariable, QString::fromStdString(Seen));
    Environment.insert(HomeVariable,
                       QString::fromStdString(HomeFolder.empty() ? Home.Path() : HomeFolder));
    Environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Session.Path()));
    Program->setProcessEnvironment(Environment);
    Program->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    Program->start(QStringLiteral("/proc/self/exe"),
                   {QStringLiteral("--gtest_filter=TerminationProgram.Scenario")});
    return Program;
  }

  // Waits for a mark and answers its text.
  static std::string AwaitMark(const std::string& Marks, const std::string& Name) {
    EXPECT_TRUE(SpinUntil([&] { return fs::exists(Marks + "/" + Name); })) << Name;
    return fs::exists(Marks + "/" + Name) ? ReadText(Marks + "/" + Name) : std::string();
  }

  // The texts of the messages the program showed, in order.
  static std::vector<std::string> Messages(const std::string& Marks) {
    std::vector<std::string> Texts;
    for (int Index = 1; fs::exists(Marks + "/message-" + std::to_string(Index)); ++Index)
      Texts.push_back(ReadText(Marks + "/message-" + std::to_string(Index)));
    return Texts;
  }

  // Waits for the program to end by itself, cleanly; what it wrote on
  // standard error (shown here as well).
  static std::string AwaitEnd(QProcess& Program) {
    std::string Said;
    const bool Ended = SpinUntil([&] {
      Said += Program.readAllStandardError().toStdString();
      return Program.state() == QProcess::NotRunning;
    });
    Said += Program.readAllStandardError().toStdString();
    std::fputs(Said.c_str(), stderr);
    EXPECT_TRUE(Ended) << "the program did not end";
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0) << "the program's side of the test failed";
    return Said;
  }

  // Sends SIGTERM and expects the program to end on it, cleanly; what it
  // wrote on standard error.
  static std::string Terminate(QProcess& Program) {
    Program.terminate();
    return AwaitEnd(Program);
  }

  // The notes of every stored activity whose stop is not before its start.
  std::vector<std::string> StoredActivities() {
    std::vector<std::string> Notes;
    StartEngineComponents();
    {
      TDM DM(Home.Path() + "/");
      DM.TallybookDatabase().Open();
      auto Query =
          ShortQuery(false, {"SELECT activityID, notes FROM activity WHERE activeto >= activefrom "
                             "ORDER BY activityID"});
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
    EXPECT_EQ(AwaitMark(Seen, "status"), "0");
    // The notes typed, though Edit > Projects refreshed the list meanwhile.
    EXPECT_EQ(StoredActivities(), (std::vector<std::string>{"Weeded", "Dug the beds"}));
  }
}

TEST_F(TerminationTest, SigtermAtTheEndsSettingsMessageClosesItAndEnds) {
  WriteText(Home / "HRL.ini", "[Options]\nMinActivity=0\n");
  auto Program = Play("end", Marks.Path());
  EXPECT_NE(AwaitMark(Marks.Path(), "message").find("The settings could not be saved"),
            std::string::npos);
  Terminate(*Program);
  EXPECT_EQ(AwaitMark(Marks.Path(), "status"), "0");
  EXPECT_EQ(StoredActivities(), (std::vector<std::string>{"Weeded", "Dug the beds"}));
}

TEST_F(TerminationTest, SigtermAtASecondCopysNoticeEndsItAndLeavesTheFirstTiming) {
  auto First = Play("timing", Marks / "first");
  AwaitMark(Marks / "first", "timing");
  auto Second = Play("idle", Marks / "second");
  EXPECT_NE(AwaitMark(Marks / "second", "message").find("already running"), std::string::npos);
  Terminate(*Second);
  EXPECT_EQ(First->state(), QProcess::Running);
  Terminate(*First);
  EXPECT_EQ(StoredActivities(), (std::vector<std::string>{"Weeded", "Dug the beds"}));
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
    // settings were not saved do not keep the program either. The warning
    // was written on standard error too.
    const std::string Said = Terminate(*Program);
    EXPECT_NE(Said.find("hourloom: " + SettingsReadOnlyText(File, Case.Reason) + "\n"),
              std::string::npos)
        << Said;
  }
}

// The activity's table files are made read-only while it is timed (the
// start's check has passed): SIGTERM cannot store it. The program says on
// standard error what it did not store and why, and ends with 1.
TEST_F(TerminationTest, AnActivityThatCannotBeStoredAtSigtermIsSaidAndTheStatusIsNotZero) {
  auto Program = Play("timing", Marks.Path());
  AwaitMark(Marks.Path(), "timing");
  const std::string Data = Home / "data";
  const std::vector<std::string> Files = {Data + "/activity.dat", Data + "/activity.idx",
                                          Data + "/activity.blb"};
  // Read-only for root too, as the engine judges its table files.
  for (const std::string& File : Files) ::chmod(File.c_str(), 0444);
  const std::string Said = Terminate(*Program);
  EXPECT_EQ(AwaitMark(Marks.Path(), "status"), "1");
  const std::string Head =
      "hourloom: The timed activity was not stored: ActivityQuery: Cannot "
      "modify a read-only dataset (its table file " +
      Data + "/activity.dat is read-only)\n  Project: Garden\n  Start:   ";
  EXPECT_NE(Said.find(Head), std::string::npos) << Said;
  for (const char* Part : {"\n  Stop:    ", "\n  Length:  0h ", "\n  Notes:   Dug the beds\n"})
    EXPECT_NE(Said.find(Part), std::string::npos) << Part << " in " << Said;
  for (const std::string& File : Files) ::chmod(File.c_str(), 0644);
  EXPECT_EQ(StoredActivities(), std::vector<std::string>{"Weeded"});
}

// Notes the tables cannot hold whole, and the user declined to store them
// with "?" in their place (or never answered): the program told to end
// (SIGTERM, or SIGHUP as a session's end sends it) stores the activity as
// it must, and writes the notes as typed on standard error beside what it
// stored. The activity is stored: the status is 0.
TEST_F(TerminationTest, NotesStoredWithQuestionMarksAtTheEndAreWrittenOutAsTyped) {
  struct TCase {
    const char* Scenario;
    int Signal;
    const char* Label;
  };
  const TCase Cases[] = {{"lossy", SIGTERM, "No, then SIGTERM"},
                         {"lossy", SIGHUP, "No, then SIGHUP"},
                         {"lossy-asked", SIGTERM, "SIGTERM at the question"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    fs::remove_all(Home.Path());
    fs::create_directories(Home.Path());
    WriteText(Home / "HRL.ini", "[Options]\nMinActivity=0\n");
    const std::string Seen = Marks / Case.Label;
    auto Program = Play(Case.Scenario, Seen);
    EXPECT_NE(AwaitMark(Seen, "message").find("cannot be stored"), std::string::npos);
    if (std::string(Case.Scenario) == "lossy") AwaitMark(Seen, "refused");
    ::kill(static_cast<pid_t>(Program->processId()), Case.Signal);
    const std::string Said = AwaitEnd(*Program);
    EXPECT_EQ(AwaitMark(Seen, "status"), "0");
    EXPECT_EQ(StoredActivities(), (std::vector<std::string>{"Weeded", LossyStored}));
    const std::string Head =
        "hourloom: The timed activity was stored with \"?\" in place of \u65e5 (U+65E5), \u672c "
        "(U+672C), \u2192 (U+2192), \u03a9 (U+03A9) in its notes; they read as typed:\n  Project: "
        "Garden\n  Start:   ";
    EXPECT_NE(Said.find(Head), std::string::npos) << Said;
    EXPECT_NE(Said.find("\n  Notes:   " + std::string(LossyNotes) + "\n"), std::string::npos)
        << Said;
    EXPECT_EQ(Said.find("not stored"), std::string::npos) << Said;
  }
}

// Gives everything below Folder its permissions back, so that it can go.
void Unseal(const fs::path& Folder) {
  fs::permissions(Folder, fs::perms::owner_all);
  for (const auto& Entry : fs::recursive_directory_iterator(Folder))
    fs::permissions(Entry.path(), Entry.is_directory()
                                      ? fs::perms::owner_all
                                      : fs::perms::owner_read | fs::perms::owner_write);
}

// Every refusal, at start or later, names what is wrong and why, of the
// file or folder that stopped it. Permission bits decide for every user
// alike, so root is told what any other user is told. A start refused ends
// with 1; its message, as the start's warning of a settings file that
// cannot be written, is written on standard error too.
TEST_F(TerminationTest, EveryRefusalNamesWhatIsWrongAndWhy) {
  const fs::path Built = fs::path(HOURLOOM_PROGRAM).parent_path();
  const auto ShippedData = [Built](const std::string& HomeDir) {
    fs::create_directories(HomeDir);
    fs::copy(Built / "data", HomeDir + "/data");
  };
  // A folder nobody may add to.
  const auto Sealed = [](const std::string& Path) {
    fs::create_directories(Path);
    ::chmod(Path.c_str(), 0555);
  };
  const auto Denied = " cannot be written: Permission denied";
  struct TCase {
    const char* Label;
    const char* Scenario;
    // Makes the home folder in Folder; answers its path.
    std::function<std::string(const std::string& Folder)> Make;
    // The messages shown, in order, given the home's path.
    std::function<std::vector<std::string>(const std::string& HomeDir)> Shown;
    // The first message is the start's, written on standard error too.
    bool StartMessage;
    const char* Status;
  };
  const TCase Cases[] = {
      {"a home nobody may write, before the first start", "answer-start",
       [&](const std::string& Folder) {
         Sealed(Folder + "/home");
         return Folder + "/home";
       },
       [&](const std::string& HomeDir) {
         return std::vector<std::string>{"The data folder " + HomeDir +
                                         "/data cannot be used: it cannot be created (its folder " +
                                         HomeDir + Denied + ")"};
       },
       true, "1"},
      {"a home below a folder nobody may write", "answer-start",
       [&](const std::string& Folder) {
         Sealed(Folder + "/sealed");
         return Folder + "/sealed/home";
       },
       [&](const std::string& HomeDir) {
         return std::vector<std::string>{"The data folder " + HomeDir +
                                         "/data cannot be used: it cannot be created (the folder " +
                                         fs::path(HomeDir).parent_path().string() + " above it" +
                                         Denied + ")"};
       },
       true, "1"},
      {"a lock file nobody may write", "answer-start",
       [&](const std::string& Folder) {
         ShippedData(Folder + "/home");
         ::chmod((Folder + "/home/data/vorlex.lck").c_str(), 0444);
         return Folder + "/home";
       },
       [](const std::string& HomeDir) {
         return std::vector<std::string>{"The data folder " + HomeDir +
                                         "/data cannot be used: nothing can be recorded there (its "
                                         "lock file " +
                                         HomeDir + "/data/vorlex.lck is read-only)"};
       },
       true, "1"},
      {"a table file nobody may read", "answer-start",
       [&](const std::string& Folder) {
         ShippedData(Folder + "/home");
         ::chmod((Folder + "/home/data/activity.dat").c_str(), 0);
         return Folder + "/home";
       },
       [](const std::string& HomeDir) {
         return std::vector<std::string>{"The data folder " + HomeDir +
                                         "/data cannot be used: its table file " + HomeDir +
                                         "/data/activity.dat cannot be read: Permission denied"};
       },
       true, "1"},
      {"a safety folder nobody may write", "answer-restore",
       [&](const std::string& Folder) {
         Sealed(Folder + "/home/safety");
         return Folder + "/home";
       },
       [&](const std::string& HomeDir) {
         return std::vector<std::string>{std::string(SafetyFolderMissingText) + "\n\nThe folder " +
                                         HomeDir + "/safety: it" + Denied + "."};
       },
       false, "0"},
      {"the safety folder of a home nobody may write", "answer-restore",
       [&](const std::string& Folder) {
         ShippedData(Folder + "/home");
         ::chmod((Folder + "/home").c_str(), 0555);
         return Folder + "/home";
       },
       [&](const std::string& HomeDir) {
         return std::vector<std::string>{
             SettingsReadOnlyText(HomeDir + "/HRL.ini", "its folder " + HomeDir + Denied),
             std::string(SafetyFolderMissingText) + "\n\nThe folder " + HomeDir +
                 "/safety: it cannot be created (its folder " + HomeDir + Denied + ").",
             // The window's settings at the end, as the start said.
             SettingsNotSavedText(HomeDir + "/HRL.ini", "its folder " + HomeDir + Denied)};
       },
       true, "0"},
      {"a report template nobody may read", "answer-report",
       [&](const std::string& Folder) {
         fs::create_directories(Folder + "/home/report");
         fs::copy(Built / "report/billingrate.fr3", Folder + "/home/report/billingrate.fr3");
         ::chmod((Folder + "/home/report/billingrate.fr3").c_str(), 0);
         return Folder + "/home";
       },
       [](const std::string& HomeDir) {
         return std::vector<std::string>{std::string(ReportErrorText) +
                                         "\n\nThe report template cannot be read from " + HomeDir +
                                         "/report/billingrate.fr3: it cannot be read: Permission "
                                         "denied."};
       },
       false, "0"},
      {"a folder for a report template", "answer-report",
       [](const std::string& Folder) {
         fs::create_directories(Folder + "/home/report/billingrate.fr3");
         return Folder + "/home";
       },
       [](const std::string& HomeDir) {
         return std::vector<std::string>{std::string(ReportErrorText) +
                                         "\n\nThe report template cannot be read from " + HomeDir +
                                         "/report/billingrate.fr3: it is a folder."};
       },
       false, "0"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    TempDir Folder;
    const std::string HomeFolder = Case.Make(Folder.Path());
    const std::string Seen = Marks / Case.Label;
    auto Program = Play(Case.Scenario, Seen, HomeFolder);
    const std::string Said = AwaitEnd(*Program);
    const std::vector<std::string> Expected = Case.Shown(HomeFolder);
    EXPECT_EQ(Messages(Seen), Expected);
    EXPECT_EQ(AwaitMark(Seen, "status"), Case.Status);
    if (Case.StartMessage) {
      EXPECT_NE(Said.find("hourloom: " + Expected.front() + "\n"), std::string::npos) << Said;
    }
    Unseal(Folder.Path());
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
