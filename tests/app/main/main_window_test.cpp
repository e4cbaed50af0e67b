// The main window as a new user meets it: choosing a project, timing an
// activity, storing it, listing it and summing it up; the questions and
// failures of STOP; refreshes while timing.

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "app/main/html_widgets.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/os_identity.h"
#include "tests/app/main/app_fixture.h"
#include "tests/app/main/real_questions.h"

namespace vorlex::testing {
namespace {

using MainWindowTest = AppTest;

// Chooses the box's first project as the user does, with the keyboard.
void ChooseFirstProject(TMain& Main) {
  // Down moves from no selection (-1) to row 0, so the box must have nothing chosen beforehand. A
  // real key also takes the same path as a user's choice, with no handler called by hand.
  Main.ProjectComboBox()->setFocus();
  QTest::keyClick(Main.ProjectComboBox(), Qt::Key_Down);
}

void SaveScreen(TMain& Main, const char* Name) {
  Main.resize(900, 600);
  Main.show();
  // The window must be laid out before it is grabbed. The picture goes to the current folder, and
  // failing to save it fails the test.
  QApplication::processEvents();
  const std::string Path = (std::filesystem::current_path() / Name).string();
  EXPECT_TRUE(Main.grab().save(QString::fromStdString(Path), "PNG")) << Path;
}

TEST_F(MainWindowTest, ANewUserTimesAnActivityThatIsStoredListedAndSummed) {
  Start();
  AddGardenProject();
  // A restart makes the window read the new project at start-up, so the test need not refresh the
  // box.
  Restart();
  TMain& Main = this->Main();
  // Right after start-up nothing is chosen and the summary shows its design captions.
  EXPECT_EQ(Main.ProjectComboBox()->currentIndex(), -1);
  EXPECT_EQ(Main.ActivityGrid()->RowCount(), 0);
  EXPECT_EQ(Main.TimeLabel(0)->text(), "0h 0m 0s");
  EXPECT_EQ(Main.AmountLabel(5)->text(), "$0.00");
  EXPECT_EQ(Main.StatusPanel(2)->text(), "Reminder Off");
  EXPECT_EQ(Main.StatusPanel(4)->text().toStdString(), OSGetUserName());

  ChooseFirstProject(Main);
  EXPECT_EQ(Main.ProjectComboBox()->currentText(), "Garden");
  EXPECT_EQ(Main.ProjectTag(), 1);
  // Currency is held as a whole number of ten-thousandths: $45.00 x 10000 = 450000.
  EXPECT_EQ(Main.DefaultRate(), 450000);
  EXPECT_EQ(Main.HourlyRateLabel()->text(), "default per hour $45.00");
  // Line breaks in the details become <br>, followed by the creation date and a closing line.
  EXPECT_EQ(Main.ProjectHTMLText()->Caption(),
            "Dig<br>Plant<br>Project Created: 2026-12-01<br><br><img src=\"idx:6\"> --- END OF "
            "PROJECT DETAILS ---<br> ");
  EXPECT_EQ(Main.TrayHint(), "Garden\nHourloom (in-active)");
  // With a project chosen the summary is computed, and a zero sum reads "Zero"; the "$0.00" before
  // was only the design caption.
  EXPECT_EQ(Main.AmountLabel(5)->text(), "Zero");
  SaveScreen(Main, "hourloom-idle.png");

  QTest::mouseClick(Main.StartBtn(), Qt::LeftButton);
  ASSERT_EQ(Main.Timing(), 1);
  EXPECT_EQ(Main.StartBtn()->Caption(),
            "<P align=\"center\"><IMG src=\"idx:1\"><br><B>STOP</B></P>");
  EXPECT_EQ(Main.windowTitle(), "Hourloom (starting...)");
  EXPECT_EQ(Main.FromEdit()->text(), "2026-12-11 13:05:09");
  // The project box, the list and the period choice are locked while timing, so the timed project
  // cannot be switched from the window.
  EXPECT_FALSE(Main.ProjectComboBox()->isEnabled());
  EXPECT_FALSE(Main.ActivityGrid()->isEnabled());
  EXPECT_FALSE(Main.ActivityRadioBox()->isEnabled());
  EXPECT_TRUE(Main.MainTimer()->isActive());
  EXPECT_EQ(Main.TrayIconIndex(), 1);
  Main.ActivityMemo()->setPlainText("Beds: roses\nand 'tulips'");

  SetNow(At(2026, 12, 11, 15, 11, 8));
  // The handler is called by hand because the clock is a fake: 15:11:08 minus 13:05:09 is 2 h 5
  // min 59 s. The title leaves out the seconds and the hint shows them.
  Main.MainTimerTimer();
  EXPECT_EQ(Main.ActivityTimeLabel()->text(), "2 hrs  5 min  59 sec  ");
  EXPECT_EQ(Main.windowTitle(), "Garden. Start: 13:05:09. Elapsed: 2 hrs  5 min  ");
  EXPECT_EQ(Main.TrayHint(), "Garden\nStart: 13:05:09\nElapsed: 2 hrs  5 min  59 sec");
  SaveScreen(Main, "hourloom-timing.png");

  QTest::mouseClick(Main.StartBtn(), Qt::LeftButton);
  EXPECT_EQ(Main.Timing(), 0);
  // Over two hours is well above the minimum length, so nothing is asked.
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(Main.StartBtn()->Caption(),
            "<P align=\"center\"><IMG src=\"idx:0\"><br><B>START</B></P>");
  EXPECT_EQ(Main.windowTitle(), "Hourloom (in-active)");
  EXPECT_EQ(Main.FromEdit()->text(), "");
  EXPECT_EQ(Main.ActivityTimeLabel()->text(), "0 hrs 0 min 0 sec");
  EXPECT_FALSE(Main.MainTimer()->isActive());

  // One row with all seven fields.
  auto Query = ShortQuery(false, {"SELECT * FROM activity"});
  Query->Open();
  ASSERT_EQ(Query->RecordCount(), 1);
  EXPECT_EQ(Query->FieldByName("activityID")->AsInteger(), 1);
  EXPECT_EQ(Query->FieldByName("projectID")->AsInteger(), 1);
  EXPECT_EQ(Query->FieldByName("activefrom")->AsString(), "2026-12-11 13:05:09");
  EXPECT_EQ(Query->FieldByName("activeto")->AsString(), "2026-12-11 15:11:08");
  // The memo's single line feed is stored as CR LF, and turned back when the notes are shown again
  // further down.
  EXPECT_EQ(Query->FieldByName("notes")->AsString(), "Beds: roses\r\nand 'tulips'");
  EXPECT_EQ(Query->FieldByName("perhour")->AsCurrency(), 450000);
  // Only whole minutes count: 2 h 5 min 59 s becomes 125 minutes, and 125 / 60 = 2.0833 hours.
  EXPECT_FLOAT_EQ(static_cast<float>(Query->FieldByName("totalhoursasdec")->AsFloat()), 2.0833333f);
  EXPECT_EQ(Query->FieldByName("username")->AsString(), OSGetUserName());
  Query->Close();
  Query.reset();

  ASSERT_EQ(Main.ActivityGrid()->RowCount(), 1);
  EXPECT_EQ(Main.ActivityGrid()->CellText(0, 0), "1");
  EXPECT_EQ(Main.ActivityGrid()->CellText(0, 1), "2026-12-11 13:05:09");
  EXPECT_EQ(Main.ActivityGrid()->CellText(0, 2), "2026-12-11 15:11:08");
  EXPECT_EQ(Main.ActivityMemo()->toPlainText(), "Beds: roses\nand 'tulips'");
  // The only activity is from today, so it falls into all six periods and the rows agree. Times
  // keep the seconds while amounts use the stored whole minutes: with the 59 seconds the amount
  // would be $94.49 instead of $93.75.
  const char* const Times[6] = {"2h 5m 59s", "2h 5m 59s", "2h 5m 59s",
                                "2h 5m 59s", "2h 5m 59s", "2h 5m 59s"};
  for (int Row = 0; Row < 6; ++Row) {
    EXPECT_EQ(Main.TimeLabel(Row)->text(), Times[Row]) << Row;
    EXPECT_EQ(Main.AmountLabel(Row)->text(), "$93.75") << Row;  // 2.0833 h x 45.00 = 93.7485
  }

  // Torn down and started again: still listed.
  Restart();
  // Restart replaced the window, so the local reference Main no longer names a living one and the
  // fixture is asked again.
  ChooseFirstProject(this->Main());
  ASSERT_EQ(this->Main().ActivityGrid()->RowCount(), 1);
  EXPECT_EQ(this->Main().TimeLabel(0)->text(), "2h 5m 59s");
}

TEST_F(MainWindowTest, StartWithoutAProjectWarnsAndStaysIdle) {
  Start();
  QTest::mouseClick(Main().StartBtn(), Qt::LeftButton);
  // The warning replaces the start: no timing state may be left behind that a second click would
  // take for STOP.
  EXPECT_EQ(Main().Timing(), 0);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0], "W:Please select a project before starting the timer.");
}

