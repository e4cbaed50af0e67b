// The main window's frame as a user meets it: the menus that show the
// forms, the close policy, reminders through recording tray and sound
// fakes, the tray menu's states, the window without a tray host, the
// toolbar setting across a restart, help and the update check.

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <set>

#include "app/data/data_module.h"
#include "app/forms/clients/client_form.h"
#include "app/forms/projects/project_form.h"
#include "app/forms/rates/billing_form.h"
#include "app/main/html_widgets.h"
#include "app/startup/startup.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_lookup_combo.h"
#include "platform/dataqt/link_opener.h"
#include "tests/app/forms/forms_fixture.h"
#include "tests/app/main/stub_opener.h"
#include "tests/app/update/canned_server.h"

namespace vorlex::testing {
namespace {

// Runs the whole program on a test folder and drives its main window through menu actions, clicks,
// keys and handlers, then checks what the user would see, hear or be asked. A typical test writes
// the options file, starts the program, and swaps the tray, balloon, sound and program-end hooks
// for recorders held by the fixture. Those recorders live longer than one run of the program, so
// tests that start it repeatedly clear them in between. Questions and warnings raised by the
// window land in Dialogs, each with a one-letter kind in front, such as C: for a question answered
// by Dialogs.Answer.
class TRecordingBalloons : public TBalloons {
 public:
  bool ShowBalloon(const std::string& Title, const std::string& Text, TBalloonIcon Icon,
                   int DisplayMs) override {
    // One string holds title, text, icon and duration, so a single comparison checks the whole
    // balloon: DisplaySecs=7 arrives as "Reminder|Stretch!|W|7000". Any icon other than the
    // warning is written as I.
    Shown.push_back(Title + "|" + Text + "|" + (Icon == TBalloonIcon::biWarning ? "W" : "I") + "|" +
                    std::to_string(DisplayMs));
    return true;
  }
  std::vector<std::string> Shown;
};

class MainFrameTest : public FormsTest {
 public:
  // Starts with the given options and a fake desktop.
  void StartWith(const std::string& Options, bool Tray) {
    // The file must be there before Start, which reads it. Options is pasted under the section
    // header as it stands, so callers pass complete key=value lines; an empty string leaves the
    // defaults.
    WriteText(Folder() + "HRL.ini", "[Options]\n" + Options);
    Start();
    // The fakes can only go in once the window exists, so nothing done during start-up itself is
    // recorded.
    UseFakeDesktop(Tray);
  }
  void UseFakeDesktop(bool Tray) {
    // Works on a copy of the window's current desktop and hands it back whole, so the settings not
    // faked here, such as the help and update addresses, keep their values.
    TMainDesktop Desktop = Main().Desktop();
    Desktop.TrayAvailable = Tray;
    // The window gets the address of the fixture's recorder, and the hooks below are bound to this
    // fixture. A newly started program knows none of them, so this has to be repeated after each
    // start.
    Desktop.Balloons = &Balloons;
    Desktop.PlaySound = [this](const std::string& File) { Sounds.push_back(File); };
    // Counts instead of quitting, so the test process lives on and can see whether the end was
    // asked for.
    Desktop.EndProgram = [this] { ++Ended; };
    Main().SetDesktop(Desktop);
  }
  void StartTiming() {
    AddGardenProject();
    // The project was added behind the window's back, so the box is refilled before row 0 can be
    // chosen. The choice is made from code, and the change handler is then called by hand so that
    // the project is loaded before START needs it.
    Main().UpdateProjectBox();
    Main().ProjectComboBox()->setCurrentIndex(0);
    Main().ProjectComboBoxChange();
    Main().StartBtnClick();
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(Main().Timing(), 1);
  }
  // Runs Steps on the form the action shows, once its modal run began.
  static void WhileShown(QAction* Action, const std::function<void()>& Steps) {
    // Checked before the timer is queued: an action that is disabled ignores its trigger, and the
    // timer would then fire later with references to locals of a call that has ended.
    ASSERT_TRUE(Action->isEnabled()) << Action->text().toStdString();
    bool Ran = false;
    // Queued before the trigger because the trigger blocks in the form's modal loop. That loop is
    // what fires the timer, so Steps runs with the form open.
    QTimer::singleShot(0, [&] {
      Steps();
      Ran = true;
    });
    // Comes back only after the form has closed, so Steps must end by closing it or the test hangs
    // here.
    Action->trigger();
    EXPECT_TRUE(Ran);
  }
  TRecordingBalloons Balloons;
  std::vector<std::string> Sounds;
  int Ended = 0;
};

TEST_F(MainFrameTest, ANewUserSetsUpThroughTheMenusAndTimesAtTheProjectsRate) {
  StartWith("", false);
  TMain& Main = this->Main();
  Main.show();
  // The order matters: the project form offers clients and rates to choose from, so one of each is
  // saved before it opens.
  WhileShown(Main.FormAction(TMainForm::mfClients), [&] {
    auto& Form = Program->Client();
    Form.AddBtn()->click();
    // The apostrophe is SQL's quote and the ampersand Qt's accelerator mark; a name with both must
    // still be saved without any message.
    Type(Form.ClientNameDBEdit(), "O'Brien & Co");
    Form.SaveBtn()->click();
    Form.CloseBtn()->click();
  });
  WhileShown(Main.FormAction(TMainForm::mfBillingRates), [&] {
    auto& Form = Program->BillingCodes();
    Form.AddBtn()->click();
    Type(Form.BillingCodeDBEdit(), "STD");
    Type(Form.TitleDBEdit(), "Standard");
    Type(Form.RateDBEdit(), "45.00");
    Form.SaveBtn()->click();
    Form.CloseBtn()->click();
  });
  WhileShown(Main.FormAction(TMainForm::mfProjects), [&] {
    auto& Form = Program->Project();
    Form.AddBtn()->click();
    Type(Form.TitleDBEdit(), "Website");
    // The test saved one client and one rate before, so row 0 is that entry in either list.
    Form.ClientDBLookupComboBox()->ChooseRow(0);
    Form.RateDBLookupComboBox()->ChooseRow(0);
    Form.SaveBtn()->click();
    Form.CloseBtn()->click();
  });
  EXPECT_TRUE(Dialogs.Messages.empty());
  // The test does not refresh the box itself: the new project must have reached it by the time the
  // form is closed.
  ASSERT_EQ(Main.ProjectComboBox()->count(), 1);
  Main.ProjectComboBox()->setFocus();
  QTest::keyClick(Main.ProjectComboBox(), Qt::Key_Down);
  EXPECT_EQ(Main.ProjectComboBox()->currentText(), "Website");
  QTest::mouseClick(Main.StartBtn(), Qt::LeftButton);
  SetNow(At(2026, 12, 11, 14, 5, 9));
  SaveScreen(&Main, "hourloom-menus.png");
  QTest::mouseClick(Main.StartBtn(), Qt::LeftButton);
  // The rate travels from the billing form through the project into the activity. One hour,
  // 13:05:09 to 14:05:09, at 45.00 gives the $45.00 in the last summary row.
  EXPECT_EQ(Column("SELECT * FROM activity", "perhour"), std::vector<std::string>{"45"});
  EXPECT_EQ(Main.AmountLabel(5)->text(), "$45.00");
}

TEST_F(MainFrameTest, EveryMenuEntryOfAFormIsEnabled) {
  StartWith("", false);
  EXPECT_EQ(Main().windowTitle(), "HRL Hourloom");
  // With no project chosen the hint is this one line; a chosen project puts its title on a line
  // above it.
  EXPECT_EQ(Main().TrayHint(), "Hourloom (in-active)");
  for (TMainForm Entry :
       {TMainForm::mfClients, TMainForm::mfProjects, TMainForm::mfBillingRates,
        TMainForm::mfOptions, TMainForm::mfAbout, TMainForm::mfReporting,
        TMainForm::mfTimeSheetWizard, TMainForm::mfBackupData, TMainForm::mfRestoreBackup})
    EXPECT_TRUE(Main().FormAction(Entry)->isEnabled());
  EXPECT_EQ(Main().HRLControlBar()->actions().size(), 11);  // nine buttons, two separators
}

TEST_F(MainFrameTest, ClosePolicyByMinOptionTimingAndTrayExit) {
  // Closed is what close() returns and Hidden is the window's state afterwards. They differ when
  // the window goes to the tray: the close is refused, yet the window is hidden.
  struct Case {
    int MinOption;
    bool Tray;
    bool Answer;
    bool Closed;
    bool Hidden;
    const char* Message;
  };
  // Option 0 closes at once, option 1 asks and follows the answer, and option 2 refuses to close
  // without asking: it hides the window when there is a tray and minimises it when there is none.
  const Case Cases[] = {
      {0, true, true, true, true, "(none)"},
      {1, true, false, false, false, "C:Close Hourloom?"},
      {1, true, true, true, true, "C:Close Hourloom?"},
      {2, true, true, false, true, "(none)"},
      {2, false, true, false, false, "(none)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.MinOption * 10 + C.Tray);
    // The old window goes first because it writes its [Tools] keys to HRL.ini when destroyed;
    // StartWith then writes the file for the new case.
    Program.reset();
    Balloons.Shown.clear();
    Ended = 0;
    StartWith("MinOption=" + std::to_string(C.MinOption) + "\n", C.Tray);
    Main().show();
    // Cleared after the window is shown, so that what remains was said by the close alone.
    Dialogs.Messages.clear();
    Dialogs.Answer = C.Answer;
    const bool Closed = Main().close();
    EXPECT_EQ(Closed, C.Closed);
    EXPECT_EQ(Main().isHidden(), C.Hidden);
    EXPECT_EQ(Dialogs.Messages.empty() ? "(none)" : Dialogs.Messages.back(), C.Message);
    if (C.MinOption == 2) {
      // Hidden in the tray with a note, or minimised to the task bar.
      EXPECT_EQ(Main().isMinimized(), !C.Tray);
      EXPECT_EQ(Balloons.Shown.size(), C.Tray ? 1u : 0u);
      if (C.Tray) {
        EXPECT_EQ(Balloons.Shown[0], std::string("Please note|") + TrayNoteText + "|I|10000");
      }
      // The tray's Exit ends the program without asking.
      Main().Exit1()->trigger();
      EXPECT_TRUE(Main().isHidden());
      // With a tray the window was already hidden when Exit came and the end hook is called once.
      // Without one, Exit hides the minimised window and the hook stays unused.
      EXPECT_EQ(Ended, C.Tray ? 1 : 0);
    }
  }

  // While timing neither close nor the tray's Exit ends anything.
  Program.reset();
  // Option 0 would close without a question, so a refusal here can only come from the running
  // activity.
  StartWith("MinOption=0\n", true);
  StartTiming();
  Main().show();
  Dialogs.Messages.clear();
  Main().Exit1()->trigger();
  EXPECT_TRUE(Main().isVisible());
  // A refused exit must leave no request behind, or a later plain close could be taken for an
  // exit.
  EXPECT_FALSE(Main().ExitRequested());
  EXPECT_EQ(Dialogs.Messages,
            std::vector<std::string>{"W:You must STOP the current activity before closing."});
  Main().Exit2()->trigger();
  EXPECT_TRUE(Main().isVisible());
  // No time has passed on the fake clock, so the default minimum length can raise its question
  // here; Answer is still true from the last case above, and timing ends.
  Main().StartBtnClick();
  // After STOP the close policy applies again.
  Main().Exit2()->trigger();
  EXPECT_TRUE(Main().isHidden());
}

TEST_F(MainFrameTest, RemindersByTypeAndTimingThroughBalloonAndSound) {
  // Indexed by reminder type, then by idle (0) or timing (1). Type 0 reminds only while timing,
  // type 1 only while idle, type 2 in both states and type 3 in neither.
  const bool Due[4][2] = {{false, true}, {true, false}, {true, true}, {false, false}};
  for (int Type = 0; Type < 4; ++Type) {
    Program.reset();
    StartWith("ReminderType=" + std::to_string(Type) +
                  "\nReminderText=Stretch!\nDisplaySecs=7\nSoundFile=/x/ding.wav\n",
              true);
    EXPECT_EQ(Main().OptionTimer()->isActive(), Type != 3);
    // Idle comes first because StartTiming changes the state for the rest of this program run.
    for (bool Timing : {false, true}) {
      if (Timing) StartTiming();
      // Cleared after timing has started, so only the reminder below is counted.
      Balloons.Shown.clear();
      Sounds.clear();
      // Type 3 has stopped the timer, so its handler never runs.
      if (Main().OptionTimer()->isActive()) Main().OptionTimerTimer();
      const bool Expected = Due[Type][Timing];
      EXPECT_EQ(Balloons.Shown, Expected ? std::vector<std::string>{"Reminder|Stretch!|W|7000"}
                                         : std::vector<std::string>{})
          << Type << Timing;
      EXPECT_EQ(Sounds,
                Expected ? std::vector<std::string>{"/x/ding.wav"} : std::vector<std::string>{})
          << Type << Timing;
    }
    // Ends the timing before the next round destroys the window.
    Main().StartBtnClick();
  }
  // No text and no sound when the options say so.
  Program.reset();
  // Type 2 is due in either state, so the silence checked below comes from the two switches alone.
  StartWith("ReminderType=2\nDisplayText=0\nPlaySound=0\n", true);
  Balloons.Shown.clear();
  Sounds.clear();
  Main().OptionTimerTimer();
  EXPECT_TRUE(Balloons.Shown.empty());
  EXPECT_TRUE(Sounds.empty());
}

TEST_F(MainFrameTest, TrayMenuStatesFollowTimingAndTheProjectSelection) {
  StartWith("", true);
  // A plain dialog is enough for the selection form, since the menu states here depend on whether
  // it is visible.
  QDialog Selection;
  Main().SetForm(TMainForm::mfSelectProject, &Selection);
  // The states are worked out when the menu is about to open, so the popup handler runs before
  // they are read. The order is Start, Stop, Select Project.
  auto States = [&] {
    Main().TrayMenuPopup();
    return std::vector<bool>{Main().Start1()->isEnabled(), Main().Stop1()->isEnabled(),
                             Main().SelectProject1()->isEnabled()};
  };
  EXPECT_EQ(States(), (std::vector<bool>{true, false, true}));
  Selection.show();
  EXPECT_EQ(States(), (std::vector<bool>{false, false, false}));
  // Double-clicking the tray icon while selecting does nothing.
  Main().hide();
  Main().TrayIconDblClick();
  EXPECT_TRUE(Main().isHidden());
  Selection.hide();
  Main().TrayIconDblClick();
  EXPECT_TRUE(Main().isVisible());
  StartTiming();
  // While timing, only Stop is offered: a second start or a change of project would disturb the
  // running activity.
  EXPECT_EQ(States(), (std::vector<bool>{false, true, false}));
  Dialogs.Messages.clear();
  // Called directly, past the disabled menu entry: the handler has its own guard and answers with
  // a warning.
  Main().SelectProject1Click();
  EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{
                                  "W:You must STOP the current project before changing projects."});
  Main().Stop1()->trigger();
  EXPECT_EQ(Main().Timing(), 0);
  // The dialog is a local of this test and the window outlives it, so the window must let go of it
  // first.
  Main().SetForm(TMainForm::mfSelectProject, nullptr);
}

TEST_F(MainFrameTest, WithoutATrayHostRemindersGoToTheDesktopAndTheMenuIsTheContextMenu) {
  WriteText(Folder() + "HRL.ini", "[Options]\nReminderType=2\n");
  Start();
  TMainDesktop Desktop = Main().Desktop();
  Desktop.TrayAvailable = false;
  Desktop.Balloons = nullptr;
  Main().SetDesktop(Desktop);
  // Given neither a tray nor a balloon target, the window fills in desktop notifications itself,
  // which is why the desktop is read back from it.
  EXPECT_NE(dynamic_cast<TDesktopNotifications*>(Main().Desktop().Balloons), nullptr);
  EXPECT_EQ(Main().contextMenuPolicy(), Qt::CustomContextMenu);
  Main().show();
  bool Popped = false;
  // The menu may block while it is open, so its closing is queued from the signal sent just before
  // it shows.
  QObject::connect(Main().TrayMenu(), &QMenu::aboutToShow, [&] {
    Popped = true;
    QTimer::singleShot(0, Main().TrayMenu(), &QMenu::close);
  });
  emit Main().customContextMenuRequested(QPoint(10, 10));
  QApplication::processEvents();
  EXPECT_TRUE(Popped);
  EXPECT_TRUE(Main().SelectProject1()->isVisible());

  // With a tray host the note and reminders are the tray's, and the
  // desktop's when the tray takes no messages.
  Desktop.TrayAvailable = true;
  Desktop.Balloons = nullptr;
  Main().SetDesktop(Desktop);
  // The chain's order is its meaning: the tray is asked first and desktop notifications come
  // second. A null here would make the two checks below crash, hence the ASSERT.
  const auto* Chain = dynamic_cast<TBalloonChain*>(Main().Desktop().Balloons);
  ASSERT_NE(Chain, nullptr);
  EXPECT_NE(dynamic_cast<TTrayBalloons*>(Chain->First()), nullptr);
  EXPECT_NE(dynamic_cast<TDesktopNotifications*>(Chain->Second()), nullptr);
}

TEST_F(MainFrameTest, TheSkinIsFusionWithTheApplicationsPaletteAndOffThePlatformsOwn) {
  StartWith("Skin=1\n", true);
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
  // Style and palette belong to the application and outlive the program object, so the skinned
  // colour can be compared across three starts. The third shows that the skin can be switched on
  // again after being off in the same process.
  const QColor Skinned = QApplication::palette().color(QPalette::Window);
  Program.reset();
  StartWith("Skin=0\n", true);
  EXPECT_NE(QApplication::palette().color(QPalette::Window), Skinned);
  Program.reset();
  StartWith("Skin=1\n", true);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Skinned);
}

TEST_F(MainFrameTest, TheToolbarSettingSurvivesARestart) {
  Start();
  EXPECT_TRUE(Main().Toolbar1()->isChecked());
  // The window has not been shown, and a child of an unshown window is not visible. isHidden tells
  // whether the bar itself was hidden, which is what the setting controls.
  EXPECT_FALSE(Main().HRLControlBar()->isHidden());
  Main().Toolbar1()->trigger();
  EXPECT_TRUE(Main().HRLControlBar()->isHidden());
  Main().Statusbar1()->trigger();
  Restart();
  EXPECT_FALSE(Main().Toolbar1()->isChecked());
  EXPECT_TRUE(Main().HRLControlBar()->isHidden());
  EXPECT_FALSE(Main().Statusbar1()->isChecked());
  Main().Toolbar1()->trigger();
  EXPECT_FALSE(Main().HRLControlBar()->isHidden());
  Main().Statusbar1()->trigger();
  // The second restart checks the other direction: switched-on bars must be written back too, not
  // merely be the default.
  Restart();
  EXPECT_TRUE(Main().Toolbar1()->isChecked());
  EXPECT_TRUE(Main().Statusbar1()->isChecked());
}

TEST_F(MainFrameTest, HelpOpensTheHelpPageAndTheUpdateCheckOnlyCompares) {
  StartWith("", true);
  std::vector<std::string> Opened;
  // The opener is shared by the whole process and this one refers to the local list, so the
  // previous one is kept and put back before the list goes away.
  const TLinkOpener Previous = SetLinkOpener([&](const std::string& A) {
    Opened.push_back(A);
    return true;
  });
  Main().HelpTopics1()->trigger();
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].rfind("https://", 0), 0u);
  TMainDesktop Desktop = Main().Desktop();
  Desktop.HelpAddress = "javascript:alert(1)";
  Main().SetDesktop(Desktop);
  Main().HelpTopics1()->trigger();
  // An address that is not a web link stops before the opener: the count stays at 1 and the user
  // gets the usual message about a missing browser.
  EXPECT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{"E:No default browser found!"});
  SetLinkOpener(Previous);

  struct Case {
    QByteArray Response;
    const char* Notice;
  };
  // The three answers stand for a newer version, one that is not newer, and a failed request. The
  // bodies end in a line break, which must not show up inside the notice.
  const Case Cases[] = {
      {Answer("200 OK", "99.0\n"), "N:Check for HRL Updates|Hourloom 99.0 is available"},
      {Answer("200 OK", "1.0.0\n"), "N:Check for HRL Updates|Hourloom 1.0.0 is the latest"},
      {Answer("404 Not Found", ""), "N:Check for HRL Updates|The update check failed"},
  };
  for (const Case& C : Cases) {
    TCannedServer Server(C.Response);
    Desktop.UpdateAddress = Server.Url();
    Main().SetDesktop(Desktop);
    Dialogs.Messages.clear();
    Main().CheckforUpdate1()->trigger();
    // The question comes first and the result second; only the start of the notice is compared, as
    // more text may follow.
    ASSERT_EQ(Dialogs.Messages.size(), 2u);
    EXPECT_EQ(Dialogs.Messages[0].rfind("C:", 0), 0u);
    EXPECT_EQ(Dialogs.Messages[1].rfind(C.Notice, 0), 0u) << Dialogs.Messages[1];
  }
  // Answered No, nothing is fetched.
  TCannedServer Server(Answer("200 OK", "2.0"));
  Desktop.UpdateAddress = Server.Url();
  Main().SetDesktop(Desktop);
  Dialogs.Answer = false;
  Dialogs.Messages.clear();
  Main().CheckforUpdate1()->trigger();
  EXPECT_EQ(Dialogs.Messages.size(), 1u);
  // The request is what the server received, so an empty one shows that No stops the check before
  // any traffic.
  EXPECT_TRUE(Server.Request().isEmpty());
}

