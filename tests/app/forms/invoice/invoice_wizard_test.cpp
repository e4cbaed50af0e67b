// The time-sheet wizard as a new user meets it: the client list, the
// refusals of Next, the project grid with fixed-point totals, "Select ALL",
// the selection condition, the printed sheet, the statuses set and the next
// number advanced (never back), and "Error with Report" for what can fail.

#include "app/forms/invoice/invoice_wizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

#include "app/main/html_widgets.h"
#include "tests/app/forms/report/report_fixture.h"

namespace vorlex::testing {
namespace {

class InvoiceWizardTest : public ReportFormsTest {
 public:
  void SetUp() override {
    ReportFormsTest::SetUp();
    AddClientsAndProjects();
  }
  TInvoice& Wizard() { return Program->Invoice(); }
  std::vector<std::string> Clients() {
    std::vector<std::string> Names;
    for (int I = 0; I < Wizard().ClientComboBox()->count(); ++I)
      Names.push_back(Wizard().ClientComboBox()->itemText(I).toStdString());
    return Names;
  }
  std::vector<std::string> GridColumn(int Col) {
    std::vector<std::string> Values;
    for (int Row = 0; Row < Wizard().ProjectGrid()->rowCount(); ++Row)
      Values.push_back(Wizard().ProjectGrid()->item(Row, Col)->text().toStdString());
    return Values;
  }
  void ChooseClient(int Index) {
    Wizard().ClientComboBox()->setCurrentIndex(Index);
    emit Wizard().ClientComboBox()->activated(Index);
  }
  // Ticks a row's box as a click on it does.
  void Tick(int Row, bool Checked) {
    Wizard().ProjectGrid()->item(Row, 3)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  }
  // Shown, client Index chosen, the given rows ticked, on the settings page.
  void ToSettings(int Client, std::initializer_list<int> Rows) {
    Wizard().show();
    ChooseClient(Client);
    Press(Wizard().NextBtn());
    for (int Row : Rows) Tick(Row, true);
    Press(Wizard().NextBtn());
    ASSERT_EQ(Wizard().InvoiceWizard()->currentIndex(), 2);
  }
  std::vector<std::string> Statuses() {
    return Column("SELECT * FROM project ORDER BY projectID", "status");
  }
  int NextNumber() { return std::stoi(Column("SELECT * FROM settings", "nextinvoice").at(0)); }
};

TEST_F(InvoiceWizardTest, ANewUserMakesATimeSheetAndSetsTheProjectsToInvoiced) {
  Exec("UPDATE settings SET nextinvoice = 7");
  Main().show();
  TInvoice& Wizard = this->Wizard();
  WhenModal(
      {[&](QWidget* Modal) {
         ASSERT_EQ(Modal, &Wizard);
         EXPECT_EQ(Wizard.windowTitle(), "Time Sheet Wizard (Step 1)");
         EXPECT_EQ(Wizard.HeaderCaption()->text(), "Time Sheet for which Client?");
         EXPECT_EQ(Wizard.NextBtn()->text(), "Start");
         EXPECT_FALSE(Wizard.BackBtn()->isEnabled());
         EXPECT_EQ(Clients(), (std::vector<std::string>{"Acme", "Brook"}));
         EXPECT_EQ(Wizard.ClientComboBox()->currentIndex(), -1);
         // No client: refused.
         Press(Wizard.NextBtn());
         EXPECT_EQ(LastMessage(), "W:You need to correct the following:\n\n - Select a Client");
         EXPECT_EQ(Wizard.InvoiceWizard()->currentIndex(), 0);
         ChooseClient(0);
         Press(Wizard.NextBtn());
         EXPECT_EQ(Wizard.windowTitle(), "Time Sheet Wizard (Step 2)");
         EXPECT_EQ(Wizard.InfoCaption()->text(),
                   "Select the projects you wish to include in the time sheet by ticking them");
         EXPECT_TRUE(Wizard.ProjectGrid()->isColumnHidden(0));
         EXPECT_EQ(GridColumn(1), (std::vector<std::string>{"Logo", "Website"}));
         EXPECT_EQ(GridColumn(2), (std::vector<std::string>{"0.00", "105.00"}));
         EXPECT_EQ(Wizard.TotalLabel()->text(), "");
         // Nothing ticked: refused.
         Press(Wizard.NextBtn());
         EXPECT_EQ(
             LastMessage(),
             "W:You need to correct the following:\n\n - At least one Project should be checked");
         Tick(0, true);
         Tick(1, true);
         EXPECT_EQ(Wizard.SheetTotal(), 1049985);
         EXPECT_EQ(Wizard.TotalLabel()->text(), "$105.00");
         SaveScreen(&Wizard, "invoice-projects.png");
         Press(Wizard.NextBtn());
         EXPECT_EQ(Wizard.windowTitle(), "Time Sheet Wizard (Step 3)");
         EXPECT_EQ(Wizard.TitleEdit()->text(), "Project Time Sheet");
         EXPECT_EQ(Wizard.InvoiceEdit()->value(), 7);
         EXPECT_TRUE(Wizard.InvoiceNumCheckBox()->isChecked());
         EXPECT_TRUE(Wizard.InvoiceEdit()->isEnabled());
         EXPECT_EQ(Wizard.SetProjectRadioGroup()->checkedId(), 1);
         EXPECT_TRUE(Wizard.FinishBtn()->isEnabled());
         Wizard.SetProjectRadioGroup()->button(2)->click();
         SaveScreen(&Wizard, "invoice-settings.png");
         // Finish: the sheet's preview (the next step), printed, then the
         // question.
         Press(Wizard.FinishBtn());
       },
       OnPreview(PrintFromPreview)});
  Main().FormAction(TMainForm::mfTimeSheetWizard)->trigger();
  EXPECT_TRUE(StepsDone());

  EXPECT_EQ(Preview->Printed, 1);
  EXPECT_EQ(ShownRows, 2);
  EXPECT_EQ(Wizard.ProjectSelection(), "projectID = 2 OR projectID = 1");
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0],
            "C:Are you sure you wish to set your selected projects to Invoiced?");
  EXPECT_EQ(Dialogs.Messages[1], "W:All selected projects have been set to Invoiced");
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"3", "3", "1"}));
  EXPECT_EQ(NextNumber(), 8);
  EXPECT_TRUE(QueriesClosed());
  EXPECT_FALSE(Wizard.isVisible());
  // The main window no longer offers the invoiced projects.
  ASSERT_EQ(Main().ProjectComboBox()->count(), 1);
  EXPECT_EQ(Main().ProjectComboBox()->itemText(0), "Bridge");

  const std::string Text = PdfText(Preview->PrintFile);
  for (const char* Expected :
       {"Project Time Sheet", "Time Sheet No. 7", "Client: Acme", "Website", "2026-12-10 09:00",
        "Home page", "Fix <b> & co", "$15.00", "Total", "$105.00"})
    EXPECT_NE(Text.find(Expected), std::string::npos) << Expected << "\n" << Text;
}

TEST_F(InvoiceWizardTest, TotalsAreFixedPointAtEachActivitysOwnRate) {
  // Three activities of 0.1667 h at 33.3333 a hour: 5.5566 each by the money
  // rule (a float sum would give 16.6700), and one at a rate of its own.
  for (int I = 0; I < 3; ++I)
    AddActivity(3, "2026-12-11 12:00:00", "2026-12-11 12:10:00", "x", "33.3333", "0.1667");
  Wizard().show();
  ChooseClient(1);
  Press(Wizard().NextBtn());
  EXPECT_EQ(GridColumn(1), std::vector<std::string>{"Bridge"});
  Tick(0, true);
  // 0.5 h at 50.00 plus 3 x 5.5566.
  EXPECT_EQ(Wizard().SheetTotal(), 250000 + 3 * 55566);
  EXPECT_EQ(GridColumn(2), std::vector<std::string>{"41.67"});
}

TEST_F(InvoiceWizardTest, SelectAllAndClearingOneRow) {
  for (const char* Title : {"Alpha", "Beta"}) AddClientProject(Title, 1, "2026-12-01");
  Wizard().show();
  ChooseClient(0);
  Press(Wizard().NextBtn());
  ASSERT_EQ(Wizard().ProjectGrid()->rowCount(), 4);
  Wizard().SelectAllCheckBox()->click();
  EXPECT_TRUE(Wizard().GetSelectedProjects());
  EXPECT_EQ(Wizard().ProjectSelection(),
            "projectID = 4 OR projectID = 5 OR projectID = 2 OR projectID = 1");
  EXPECT_EQ(Wizard().SheetTotal(), 1049985);
  Tick(3, false);
  EXPECT_FALSE(Wizard().SelectAllCheckBox()->isChecked());
  EXPECT_TRUE(Wizard().GetSelectedProjects());
  EXPECT_EQ(Wizard().ProjectSelection(), "projectID = 4 OR projectID = 5 OR projectID = 2");
  EXPECT_EQ(Wizard().SheetTotal(), 0);
  EXPECT_EQ(Wizard().TotalLabel()->text(), "");
  Wizard().SelectAllCheckBox()->click();
  Wizard().SelectAllCheckBox()->click();
  EXPECT_FALSE(Wizard().GetSelectedProjects());
  // Back to the client page and on again: "Select ALL" starts cleared.
  Wizard().SelectAllCheckBox()->click();
  Press(Wizard().BackBtn());
  Press(Wizard().NextBtn());
  EXPECT_FALSE(Wizard().SelectAllCheckBox()->isChecked());
  EXPECT_FALSE(Wizard().GetSelectedProjects());
}

