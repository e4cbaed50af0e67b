// The reports form: the tree and its state indexes, each report's SQL and
// template in one frame with both queries open while the preview shows and
// closed afterwards, the date range of the project reports, the report
// variables, and "Error with Report" with what failed.

#include "app/forms/report/report_form.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <cerrno>

#include "app/forms/report/date_range.h"
#include "app/reports/preview/template_editor.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "platform/data/variant.h"
#include "tests/app/forms/report/report_fixture.h"

namespace vorlex::testing {
namespace {

// Drives the reports form as a user would: pick a tree node, press the button, answer the modal
// windows that follow. Those windows hold up the press until they close, so WhenModal() must queue
// their steps before ShowNode(), and StepsDone() afterwards tells whether they all ran and stops
// the watching. The preview step copies the SQL, the row count and the state of the queries while
// the preview is open, since the queries are closed again by the time the press returns. ShownRows
// stays at -1 if no preview step ran.
class ReportFormTest : public ReportFormsTest {
 public:
  void SetUp() override {
    ReportFormsTest::SetUp();
    AddClientsAndProjects();
  }
  // Selects the node of a state index and presses "&Show Report".
  void ShowNode(int StateIndex) {
    QTreeWidgetItem* Node = Report().NodeOf(StateIndex);
    // A failure here leaves only this helper. The button is not pressed, so queued steps stay
    // unrun and the caller's StepsDone() check fails.
    ASSERT_NE(Node, nullptr);
    Report().TreeView1()->setCurrentItem(Node);
    Press(Report().DisplayReportBtn());
  }
  // A step on the date range: From and To (null: the range unchecked), then
  // "Show Report".
  TModalStep OnRange(QDate From, QDate To) {
    // The dates are captured by value because the step runs long after OnRange() has returned.
    return [From, To](QWidget* Modal) {
      auto* Range = dynamic_cast<TDateRange*>(Modal);
      ASSERT_NE(Range, nullptr);
      if (!From.isNull()) {
        // The dialog opens with the range off, so one click turns it on.
        Range->UseDateRangeCheckBox()->click();
        Range->FromPicker()->setDate(From);
        Range->ToPicker()->setDate(To);
      }
      // The click closes the dialog, and the preview can then open as the next modal window.
      Range->ReportBtn()->click();
    };
  }
};

TEST_F(ReportFormTest, TheTreeHoldsTheReportsByStateIndex) {
  Report().show();
  EXPECT_EQ(Report().windowTitle(), "Reports");
  EXPECT_FALSE(Report().DesignerBtn()->isVisible());
  QTreeWidget* Tree = Report().TreeView1();
  ASSERT_EQ(Tree->topLevelItemCount(), 3);
  // The index selects the report. For projects it also carries the status, which is the index less
  // 199: 200 is status 1, 203 is status 4.
  const std::vector<std::pair<int, std::string>> Nodes = {
      {100, "Client Details"},    {200, "Current Projects"}, {201, "Completed Projects"},
      {202, "Invoiced Projects"}, {203, "Paid Projects"},    {300, "Billing Rates"}};
  for (const auto& [Index, Caption] : Nodes) {
    ASSERT_NE(Report().NodeOf(Index), nullptr) << Index;
    EXPECT_EQ(Report().NodeOf(Index)->text(0).toStdString(), Caption);
  }
  // The top nodes are groups. They answer -1, so they cannot be mistaken for a report.
  for (int Top = 0; Top < 3; ++Top) EXPECT_EQ(TReport::StateIndexOf(Tree->topLevelItem(Top)), -1);
  SaveScreen(&Report(), "reports-tree.png");

  // A group node shows nothing and leaves the bar visible at 0.
  WhenModal({});
  Tree->setCurrentItem(Tree->topLevelItem(1));
  Press(Report().DisplayReportBtn());
  EXPECT_TRUE(StepsDone());
  EXPECT_TRUE(Report().ReportProgress()->isVisible());
  EXPECT_EQ(Report().ReportProgress()->value(), 0);
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_EQ(ShownRows, -1);
}

TEST_F(ReportFormTest, ClientAndBillingReportsRunTheirSqlAndTemplates) {
  Report().show();
  WhenModal({OnPreview()});
  ShowNode(100);
  ASSERT_TRUE(StepsDone());
  // The SQL is kept as lines, and its text ends each one with a line break.
  EXPECT_EQ(ShownSQL, "SELECT * FROM client ORDER BY clientname\n");
  EXPECT_EQ(ShownRows, 2);
  // Recorded inside the preview step; the next check, made after the press has returned, expects
  // the opposite.
  EXPECT_TRUE(QueriesOpenWhileShown);
  EXPECT_TRUE(QueriesClosed());
  EXPECT_TRUE(ShownTexts.contains("Acme")) << ShownTexts.join("|").toStdString();
  EXPECT_TRUE(ShownTexts.contains("Brook"));
  EXPECT_EQ(Report().frxReport1().FileName(), Folder() + "report/clientdetails.fr3");

  // StepsDone() ended the earlier watch, so each report needs a new one. This also forgets the
  // last window handled, in case the new preview gets the same address.
  WhenModal({OnPreview()});
  ShowNode(300);
  ASSERT_TRUE(StepsDone());
  EXPECT_EQ(ShownSQL, "SELECT * FROM billing ORDER BY billingcode\n");
  EXPECT_EQ(ShownRows, 1);
  EXPECT_TRUE(QueriesClosed());
  EXPECT_EQ(Report().frxReport1().FileName(), Folder() + "report/billingrate.fr3");
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_TRUE(Report().ReportProgress()->isVisible());
  EXPECT_EQ(Report().ReportProgress()->value(), 0);
}

// The project reports by status and date range: the range applies to the
// projects' creation dates, both ends included.
TEST_F(ReportFormTest, ProjectReportsByStatusAndDateRange) {
  // The fixture has added projects 1 to 3, so "Shed" is project 4, the number its activity uses.
  // It is the only completed project.
  AddClientProject("Shed", 2, "2026-11-20", 2);
  AddActivity(4, "2026-11-21 09:00:00", "2026-11-21 10:00:00", "Roof", "45", "1");
  // The query starts from the activities, so a project without any, such as "Logo", gives no row.
  const std::string Select =
      "SELECT activity.*, project.title, project.status, project.created, billing.perhour, "
      "client.clientname FROM activity LEFT JOIN project ON activity.projectID = "
      "project.projectID left join billing ON project.billingID = billing.billingID left join "
      "client ON project.clientID = client.clientID WHERE project.status = ";
  struct Case {
    int StateIndex;
    QDate From, To;
    std::string Range;  // the SQL's range line
    int Rows;
    const char* Title;
  };
  // "Website", created on 1 December, has two activities and "Bridge", created on the 11th, has
  // one: 3 rows without a range. A range of the 1st alone gives 2, which shows that both ends
  // count. From the 2nd to the 11th only the row of "Bridge" is left, as "Logo" of the 5th has no
  // activity. A report without rows still opens its preview.
  const Case Cases[] = {
      {200, {}, {}, "", 3, "Current Projects"},
      {200,
       {2026, 12, 1},
       {2026, 12, 1},
       "AND created >= '2026-12-01' AND created <= '2026-12-01'\n",
       2,
       "Current Projects"},
      {200,
       {2026, 12, 2},
       {2026, 12, 11},
       "AND created >= '2026-12-02' AND created <= '2026-12-11'\n",
       1,
       "Current Projects"},
      {201, {}, {}, "", 1, "Completed Projects"},
      {202, {}, {}, "", 0, "Invoiced Projects"},
  };
  Report().show();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.StateIndex);
    SCOPED_TRACE(C.Range);
    // The steps run in the order the windows open: first the range, then the preview.
    WhenModal({OnRange(C.From, C.To), OnPreview()});
    ShowNode(C.StateIndex);
    ASSERT_TRUE(StepsDone());
    // For index 201 the first line ends in status 2. The range line is there only if the range was
    // switched on, and it stands before the sort order.
    EXPECT_EQ(ShownSQL, Select + std::to_string(C.StateIndex - 199) + "\n" + C.Range +
                            "ORDER BY projectID, activefrom\n");
    EXPECT_EQ(ShownRows, C.Rows);
    EXPECT_EQ(Report().ReportTitle(), C.Title);
    EXPECT_TRUE(QueriesClosed());
    EXPECT_EQ(Report().frxReport1().FileName(), Folder() + "report/byproject.fr3");
  }
  EXPECT_EQ(LastMessage(), "(none)");
}

TEST_F(ReportFormTest, ARefusedOrCancelledRangeShowsNoReport) {
  Report().show();
  bool Refused = false;
  WhenModal({[&](QWidget* Modal) {
    auto* Range = dynamic_cast<TDateRange*>(Modal);
    ASSERT_NE(Range, nullptr);
    Range->UseDateRangeCheckBox()->click();
    // The end stays on today, 11 December, so this start is one day too late.
    Range->FromPicker()->setDate(QDate(2026, 12, 12));
    Range->ReportBtn()->click();
    // Checked inside the step, while the dialog is open, because afterwards it could not be told
    // whether the refusal had left it open. LastMessage() also takes the warning away, which is
    // why "(none)" is expected at the end.
    Refused = Range->isVisible() && LastMessage() == std::string("W:") + DateRangeErrorText;
    Range->CancelBtn()->click();
  }});
  ShowNode(200);
  ASSERT_TRUE(StepsDone());
  EXPECT_TRUE(Refused);
  // Still the initial value: cancelling the range ends the whole report.
  EXPECT_EQ(ShownRows, -1);
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_TRUE(QueriesClosed());
}

TEST_F(ReportFormTest, VariablesAnswerWithoutCaseAndStayBetweenReports) {
  Report().SetReportTitle("Project Time Sheet");
  Report().SetInvoiceNum("42");
  Report().SetShowInvoiceNum(true);
  const std::pair<const char*, Variant> Cases[] = {
      {"ReportTitle", Variant("Project Time Sheet")},
      {"reporttitle", Variant("Project Time Sheet")},
      {"INVOICENUM", Variant("42")},
      {"ShowInvoiceNum", Variant(true)},
      {"Other", Variant(7)},
  };
  for (const auto& [Name, Expected] : Cases) {
    // The 7 stands for whatever the caller held before. The unknown name "Other" must leave it as
    // it is, while the known names replace it.
    Variant Value(7);
    Report().frxReport1GetValue(Name, Value);
    EXPECT_TRUE(Value == Expected) << Name;
  }
  // The billing report printed next still sees them.
  Report().show();
  WhenModal({OnPreview()});
  ShowNode(300);
  ASSERT_TRUE(StepsDone());
  // The billing report sets none of the three variables, so they keep the values given before it.
  EXPECT_EQ(Report().ReportTitle(), "Project Time Sheet");
  EXPECT_EQ(Report().InvoiceNum(), "42");
  EXPECT_TRUE(Report().ShowInvoiceNum());
}