TEST_F(MainWindowTest, AShortActivityAnsweredNoIsNotStoredButTheDisplayResets) {
  Start();
  AddGardenProject();
  Restart();
  ChooseFirstProject(Main());
  Main().StartBtnClick();
  Main().ActivityMemo()->setPlainText("too short");
  SetNow(At(2026, 12, 11, 13, 5, 49));  // 40 seconds: 0 whole minutes
  Dialogs.Answer = false;
  Main().StartBtnClick();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0],
            "C:Activity didn't reach the 'Minimum Activity Length' in the Options\n\nDo you still "
            "want to save this Activity?");
  // Unlike a failed store, No gives the activity up: timing ends, the notes are emptied and no row
  // is written.
  EXPECT_EQ(Main().Timing(), 0);
  EXPECT_TRUE(Column("SELECT * FROM activity", "activityID").empty());
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "");
  EXPECT_EQ(Main().ActivityTimeLabel()->text(), "0 hrs 0 min 0 sec");

  // MinActivity 0 never asks.
  WriteText(Folder() + "HRL.ini", "[Options]\nMinActivity=0\n");
  // Rereads the file in the running window, so the new minimum holds without a restart.
  Main().GetOptions();
  Dialogs.Messages.clear();
  Main().StartBtnClick();
  SetNow(At(2026, 12, 11, 13, 5, 59));
  Main().StartBtnClick();
  EXPECT_TRUE(Dialogs.Messages.empty());
  // Ten seconds are zero whole minutes, which is not below a minimum of 0. The activity is stored
  // without a question, with 0 hours.
  EXPECT_EQ(Column("SELECT * FROM activity", "totalhoursasdec"), std::vector<std::string>{"0"});
}

