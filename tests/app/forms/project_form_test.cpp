// The project form: status filters and title searches, the four checks of
// Save in one warning, the delete of a project with its activities in one
// transaction (all or nothing), the timed project that cannot be deleted,
// the main window's refresh when the form closes, and details holding
// characters the database lacks, asked about in a real message box.

#include <QComboBox>
#include <cerrno>

#include "app/data/data_module.h"
#include "app/forms/projects/project_form.h"
#include "app/main/html_widgets.h"
#include "app/main/main_window.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"
#include "platform/dataqt/db_lookup_combo.h"
#include "tests/app/forms/forms_fixture.h"
#include "tests/app/main/real_questions.h"

namespace vorlex::testing {
namespace {

// Runs the project form against a started program whose database holds one client and one billing
// rate. Tests add rows with SQL, drive the form through its widgets, then compare three views of
// the result: the tables, the titles in the grid and the messages the scripted dialogs recorded.
// LastMessage() also empties that record, so a later "(none)" means nothing was said since the
// previous look. A message starts with "W:" for a warning and "C:" for a question, which
// Dialogs.Answer decides.
class ProjectFormTest : public FormsTest {
 public:
  void SetUp() override {
    FormsTest::SetUp();
    Start();
    Exec("INSERT INTO client (clientname, contactname) VALUES ('O''Brien & Co', 'Pat')");
    Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', 'Std', 45)");
    MakeForm();
  }
  // Takes the data module and the main window from the running program, so Start() must come
  // first.
  void MakeForm() { Form = std::make_unique<TProject>(Program->DM(), Main(), Dialogs); }
  void TearDown() override {
    // A form still editing refuses to close and would only warn, so it is destroyed without
    // closing. Either way it goes before the base class tears down the program whose data module
    // and main window it was given.
    if (Form->isVisible() && !Form->Editing()) Form->close();
    Form.reset();
    FormsTest::TearDown();
  }
  // Reads the titles from column 1 of the grid's model, row by row, so the result reflects the
  // filter, the search and the grid's order rather than the whole table.
  std::vector<std::string> Shown() {
    std::vector<std::string> Titles;
    const auto& Model = Form->ProjectDBGrid()->Model();
    for (int Row = 0; Row < Model.rowCount(); ++Row)
      Titles.push_back(Model.data(Model.index(Row, 1)).toString().toStdString());
    return Titles;
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on, with the form still
  // adding.
  void AddThroughForm(const QString& Title) {
    Press(Form->AddBtn());
    Type(Form->TitleDBEdit(), Title);
    ASSERT_TRUE(Form->ClientDBLookupComboBox()->ChooseRow(0));
    ASSERT_TRUE(Form->RateDBLookupComboBox()->ChooseRow(0));
    Press(Form->SaveBtn());
  }

  std::unique_ptr<TProject> Form;
};

TEST_F(ProjectFormTest, AProjectIsAddedWithItsClientRateStatusAndDate) {
  Form->show();
  EXPECT_EQ(Form->windowTitle(), "Project Maintenance");
  EXPECT_EQ(Form->FilterComboBox()->currentText(), "Current projects");
  Press(Form->AddBtn());
  EXPECT_FALSE(Form->FilterComboBox()->isEnabled());
  // A new record starts as "Current" without a choice, which is stored below as status 1.
  EXPECT_EQ(Form->StatusComboBox()->Text(), "Current");
  Type(Form->TitleDBEdit(), "Bob's site");
  ASSERT_TRUE(Form->ClientDBLookupComboBox()->ChooseRow(0));
  ASSERT_TRUE(Form->RateDBLookupComboBox()->ChooseRow(0));
  Type(Form->DetailsDBMemo(), "Pages");
  SaveScreen(Form.get(), "project-edit.png");
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_EQ(Column("SELECT * FROM project", "title"), std::vector<std::string>{"Bob's site"});
  EXPECT_EQ(Column("SELECT * FROM project", "clientID"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("SELECT * FROM project", "billingID"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("SELECT * FROM project", "status"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column("SELECT * FROM project", "created"), std::vector<std::string>{"2026-12-11"});
  SaveScreen(Form.get(), "project-browse.png");
  Form->close();
  // The main window lists the new current project.
  ASSERT_EQ(Main().ProjectComboBox()->count(), 1);
  EXPECT_EQ(Main().ProjectComboBox()->itemText(0), "Bob's site");
}

TEST_F(ProjectFormTest, SaveListsEveryFailedCheckInOneWarning) {
  // The project with an empty title makes the untouched title of a new record fail twice: it is
  // missing, and it equals a stored one. With client and rate unset too, that gives the four lines
  // expected below.
  AddProject("", 1, 1);
  AddProject("Website", 1, 1);
  Form->show();
  Press(Form->AddBtn());
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(),
            "W:The following fields need correcting:\n\n - Title (project title is already "
            "used)\n - Title (required field)\n - Client (required field)\n - Default rate "
            "(required field)");
  // "Website" is no longer empty but is the title of the second project, so only the duplicate
  // line remains for the title and the warning drops from four lines to three.
  Type(Form->TitleDBEdit(), "Website");
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(),
            "W:The following fields need correcting:\n\n - Title (project title is already "
            "used)\n - Client (required field)\n - Default rate (required field)");
  SaveScreen(Form.get(), "project-validation.png");
  EXPECT_TRUE(Form->Editing());
  Press(Form->CancelBtn());
  // Its own title is no duplicate of itself.
  Form->ProjectDBGrid()->SelectRow(1);
  Press(Form->EditBtn());
  ASSERT_EQ(Form->TitleDBEdit()->text(), "Website");
  // The client is a required field, so it is chosen before Save; the title stays unchanged, to be
  // compared with the record's own row.
  ASSERT_TRUE(Form->ClientDBLookupComboBox()->ChooseRow(0));
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(), "(none)");
}

TEST_F(ProjectFormTest, StatusFiltersAndTitleSearches) {
  // The last argument is the status. Filter index 0 lists status 1 and index 1 lists status 2, so
  // "Done" appears only there or under index 4, which lists all five projects.
  AddProject("Alpha", 1, 1);
  AddProject("alpine", 1, 1);
  AddProject("Beta", 1, 1);
  AddProject("Done", 1, 2);
  AddProject("O'Neil", 1, 4);
  Form->show();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Alpha", "alpine", "Beta"}));
  // The search ignores case and works inside the current filter: "AL" finds both "Alpha" and
  // "alpine".
  Type(Form->SearchEdit(), "AL");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Alpha", "alpine"}));
  // A search that matches nothing falls back to the whole filtered list instead of emptying the
  // grid.
  Type(Form->SearchEdit(), "zz");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Alpha", "alpine", "Beta"}));
  Type(Form->SearchEdit(), "");
  Form->FilterComboBox()->setCurrentIndex(1);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Done"});
  Form->FilterComboBox()->setCurrentIndex(4);
  EXPECT_EQ(Shown().size(), 5u);
  // "O'Neil" has status 4, so the filter must still list every status here. The quote in the typed
  // text must also pass through the search as an ordinary character.
  Type(Form->SearchEdit(), "o'n");
  EXPECT_EQ(Shown(), std::vector<std::string>{"O'Neil"});
  EXPECT_TRUE(Dialogs.Messages.empty());
}

TEST_F(ProjectFormTest, DeletingAProjectDeletesItsActivitiesAllOrNothing) {
  AddProject("Big", 1, 1);
  AddProject("Other", 1, 1);
  // One hundred activities for project 1 and one for project 2 make the 101 counted after the
  // failed delete; only 'kept' may remain after the successful one.
  for (int I = 0; I < 100; ++I)
    Exec("INSERT INTO activity (projectID, notes) VALUES (1, 'n" + std::to_string(I) + "')");
  Exec("INSERT INTO activity (projectID, notes) VALUES (2, 'kept')");
  Form->show();
  Form->ProjectDBGrid()->SelectRow(0);
  // A No to the question must leave both projects in place.
  Dialogs.Answer = false;
  Press(Form->DeleteBtn());
  EXPECT_EQ(LastMessage(),
            "C:Delete Project: Big\n\nWARNING: This will also DELETE all the Activity Records "
            "linked to this file.\n\nClick YES to DELETE the Project and related Activity "
            "records.");
  EXPECT_EQ(Column("SELECT * FROM project", "title").size(), 2u);

  Dialogs.Answer = true;
  {
    // Disarm ends the injected failure when the block is left. Without it the later delete, which
    // has to succeed, would fail too.
    OSFailureInjection::Scope Disarm;
    // File writes now fail with ENOSPC, as on a full disk, so the delete breaks after the user has
    // said Yes.
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
    Press(Form->DeleteBtn());
  }
  // The question comes first and the warning about the failure second. Only the warning's "W:"
  // prefix is checked, not its wording.
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[1].rfind("W:", 0), 0u);
  Dialogs.Messages.clear();
  // Both tables are counted, as a delete that was only partly undone could show in either one:
  // still 2 projects and 101 activities.
  EXPECT_EQ(Column("SELECT * FROM project", "title").size(), 2u);
  EXPECT_EQ(Column("SELECT * FROM activity", "notes").size(), 101u);