TEST_F(MainFrameTest, HelpSaysSoWhenTheDesktopsOpenerFailsAndNothingWhenItOpens) {
  StartWith("", true);
  // The address as the link code passes it on, so the comparisons below match what an opener is
  // given.
  const std::string Help = *LinkAddress(TLinkKind::lkWeb, Main().Desktop().HelpAddress);
  {
    TStubOpener Opener(3);
    Main().HelpTopics1()->trigger();
    // Nothing waits for the opener: it is still running, nothing is shown.
    EXPECT_EQ(RunningLinkOpeners(), 1);
    EXPECT_TRUE(Dialogs.Messages.empty());
    // The failure is known only when the opener has exited, so the message is looked for after the
    // wait. It carries both the exit status and what the opener printed.
    TStubOpener::WaitForOpeners();
    EXPECT_EQ(Opener.Opened(), std::vector<std::string>{Help});
    EXPECT_EQ(LastMessage(),
              "E:No default browser found!\n\nxdg-open ended with exit status 3: "
              "xdg-open: no method available for opening '" +
                  Help + "'");
  }
  {
    TStubOpener Opener(0);
    Main().HelpTopics1()->trigger();
    TStubOpener::WaitForOpeners();
    EXPECT_EQ(Opener.Opened(), std::vector<std::string>{Help});
    EXPECT_TRUE(Dialogs.Messages.empty()) << ::testing::PrintToString(Dialogs.Messages);
  }
}