TEST_F(MainWindowTest, AFailedStopKeepsTheActivityAndStopAgainStoresItOnce) {
  Start();
  AddGardenProject();
  Restart();
  ChooseFirstProject(Main());
  Main().StartBtnClick();
  // Remembered to show later that a failed STOP does not move the start of the activity.
  const TDateTime Started = Main().ActivityStart();
  Main().ActivityMemo()->setPlainText("kept notes");
  SetNow(At(2026, 12, 11, 14, 5, 9));
  {
    // Takes the failure away at the closing brace, so the second STOP below can write again.
    OSFailureInjection::Scope Disarm;
    // Each file write now fails as on a full disk.
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
    Main().StartBtnClick();
  }
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  // Only the beginning is compared, because the cause that follows comes from the storage layer.
  EXPECT_EQ(Dialogs.Messages[0].rfind("E:The activity was not stored: ", 0), 0u)
      << Dialogs.Messages[0];
  EXPECT_EQ(Main().Timing(), 1);
  // Should the program end now, it says what it did not store.
  const std::string Unstored = Main().UnstoredActivityText();
  EXPECT_EQ(Unstored.rfind("The timed activity was not stored: ", 0), 0u) << Unstored;
  for (const char* Part :
       {"\n  Project: Garden\n", "\n  Start:   2026-12-11 13:05:09\n",
        "\n  Stop:    2026-12-11 14:05:09\n", "\n  Length:  1h 0m 0s\n", "\n  Notes:   kept notes"})
    EXPECT_NE(Unstored.find(Part), std::string::npos) << Part << " in " << Unstored;
  // From here on, what STOP would have reset must be unchanged: start, project, rate, notes,
  // running timer and locked project box. Otherwise a second STOP would store something else.
  EXPECT_EQ(Main().ActivityStart(), Started);
  EXPECT_EQ(Main().ProjectComboBox()->currentText(), "Garden");
  EXPECT_EQ(Main().ProjectTag(), 1);
  EXPECT_EQ(Main().DefaultRate(), 450000);
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "kept notes");
  EXPECT_FALSE(Main().ActivityMemo()->isReadOnly());
  EXPECT_TRUE(Main().MainTimer()->isActive());
  EXPECT_FALSE(Main().ProjectComboBox()->isEnabled());

  SetNow(At(2026, 12, 11, 14, 6, 9));
  Main().StartBtnClick();
  EXPECT_EQ(Main().Timing(), 0);
  EXPECT_EQ(Column("SELECT * FROM activity", "notes"), std::vector<std::string>{"kept notes"});
  // The row carries the time of the STOP that succeeded, 14:06:09, not that of the failed one a
  // minute earlier. Being the only row, it also shows that the failed attempt left nothing behind.
  EXPECT_EQ(Column("SELECT * FROM activity", "activeto"),
            std::vector<std::string>{"2026-12-11 14:06:09"});
  EXPECT_EQ(Main().UnstoredActivityText(), "");
}