  // The same delete is repeated on the same form, so the failed attempt must also have left the
  // form and the database usable.
  Form->ProjectDBGrid()->SelectRow(0);
  Press(Form->DeleteBtn());
  EXPECT_EQ(Column("SELECT * FROM project", "title"), std::vector<std::string>{"Other"});
  EXPECT_EQ(Column("SELECT * FROM activity", "notes"), std::vector<std::string>{"kept"});
  EXPECT_EQ(Shown(), std::vector<std::string>{"Other"});
}

TEST_F(ProjectFormTest, TheTimedProjectIsNotDeleted) {
  AddProject("Timed", 1, 1);
  // The project was added behind the main window's back, so its box has to be refilled before the
  // project can be chosen.
  Main().UpdateProjectBox();
  Main().ProjectComboBox()->setCurrentIndex(0);
  Main().ProjectComboBoxChange();
  Main().StartBtnClick();
  ASSERT_EQ(Main().Timing(), 1);
  Form->show();
  Press(Form->DeleteBtn());
  // The only message is a warning, not the delete question, so the refusal does not depend on an
  // answer.
  EXPECT_EQ(LastMessage(), std::string("W:") + DeleteTimedProjectText);
  EXPECT_EQ(Column("SELECT * FROM project", "title"), std::vector<std::string>{"Timed"});
  // Closing keeps the timed project chosen.
  AddThroughForm("Aardvark");
  Form->close();
  EXPECT_EQ(Main().ProjectComboBox()->currentText(), "Timed");
  EXPECT_EQ(Main().ProjectTag(), 1);
  // The second click stops the timing and stores the activity, which must still belong to project
  // 1.
  Main().StartBtnClick();
  EXPECT_EQ(Column("SELECT * FROM activity", "projectID"), std::vector<std::string>{"1"});
}

// The project being timed set to Complete, Invoiced or Paid through the
// form: the main window goes on timing it and shows it; it cannot be
// deleted meanwhile; STOP stores the activity for it with the notes typed;
// then the box lists current projects only, and the window closes.
TEST_F(ProjectFormTest, TheTimedProjectSetToAnotherStatusIsStillStoppedAndStored) {
  AddProject("Timed", 1, 1);
  AddProject("Other", 1, 1);
  // Save requires a client, and the rounds below change nothing but the status.
  Exec("UPDATE project SET clientID = 1");
  Main().show();
  int Minute = 10;
  // Rows of the status list: 1 Complete, 2 Invoiced, 3 Paid.
  for (const int Status : {1, 2, 3}) {
    SCOPED_TRACE(Status);
    // The previous round left "Timed" with another status. Without this reset the box, which
    // offers current projects only, would not hold it for the next start.
    Exec("UPDATE project SET status = 1");
    Main().UpdateProjectBox();
    Main().UpdateProjectList(nullptr, "Timed");
    QTest::mouseClick(Main().StartBtn(), Qt::LeftButton);
    ASSERT_EQ(Main().Timing(), 1);
    const QString Notes = QStringLiteral("Timed notes %1").arg(Status);
    Type(Main().ActivityMemo(), Notes);

    // Each round relies on the form opening on current projects again, since the last round left
    // the filter on another status.
    Form->show();
    // Row 0 is "Timed" because the grid is not sorted by title here; otherwise "Other" would come
    // first.
    Form->ProjectDBGrid()->SelectRow(0);
    Press(Form->EditBtn());
    ASSERT_TRUE(Form->StatusComboBox()->ChooseRow(Status));
    Press(Form->SaveBtn());
    // The whole record is compared, so Save may raise neither a warning nor a question.
    ASSERT_EQ(Dialogs.Messages, std::vector<std::string>{});
    // Listed under its new status, where it cannot be deleted either.
    Form->FilterComboBox()->setCurrentIndex(Status);
    ASSERT_EQ(Shown(), std::vector<std::string>{"Timed"});
    Form->ProjectDBGrid()->SelectRow(0);
    Press(Form->DeleteBtn());
    EXPECT_EQ(LastMessage(), std::string("W:") + DeleteTimedProjectText);
    Form->close();

    // The form's closing refreshes the box, yet the timed project must stay chosen although it is
    // no longer a current one.
    EXPECT_EQ(Main().ProjectComboBox()->currentText(), "Timed");
    EXPECT_EQ(Main().ProjectTag(), 1);
    // The clock moves one minute per round, 14:10:09, 14:11:09 and 14:12:09, and the timer handler
    // is called directly instead of waiting for a tick.
    SetNow(At(2026, 12, 11, 14, Minute++, 9));
    Main().MainTimerTimer();
    EXPECT_TRUE(Main().windowTitle().startsWith("Timed. Start: "))
        << Main().windowTitle().toStdString();
    QTest::mouseClick(Main().StartBtn(), Qt::LeftButton);
    EXPECT_EQ(Main().Timing(), 0);
    EXPECT_EQ(LastMessage(), "(none)");
    // Earlier rounds stored activities for the same project, so the newest is sorted first and
    // front() is the one from this round.
    EXPECT_EQ(
        Column(
            "SELECT activityID, notes FROM activity WHERE projectID = 1 ORDER BY activityID DESC",
            "notes")
            .front(),
        Notes.toStdString());
    // After STOP the box offers current projects only: nothing is chosen.
    EXPECT_EQ(Main().ProjectComboBox()->findText("Timed"), -1);
    EXPECT_EQ(Main().ProjectComboBox()->currentIndex(), -1);
  }
  // One activity per round, and none for "Other".
  EXPECT_EQ(Column("SELECT * FROM activity", "projectID"),
            (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_TRUE(Main().close());
}

TEST_F(ProjectFormTest, ClosingRefreshesTheMainWindowKeepingThePosition) {
  AddProject("Bravo", 1, 1);
  AddProject("Charlie", 1, 1);
  Main().UpdateProjectBox();
  // Index 1 is "Charlie", project 2, as long as the box holds only "Bravo" and "Charlie".
  Main().ProjectComboBox()->setCurrentIndex(1);
  Main().ProjectComboBoxChange();
  ASSERT_EQ(Main().ProjectTag(), 2);
  Form->show();
  AddThroughForm("Alpha");
  // Closing mid-edit is refused.
  Press(Form->EditBtn());
  Form->close();
  // The refused close() leaves the window open with its edit intact, so Cancel still works.
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(LastMessage(), "W:The current record is still being edited.\n\nPress Save or Cancel");
  Press(Form->CancelBtn());
  Press(Form->CloseBtn());
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Main().ProjectComboBox()->count(), 3);
  // With nothing being timed the box keeps its position, not its project. "Alpha" comes in front,
  // so index 1 moves from "Charlie" to "Bravo" and the tag from 2 to 1. The tag must follow the
  // new choice.
  EXPECT_EQ(Main().ProjectComboBox()->currentText(), "Bravo");
  EXPECT_EQ(Main().ProjectTag(), 1);
  // The data module is shared with the rest of the program, so the form must leave its queries
  // closed and the project query without its filter.
  EXPECT_FALSE(Program->DM().ProjectQuery().Active());
  EXPECT_FALSE(Program->DM().ProjectQuery().Filtered());
  EXPECT_FALSE(Program->DM().ClientQuery().Active());
}

TEST_F(ProjectFormTest, YesToTheCharacterQuestionStoresTheProjectAtOnceAndNoKeepsTheEdit) {
  // The user clicks Save with the focus in the details, and answers a real
  // message box.
  Dialogs.OnConfirm = MessageBoxQuestion(Dialogs.Answer);
  Form->show();
  // The title and the details lack a character each and share one: one
  // question names each character once.
  const QString Title = QString::fromUtf8("Site \u03a9");
  // Title and details together hold four such characters but three different ones, as the omega is
  // in both. The question below therefore lists three.
  const QString Details = QString::fromUtf8("Pages \u03a9 \u65e5\u672c");
  Press(Form->AddBtn());
  TypeText(Form->TitleDBEdit(), Title);
  ASSERT_TRUE(Form->ClientDBLookupComboBox()->ChooseRow(0));
  ASSERT_TRUE(Form->RateDBLookupComboBox()->ChooseRow(0));
  TypeText(Form->DetailsDBMemo(), Details);
  // The click on Save takes the focus out of the details, which is a second occasion to ask about
  // the text. Counting the messages proves that the user is asked once.
  ASSERT_TRUE(FocusOn(Form->DetailsDBMemo()));

  // No: nothing stored, the text as typed, still editing.
  Dialogs.Answer = false;
  UserClick(Form->SaveBtn());
  ASSERT_EQ(Dialogs.Messages.size(), 1u) << ::testing::PrintToString(Dialogs.Messages);
  EXPECT_EQ(Dialogs.Messages[0],
            "C:The text holds characters that cannot be stored: \u03a9 (U+03A9), \u65e5 (U+65E5), "
            "\u672c (U+672C)\n\nStore it with \"?\" in their place?\n\nChoose No to go back and "
            "change them.");
  EXPECT_TRUE(Form->Editing());
  // The fields must still hold the typed characters, not "?", so that the user can correct them.
  EXPECT_EQ(Form->TitleDBEdit()->text(), Title);
  EXPECT_EQ(Form->DetailsDBMemo()->toPlainText(), Details);
  EXPECT_TRUE(Column("SELECT * FROM project", "title").empty());

  // Yes: one question, the project stored with "?" in their place, the
  // form browsing again and free to close.
  Dialogs.Messages.clear();
  // The message box was set up at the start, so this test counts on it following a change of
  // Answer made later.
  Dialogs.Answer = true;
  ASSERT_TRUE(FocusOn(Form->DetailsDBMemo()));
  UserClick(Form->SaveBtn());
  EXPECT_EQ(Dialogs.Messages.size(), 1u) << ::testing::PrintToString(Dialogs.Messages);
  EXPECT_FALSE(Form->Editing());
  EXPECT_EQ(Column("SELECT * FROM project", "details"), std::vector<std::string>{"Pages ? ??"});
  EXPECT_EQ(Column("SELECT * FROM project", "title"), std::vector<std::string>{"Site ?"});
  EXPECT_EQ(Shown(), std::vector<std::string>{"Site ?"});
  // The memo must show what was stored, no longer what was typed.
  EXPECT_EQ(Form->DetailsDBMemo()->toPlainText(), "Pages ? ??");
  Dialogs.Messages.clear();
  Press(Form->CloseBtn());
  EXPECT_FALSE(Form->isVisible());
  // An edit left open by the replacement would show up here as the warning that the record is
  // still being edited.
  EXPECT_TRUE(Dialogs.Messages.empty()) << ::testing::PrintToString(Dialogs.Messages);
}

}  // namespace
}  // namespace vorlex::testing
