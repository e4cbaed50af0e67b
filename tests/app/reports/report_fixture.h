// Reports over a real Hourloom program in a temporary folder: two clients,
// three current projects (one without activities) with rates of their own
// and activities whose rates differ from their project's, the report query
// run as the reports form runs it, and the shipped templates. Exports are
// read back by standard readers run as separate processes.
#pragma once

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/data_module.h"
#include "app/reports/component/report_component.h"
#include "tests/app/main/app_fixture.h"

namespace vorlex::testing {

// The shipped template of a name.
inline std::string Template(const std::string& Name) {
  return std::string(HOURLOOM_REPORT_FOLDER) + Name;
}

inline std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Standard output of a command run through the shell; arguments are quoted
// by the caller with Quoted.
inline std::string CommandOutput(const std::string& Command) {
  std::string Output;
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return "popen failed";
  char Chunk[4096];
  std::size_t Count = 0;
  while ((Count = std::fread(Chunk, 1, sizeof Chunk, Pipe)) > 0) Output.append(Chunk, Count);
  ::pclose(Pipe);
  return Output;
}

inline std::string Quoted(const std::string& Text) {
  std::string Out = "'";
  for (char C : Text) Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Out + "'";
}

// The rows a standard reader finds in an export, one cell list per row:
// Python's csv, html.parser, xml.etree and openpyxl (the system Python).
inline std::vector<std::vector<std::string>> ReadBack(const std::string& Kind,
                                                      const std::string& Path) {
  const std::string Script = std::string(std::getenv("VORLEX_TEST_SOURCE_DIR")) + "/read_export.py";
  const std::string Output =
      CommandOutput("/usr/bin/python3 " + Quoted(Script) + " " + Kind + " " + Quoted(Path));
  std::vector<std::vector<std::string>> Rows;
  std::istringstream Lines(Output);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::vector<std::string> Cells(1);
    for (char C : Line) {
      if (C == '\x1f')
        Cells.emplace_back();
      else
        Cells.back() += C;
    }
    Rows.push_back(std::move(Cells));
  }
  return Rows;
}

class ReportTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    Start();
    Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', 'Standard', 45)");
    Exec(
        "INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('RUSH', 'Rush & <late> "
        "work', 80.5)");
    AddClient("Acme Gardens", "Ann Smith", "12 High Street\r\nLeeds");
    AddClient("Blue Water", "Bob Jones", "3 Quay");
    // Project 1 of client 1 at 45.00, project 2 of client 2 at 80.50,
    // project 3 of client 1 without activities.
    AddProjectOf("Garden", 1, 1, "2026-12-01");
    AddProjectOf("Pond", 2, 2, "2026-12-05");
    AddProjectOf("Shed", 1, 1, "2026-12-09");
    // Rates of the activities' own, different from the project's rate.
    AddActivity(1, "2026-12-10 09:00:00", "2026-12-10 10:30:00", "Dug the beds", "45", 1.5);
    AddActivity(1, "2026-12-11 08:00:00", "2026-12-11 08:20:00", "Notes with < and & in them", "40",
                0.3333);
    AddActivity(2, "2026-12-11 11:00:00", "2026-12-11 13:05:00", "", "80.5", 2.0833333);
    AddActivity(1, "2026-12-11 12:00:00", "2026-12-11 12:01:00", "", "33.3333", 0.0166667);
  }

  static void AddClient(const std::string& Name, const std::string& Contact,
                        const std::string& Address) {
    auto Query = ShortQuery(true, {"SELECT * FROM client"});
    Query->Open();
    Query->Insert();
    Query->FieldByName("clientname")->SetAsString(Name);
    Query->FieldByName("contactname")->SetAsString(Contact);
    Query->FieldByName("address")->SetAsString(Address);
    Query->FieldByName("comments")->SetAsString("Pays on time");
    Query->Post();
    Query->Close();
  }
  static void AddProjectOf(const std::string& Title, int ClientID, int BillingID,
                           const std::string& Created) {
    auto Query = ShortQuery(true, {"SELECT * FROM project"});
    Query->Open();
    Query->Insert();
    Query->FieldByName("title")->SetAsString(Title);
    Query->FieldByName("details")->SetAsString("");
    Query->FieldByName("clientID")->SetAsInteger(ClientID);
    Query->FieldByName("billingID")->SetAsInteger(BillingID);
    Query->FieldByName("status")->SetAsInteger(1);
    Query->FieldByName("created")->SetAsString(Created);
    Query->Post();
    Query->Close();
  }
  static void AddActivity(int ProjectID, const std::string& From, const std::string& To,
                          const std::string& Notes, const std::string& PerHour, double Hours) {
    auto Query = ShortQuery(true, {"SELECT * FROM activity"});
    Query->Open();
    Query->Insert();
    Query->FieldByName("projectID")->SetAsInteger(ProjectID);
    Query->FieldByName("activefrom")->SetAsString(From);
    Query->FieldByName("activeto")->SetAsString(To);
    Query->FieldByName("notes")->SetAsString(Notes);
    Query->FieldByName("perhour")->SetAsString(PerHour);
    Query->FieldByName("totalhoursasdec")->SetAsFloat(Hours);
    Query->FieldByName("username")->SetAsString("tester");
    Query->Post();
    Query->Close();
  }

  // The SQL of the project reports, for the projects of a status.
  static std::string ByProjectSQL(int Status) {
    return "SELECT activity.*, project.title, project.status, project.created, billing.perhour, "
           "client.clientname FROM activity LEFT JOIN project ON activity.projectID = "
           "project.projectID left join billing ON project.billingID = billing.billingID left "
           "join client ON project.clientID = client.clientID WHERE project.status = " +
           std::to_string(Status) + "\nORDER BY projectID, activefrom";
  }

  // Runs a report as the reports form does: the query's SQL replaced and
  // both queries opened; the component bound to them and answering the
  // three variables.
  TReportComponent& Report(const std::string& SQL, const std::string& TemplateName) {
    TDM& DM = Program->DM();
    DM.ReportQuery().Close();
    DM.ReportQuery().SQL().Clear();
    DM.ReportQuery().SQL().Add(SQL);
    DM.ReportQuery().Open();
    DM.SettingsQuery().Open();
    Component = std::make_unique<TReportComponent>();
    Component->SetDataSet("ReportData", &DM.ReportQuery());
    Component->SetDataSet("MasterData", &DM.SettingsQuery());
    Component->SetOnGetValue([this](const std::string& Name, Variant& Value) {
      if (Name == "ReportTitle") Value = Variant(std::string(ReportTitle));
      if (Name == "InvoiceNum") Value = Variant(std::string(InvoiceNum));
      if (Name == "ShowInvoiceNum") Value = Variant(ShowInvoiceNum);
    });
    if (!TemplateName.empty()) Component->LoadFromFile(Template(TemplateName));
    return *Component;
  }

  void TearDown() override {
    Component.reset();
    if (Program) {
      Program->DM().ReportQuery().Close();
      Program->DM().SettingsQuery().Close();
    }
    AppTest::TearDown();
  }

  // Where a test's artefacts go: beside the test program.
  static std::string Artefact(const std::string& Name) {
    return (std::filesystem::current_path() / Name).string();
  }

  std::unique_ptr<TReportComponent> Component;
  std::string ReportTitle = "Current Projects";
  std::string InvoiceNum;
  bool ShowInvoiceNum = false;
};

}  // namespace vorlex::testing