// The activity table's files or the data folder made read-only while an
// activity is timed (the start's check has passed), then mended: STOP is
// refused, naming the file at fault, as long as they are read-only, and
// stores the activity once as soon as they are writable again.
TEST_F(MainWindowTest, AStopRefusedByAReadOnlyTableOrFolderStoresOnceMended) {
  Start();
  AddGardenProject();
  Restart();
  ChooseFirstProject(Main());
  const std::string Data = Folder() + "data";
  // What is made read-only, the permission bits it gets and the cause the message must name.
  struct TCase {
    std::string Path;
    std::filesystem::perms Sealed;
    std::string Cause;
  };
  const auto ReadOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read;
  // A table's data file, its file for long text and the folder itself. The folder keeps its
  // execute bit, without which the files inside could not be reached at all, giving a different
  // error.
  const TCase Cases[] = {
      {Data + "/activity.dat", ReadOnly, "its table file " + Data + "/activity.dat is read-only"},
      {Data + "/activity.blb", ReadOnly, "its table file " + Data + "/activity.blb is read-only"},
      {Data, ReadOnly | std::filesystem::perms::owner_exec,
       "its lock file " + Data + "/vorlex.lck: its folder " + Data +
           " cannot be written: Permission denied"},
  };
  // The stops fall at 14:10:09, 14:11:09 and 14:12:09. Each later activity thus lasts one minute,
  // which is enough to keep the minimum-length question out of the message counts.
  int Minute = 10;
  std::vector<std::string> Notes;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    Dialogs.Messages.clear();
    Main().StartBtnClick();
    Main().ActivityMemo()->setPlainText(QString::fromStdString(Case.Path));
    SetNow(At(2026, 12, 11, 14, Minute++, 9));
    // Taken and changed only after START, which checks the files itself and would otherwise refuse
    // to begin timing.
    const std::filesystem::perms Mended = std::filesystem::status(Case.Path).permissions();
    std::filesystem::permissions(Case.Path, Case.Sealed);
    // Refused twice over: the activity is kept, timing goes on.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      Main().StartBtnClick();
      ASSERT_EQ(Dialogs.Messages.size(), Attempt + 1u);
      // The cause stands in parentheses inside a longer message, so it is searched for rather than
      // compared whole.
      EXPECT_NE(Dialogs.Messages.back().find("(" + Case.Cause + ")"), std::string::npos)
          << Dialogs.Messages.back();
      EXPECT_EQ(Main().Timing(), 1);
    }
    std::filesystem::permissions(Case.Path, Mended);
    Main().StartBtnClick();
    // Still the two refusals: the third STOP succeeded without a word.
    EXPECT_EQ(Dialogs.Messages.size(), 2u) << Dialogs.Messages.back();
    EXPECT_EQ(Main().Timing(), 0);
    // The notes are the case's own path, so comparing the growing list shows that each activity
    // was stored exactly once and in order.
    Notes.push_back(Case.Path);
    EXPECT_EQ(Column("SELECT * FROM activity ORDER BY activityID", "notes"), Notes);
  }
}

TEST_F(MainWindowTest, NotesAreStoredAsTypedInEngineText) {
  Start();
  AddGardenProject();
  Restart();
  ChooseFirstProject(Main());
  // Far longer than a normal note, to show that nothing is cut off on the way in or out.
  const QString Long = QString(10000, QChar('x'));
  struct TCase {
    QString Typed;
    // The bytes in the table: LF becomes CR LF, the euro sign is the single byte 80 hex, and
    // characters the code page lacks become "?". A text with a zero byte needs its length, 6,
    // given, or the string would end at that byte.
    std::string Stored;
    // What the memo shows when the row is read back. It equals what was typed, except where "?"
    // took a character's place.
    QString Shown;
  } Cases[] = {
      {"it's done", "it's done", "it's done"},
      {"a: b; c", "a: b; c", "a: b; c"},
      {"one\ntwo\n\nfour", "one\r\ntwo\r\n\r\nfour", "one\ntwo\n\nfour"},
      {Long, std::string(10000, 'x'), Long},
      {QStringLiteral("a\tb") + QChar(QChar::Null) + QChar(0x7f) + "c",
       std::string("a\tb\0\x7f"
                   "c",
                   6),
       QStringLiteral("a\tb") + QChar(QChar::Null) + QChar(0x7f) + "c"},
      {QString::fromUtf8("caf\u00e9 \u20ac \u2192 \u65e5"), "caf\xe9 \x80 ? ?",
       QString::fromUtf8("caf\u00e9 \u20ac ? ?")},
  };
  int Minute = 10;
  for (const TCase& Case : Cases) {
    Main().StartBtnClick();
    Main().ActivityMemo()->setPlainText(Case.Typed);
    SetNow(At(2026, 12, 11, 13, Minute++, 9));
    // The last case holds characters that cannot be stored, which STOP asks about; it is stored
    // because the fixture's answer is Yes unless a test changes it.
    Main().StartBtnClick();
    const auto Notes =
        Column("SELECT activityID, notes FROM activity ORDER BY activityID DESC", "notes");
    ASSERT_FALSE(Notes.empty());
    // Sorted by descending ID, so the first entry is the activity just stored.
    EXPECT_EQ(Notes.front(), Case.Stored);
    // The list shows the newest first, and its notes.
    EXPECT_EQ(Main().ActivityMemo()->toPlainText(), Case.Shown);
  }
  ASSERT_EQ(Main().ActivityGrid()->RowCount(), 6);

  // Choosing a row shows its notes; its button opens the details form.
  ClickListRow(*Main().ActivityGrid(), 5);
  // With six rows, newest first, row 5 is the oldest activity and so has the first case's notes.
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "it's done");
  std::string Edited;
  // Takes the place of the details form and only notes which activity it was asked to open.
  Main().SetActivityDetailsEditor([&](const std::string& ActivityID) { Edited = ActivityID; });
  EXPECT_EQ(Main().ActivityGrid()->ButtonCaption(1), "...");
  ClickListButton(*Main().ActivityGrid(), 1);
  // Rows 0 and 1 hold activities 6 and 5, so the button in row 1 must pass on 5. Pressing it also
  // makes that row the current one.
  EXPECT_EQ(Edited, "5");
  EXPECT_EQ(Main().ActivityGrid()->CurrentRow(), 1);
}

