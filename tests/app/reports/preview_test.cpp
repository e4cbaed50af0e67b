// The preview as a user meets it: a modal window at the page's width whose
// buttons print (through the print dialog, here to a PDF file), set up the
// page, save and load the prepared report, export and mail, zoom, find,
// move between pages and show, hide, expand and collapse the outline; edit
// stays disabled. The hidden designer edits the template's text.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>

#include "tests/app/main/stub_opener.h"
#include "tests/app/reports/report_fixture.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

class TAnsweringDialogs : public TPreviewDialogs {
 public:
  bool Print(QWidget*, QPrinter& Printer) override {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(PrintFile));
    return !PrintFile.empty();
  }
  bool PageSetup(QWidget*, QPrinter& Printer) override {
    Printer.setPageOrientation(QPageLayout::Landscape);
    return true;
  }
  std::string SaveFileName(QWidget*, const std::string& Filter) override {
    Filters.push_back(Filter);
    return File;
  }
  std::string OpenFileName(QWidget*, const std::string& Filter) override {
    Filters.push_back(Filter);
    return File;
  }
  QString FindText(QWidget*, const QString&) override { return FindWhat; }
  void Error(QWidget*, const std::string& Text) override { Errors.push_back(Text); }
  bool MailTo(QWidget*, const std::string& FileName, const QString& Subject) override {
    Mailed = FileName;
    MailSubject = Subject;
    return true;
  }

  std::string PrintFile, File, Mailed;
  QString FindWhat, MailSubject;
  std::vector<std::string> Filters, Errors;
};

using ReportPreviewTest = ReportTest;