TEST_F(MainFrameTest, SessionEndStoresATimedActivityWithoutTheMinimumQuestion) {
  // One minute is timed, 13:05:09 to 13:06:09, against a minimum of five. STOP would ask about
  // that; the end of a session must store it without waiting for an answer.
  StartWith("MinActivity=5\n", true);
  StartTiming();
  SetNow(At(2026, 12, 11, 13, 6, 9));
  Dialogs.Messages.clear();
  Main().SessionEnding();
  EXPECT_EQ(Main().Timing(), 0);
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(Column("SELECT * FROM activity", "activeto"),
            std::vector<std::string>{"2026-12-11 13:06:09"});
}

// The letter after "&" in a caption, lower-cased; 0 when it has none.
QChar Accelerator(const QString& Caption) {
  // A doubled "&&" is a literal ampersand, so the search skips both characters: "Save && E&xit"
  // passes over position 5, finds the mark at 9 and returns "x". An "&" at the very end has no
  // letter and ends the loop.
  for (qsizetype At = Caption.indexOf('&'); At >= 0 && At + 1 < Caption.size();
       At = Caption.indexOf('&', At + 2))
    if (Caption[At + 1] != '&') return Caption[At + 1].toLower();
  return QChar();
}

TEST_F(MainFrameTest, EveryMenuEntryHasItsOwnAcceleratorAndAltOrF10OpensTheMenus) {
  StartWith("", false);
  TMain& Main = this->Main();
  // The bar's menus, then every menu's entries (the tray menu's too): each
  // has an accelerator, and none repeats among its neighbours.
  std::vector<std::pair<QString, QList<QAction*>>> Menus = {{"bar", Main.menuBar()->actions()}};
  for (QAction* Entry : Main.menuBar()->actions())
    Menus.push_back({Entry->text(), Entry->menu()->actions()});
  Menus.push_back({"tray", Main.TrayMenu()->actions()});
  for (const auto& [Name, Entries] : Menus) {
    // A fresh set per menu: a letter may serve in two menus, but not twice within one. Letters are
    // lower-cased, so "&E" and "&e" clash.
    std::set<QChar> Seen;
    for (const QAction* Entry : Entries) {
      if (Entry->isSeparator()) continue;
      const QChar Key = Accelerator(Entry->text());
      EXPECT_FALSE(Key.isNull()) << Name.toStdString() << ": " << Entry->text().toStdString();
      EXPECT_TRUE(Seen.insert(Key).second)
          << Name.toStdString() << ": " << Entry->text().toStdString() << " repeats the letter";
    }
  }
  EXPECT_EQ(Main.menuBar()->actions().first()->text(), "&File");

  Main.show();
  // Key presses and accelerators need a window that is exposed and active, so the test waits for
  // both.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  QMenu* File = Main.menuBar()->actions().first()->menu();
  QMenu* Edit = Main.menuBar()->actions()[1]->menu();
  QTest::keyClick(&Main, Qt::Key_F, Qt::AltModifier);
  // The menu opens through the event loop, so its state is polled for up to two seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return File->isVisible(); }, 2000));
  // An entry's letter picks it in the open menu: "x" is Exit.
  Dialogs.Answer = false;
  // Switches the running program to option 1 by rereading the file, so that Exit asks; the No set
  // above then keeps the window for the remaining keys.
  WriteText(Folder() + "HRL.ini", "[Options]\nMinOption=1\n");
  Program->DM().GetOptions();
  QTest::keyClick(File, Qt::Key_X);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !File->isVisible(); }, 2000));
  EXPECT_EQ(LastMessage(), "C:Close Hourloom?");
  EXPECT_TRUE(Main.isVisible());

  Main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main));
  QTest::keyClick(&Main, Qt::Key_F10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return File->isVisible(); }, 2000));
  // The menu must close again, or the next Alt key would go to an open menu instead of the window.
  QTest::keyClick(File, Qt::Key_Escape);
  QTest::keyClick(&Main, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Edit->isVisible(); }, 2000));
  QTest::keyClick(Edit, Qt::Key_Escape);
}

