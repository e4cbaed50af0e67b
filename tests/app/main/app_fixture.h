// A real Hourloom program (data module and main window) over a temporary
// program folder, with the engine's format settings and the clock fixed and
// the message dialogs answered by the test. One application object serves
// every test of the process.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/short_query.h"
#include "app/main/activity_grid.h"
#include "app/main/dialogs.h"
#include "app/main/main_window.h"
#include "app/startup/startup.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/os_clock.h"
#include "platform/data/field.h"
#include "tests/support/temp_dir.h"

namespace vorlex::testing {

// Records every message and answers confirmations with Answer.
class TScriptedDialogs : public TDialogs {
 public:
  void Information(QWidget*, const std::string& Text) override { Messages.push_back("I:" + Text); }
  void Warning(QWidget*, const std::string& Text) override { Messages.push_back("W:" + Text); }
  void Error(QWidget*, const std::string& Text) override { Messages.push_back("E:" + Text); }
  bool Confirm(QWidget*, const std::string& Text) override {
    Messages.push_back("C:" + Text);
    if (OnConfirm) OnConfirm();
    return Answer;
  }
  void Notice(const std::string& Caption, const std::string& Text) override {
    Messages.push_back("N:" + Caption + "|" + Text);
  }

  std::vector<std::string> Messages;
  bool Answer = true;
  // Runs as a confirmation is answered (what happens while the user reads).
  std::function<void()> OnConfirm;
};

// The instant of a local (UTC in these tests) date and time.
inline std::chrono::system_clock::time_point At(int Year, int Month, int Day, int Hour, int Minute,
                                                int Second) {
  using namespace std::chrono;
  return sys_days(year(Year) / month(static_cast<unsigned>(Month)) /
                  day(static_cast<unsigned>(Day))) +
         hours(Hour) + minutes(Minute) + seconds(Second);
}

class AppTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // Local time is UTC, so that the fixed instants are the local ones.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    if (QApplication::instance() == nullptr) {
      static int Argc = 1;
      static char Name[] = "hourloom-test";
      static char* Argv[] = {Name, nullptr};
      new QApplication(Argc, Argv);
    }
  }

  void SetUp() override {
    GetLocaleSettings(FSavedLocale);
    TLocaleSettings Fixed = FSavedLocale;
    Fixed.DecimalSeparator = '.';
    Fixed.ThousandSeparator = ',';
    Fixed.ShortDateFormat = "yyyy-mm-dd";
    Fixed.LongTimeFormat = "hh:nn:ss";
    Fixed.ShortTimeFormat = "hh:nn";
    SetLocaleSettings(Fixed);
    Clock = std::make_unique<TFixedClockScope>(At(2026, 12, 11, 13, 5, 9));
  }
  void TearDown() override {
    Program.reset();
    Clock.reset();
    SetLocaleSettings(FSavedLocale);
  }

  std::string Folder() const { return Home.Path() + "/"; }
  // As the program starts with "--home" on the test's folder.
  void Start() {
    TStartupOptions Options;
    Options.Home = Home.Path();
    Program = std::make_unique<THourloom>(ResolveProgramFolder(Options), Dialogs);
  }
  void Restart() {
    Program.reset();
    Start();
  }
  TMain& Main() { return Program->Main(); }
  void SetNow(std::chrono::system_clock::time_point Instant) {
    Clock.reset();
    Clock = std::make_unique<TFixedClockScope>(Instant);
  }

  // Runs a statement on the program's database.
  static void Exec(const std::string& SQL) { ShortQuery(false, {SQL})->ExecSQL(); }
  // The first column of every row of a SELECT, as engine text.
  static std::vector<std::string> Column(const std::string& SQL, const char* Field) {
    auto Query = ShortQuery(false, {SQL});
    Query->Open();
    std::vector<std::string> Values;
    for (Query->First(); !Query->Eof(); Query->Next()) Values.push_back(TextOf(*Query, Field));
    return Values;
  }

  // Clicks a row of the activity list (its start), or the row's details
  // button, with the mouse as a user does; the row is scrolled into view.
  static void ClickListRow(TActivityGrid& Grid, int Row) {
    const QModelIndex Cell = Grid.model()->index(Row, TActivityListModel::colStart);
    Grid.scrollTo(Cell);
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.visualRect(Cell).center());
  }
  static void ClickListButton(TActivityGrid& Grid, int Row) {
    Grid.scrollTo(Grid.model()->index(Row, TActivityListModel::colButton));
    ASSERT_FALSE(Grid.ButtonRect(Row).isEmpty()) << Row;
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, Grid.ButtonRect(Row).center());
  }

  // A billing rate of 45.00 and the current project "Garden" using it.
  void AddGardenProject() {
    Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', 'Standard', 45)");
    AddProject("Garden", 1, 1);
  }
  // A project inserted through a live query, as the project form does.
  static void AddProject(const std::string& Title, int BillingID, int Status) {
    auto Query = ShortQuery(true, {"SELECT * FROM project"});
    Query->Open();
    Query->Insert();
    Query->FieldByName("title")->SetAsString(Title);
    Query->FieldByName("details")->SetAsString("Dig\r\nPlant");
    Query->FieldByName("clientID")->SetAsInteger(0);
    Query->FieldByName("billingID")->SetAsInteger(BillingID);
    Query->FieldByName("status")->SetAsInteger(Status);
    Query->FieldByName("created")->SetAsString("2026-12-01");
    Query->Post();
    Query->Close();
  }

  TempDir Home;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TFixedClockScope> Clock;
  std::unique_ptr<THourloom> Program;

 private:
  TLocaleSettings FSavedLocale;
};

}  // namespace vorlex::testing