TEST_F(ReportPreviewTest, TheUserPrintsFindsPagesAndSavesAndLoadsTheReport) {
  // Enough rows for three pages.
  for (int I = 0; I < 120; ++I)
    AddActivity(2, "2026-12-11 14:00:00", "2026-12-11 15:00:00", "Row " + std::to_string(I), "80.5",
                1);
  TempDir Folder;
  auto Answers = std::make_shared<TAnsweringDialogs>();
  TReportComponent& R = Report(ByProjectSQL(1), "byproject.fr3");
  R.SetPreviewDialogs(Answers);
  bool Checked = false;
  QTimer::singleShot(0, [&] {
    TReportPreview* Preview = R.Preview();
    ASSERT_NE(Preview, nullptr);
    ASSERT_EQ(QApplication::activeModalWidget(), Preview);
    const int Pages = static_cast<int>(Preview->Report().Pages.size());
    ASSERT_EQ(Pages, 3);
    // At the page's width: the page fills the view without a side scroll bar.
    QApplication::processEvents();
    EXPECT_FALSE(Preview->findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Preview->Button(TPreviewButton::Edit)->isEnabled());
    EXPECT_FALSE(Preview->Button(TPreviewButton::Prior)->isEnabled());
    const std::string Shot = Artefact("report-preview.png");
    EXPECT_TRUE(Preview->grab().save(QString::fromStdString(Shot), "PNG")) << Shot;

    // Outline: a node per page, the groups under the page they start on.
    QTreeWidget* Outline = Preview->OutlineTree();
    ASSERT_EQ(Outline->topLevelItemCount(), 3);
    EXPECT_EQ(Outline->topLevelItem(0)->text(0), "Page 1");
    ASSERT_EQ(Outline->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(Outline->topLevelItem(0)->child(1)->text(0), "Pond");
    Preview->Button(TPreviewButton::CollapseOutline)->trigger();
    EXPECT_FALSE(Outline->topLevelItem(0)->isExpanded());
    Preview->Button(TPreviewButton::ExpandOutline)->trigger();
    EXPECT_TRUE(Outline->topLevelItem(0)->isExpanded());
    Preview->Button(TPreviewButton::HideOutline)->trigger();
    EXPECT_FALSE(Outline->isVisible());
    Preview->Button(TPreviewButton::ShowOutline)->trigger();
    EXPECT_TRUE(Outline->isVisible());

    // Navigator and zoom.
    Preview->Button(TPreviewButton::Last)->trigger();
    EXPECT_EQ(Preview->CurrentPage(), 2);
    Preview->Button(TPreviewButton::Prior)->trigger();
    EXPECT_EQ(Preview->CurrentPage(), 1);
    Preview->Button(TPreviewButton::First)->trigger();
    EXPECT_EQ(Preview->CurrentPage(), 0);
    const double Width = Preview->Zoom();
    Preview->Button(TPreviewButton::ZoomIn)->trigger();
    EXPECT_GT(Preview->Zoom(), Width);
    Preview->Button(TPreviewButton::PageWidth)->trigger();
    EXPECT_DOUBLE_EQ(Preview->Zoom(), Width);

    // Find: the first match, then the next, which lies on the last page.
    Answers->FindWhat = "row 11";
    Preview->Button(TPreviewButton::Find)->trigger();
    EXPECT_EQ(Preview->CurrentPage(), 0);
    Preview->Button(TPreviewButton::FindNext)->trigger();  // "Row 110"
    int Row110 = -1;
    for (int Page = 0; Page < Pages; ++Page)
      for (const TDrawCommand& C : Preview->Report().Pages[Page].Commands)
        if (C.Text == "Row 110") Row110 = Page;
    EXPECT_GT(Row110, 0);
    EXPECT_EQ(Preview->CurrentPage(), Row110);
    EXPECT_FALSE(Preview->Find("no such text"));

    // Print through the print dialog, here to a PDF file.
    Answers->PrintFile = Folder.Path() + "/printed.pdf";
    Preview->Button(TPreviewButton::PageSetup)->trigger();
    Preview->Button(TPreviewButton::Print)->trigger();
    const std::string Printed =
        CommandOutput("pdftotext " + ShellQuoted(Answers->PrintFile) + " -");
    EXPECT_NE(Printed.find("Grand total"), std::string::npos) << Printed;
    EXPECT_NE(Printed.find("Page 3 of 3"), std::string::npos);
    const std::string Info = CommandOutput("pdfinfo " + ShellQuoted(Answers->PrintFile));
    EXPECT_TRUE(QString::fromStdString(Info).contains(QRegularExpression("Pages: +3\n"))) << Info;

    // Save the prepared report, load it back; a file that is no report is
    // refused and the shown report stays.
    Answers->File = Folder.Path() + "/saved.hrp";
    Preview->Button(TPreviewButton::Save)->trigger();
    Answers->File = Folder.Path() + "/printed.pdf";
    Preview->Button(TPreviewButton::Open)->trigger();
    ASSERT_EQ(Answers->Errors.size(), 1u);
    EXPECT_NE(Answers->Errors[0].find("is not a prepared report"), std::string::npos);
    EXPECT_EQ(Preview->Report().Pages.size(), 3u);
    Answers->File = Folder.Path() + "/saved.hrp";
    Preview->Button(TPreviewButton::Open)->trigger();
    EXPECT_EQ(Preview->Report().Texts(), R.Prepared().Texts());
    EXPECT_EQ(Preview->OutlineTree()->topLevelItemCount(), 3);

    // Export through the button and mail.
    Answers->File = Folder.Path() + "/button.csv";
    Preview->Button(TPreviewButton::ExportCsv)->trigger();
    EXPECT_EQ(Answers->Filters.back(), "CSV file (*.csv)");
    EXPECT_NE(ReadAll(Answers->File).find("Row 119"), std::string::npos);
    Preview->Button(TPreviewButton::Email)->trigger();
    EXPECT_EQ(Answers->MailSubject, "Project Activity");
    EXPECT_NE(CommandOutput("pdftotext " + ShellQuoted(Answers->Mailed) + " -").find("Row 119"),
              std::string::npos);
    std::filesystem::remove_all(std::filesystem::path(Answers->Mailed).parent_path());
    EXPECT_TRUE(Answers->Errors.size() == 1u);
    Checked = true;
    Preview->close();
  });
  R.ShowReport();
  EXPECT_TRUE(Checked);
  EXPECT_EQ(R.Preview(), nullptr);
}

TEST_F(ReportPreviewTest, TheDesignerEditsTheTemplatesTextAndRefusesAMalformedOne) {
  TempDir Folder;
  const std::string Path = Folder.Path() + "/billingrate.fr3";
  std::filesystem::copy_file(Template("billingrate.fr3"), Path);
  TReportComponent& R = Report("SELECT * FROM billing ORDER BY billingcode", "");
  EXPECT_THROW(R.DesignReport(), EReportError);  // nothing loaded yet
  R.LoadFromFile(Path);
  QTimer::singleShot(0, [&] {
    auto* Editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Editor, nullptr);
    auto* Text = Editor->findChild<QPlainTextEdit*>();
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->toPlainText().toStdString(), R.TemplateText());
    Text->setPlainText("band title height=5\n");
    Editor->accept();
    EXPECT_TRUE(Editor->isVisible());  // refused: the message shows why
    EXPECT_TRUE(Editor->findChild<QLabel*>()->text().contains("the band has no end"));
    Text->setPlainText(
        QString::fromStdString(R.TemplateText()).replace("\"Billing Rates\"", "\"Rates of Pay\""));
    Editor->accept();
  });
  EXPECT_TRUE(R.DesignReport());
  EXPECT_NE(ReadAll(Path).find("\"Rates of Pay\""), std::string::npos);
  R.PrepareReport();
  EXPECT_TRUE(R.Prepared().Texts().contains("Rates of Pay"));
}

// The real hand-over to the mail program, with a stand-in for it: a mail
// program that ends with an error is reported to the user with its reason;
// one that succeeds shows nothing.
TEST_F(ReportPreviewTest, AMailProgramThatFailsIsReportedToTheUser) {
  struct TRecordedErrors : TPreviewDialogs {
    void Error(QWidget*, const std::string& Text) override { Errors.push_back(Text); }
    std::vector<std::string> Errors;
  };
  for (const int Status : {3, 0}) {
    SCOPED_TRACE("exit status " + std::to_string(Status));
    TStubOpener Mailer(Status, "/bin/sh", "xdg-email");
    TRecordedErrors Recorded;
    QWidget Parent;
    ASSERT_TRUE(Recorded.MailTo(&Parent, "/tmp/report.pdf", QStringLiteral("Project Activity")));
    TStubOpener::WaitForOpeners();
    EXPECT_EQ(Mailer.Opened(), std::vector<std::string>{"--subject"});
    if (Status == 0) {
      EXPECT_TRUE(Recorded.Errors.empty());
    } else {
      ASSERT_EQ(Recorded.Errors.size(), 1u);
      EXPECT_NE(Recorded.Errors[0].find("exit status 3"), std::string::npos) << Recorded.Errors[0];
      EXPECT_NE(Recorded.Errors[0].find("no method available"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vorlex::testing
