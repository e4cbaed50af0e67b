/*
 * Checks the form that edits one activity, from the values typed into it to the stored row and the
 * main window's list and totals. The fixture puts a project and an activity in the database,
 * restarts the program and selects the project, so that the main window already lists the activity
 * when a form is opened on it. One test opens the form through the list's button and works it from
 * a timer while it is modal; the others create it directly and look at the database after Save or
 * Delete.
 */
#include "app/forms/details/activity_details.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>

#include "app/forms/details/money_edit.h"
#include "tests/app/main/app_fixture.h"
#include "tests/app/main/real_questions.h"

namespace vorlex::testing {
namespace {

// The tests share one activity, with ID 1; Open and Stored both rely on that number.
class ActivityDetailsTest : public AppTest {
 public:
  // "Garden" at 45.00 with one activity of today, 09:00 to 10:00, chosen in
  // the main window.
  void SetUp() override {
    AppTest::SetUp();
    Start();
    AddGardenProject();
    // Written straight to the table, behind the program's back, which is why a restart follows.
    Exec(
        "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour, "
        "totalhoursasdec, username) VALUES (1, '2026-12-11 09:00:00', '2026-12-11 10:00:00', "
        "'', 45, 1, 'ann')");
    Restart();
    Main().ProjectComboBox()->setCurrentIndex(0);
    Main().ProjectComboBoxChange();
  }