TEST_F(MainWindowTest, RefreshesWhileTimingKeepTheTimedProject) {
  Start();
  AddGardenProject();
  // A second rate, so that Attic costs 10 an hour and a mix-up with Garden's 45 would show in the
  // stored activity.
  Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('LOW', 'Low', 10)");
  Restart();
  // An activity of today, whose notes the list would show first.
  Exec(
      "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour) VALUES "
      "(1, '2026-12-11 08:00:00', '2026-12-11 09:00:00', 'Mowed', 45)");
  ChooseFirstProject(Main());
  Main().StartBtnClick();
  Main().ActivityMemo()->setPlainText("Planted bulbs");
  // Another form adds a project that sorts first, then refreshes the window;
  // the details form of a listed activity refreshes it too.
  AddProject("Attic", 2, 1);
  // Attic now sorts before Garden, so keeping the selection by row number would switch the timed
  // project. The calls below name another project or another activity and must not take over
  // either.
  Main().UpdateProjectBox();
  Main().UpdateProjectList(nullptr, "Attic");
  Main().UpdateDetails("1");
  Main().ActivityRadioGroupClick();
  EXPECT_EQ(Main().ProjectComboBox()->currentText(), "Garden");
  EXPECT_EQ(Main().ProjectTag(), 1);
  EXPECT_EQ(Main().DefaultRate(), 450000);
  // The list's first activity has the notes "Mowed". Showing them now would overwrite what the
  // user is typing for the running activity.
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "Planted bulbs");
  SetNow(At(2026, 12, 11, 14, 5, 9));
  Main().StartBtnClick();
  // Activity 1 is the row inserted above, so the timed one is number 2.
  const std::string Timed = "SELECT projectID, perhour, notes FROM activity WHERE activityID = 2";
  EXPECT_EQ(Column(Timed, "perhour"), std::vector<std::string>{"45"});
  EXPECT_EQ(Column(Timed, "projectID"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(Timed, "notes"), std::vector<std::string>{"Planted bulbs"});
  // Idle, the list shows the newest activity's notes again.
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "Planted bulbs");
  Main().UpdateDetails("1");
  // The same call that left the notes alone while timing now shows those of activity 1.
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), "Mowed");

  // Idle, the refresh selects nothing, and a title selects its project.
  Main().UpdateProjectBox();
  // Nothing is being timed, so no project needs protecting and the refilled box starts without a
  // choice.
  EXPECT_EQ(Main().ProjectComboBox()->currentIndex(), -1);
  Main().UpdateProjectList(nullptr, "Attic");
  EXPECT_EQ(Main().ProjectComboBox()->currentText(), "Attic");
  EXPECT_EQ(Main().ProjectTag(), 2);
  EXPECT_EQ(Main().HourlyRateLabel()->text(), "default per hour $10.00");
  // A title that matches nothing: Tag 0, no rate.
  Main().UpdateProjectList(nullptr, "Nowhere's");
  EXPECT_EQ(Main().ProjectComboBox()->currentIndex(), -1);
  // The apostrophe in the title would end a quoted SQL text early, so the lookup must cope with
  // it. No match clears the project, the rate and the summary instead of keeping Attic's.
  EXPECT_EQ(Main().ProjectTag(), 0);
  EXPECT_EQ(Main().HourlyRateLabel()->text(), "default per hour $Zero");
  EXPECT_EQ(Main().ProjectHTMLText()->Caption(),
            "<br>Project Created: <br><br><img src=\"idx:6\"> --- END OF PROJECT DETAILS ---<br> ");
  EXPECT_EQ(Main().TimeLabel(5)->text(), "0h 0m 0s");
  EXPECT_EQ(Main().AmountLabel(5)->text(), "Zero");
}

