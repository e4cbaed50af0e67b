// A project-activity report of 10,000 activities (100 projects of 100
// activities, each with a line of notes) laid out from the report query and
// written to PDF, as the reports form's preview and its PDF export do. The
// time covers reading the open query, laying the pages out and writing the
// PDF; opening the query is timed apart. Aim: under 2 s.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "app/data/schema.h"
#include "app/data/short_query.h"
#include "app/reports/component/report_component.h"
#include "engine/components/query/vorlex_query.h"
#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "platform/data/field.h"
#include "tests/support/elapsed.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

constexpr int Projects = 100;
constexpr int PerProject = 100;

// Builds the single QGuiApplication on the first call and returns the same object afterwards. The
// platform variable is set without overwriting, so a value already in the environment wins over
// offscreen, and it is set before the constructor, which reads it.
QGuiApplication& Application() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt keeps references to the argument count and array for the application's whole life, so these
  // are static and not locals of one call.
  static int Argc = 1;
  static char Name[] = "report-bench";
  static char* Argv[] = {Name, nullptr};
  static QGuiApplication App(Argc, Argv);
  return App;
}

// Expects an open database with its tables prepared. Rows go in by dependency: projects refer to
// billing and client 1, activities to projects 1 to 100, so the tables must number their rows from
// 1. A mismatch would lose rows or leave joined columns null in the report query.
void Fill() {
  ShortQuery(false, {"INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', "
                     "'Standard', 45)"})
      ->ExecSQL();
  ShortQuery(false, {"INSERT INTO client (clientname) VALUES ('Acme Gardens')"})->ExecSQL();
  auto Project = ShortQuery(true, {"SELECT * FROM project"});
  Project->Open();
  for (int P = 0; P < Projects; ++P) {
    Project->Insert();
    Project->FieldByName("title")->SetAsString("Project " + std::to_string(P));
    Project->FieldByName("clientID")->SetAsInteger(1);
    Project->FieldByName("billingID")->SetAsInteger(1);
    // The report query keeps only status 1; another value would drop the project's activities from
    // the report.
    Project->FieldByName("status")->SetAsInteger(1);
    Project->FieldByName("created")->SetAsString("2026-12-01");
    Project->Post();
  }
  Project->Close();
  auto Activity = ShortQuery(true, {"SELECT * FROM activity"});
  Activity->Open();
  for (int N = 0; N < Projects * PerProject; ++N) {
    // Gives days 10 to 27, two digits each, so the date needs no padding: N = 17 is the 27th and N
    // = 18 the 10th again.
    const std::string Day = std::to_string(10 + N % 18);
    Activity->Insert();
    // Deals activities out in turn: N = 0 goes to project 1, N = 99 to project 100, N = 100 to
    // project 1 again, which leaves 100 for each.
    Activity->FieldByName("projectID")->SetAsInteger(1 + N % Projects);
    Activity->FieldByName("activefrom")->SetAsString("2026-11-" + Day + " 09:00:00");
    Activity->FieldByName("activeto")->SetAsString("2026-11-" + Day + " 10:20:00");
    Activity->FieldByName("notes")->SetAsString(
        "Weeded the beds, planted the roses & cut the "
        "hedge along the <north> wall");
    // Currency is an integer in ten-thousandths, so the rates run from 40.00 (400000) to 47.50
    // (475000) in steps of 1.25.
    Activity->FieldByName("perhour")->SetAsCurrency(400000 + (N % 7) * 12500);
    // 09:00 to 10:20 is 80 minutes, stored as about 1.333 hours.
    Activity->FieldByName("totalhoursasdec")->SetAsFloat(80.0 / 60.0);
    Activity->FieldByName("username")->SetAsString("bench");
    Activity->Post();
  }
  Activity->Close();
}

// The inner block destroys the component, queries and database before the engine components stop.
void ByProjectReportToPdf(benchmark::State& State) {
  Application();
  testing::TempDir Directory;
  StartEngineComponents();
  {
    TVORLEXDatabase Database(nullptr);
    Database.SetDatabaseName(TallybookName);
    Database.SetDirectory(Directory.Path());
    PrepareHourloomTables(Database);
    Database.StartTransaction();
    Fill();
    Database.Commit();
    auto Report = ShortQuery(
        false, {"SELECT activity.*, project.title, project.status, project.created, "
                "billing.perhour, client.clientname FROM activity LEFT JOIN project ON "
                "activity.projectID = project.projectID left join billing ON project.billingID = "
                "billing.billingID left join client ON project.clientID = client.clientID WHERE "
                "project.status = 1",
                "ORDER BY projectID, activefrom"});
    auto Settings = ShortQuery(true, {"SELECT * FROM settings"});
    // The query is opened once, before the loop, so each iteration lays out the same open result.
    const double OpenSeconds = testing::SecondsOf([&] { Report->Open(); });
    Settings->Open();
    TReportComponent Component;
    // The component receives plain pointers while the unique owners stay here. The queries are
    // declared first and therefore outlive it.
    Component.SetDataSet("ReportData", Report.get());
    Component.SetDataSet("MasterData", Settings.get());
    Component.SetOnGetValue([](const std::string& Name, Variant& Value) {
      if (Name == "ReportTitle") Value = Variant("Current Projects");
    });
    Component.LoadFromFile(std::string(HOURLOOM_REPORT_FOLDER) + "byproject.fr3");
    const std::string Pdf = Directory.Path() + "/report.pdf";
    double Layout = 0, Writing = 0;
    for (auto _ : State) {
      const double Laid = testing::SecondsOf([&] { Component.PrepareReport(); });
      const double Written = testing::SecondsOf([&] { Component.Export(TExportFormat::Pdf, Pdf); });
      Layout += Laid;
      Writing += Written;
      // With manual timing, this sum is the iteration's time; the library's own clock is not used.
      State.SetIterationTime(Laid + Written);
    }
    const double Runs = static_cast<double>(State.iterations());
    State.counters["layout_s"] = Layout / Runs;
    State.counters["pdf_s"] = Writing / Runs;
    State.counters["activities"] = Projects * PerProject;
    State.counters["pages"] = static_cast<double>(Component.Prepared().Pages.size());
    State.counters["query_open_s"] = OpenSeconds;
    Report->Close();
    Settings->Close();
    Database.Close();
  }
  StopEngineComponents();
}

BENCHMARK(ByProjectReportToPdf)
    ->Name("ByProjectReport10000ToPdf")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlex
