// A new user's day with the whole program, started through its real
// start-up function on an empty program folder and driven through its menus
// and forms: the tables are made at the first start; a client, a rate and a
// project are added; two activities are timed and one corrected in the
// details form; the summary adds them up; a report is previewed and written
// to PDF and a time sheet printed; the data is backed up, the project
// deleted and the backup restored; the options are changed; a restart finds
// everything as it was left, and notes typed while timing outlast the
// forms that refresh the window. Every form's screen is saved as a PNG beside
// the test. The same start, a form and a clean exit also run on Wayland.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "app/forms/about/about_box.h"
#include "app/forms/backup/backup_data.h"
#include "app/forms/backup/restore_backup.h"
#include "app/forms/clients/client_form.h"
#include "app/forms/details/activity_details.h"
#include "app/forms/invoice/invoice_wizard.h"
#include "app/forms/options/options_form.h"
#include "app/forms/projects/project_form.h"
#include "app/forms/rates/billing_form.h"
#include "app/forms/report/date_range.h"
#include "app/forms/report/report_form.h"
#include "app/main/html_widgets.h"
#include "app/main/main_window.h"
#include "app/reports/component/report_component.h"
#include "app/reports/preview/preview_dialogs.h"
#include "app/reports/preview/report_preview.h"
#include "app/startup/startup.h"
#include "engine/foundation/os/os_clock.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"
#include "platform/dataqt/db_lookup_combo.h"
#include "tests/app/forms/forms_fixture.h"
#include "tests/app/forms/modal_steps.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

// The program's command line: argument 0 and "--home <folder>".
class TCommandLine {
 public:
  explicit TCommandLine(const std::string& Home) : FHome(Home) {
    FArgv[0] = FName;
    FArgv[1] = FOption;
    FArgv[2] = FHome.data();
    FArgv[3] = nullptr;
  }
  int& Argc() { return FArgc; }
  char** Argv() { return FArgv; }

 private:
  int FArgc = 3;
  // The built program, so that the home folder gets its report templates.
  char FName[sizeof(HOURLOOM_PROGRAM)] = HOURLOOM_PROGRAM;
  char FOption[7] = "--home";
  std::string FHome;
  char* FArgv[4] = {};
};

// The preview's file and print dialogs: exports go to ExportFile, printing
// to PrintFile as PDF.
class TFilePreviewDialogs : public TPreviewDialogs {
 public:
  bool Print(QWidget*, QPrinter& Printer) override {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(PrintFile));
    return true;
  }
  std::string SaveFileName(QWidget*, const std::string&) override { return ExportFile; }
  void Error(QWidget*, const std::string& Text) override { ADD_FAILURE() << Text; }
  std::string ExportFile;
  std::string PrintFile;
};

// The text of a PDF file as pdftotext reads it.
std::string PdfText(const std::string& File) {
  QProcess Reader;
  Reader.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QString::fromStdString(File), QStringLiteral("-")});
  Reader.waitForFinished(30000);
  return Reader.readAllStandardOutput().toStdString();
}

TMain* RunningMain() {
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Main = dynamic_cast<TMain*>(Window)) return Main;
  return nullptr;
}

class UserDayTest : public ::testing::Test {
 public:
  void SetUp() override {
    FArtefacts = fs::current_path();
    // The single-copy lock of this program alone (a compositor's runtime
    // folder is kept: its socket is there).
    ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), std::getenv("WAYLAND_DISPLAY") == nullptr);
  }
  void TearDown() override { fs::current_path(FArtefacts); }

  // Runs the program until Day has run and ended it; its exit code.
  int RunProgram(const std::function<void(TMain&)>& Day) {
    bool Ran = false;
    QTimer::singleShot(0, [&] {
      TMain* Main = RunningMain();
      if (Main == nullptr) {
        ADD_FAILURE() << "no main window";
        QCoreApplication::exit(2);
        return;
      }
      Day(*Main);
      Ran = true;
      Main->Exit1Click();
      // A window that refused to close must not keep the test waiting.
      if (RunningMain() != nullptr && RunningMain()->isVisible()) QCoreApplication::exit(3);
    });
    const int Code = RunHourloom(Line->Argc(), Line->Argv(), &Dialogs);
    EXPECT_TRUE(Ran);
    return Code;
  }

  void Screen(QWidget& Window, const std::string& Name) {
    QApplication::processEvents();
    const std::string Path = (FArtefacts / (Name + ".png")).string();
    EXPECT_TRUE(Window.grab().save(QString::fromStdString(Path), "PNG")) << Path;
  }
  std::vector<std::string> Messages() { return std::exchange(Dialogs.Messages, {}); }
  void StartApplication() {
    Line = std::make_unique<TCommandLine>(Home.Path());
    App = std::make_unique<THourloomApplication>(Line->Argc(), Line->Argv());
    App->SetDialogs(&Dialogs);
  }

  TempDir Home, Runtime;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TCommandLine> Line;
  std::unique_ptr<THourloomApplication> App;
  fs::path FArtefacts;
};

void Choose(QComboBox* Box, const QString& Text) {
  const int Index = Box->findText(Text);
  ASSERT_GE(Index, 0) << Text.toStdString();
  Box->setCurrentIndex(Index);
  emit Box->activated(Index);
}

void TimeActivity(TMain& Main, std::chrono::system_clock::time_point From,
                  std::chrono::system_clock::time_point To, const QString& Notes) {
  OSSetFixedTime(From);
  FormsTest::Press(Main.StartBtn());
  ASSERT_EQ(Main.Timing(), 1);
  FormsTest::Type(Main.ActivityMemo(), Notes);
  OSSetFixedTime(To);
  FormsTest::Press(Main.StartBtn());
  ASSERT_EQ(Main.Timing(), 0);
}

TEST_F(UserDayTest, ANewUsersDayFromTheFirstStartToARestart) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "runs on a display (xvfb-run)";
  StartApplication();
  const std::string Folder = Home.Path() + "/";
  const std::string BackupFile = Folder + "evening.bkp";
  // Monday 14 December 2026.
  OSSetFixedTime(At(2026, 12, 14, 8, 55, 0));

  const int Code = RunProgram([&](TMain& Main) {
    // The first start made the tables in the empty program folder.
    for (const char* Table :
         {"activity", "project", "billing", "client", "projectstatus", "settings"})
      EXPECT_TRUE(fs::exists(Folder + "data/" + Table + ".dat")) << Table;
    Screen(Main, "day-01-first-start");

    WorkModalForm(Main.FormAction(TMainForm::mfClients), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TClient&>(Shown);
      FormsTest::Press(Form.AddBtn());
      FormsTest::Type(Form.ClientNameDBEdit(), "Rowan & Daughters");
      FormsTest::Type(Form.Edit(1), "Ann Rowan");
      Screen(Form, "day-02-client");
      FormsTest::Press(Form.SaveBtn());
    });
    WorkModalForm(Main.FormAction(TMainForm::mfBillingRates), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TBillingCodes&>(Shown);
      FormsTest::Press(Form.AddBtn());
      FormsTest::Type(Form.BillingCodeDBEdit(), "STD");
      FormsTest::Type(Form.TitleDBEdit(), "Standard");
      FormsTest::Type(Form.RateDBEdit(), "45");
      Screen(Form, "day-03-rate");
      FormsTest::Press(Form.SaveBtn());
    });
    WorkModalForm(Main.FormAction(TMainForm::mfProjects), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TProject&>(Shown);
      FormsTest::Press(Form.AddBtn());
      FormsTest::Type(Form.TitleDBEdit(), "Kitchen garden");
      ASSERT_TRUE(Form.ClientDBLookupComboBox()->ChooseRow(0));
      ASSERT_TRUE(Form.RateDBLookupComboBox()->ChooseRow(0));
      Screen(Form, "day-04-project");
      FormsTest::Press(Form.SaveBtn());
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{});

    Choose(Main.ProjectComboBox(), "Kitchen garden");
    TimeActivity(Main, At(2026, 12, 14, 9, 0, 0), At(2026, 12, 14, 10, 30, 0), "Beds dug");
    Screen(Main, "day-05-timed");
    TimeActivity(Main, At(2026, 12, 14, 11, 0, 0), At(2026, 12, 14, 11, 45, 0), "Seeds sown");
    ASSERT_EQ(Main.ActivityGrid()->RowCount(), 2);
    EXPECT_EQ(Main.TimeLabel(0)->text(), "2h 15m 0s");

    // The second activity really ended at noon.
    bool Corrected = false;
    QTimer::singleShot(0, [&] {
      auto* Form = dynamic_cast<TActivityDetails*>(QApplication::activeModalWidget());
      ASSERT_NE(Form, nullptr);
      Form->StopTimePicker()->setTime(QTime(12, 0, 0));
      Screen(*Form, "day-06-details");
      FormsTest::Press(Form->SaveBtn());
      Corrected = true;
      if (Form->isVisible()) Form->close();
    });
    int Row = -1;
    for (int Index = 0; Index < Main.ActivityGrid()->RowCount(); ++Index)
      if (Main.ActivityGrid()->CellText(Index, 1).contains("11:00")) Row = Index;
    ASSERT_GE(Row, 0);
    AppTest::ClickListButton(*Main.ActivityGrid(), Row);
    EXPECT_TRUE(Corrected);
    // The summary: 1h 30m and 1h today at 45.00 an hour.
    EXPECT_EQ(Main.TimeLabel(0)->text(), "2h 30m 0s");
    EXPECT_TRUE(Main.AmountLabel(0)->text().contains("112.50"))
        << Main.AmountLabel(0)->text().toStdString();
    EXPECT_EQ(Main.TimeLabel(5)->text(), "2h 30m 0s");
    Screen(Main, "day-07-summary");

    // The current projects' report, previewed and written to PDF.
    auto Files = std::make_shared<TFilePreviewDialogs>();
    Files->ExportFile = Folder + "current-projects.pdf";
    Files->PrintFile = Folder + "time-sheet.pdf";
    TReport* Reports = nullptr;
    for (QDialog* Form : Main.findChildren<QDialog*>())
      if (auto* Found = dynamic_cast<TReport*>(Form)) Reports = Found;
    ASSERT_NE(Reports, nullptr);
    Reports->frxReport1().SetPreviewDialogs(Files);
    WorkModalForm(Main.FormAction(TMainForm::mfReporting), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TReport&>(Shown);
      Form.TreeView1()->setCurrentItem(Form.NodeOf(200));
      Screen(Form, "day-08-reports");
      WhenShown<TDateRange>([&](TDateRange& Range) {
        Screen(Range, "day-09-date-range");
        WhenShown<TReportPreview>([&](TReportPreview& Preview) {
          Screen(Preview, "day-10-report-preview");
          Preview.Button(TPreviewButton::ExportPdf)->trigger();
        });
        FormsTest::Press(Range.ReportBtn());
      });
      FormsTest::Press(Form.DisplayReportBtn());
    });
    const std::string ReportText = PdfText(Files->ExportFile);
    EXPECT_NE(ReportText.find("Kitchen garden"), std::string::npos) << ReportText;
    EXPECT_NE(ReportText.find("Seeds sown"), std::string::npos) << ReportText;

    // A time sheet for the client, printed; the project stays current.
    WorkModalForm(Main.FormAction(TMainForm::mfTimeSheetWizard), [&](QDialog& Shown) {
      auto& Wizard = dynamic_cast<TInvoice&>(Shown);
      Choose(Wizard.ClientComboBox(), "Rowan & Daughters");
      FormsTest::Press(Wizard.NextBtn());
      ASSERT_EQ(Wizard.ProjectGrid()->rowCount(), 1);
      Wizard.ProjectGrid()->item(0, 3)->setCheckState(Qt::Checked);
      Screen(Wizard, "day-11-time-sheet-projects");
      FormsTest::Press(Wizard.NextBtn());
      Wizard.SetProjectRadioGroup()->button(0)->click();
      Screen(Wizard, "day-12-time-sheet-settings");
      WhenShown<TReportPreview>([&](TReportPreview& Preview) {
        Screen(Preview, "day-13-time-sheet-preview");
        Preview.Button(TPreviewButton::Print)->trigger();
      });
      FormsTest::Press(Wizard.FinishBtn());
    });
    const std::string SheetText = PdfText(Files->PrintFile);
    EXPECT_NE(SheetText.find("Kitchen garden"), std::string::npos) << SheetText;
    EXPECT_NE(SheetText.find("112.50"), std::string::npos) << SheetText;
    Messages();
    EXPECT_EQ(Main.ProjectComboBox()->findText("Kitchen garden"), 0);

    OSSetFixedTime(At(2026, 12, 14, 17, 0, 0));
    WorkModalForm(Main.FormAction(TMainForm::mfBackupData), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TBackupData&>(Shown);
      EXPECT_EQ(Form.BackupMaskEdit()->text(), "141226");
      ChooseFile(Form.BackupSaveDialog(), QString::fromStdString(BackupFile));
      FormsTest::Press(Form.BackupBtn());
      Screen(Form, "day-14-backup");
    });
    EXPECT_EQ(Messages(), std::vector<std::string>{std::string("I:") + BackupSucceededText});

    // The project goes, with its activities.
    Dialogs.Answer = true;
    WorkModalForm(Main.FormAction(TMainForm::mfProjects), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TProject&>(Shown);
      Form.ProjectDBGrid()->SelectRow(0);
      FormsTest::Press(Form.DeleteBtn());
    });
    EXPECT_EQ(Messages().size(), 1u);  // the question
    EXPECT_EQ(Main.ProjectComboBox()->findText("Kitchen garden"), -1);

    OSSetFixedTime(At(2026, 12, 14, 17, 5, 0));
    WorkModalForm(Main.FormAction(TMainForm::mfRestoreBackup), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TRestoreBackup&>(Shown);
      Dialogs.OnConfirm = [&] { Screen(Form, "day-15-restore"); };
      ChooseFile(Form.RestoreOpenDialog(), QString::fromStdString(BackupFile));
      FormsTest::Press(Form.RestoreBtn());
      Dialogs.OnConfirm = nullptr;
    });
    const std::vector<std::string> Restored = Messages();
    ASSERT_EQ(Restored.size(), 2u);
    EXPECT_EQ(Restored[1], std::string("I:") + RestoredText);
    EXPECT_TRUE(fs::exists(Folder + "safety/safety141226_170500.bkp"));

    // Found again, with both activities.
    Choose(Main.ProjectComboBox(), "Kitchen garden");
    EXPECT_EQ(Main.ActivityGrid()->RowCount(), 2);
    EXPECT_EQ(Main.TimeLabel(5)->text(), "2h 30m 0s");

    WorkModalForm(Main.FormAction(TMainForm::mfOptions), [&](QDialog& Shown) {
      auto& Form = dynamic_cast<TOptions&>(Shown);
      Form.OptionsPageControl()->setCurrentIndex(2);
      Form.ReminderRadioGroup()->button(0)->click();
      Form.ReminderMinutesEdit()->setValue(15);
      Screen(Form, "day-16-options");
      FormsTest::Press(Form.SaveBtn());
    });
    EXPECT_EQ(Main.StatusPanel(2)->text(), "Reminder 15 mins when active");
    Screen(Main, "day-17-evening");
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});

  // The next morning: everything as it was left.
  OSSetFixedTime(At(2026, 12, 15, 8, 30, 0));
  EXPECT_EQ(
      RunProgram([&](TMain& Main) {
        EXPECT_EQ(Main.StatusPanel(2)->text(), "Reminder 15 mins when active");
        Choose(Main.ProjectComboBox(), "Kitchen garden");
        EXPECT_EQ(Main.TimeLabel(5)->text(), "2h 30m 0s");
        Screen(Main, "day-18-restart");

        // Notes typed while timing belong to the activity: the forms
        // that refresh the list as they close leave them, though the
        // list (all activities) shows yesterday's notes first.
        Main.ActivityRadioGroup()->button(4)->click();
        EXPECT_EQ(Main.ActivityMemo()->toPlainText(), "Seeds sown");
        OSSetFixedTime(At(2026, 12, 15, 9, 0, 0));
        FormsTest::Press(Main.StartBtn());
        ASSERT_EQ(Main.Timing(), 1);
        FormsTest::Type(Main.ActivityMemo(), "Paths weeded");
        WorkModalForm(Main.FormAction(TMainForm::mfProjects), [](QDialog&) {});
        WorkModalForm(Main.FormAction(TMainForm::mfRestoreBackup), [&](QDialog& Shown) {
          FormsTest::Press(dynamic_cast<TRestoreBackup&>(Shown).RestoreBtn());
        });
        EXPECT_EQ(Messages(), std::vector<std::string>{std::string("W:") + RestoreWhileTimingText});
        EXPECT_EQ(Main.ActivityMemo()->toPlainText(), "Paths weeded");
        Screen(Main, "day-19-timing-after-forms");
        OSSetFixedTime(At(2026, 12, 15, 9, 40, 0));
        FormsTest::Press(Main.StartBtn());
        ASSERT_EQ(Main.Timing(), 0);
        auto Stored =
            ShortQuery(false, {"SELECT activityID, notes FROM activity ORDER BY activityID DESC"});
        Stored->Open();
        EXPECT_EQ(TextOf(*Stored, "notes"), "Paths weeded");
      }),
      0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  OSRestoreClock();
}

TEST_F(UserDayTest, TheProgramStartsShowsAFormAndEndsCleanlyOnWayland) {
  if (std::getenv("WAYLAND_DISPLAY") == nullptr ||
      QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")) != "wayland")
    GTEST_SKIP() << "runs under a Wayland compositor";
  StartApplication();
  ASSERT_EQ(QGuiApplication::platformName(), "wayland");
  EXPECT_EQ(RunProgram([&](TMain& Main) {
              EXPECT_TRUE(Main.isVisible());
              WorkModalForm(Main.FormAction(TMainForm::mfAbout), [&](QDialog& Form) {
                EXPECT_TRUE(Form.isVisible());
                Screen(Form, "wayland-about");
                dynamic_cast<TAboutBox&>(Form).OKBtnClick();
              });
              Screen(Main, "wayland-main");
            }),
            0);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(Home.Path() + "/data/activity.dat"));
}

}  // namespace
}  // namespace vorlex::testing