TEST_F(MainFrameTest, TheStatusBarShowsItsTwoImagesAndTheWholeReminderText) {
  StartWith("ReminderType=0\nReminderMinutes=15\n", false);
  TMain& Main = this->Main();
  EXPECT_EQ(Main.StatusPanel(0)->width(), 0);
  for (int Panel : {1, 3}) {
    ASSERT_FALSE(Main.StatusPanel(Panel)->pixmap().isNull()) << Panel;
    EXPECT_EQ(Main.StatusPanel(Panel)->pixmap().size(), QSize(16, 16)) << Panel;
  }
  Main.show();
  // Lets the layout run, since panel widths mean nothing before it.
  QApplication::processEvents();
  // The reminder's text fits its panel.
  const QLabel* Reminder = Main.StatusPanel(2);
  EXPECT_GE(Reminder->width(), Reminder->fontMetrics().horizontalAdvance(Reminder->text()));
  SaveScreen(&Main, "hourloom-status-bar.png");
  EXPECT_EQ(Main.windowTitle(), "HRL Hourloom");
}

TEST_F(MainFrameTest, TheSecondCopysWarningIsWideEnoughForItsWholeCaption) {
  // Real message boxes instead of the recording fake, because only a real box has a width to
  // measure.
  TMessageBoxDialogs Boxes;
  int Width = 0, CaptionWidth = 0;
  QString Caption;
  // Notice blocks until its box is closed. The timer fires inside that loop, takes the
  // measurements while the box exists and then accepts it so that Notice can return.
  QTimer::singleShot(0, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(Box, nullptr);
    Caption = Box->windowTitle();
    Width = Box->width();
    CaptionWidth = Box->fontMetrics().horizontalAdvance(Caption);
    Box->accept();
  });
  Boxes.Notice(AlreadyRunningCaption, AlreadyRunningText);
  EXPECT_EQ(Caption, AlreadyRunningCaption);
  // Room for the caption beside the frame's icon and buttons.
  EXPECT_GE(Width, CaptionWidth + 120);
}

}  // namespace
}  // namespace vorlex::testing