TEST_F(MainWindowTest, PeriodsCompareTheirYear) {
  Start();
  AddGardenProject();
  // Week 10 of last year, and week 50 of this year (this week is 50 of 2026).
  const char* const Rows[] = {
      "'2025-03-04 10:00:00', '2025-03-04 11:00:00', 1.0",
      "'2026-12-08 10:00:00', '2026-12-08 12:00:00', 2.0",
      "'2026-12-11 08:00:00', '2026-12-11 08:30:00', 0.5",
      "'2025-12-09 10:00:00', '2025-12-09 14:00:00', 4.0",
  };
  for (const char* Row : Rows) {
    Exec(std::string("INSERT INTO activity (projectID, activefrom, activeto, totalhoursasdec, "
                     "perhour) VALUES (1, ") +
         Row + ", 45)");
  }
  SetNow(At(2026, 3, 4, 12, 0, 0));  // week 10 of 2026
  // Started with the March clock, when only the activity from week 10 of 2025 could be mistaken
  // for this week's.
  Restart();
  ChooseFirstProject(Main());
  EXPECT_EQ(Main().TimeLabel(1)->text(), "0h 0m 0s");  // last year's week 10 is not this week
  SetNow(At(2026, 12, 11, 13, 5, 9));
  // The clock was moved behind the window's back, so the list and the summary are both refreshed
  // by hand.
  Main().ActivityRadioGroupClick();
  Main().GetProjectSummary("1");
  // Today has only the half hour from 08:00. The week adds Tuesday's two hours, giving 2h 30m.
  EXPECT_EQ(Main().TimeLabel(0)->text(), "0h 30m 0s");
  EXPECT_EQ(Main().TimeLabel(1)->text(), "2h 30m 0s");
  EXPECT_EQ(Main().TimeLabel(2)->text(), "2h 30m 0s");  // not December 2025
  EXPECT_EQ(Main().TimeLabel(3)->text(), "2h 30m 0s");
  EXPECT_EQ(Main().TimeLabel(4)->text(), "2h 30m 0s");
  // All four activities: 1 + 2 + 0.5 + 4 = 7.5 hours, and 7.5 x 45 = $337.50.
  EXPECT_EQ(Main().TimeLabel(5)->text(), "7h 30m 0s");
  EXPECT_EQ(Main().AmountLabel(5)->text(), "$337.50");
  struct TCase {
    int Period;
    int Rows;
  } Cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 4}};
  // The list has five periods where the summary has six rows. Period 0 finds today's single
  // activity, 1 to 3 find the two from this week, and 4 finds all four.
  for (const TCase& Case : Cases) {
    Main().ActivityRadioGroup()->button(Case.Period)->click();
    EXPECT_EQ(Main().ActivityGrid()->RowCount(), Case.Rows) << Case.Period;
  }
}

TEST_F(MainWindowTest, OptionsSetTheReminderTimerAndItsPanel) {
  Start();
  struct TCase {
    const char* File;
    bool Active;
    // Milliseconds, minutes x 60000: 12 minutes are 720000. A setting of 0 minutes falls back to
    // 5, which is 300000.
    int Interval;
    const char* Panel;
  } Cases[] = {
      {"", false, 300000, "Reminder Off"},
      {"[Options]\nReminderType=0\nReminderMinutes=5\n", true, 300000,
       "Reminder 5 mins when active"},
      {"[Options]\nReminderType=1\nReminderMinutes=12\n", true, 720000,
       "Reminder 12 mins when in-active"},
      {"[Options]\nReminderType=2\nReminderMinutes=0\n", true, 300000, "Reminder 5 mins"},
      {"[Options]\nReminderType=3\n", false, 300000, "Reminder Off"},
      {"[Options]\nReminderType=9\n", false, 300000, "Reminder Off"},  // changes nothing
  };
  // The cases share one window and their order counts: an unknown type such as 9 changes nothing,
  // so its row expects what the row before it left.
  for (const TCase& Case : Cases) {
    WriteText(Folder() + "HRL.ini", Case.File);
    Main().GetOptions();
    EXPECT_EQ(Main().OptionTimer()->isActive(), Case.Active) << Case.File;
    EXPECT_EQ(Main().OptionTimer()->interval(), Case.Interval) << Case.File;
    EXPECT_EQ(Main().StatusPanel(2)->text().toStdString(), Case.Panel) << Case.File;
  }
}

TEST_F(MainWindowTest, TheToolsKeysAreWrittenWhenTheWindowGoes) {
  WriteText(Folder() + "HRL.ini", "; mine\n[Tools]\nStatusbar=0\n");
  Start();
  EXPECT_TRUE(Main().statusBar()->isHidden());
  // Destroying the window is what writes the keys, so the file is read only afterwards.
  Program.reset();
  // The comment and the existing key stay in place and only the missing key is added. Rewriting
  // the file from scratch would lose what the user put there.
  EXPECT_EQ(ReadText(Folder() + "HRL.ini"), "; mine\n[Tools]\nStatusbar=0\nToolbar=1\n");
}

TEST_F(MainWindowTest, TheInvoiceCounterLivesInTheSettingsRow) {
  Start();
  // A new folder's settings row starts the counter at 1; reading it does not move it on.
  EXPECT_EQ(Program->DM().GetNextInvoice(), 1);
  Program->DM().SetNextInvoice(7);
  EXPECT_EQ(Program->DM().GetNextInvoice(), 7);
  Exec("DELETE FROM settings");
  // Without the row there is no number to give, and the answer is 0 instead of an error.
  EXPECT_EQ(Program->DM().GetNextInvoice(), 0);
}