TEST_F(InvoiceWizardTest, TheSelectionNamesTheTickedProjectsInGridOrder) {
  // Projects 4 to 12; those of Acme are 4, 9 and 12, titled in that order.
  for (int ID = 4; ID <= 12; ++ID) {
    const bool Acme = ID == 4 || ID == 9 || ID == 12;
    AddClientProject((Acme ? "A" : "Z") + std::to_string(ID + 10), Acme ? 1 : 2, "2026-12-01");
  }
  Wizard().show();
  ChooseClient(0);
  Press(Wizard().NextBtn());
  EXPECT_EQ(GridColumn(0)[0], "4");
  for (int Row = 0; Row < 3; ++Row) Tick(Row, true);
  ASSERT_TRUE(Wizard().GetSelectedProjects());
  EXPECT_EQ(Wizard().ProjectSelection(), "projectID = 4 OR projectID = 9 OR projectID = 12");
}

TEST_F(InvoiceWizardTest, TwoClientsOfOneNameAreBothReachable) {
  Exec("INSERT INTO client (clientname, contactname) VALUES ('Acme', 'Other Ann')");
  AddClientProject("Tower", 3, "2026-12-01");
  Wizard().show();
  EXPECT_EQ(Clients(), (std::vector<std::string>{"Acme", "Acme", "Brook"}));
  std::vector<std::vector<std::string>> Seen;
  for (int Index : {0, 1}) {
    ChooseClient(Index);
    Press(Wizard().NextBtn());
    Seen.push_back(GridColumn(1));
    Press(Wizard().BackBtn());
  }
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(Seen, (std::vector<std::vector<std::string>>{{"Logo", "Website"}, {"Tower"}}));
}

// What Finish does to the statuses and the next number: the chosen status
// is set even when it is "Leave as Current"; the number advances only when
// it is shown, and never below the stored one.
TEST_F(InvoiceWizardTest, FinishSetsTheStatusAndAdvancesTheNumberForward) {
  struct Case {
    int Item;
    bool ShowNumber;
    int Typed;  // -1: as proposed
    const char* Word;
    const char* Status;
    int Next;
  };
  const Case Cases[] = {
      {0, true, -1, "Current", "1", 8},
      {1, true, 20, "Complete", "2", 21},
      {3, false, -1, "Paid", "4", 7},
      {2, true, 3, "Invoiced", "3", 7},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Word);
    Exec("UPDATE settings SET nextinvoice = 7");
    Exec("UPDATE project SET status = 1");
    ToSettings(1, {0});
    Wizard().SetProjectRadioGroup()->button(C.Item)->click();
    if (!C.ShowNumber) Wizard().InvoiceNumCheckBox()->click();
    EXPECT_EQ(Wizard().InvoiceEdit()->isEnabled(), C.ShowNumber);
    if (C.Typed >= 0) Wizard().InvoiceEdit()->setValue(C.Typed);
    WhenModal({OnPreview()});
    Press(Wizard().FinishBtn());
    EXPECT_TRUE(StepsDone());
    EXPECT_EQ(LastMessage(), std::string("W:All selected projects have been set to ") + C.Word);
    EXPECT_EQ(Statuses()[2], C.Status);
    EXPECT_EQ(NextNumber(), C.Next);
    EXPECT_EQ(Report().InvoiceNum(), std::to_string(C.Typed >= 0 ? C.Typed : 7));
    EXPECT_EQ(Report().ShowInvoiceNum(), C.ShowNumber);
    EXPECT_EQ(ShownTexts.join("|").contains("Time Sheet No."), C.ShowNumber);
    EXPECT_FALSE(Wizard().isVisible());
  }
}