  // The ID must be set before the form is shown. The form is not modal here, so the test goes on
  // at once and owns it.
  std::unique_ptr<TActivityDetails> Open() {
    auto Form = std::make_unique<TActivityDetails>(Main(), Dialogs);
    Form->SetActivityIDText("1");
    Form->show();
    return Form;
  }
  // Reads one field as text. at(0) throws when the activity is gone, so a lost row fails the test
  // instead of reading past the end.
  static std::string Stored(const char* Field) {
    return Column("SELECT * FROM activity WHERE activityID = 1", Field).at(0);
  }
  static void SaveScreen(QWidget& Form, const char* Name) {
    QApplication::processEvents();
    const std::string Path = (std::filesystem::current_path() / Name).string();
    EXPECT_TRUE(Form.grab().save(QString::fromStdString(Path), "PNG")) << Path;
  }
};

TEST_F(ActivityDetailsTest, ANewUserMovesTheStopAndChangesTheRateFromTheList) {
  // "this->" is needed: inside its own initializer the plain name Main already means the new
  // reference, not the method.
  TMain& Main = this->Main();
  ASSERT_EQ(Main.ActivityGrid()->RowCount(), 1);
  EXPECT_EQ(Main.AmountLabel(0)->text(), "$45.00");
  bool Edited = false;
  const auto Edit = [&] {
    // An ASSERT that fails in here leaves only the lambda. Edited then stays false, and the check
    // after the click ends the test.
    auto* Form = dynamic_cast<TActivityDetails*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->windowTitle(), "Activity Details");
    EXPECT_EQ(Form->StartTimePicker()->time(), QTime(9, 0, 0));
    EXPECT_EQ(Form->StopTimePicker()->time(), QTime(10, 0, 0));
    EXPECT_EQ(Form->PerHourEdit()->text(), "$45.00");
    Form->StopTimePicker()->setTime(QTime(11, 30, 0));
    Form->PerHourEdit()->setFocus();
    Form->PerHourEdit()->selectAll();
    QTest::keyClicks(Form->PerHourEdit(), "60");
    // Return makes the edit take the typed rate; as 60 differs from the project's 45, the default
    // rate button becomes available.
    QTest::keyClick(Form->PerHourEdit(), Qt::Key_Return);
    EXPECT_TRUE(Form->DefaultRateBtn()->isEnabled());
    Form->ActivityMemo()->setPlainText("Pruned the O'Neill hedge");
    SaveScreen(*Form, "hourloom-activity-details.png");
    QTest::mouseClick(Form->SaveBtn(), Qt::LeftButton);
    Edited = true;
  };
  // Queued before the click, because the click does not return until the modal form is closed; the
  // form's own event loop runs this.
  QTimer::singleShot(0, [&] {
    Edit();
    // A failed step must not leave the test waiting on the form.
    if (QWidget* Form = QApplication::activeModalWidget()) Form->close();
  });
  ClickListButton(*Main.ActivityGrid(), 0);
  ASSERT_TRUE(Edited);
  EXPECT_EQ(Stored("activeto"), "2026-12-11 11:30");
  EXPECT_EQ(Stored("perhour"), "60");
  // 09:00 to 11:30 is 2.5 hours, and at 60 an hour that gives the $150.00 shown below.
  EXPECT_EQ(Stored("totalhoursasdec"), "2.5");
  EXPECT_EQ(Main.ActivityGrid()->CellText(0, 2), "2026-12-11 11:30:00");
  EXPECT_EQ(Main.ActivityGrid()->ButtonCaption(0), "...");
  EXPECT_EQ(Main.ActivityMemo()->toPlainText(), "Pruned the O'Neill hedge");
  EXPECT_EQ(Main.TimeLabel(0)->text(), "2h 30m 0s");
  EXPECT_EQ(Main.AmountLabel(0)->text(), "$150.00");
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(ActivityDetailsTest, SavesStoreTheLengthAndTheNotesWhole) {
  // 10,000 characters in 2,000 lines.
  std::string LongNotes;
  for (int Line = 1; Line < 2000; ++Line) LongNotes += "it's\n";
  LongNotes += "end.";
  // 1,999 lines of 5 characters are 9,995, and "end." makes 9,999; the "!" brings it to 10,000.
  ASSERT_EQ(LongNotes.size(), 9999u);
  LongNotes += "!";
  struct TCase {
    QTime Stop;
    std::string Notes;
    const char* Hours;
  } const Cases[] = {
      {QTime(9, 0, 0), "", "0"},
      {QTime(11, 30, 0), "Mrs O'Brien's roses", "2.5"},
      {QTime(9, 20, 40), LongNotes, "0.333333333333333"},
  };
  for (const TCase& Case : Cases) {
    auto Form = Open();
    Form->StopTimePicker()->setTime(Case.Stop);
    Form->ActivityMemo()->setPlainText(QString::fromStdString(Case.Notes));
    Form->SaveBtnClick();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Stored("totalhoursasdec"), Case.Hours) << Case.Hours;
    std::string Expected = Case.Notes;
    // Notes are stored with "\r\n" line ends. The search goes on at At + 2, past the pair just
    // written; from At it would find the same "\n" again without end.
    for (std::size_t At = Expected.find('\n'); At != std::string::npos;
         At = Expected.find('\n', At + 2))
      Expected.replace(At, 1, "\r\n");
    EXPECT_EQ(Stored("notes"), Expected) << Case.Hours;
    // Shown again as saved, to the second.
    auto Again = Open();
    EXPECT_EQ(Again->StopTimePicker()->time(), Case.Stop);
    EXPECT_EQ(Again->ActivityMemo()->toPlainText().toStdString(), Case.Notes);
  }
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(ActivityDetailsTest, AStartAfterTheStopWritesNothing) {
  auto Form = Open();
  // Moving only the date puts the start at 09:00 on the 12th, after the stop at 10:00 on the 11th.
  Form->StartDatePicker()->setDate(QDate(2026, 12, 12));
  Form->ActivityMemo()->setPlainText("lost");
  Form->SaveBtnClick();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0],
            "W:Please correct the following:\n\n - The Start Date/Time is greater than the Stop "
            "Date/Time.");
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Stored("activefrom"), "2026-12-11 09:00");
  // The notes were valid, yet they are not stored either: a refused Save writes no part of the
  // record.
  EXPECT_EQ(Stored("notes"), "");
}

