// The reports form and the time-sheet wizard over a real Hourloom program:
// the shipped templates in the program folder's "report" folder, a small
// set of clients, projects and activities, and the modal windows (the date
// range, the preview) answered by scripted steps as they open. The preview's
// print dialog is answered with a PDF file, so printing writes one. The
// shipped templates and the command helpers come from the report module's
// tests.
#pragma once

#include <QApplication>
#include <QPrinter>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/data/data_module.h"
#include "app/forms/report/report_form.h"
#include "app/reports/component/report_component.h"
#include "app/reports/preview/preview_dialogs.h"
#include "app/reports/preview/report_preview.h"
#include "tests/app/forms/forms_fixture.h"
#include "tests/app/reports/report_fixture.h"

namespace vorlex::testing {

// The preview's questions: printing goes to PrintFile as PDF.
class TPdfPreviewDialogs : public TPreviewDialogs {
 public:
  bool Print(QWidget*, QPrinter& Printer) override {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(PrintFile));
    ++Printed;
    return true;
  }
  void Error(QWidget*, const std::string& Text) override { Errors.push_back(Text); }
  std::string PrintFile;
  int Printed = 0;
  std::vector<std::string> Errors;
};

class ReportFormsTest : public FormsTest {
 public:
  void SetUp() override {
    FormsTest::SetUp();
    Start();
    CopyTemplates();
    Preview = std::make_shared<TPdfPreviewDialogs>();
    Preview->PrintFile = Folder() + "printed.pdf";
    Report().frxReport1().SetPreviewDialogs(Preview);
  }
  void TearDown() override {
    FWatch.reset();
    FormsTest::TearDown();
  }

  TReport& Report() { return Program->Report(); }
  TDM& DM() { return Program->DM(); }

  // The shipped templates, as the program folder holds them.
  void CopyTemplates() {
    std::filesystem::create_directories(Folder() + "report");
    for (const char* Name :
         {"clientdetails.fr3", "byproject.fr3", "billingrate.fr3", "invoice.fr3"})
      std::filesystem::copy_file(Template(Name), Folder() + "report/" + Name,
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // Two clients, a rate of 45.00, and three current projects: "Website"
  // and "Logo" (no activities) of Acme, "Bridge" of Brook.
  void AddClientsAndProjects() {
    Exec("INSERT INTO client (clientname, contactname) VALUES ('Acme', 'Ann')");
    Exec("INSERT INTO client (clientname, contactname) VALUES ('Brook', 'Bob')");
    Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', 'Standard', 45)");
    AddClientProject("Website", 1, "2026-12-01");
    AddClientProject("Logo", 1, "2026-12-05");
    AddClientProject("Bridge", 2, "2026-12-11");
    AddActivity(1, "2026-12-10 09:00:00", "2026-12-10 11:00:00", "Home page", "45", "2");
    AddActivity(1, "2026-12-11 09:00:00", "2026-12-11 09:20:00", "Fix <b> & co", "45", "0.3333");
    AddActivity(3, "2026-12-11 10:00:00", "2026-12-11 10:30:00", "Survey", "50", "0.5");
  }
  static void AddClientProject(const std::string& Title, int ClientID, const std::string& Created,
                               int Status = 1) {
    Exec("INSERT INTO project (title, details, clientID, billingID, status, created) VALUES ('" +
         Title + "', '', " + std::to_string(ClientID) + ", 1, " + std::to_string(Status) + ", '" +
         Created + "')");
  }
  static void AddActivity(int ProjectID, const std::string& From, const std::string& To,
                          const std::string& Notes, const std::string& PerHour,
                          const std::string& Hours) {
    Exec(
        "INSERT INTO activity (projectID, activefrom, activeto, notes, perhour, totalhoursasdec, "
        "username) VALUES (" +
        std::to_string(ProjectID) + ", '" + From + "', '" + To + "', '" + Notes + "', " + PerHour +
        ", " + Hours + ", 'ann')");
  }

  // Steps for the modal windows, in the order they open: each runs once on
  // the next modal window that appears and must close it.
  using TModalStep = std::function<void(QWidget* Modal)>;
  void WhenModal(std::deque<TModalStep> Steps) {
    FSteps = std::move(Steps);
    FHandled = nullptr;
    FWatch = std::make_unique<QObject>();
    Poll();
  }
  // Whether every step ran; stops watching.
  bool StepsDone() {
    FWatch.reset();
    return FSteps.empty();
  }

  // A step on the preview: what it shows is kept in Shown, then Extra runs
  // and the preview closes.
  TModalStep OnPreview(std::function<void(TReportPreview&)> Extra = {}) {
    return [this, Extra](QWidget* Modal) {
      auto* Shown = dynamic_cast<TReportPreview*>(Modal);
      ASSERT_NE(Shown, nullptr);
      ShownTexts = Shown->Report().Texts();
      ShownSQL = DM().ReportQuery().SQL().Text();
      ShownRows = DM().ReportQuery().RecordCount();
      QueriesOpenWhileShown = DM().ReportQuery().Active() && DM().SettingsQuery().Active();
      if (Extra) Extra(*Shown);
      Shown->close();
    };
  }
  // Prints from the preview as the user does: the print button.
  static void PrintFromPreview(TReportPreview& Shown) {
    Shown.Button(TPreviewButton::Print)->trigger();
  }

  // The text pdftotext reads from a PDF file.
  static std::string PdfText(const std::string& File) {
    return CommandOutput("pdftotext -layout " + ShellQuoted(File) + " -");
  }

  bool QueriesClosed() { return !DM().ReportQuery().Active() && !DM().SettingsQuery().Active(); }

  std::shared_ptr<TPdfPreviewDialogs> Preview;
  QStringList ShownTexts;
  std::string ShownSQL;
  int ShownRows = -1;
  bool QueriesOpenWhileShown = false;

 private:
  // Looks for the next modal window every few milliseconds. Each look is a
  // timer of its own: a timer does not fire again while its own handler
  // runs, and a step's window may open another one inside it.
  void Poll() {
    if (!FWatch) return;
    QTimer::singleShot(5, FWatch.get(), [this] {
      Poll();
      QWidget* Modal = QApplication::activeModalWidget();
      if (Modal == nullptr || Modal == FHandled || FSteps.empty()) return;
      FHandled = Modal;
      TModalStep Step = std::move(FSteps.front());
      FSteps.pop_front();
      Step(Modal);
      // A failed step must not leave the test waiting on the window.
      if (Modal->isVisible()) Modal->close();
    });
  }

  std::unique_ptr<QObject> FWatch;
  std::deque<TModalStep> FSteps;
  QWidget* FHandled = nullptr;
};

}  // namespace vorlex::testing