// The project being timed set to Complete, Invoiced or Paid by the wizard:
// the main window goes on timing it and shows it; the tray's Stop stores
// the activity for it with the notes typed; then the box lists current
// projects only, and the window closes.
TEST_F(InvoiceWizardTest, TheTimedProjectSetToAnotherStatusIsStillStoppedAndStored) {
  Main().show();
  int Minute = 10;
  for (const int Item : {1, 2, 3}) {
    SCOPED_TRACE(Item);
    Exec("UPDATE project SET status = 1");
    Main().UpdateProjectBox();
    Main().UpdateProjectList(nullptr, "Bridge");
    QTest::mouseClick(Main().StartBtn(), Qt::LeftButton);
    ASSERT_EQ(Main().Timing(), 1);
    const QString Notes = QStringLiteral("Survey %1").arg(Item);
    Type(Main().ActivityMemo(), Notes);

    // Brook's Bridge, timed, set to the chosen status.
    ToSettings(1, {0});
    Wizard().SetProjectRadioGroup()->button(Item)->click();
    WhenModal({OnPreview()});
    Press(Wizard().FinishBtn());
    ASSERT_TRUE(StepsDone());
    EXPECT_EQ(Statuses()[2], std::to_string(Item + 1));
    Dialogs.Messages.clear();

    EXPECT_EQ(Main().ProjectComboBox()->currentText(), "Bridge");
    EXPECT_EQ(Main().ProjectTag(), 3);
    SetNow(At(2026, 12, 11, 14, Minute++, 9));
    Main().MainTimerTimer();
    EXPECT_TRUE(Main().windowTitle().startsWith("Bridge. Start: "))
        << Main().windowTitle().toStdString();
    Main().TrayMenuPopup();
    ASSERT_TRUE(Main().Stop1()->isEnabled());
    Main().Stop1()->trigger();
    EXPECT_EQ(Main().Timing(), 0);
    EXPECT_EQ(LastMessage(), "(none)");
    EXPECT_EQ(
        Column(
            "SELECT activityID, notes FROM activity WHERE projectID = 3 ORDER BY activityID DESC",
            "notes")
            .front(),
        Notes.toStdString());
    // After STOP the box offers current projects only: nothing is chosen.
    EXPECT_EQ(Main().ProjectComboBox()->findText("Bridge"), -1);
    EXPECT_EQ(Main().ProjectComboBox()->currentIndex(), -1);
  }
  EXPECT_EQ(Column("SELECT * FROM activity WHERE projectID = 3", "notes").size(), 4u);
  EXPECT_TRUE(Main().close());
}

TEST_F(InvoiceWizardTest, NoToTheQuestionOrAFailedReportChangesNothing) {
  Exec("UPDATE settings SET nextinvoice = 7");
  ToSettings(1, {0});
  Wizard().SetProjectRadioGroup()->button(2)->click();
  Dialogs.Answer = false;
  WhenModal({OnPreview()});
  Press(Wizard().FinishBtn());
  EXPECT_TRUE(StepsDone());
  EXPECT_EQ(LastMessage(), "C:Are you sure you wish to set your selected projects to Invoiced?");
  EXPECT_TRUE(Wizard().isVisible());
  EXPECT_EQ(Statuses()[2], "1");
  EXPECT_EQ(NextNumber(), 7);

  // "Show Time Sheet" previews only.
  WhenModal({OnPreview()});
  Press(Wizard().PreviewBtn());
  EXPECT_TRUE(StepsDone());
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_EQ(Report().ReportTitle(), "Project Time Sheet");
  EXPECT_TRUE(QueriesClosed());

  Dialogs.Answer = true;
  std::filesystem::remove(Folder() + "report/invoice.fr3");
  for (QPushButton* Button : {Wizard().PreviewBtn(), Wizard().FinishBtn()}) {
    WhenModal({OnPreview()});
    Press(Button);
    EXPECT_FALSE(StepsDone());
    EXPECT_EQ(LastMessage(), std::string("W:") + ReportErrorText + "\n\n" +
                                 "The report template cannot be read from " + Folder() +
                                 "report/invoice.fr3: it does not exist.");
    EXPECT_TRUE(QueriesClosed());
    EXPECT_TRUE(Wizard().isVisible());
  }
  EXPECT_EQ(Statuses()[2], "1");
  EXPECT_EQ(NextNumber(), 7);
  Wizard().close();
}

}  // namespace
}  // namespace vorlex::testing