TEST_F(ReportFormTest, ErrorWithReportSaysWhatFailedAndClosesBothQueries) {
  const std::string Template = Folder() + "report/clientdetails.fr3";
  struct Case {
    const char* Name;
    // Damages one thing just before the report is shown; the loop restores the templates before
    // each case.
    std::function<void()> Break;
    // What follows "Error with Report" (a part of it for an engine error).
    std::string Said;
  };
  // The failed query comes last because the loop restores only templates, not the client data file
  // that this case removes.
  const Case Cases[] = {
      {"missing template", [&] { std::filesystem::remove(Template); },
       "The report template cannot be read from " + Template + ": it does not exist."},
      // Judged by its bits: root is refused too.
      {"template nobody may read", [&] { ::chmod(Template.c_str(), 0); },
       "The report template cannot be read from " + Template +
           ": it cannot be read: Permission denied."},
      {"a folder for the template",
       [&] {
         std::filesystem::remove(Template);
         std::filesystem::create_directory(Template);
       },
       "The report template cannot be read from " + Template + ": it is a folder."},
      {"malformed template",
       [&] {
         QFile File(QString::fromStdString(Template));
         ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
         File.write("this is no template {");
       },
       Template + " line 1"},
      {"failed query", [&] { std::filesystem::remove(Folder() + "data/client.dat"); }, "client"},
  };
  Report().show();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A folder left by the previous case cannot be overwritten by a file copy, and neither can a
    // template without write permission. So the folder is removed and the mode reset before the
    // templates are copied; the mode change may fail when there is no file, which does not matter.
    if (std::filesystem::is_directory(Template)) std::filesystem::remove(Template);
    ::chmod(Template.c_str(), 0644);
    CopyTemplates();
    C.Break();
    WhenModal({OnPreview()});
    ShowNode(100);
    // The preview step is still waiting, so no preview opened for the broken report.
    EXPECT_FALSE(StepsDone());
    const std::string Head = std::string("W:") + ReportErrorText + "\n\n";
    const std::string Shown = LastMessage();
    EXPECT_EQ(Shown.substr(0, Head.size()), Head) << Shown;
    // The search begins after the heading, so the detail must stand in the part that says what
    // failed.
    EXPECT_NE(Shown.find(C.Said, Head.size()), std::string::npos) << Shown;
    EXPECT_TRUE(QueriesClosed());
  }
}

TEST_F(ReportFormTest, TheDesignerEditsTheTemplateLoadedLast) {
  // Nothing loaded yet: the module's message, no editor.
  WhenModal({});
  // The handler is called directly because the form does not show its designer button.
  Report().DesignerBtnClick();
  EXPECT_TRUE(StepsDone());
  EXPECT_EQ(LastMessage().rfind("W:", 0), 0u);

  Report().show();
  WhenModal({OnPreview()});
  ShowNode(300);
  ASSERT_TRUE(StepsDone());
  std::string Edited;
  WhenModal({[&](QWidget* Modal) {
    auto* Editor = dynamic_cast<TTemplateEditor*>(Modal);
    ASSERT_NE(Editor, nullptr);
    Edited = Editor->Editor()->toPlainText().toStdString();
    // Leaves the editor without accepting, so the designer call can return.
    Editor->reject();
  }});
  Report().DesignerBtnClick();
  EXPECT_TRUE(StepsDone());
  // The editor must hold the file of the billing report shown just before, character for
  // character.
  EXPECT_EQ(Edited, ReadAll(Folder() + "report/billingrate.fr3"));
  EXPECT_EQ(LastMessage(), "(none)");
}

TEST_F(ReportFormTest, TheMenuOpensTheReportsForm) {
  bool Shown = false;
  WhenModal({[&](QWidget* Modal) {
    // Compared by address: the menu must open the program's own reports form, not another window.
    // Cancel then closes it, which lets the menu action below return.
    Shown = Modal == &Report();
    Report().CancelBtn()->click();
  }});
  Main().FormAction(TMainForm::mfReporting)->trigger();
  EXPECT_TRUE(StepsDone());
  EXPECT_TRUE(Shown);
}

}  // namespace
}  // namespace vorlex::testing