TEST_F(MainWindowTest, AFreshFolderGetsTheSixTablesAndTheirRows) {
  Start();
  EXPECT_EQ(Column("SELECT statusID, statusdesc FROM projectstatus ORDER BY statusID", "statusID"),
            (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Column("SELECT * FROM settings", "nextinvoice"), std::vector<std::string>{"1"});
  // The names are in table order. SELECT * returns columns in that order, so a moved, renamed or
  // added column fails here.
  const std::vector<std::pair<std::string, std::string>> Columns = {
      {"activity",
       "activityID,projectID,activefrom,activeto,notes,perhour,totalhoursasdec,username"},
      {"project", "projectID,title,details,clientID,billingID,status,created"},
      {"billing", "billingID,billingcode,billingdesc,perhour"},
      {"client", "clientID,clientname,contactname,phone,fax,mobile,email,website,address,comments"},
      {"projectstatus", "statusID,statusdesc"},
      {"settings", "nextinvoice,logo"},
  };
  for (const auto& [Table, Expected] : Columns) {
    auto Query = ShortQuery(false, {"SELECT * FROM " + Table});
    Query->Open();
    std::string Names;
    for (int I = 0; I < Query->FieldCount(); ++I)
      Names += (I == 0 ? "" : ",") + Query->Fields()[I]->FieldName();
    EXPECT_EQ(Names, Expected) << Table;
  }
}

TEST_F(MainWindowTest, AFolderWithSomeTablesMissingIsRefusedCreatingNothing) {
  Start();
  // The program has to let go of the tables before their files can be taken away.
  Program.reset();
  // One table is three files; all of them go, so billing counts as missing rather than damaged.
  for (const char* Extension : {".dat", ".idx", ".blb"})
    std::filesystem::remove(Folder() + "data/billing" + Extension);
  std::vector<std::string> Before;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder() + "data"))
    Before.push_back(Entry.path().filename().string());
  // A folder listing comes in no fixed order, so both lists are sorted before they are compared.
  std::sort(Before.begin(), Before.end());
  try {
    Start();
    // Reached only if Start did not throw; it records the failure and leaves the test.
    FAIL() << "started on a folder without billing";
  } catch (const std::exception& E) {
    EXPECT_EQ(std::string(E.what()),
              "The data folder " + Folder() + "data cannot be used: tables missing: billing");
  }
  std::vector<std::string> After;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder() + "data"))
    After.push_back(Entry.path().filename().string());
  std::sort(After.begin(), After.end());
  // Compares file names: a refused start must not create the missing table, since an empty one
  // would hide that data was lost.
  EXPECT_EQ(After, Before);
}

TEST_F(MainWindowTest, AnUnreadableTableIsRefusedWithTheFolderAndTheCause) {
  Start();
  Program.reset();
  // The file exists, so the check for missing tables passes and the content is what gets refused.
  WriteText(Folder() + "data/client.dat", "not a table");
  try {
    Start();
    FAIL() << "started on a damaged client table";
  } catch (const std::exception& E) {
    // Only the part naming the folder is fixed; the cause after it depends on how the table fails
    // to open.
    EXPECT_EQ(
        std::string(E.what()).rfind("The data folder " + Folder() + "data cannot be used: ", 0), 0u)
        << E.what();
  }
}

// A table file or the lock file nobody may read is refused at start with
// its path and the cause, for every user alike (root too): the permission
// bits decide, before the engine meets the file.
TEST_F(MainWindowTest, AFileNobodyMayReadIsRefusedNamingItsPath) {
  Start();
  Program.reset();
  const std::string Data = Folder() + "data";
  const struct {
    const char* Name;
    const char* What;
  } Cases[] = {{"activity.dat", "table file"},
               {"activity.blb", "table file"},
               {"project.idx", "table file"},
               {"vorlex.lck", "lock file"}};
  for (const auto& Case : Cases) {
    const std::string File = Data + "/" + Case.Name;
    SCOPED_TRACE(File);
    // The old permissions are kept so that each case has exactly one unreadable file and the
    // message can only name that one.
    const std::filesystem::perms Mended = std::filesystem::status(File).permissions();
    std::filesystem::permissions(File, std::filesystem::perms::none);
    try {
      Start();
      // Records a failure without leaving the test, so the permissions are still put back below.
      ADD_FAILURE() << "started";
    } catch (const std::exception& E) {
      EXPECT_EQ(std::string(E.what()), "The data folder " + Data + " cannot be used: its " +
                                           Case.What + " " + File +
                                           " cannot be read: Permission denied");
    }
    std::filesystem::permissions(File, Mended);
  }
  // With all permissions restored the same folder must open again: the refusals did no lasting
  // harm.
  Start();
}

