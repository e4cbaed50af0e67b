// TReport: the printed reports, chosen in a tree: client details, the
// activities of the projects of one status (optionally only projects
// created in a date range) and the billing rates. Each runs in one frame:
// the data module's ReportQuery gets the report's SQL, it opens with
// SettingsQuery (the logo row), the template loads from the program
// folder's "report" folder and the preview shows modally; both queries are
// closed afterwards, also when anything fails ("Error with Report").
//
// The report component serves the time-sheet wizard too, which sets the
// three report variables (kept here, between reports) and runs its sheet
// through RunReport.
#pragma once

#include <QDialog>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlex {

class TDM;
class TDateRange;
class TDialogs;
class TReportComponent;
class Variant;

class TReport : public QDialog {
 public:
  TReport(TDM& DM, TDateRange& DateRange, TDialogs& Dialogs, QWidget* Parent = nullptr);
  ~TReport() override;

  // The selected node's report, with the hourglass and the bar at 0 and
  // visible before and after.
  void DisplayReportBtnClick();
  void ProgressUpdate(int Position, int Maximum, bool Visible);
  void ClientDetails();
  // N: the project status, 1 current to 4 paid.
  void ProjectReports(int N);
  void BillingReports();
  // The report's variables by name, without regard to case; any other name
  // leaves Value as it is.
  void frxReport1GetValue(const std::string& Name, Variant& Value);
  // Edits the text of the template loaded last.
  void DesignerBtnClick();
  void CancelBtnClick() { reject(); }

  // One report, without the bar: ReportQuery's SQL := Lines, ReportQuery and
  // SettingsQuery opened, ProgramFolder + "report/" + Template loaded, the
  // preview shown modally, both queries closed. Whatever fails closes both
  // queries and propagates. Progress (may be empty) hears 50 before the
  // queries open and 100 once they are open.
  void RunReport(const std::vector<std::string>& Lines, const std::string& Template,
                 const std::function<void(int)>& Progress = {});
  // Closes ReportQuery and SettingsQuery; never raises.
  void CloseQueries();

  // The report variables.
  const std::string& ReportTitle() const { return FReportTitle; }
  const std::string& InvoiceNum() const { return FInvoiceNum; }
  bool ShowInvoiceNum() const { return FShowInvoiceNum; }
  void SetReportTitle(std::string Value) { FReportTitle = std::move(Value); }
  void SetInvoiceNum(std::string Value) { FInvoiceNum = std::move(Value); }
  void SetShowInvoiceNum(bool Value) { FShowInvoiceNum = Value; }

  TReportComponent& frxReport1() { return *FfrxReport1; }
  QTreeWidget* TreeView1() const { return FTreeView1; }
  QPushButton* DisplayReportBtn() const { return FDisplayReportBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }
  QPushButton* DesignerBtn() const { return FDesignerBtn; }
  QProgressBar* ReportProgress() const { return FReportProgress; }
  // The item of the tree with a state index (-1: the group nodes).
  QTreeWidgetItem* NodeOf(int StateIndex) const;
  static int StateIndexOf(const QTreeWidgetItem* Item);

 private:
  // The frame with the bar; "Error with Report" for anything that fails.
  void ReportFrame(const std::vector<std::string>& Lines, const std::string& Template);

  TDM& FDM;
  TDateRange& FDateRange;
  TDialogs& FDialogs;
  std::string FReportTitle;
  std::string FInvoiceNum;
  bool FShowInvoiceNum = false;
  std::unique_ptr<TReportComponent> FfrxReport1;
  QTreeWidget* FTreeView1 = nullptr;
  QPushButton* FDisplayReportBtn = nullptr;
  QPushButton* FCancelBtn = nullptr;
  QPushButton* FDesignerBtn = nullptr;
  QProgressBar* FReportProgress = nullptr;
};

inline constexpr const char* ReportErrorText = "Error with Report";

// "Error with Report" and what failed (a template that cannot be read names
// its file and the cause; an engine error gives its message).
std::string ReportErrorMessage(const std::exception& Error);

}  // namespace vorlex