TEST_F(ActivityDetailsTest, NotesWithCharactersTheDatabaseLacksAreStoredOnlyWhenTheUserAgrees) {
  // Save clicked with the focus in the notes, the question a real box.
  Dialogs.OnConfirm = MessageBoxQuestion(Dialogs.Answer);
  auto Form = Open();
  const QString Typed = QString::fromUtf8("\u03a9 \u65e5\u672c");
  Form->ActivityMemo()->setPlainText(Typed);
  Dialogs.Answer = false;
  ASSERT_TRUE(FocusOn(Form->ActivityMemo()));
  UserClick(Form->SaveBtn());
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0],
            "C:The text holds characters that cannot be stored: \u03a9 (U+03A9), \u65e5 (U+65E5), "
            "\u672c (U+672C)\n\nStore it with \"?\" in their place?\n\nChoose No to go back and "
            "change them.");
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->ActivityMemo()->toPlainText(), Typed);
  EXPECT_EQ(Stored("notes"), "");

  Dialogs.Answer = true;
  ASSERT_TRUE(FocusOn(Form->ActivityMemo()));
  UserClick(Form->SaveBtn());
  // The list was not cleared in between, so 2 means one question for each Save.
  EXPECT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Stored("notes"), "? ??");
}

TEST_F(ActivityDetailsTest, TheDefaultRateButtonFollowsTheRate) {
  auto Form = Open();
  // The activity's 45 equals the project's default, so there is nothing to reset.
  EXPECT_FALSE(Form->DefaultRateBtn()->isEnabled());
  EXPECT_EQ(Form->DefaultRateBtn()->toolTip(), "set 'Per hour' to projects default of $45.00");
  Form->PerHourEdit()->setFocus();
  Form->PerHourEdit()->selectAll();
  QTest::keyClicks(Form->PerHourEdit(), "12.5");
  QTest::keyClick(Form->PerHourEdit(), Qt::Key_Return);
  EXPECT_TRUE(Form->DefaultRateBtn()->isEnabled());
  QTest::mouseClick(Form->DefaultRateBtn(), Qt::LeftButton);
  EXPECT_FALSE(Form->DefaultRateBtn()->isEnabled());
  // Value() counts in ten-thousandths: 450000 is 45.00.
  EXPECT_EQ(Form->PerHourEdit()->Value(), 450000);

  // A project without a rate: its default reads "Zero ".
  Exec("UPDATE project SET billingID = 0");
  // The main window has to read the project again before a new form can show the changed default.
  Main().ProjectComboBoxChange();
  auto Zero = Open();
  EXPECT_TRUE(Zero->DefaultRateBtn()->isEnabled());
  EXPECT_EQ(Zero->DefaultRateBtn()->toolTip(), "set 'Per hour' to projects default of $Zero ");
}

TEST_F(ActivityDetailsTest, TheRateTakesOnlyANumberInTheUsersForm) {
  auto Form = Open();
  Form->PerHourEdit()->setLocale(QLocale(QLocale::German, QLocale::Germany));
  // 12345678 ten-thousandths are 1234.5678, shown rounded to two decimals as 1.234,57 in the
  // German form.
  Form->PerHourEdit()->SetValue(12345678);  // re-shown in the comma form
  EXPECT_EQ(Form->PerHourEdit()->text(), "$1.234,57");
  Form->PerHourEdit()->setFocus();
  Form->PerHourEdit()->selectAll();
  // Letters and the minus sign are dropped as they are typed, leaving "45,50".
  QTest::keyClicks(Form->PerHourEdit(), "ab-45,50x");
  QTest::keyClick(Form->PerHourEdit(), Qt::Key_Return);
  EXPECT_EQ(Form->PerHourEdit()->text(), "$45,50");
  Form->SaveBtnClick();
  // The stored number has a point whatever the user's locale.
  EXPECT_EQ(Stored("perhour"), "45.5");
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(ActivityDetailsTest, DeleteAsksAndNoKeepsTheActivity) {
  auto Form = Open();
  Dialogs.Answer = false;
  Form->DeleteBtnClick();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0],
            "C:Delete this Activity?\n\nWARNING: Once deleted this activity will be lost.\n\n"
            "Click YES to DELETE the Activity.");
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Column("SELECT * FROM activity", "activityID").size(), 1u);

  Dialogs.Answer = true;
  Form->DeleteBtnClick();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(Column("SELECT * FROM activity", "activityID").empty());
  // The main window follows the delete by itself: its list is empty and the total reads "Zero"
  // with no refresh from the test.
  EXPECT_EQ(Main().ActivityGrid()->RowCount(), 0);
  EXPECT_EQ(Main().AmountLabel(5)->text(), "Zero");
}

}  // namespace
}  // namespace vorlex::testing