TEST_F(MainWindowTest, EveryKindOfLineBreakInTheDetailsShowsAsOne) {
  Start();
  AddGardenProject();
  // The line endings of Unix, of Windows and of the old Mac, each between the same two letters.
  for (const std::string Details : {"a\nb", "a\r\nb", "a\rb"}) {
    SCOPED_TRACE(Details == "a\nb" ? "LF" : Details == "a\rb" ? "CR" : "CR LF");
    // This query edits and posts its row, hence true, where the reading queries pass false.
    auto Query = ShortQuery(true, {"SELECT * FROM project"});
    Query->Open();
    Query->Edit();
    Query->FieldByName("details")->SetAsString(Details);
    Query->Post();
    // Released before the window reads the project, so the query holds nothing open meanwhile.
    Query.reset();
    // Leaves the box without a choice, so that the key press selects the project again and its
    // details are loaded afresh.
    Main().UpdateProjectBox();
    ChooseFirstProject(Main());
    // The panel's first two lines are "a" and "b".
    const QStringList Lines = Main().ProjectHTMLText()->document()->toPlainText().split(
        QRegularExpression(QStringLiteral("[\\n\\x{2028}]")));
    // The split accepts a line feed or Unicode's line separator, as a text document may use either
    // for <br>. If CR LF counted as two breaks, the second line would be empty instead of "b".
    ASSERT_GE(Lines.size(), 2);
    EXPECT_EQ(Lines[0], "a");
    EXPECT_EQ(Lines[1], "b");
  }
}

TEST_F(MainWindowTest, NotesWithCharactersTheDatabaseLacksAreStoredOnlyWhenTheUserAgrees) {
  Start();
  AddGardenProject();
  Restart();
  // STOP clicked with the focus in the notes, the question a real box.
  Dialogs.OnConfirm = MessageBoxQuestion(Dialogs.Answer);
  Main().show();
  ChooseFirstProject(Main());
  Main().StartBtnClick();
  const QString Typed = QString::fromUtf8("\u03a9 \u65e5\u672c \u00e9t\u00e9");
  Main().ActivityMemo()->setPlainText(Typed);
  SetNow(At(2026, 12, 11, 14, 5, 9));

  // No: nothing is stored, timing goes on and the notes stay as typed.
  Dialogs.Answer = false;
  // The focus starts in the notes, so the click has to take it from there, as when a user stops
  // right after typing.
  ASSERT_TRUE(FocusOn(Main().ActivityMemo()));
  UserClick(Main().StartBtn());
  ASSERT_EQ(Dialogs.Messages.size(), 1u) << ::testing::PrintToString(Dialogs.Messages);
  const std::string Question = Dialogs.Messages[0];
  // Each character that cannot be stored is named once with its code point, in the order typed.
  // The accented letter is not listed, because the database's code page has it.
  EXPECT_NE(Question.find("\u03a9 (U+03A9), \u65e5 (U+65E5), \u672c (U+672C)\n"), std::string::npos)
      << Question;
  EXPECT_EQ(Question.find("\u00e9"), std::string::npos) << "\u00e9 can be stored";
  EXPECT_EQ(Main().Timing(), 1);
  // No means back to editing: unlike No to the minimum-length question, it discards nothing.
  EXPECT_EQ(Main().ActivityMemo()->toPlainText(), Typed);
  EXPECT_TRUE(Column("SELECT * FROM activity", "notes").empty());

  // Yes: the activity is stored at once, with "?" in their place.
  Dialogs.Messages.clear();
  Dialogs.Answer = true;
  ASSERT_TRUE(FocusOn(Main().ActivityMemo()));
  UserClick(Main().StartBtn());
  // The notes are unchanged, so the question is asked again, once, and Yes stores the activity
  // without another click.
  EXPECT_EQ(Dialogs.Messages.size(), 1u) << ::testing::PrintToString(Dialogs.Messages);
  EXPECT_EQ(Main().Timing(), 0);
  // Each missing character becomes one "?", so the lengths and spaces stay; the accented letters
  // are stored as the byte E9 hex.
  EXPECT_EQ(Column("SELECT * FROM activity", "notes"), std::vector<std::string>{"? ?? \xe9t\xe9"});

  // Changed to what can be stored, STOP stores it without asking.
  Dialogs.Messages.clear();
  Main().StartBtnClick();
  Main().ActivityMemo()->setPlainText(QString::fromUtf8("Omega Nihon \u00e9t\u00e9"));
  SetNow(At(2026, 12, 11, 15, 5, 9));
  Main().StartBtnClick();
  // The accented letters alone raise no question, so it depends on what the code page lacks and
  // not on plain ASCII.
  EXPECT_TRUE(Dialogs.Messages.empty()) << ::testing::PrintToString(Dialogs.Messages);
  EXPECT_EQ(Main().Timing(), 0);
  EXPECT_EQ(Column("SELECT * FROM activity", "notes"),
            (std::vector<std::string>{"? ?? \xe9t\xe9", "Omega Nihon \xe9t\xe9"}));
}

}  // namespace
}  // namespace vorlex::testing
