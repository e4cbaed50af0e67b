/*
 * Turns a choice in the tree into SQL lines and a template name, then runs both through one shared
 * frame. DisplayReportBtnClick maps the node's state index to a report method, which hands its SQL
 * to ReportFrame; that adds the progress bar and the warning around RunReport, which does the work
 * and lets errors through. The report component is set up once in the constructor and reused, so a
 * run changes only the query behind it, the template and the variables it asks for by name.
 */
#include "app/forms/report/report_form.h"

#include <strings.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "app/data/data_module.h"
#include "app/forms/report/date_range.h"
#include "app/main/dialogs.h"
#include "app/reports/component/report_component.h"
#include "app/reports/model/report_error.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/variant.h"

namespace vorlex {
namespace {

// The tree's nodes: a group (state index -1) and its reports.
struct TReportNode {
  const char* Caption;
  int StateIndex;
};
struct TReportGroup {
  const char* Caption;
  std::vector<TReportNode> Items;
};
// The state index ties a node to its case in DisplayReportBtnClick. The project reports must stay
// consecutive from 200, because their status is computed from the index.
const TReportGroup ReportGroups[] = {
    {"Client Reports", {{"Client Details", 100}}},
    {"Project Reports",
     {{"Current Projects", 200},
      {"Completed Projects", 201},
      {"Invoiced Projects", 202},
      {"Paid Projects", 203}}},
    {"Billing Reports", {{"Billing Rates", 300}}},
};

// Indexed by status minus 1, so the order must follow the statuses 1 to 4.
const char* const ProjectTitles[4] = {"Current Projects", "Completed Projects", "Invoiced Projects",
                                      "Paid Projects"};

// The lengths are compared first because strcasecmp stops at a NUL byte: a longer name with a NUL
// inside would otherwise match.
bool SameName(const std::string& Name, const char* Variable) {
  return Name.size() == std::strlen(Variable) && strcasecmp(Name.c_str(), Variable) == 0;
}

// The override cursor for the length of a scope.
class TCursorScope {
 public:
  // Qt keeps override cursors on a stack, so scopes nest: an arrow inside the hourglass gives the
  // hourglass back when it ends. Each push needs exactly one pop, hence no copies.
  explicit TCursorScope(Qt::CursorShape Shape) { QApplication::setOverrideCursor(Shape); }
  ~TCursorScope() { QApplication::restoreOverrideCursor(); }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;
};

}  // namespace

TReport::TReport(TDM& DM, TDateRange& DateRange, TDialogs& Dialogs, QWidget* Parent)
    : QDialog(Parent), FDM(DM), FDateRange(DateRange), FDialogs(Dialogs) {
  setWindowTitle("Reports");
  setObjectName("Report");
  FfrxReport1 = std::make_unique<TReportComponent>(this);
  FfrxReport1->SetDataSet("ReportData", &DM.ReportQuery());
  FfrxReport1->SetDataSet("MasterData", DM.SettingsSource().DataSet());
  // Called whenever the component needs a variable, so it reads the fields as they are at that
  // moment. The component is owned by this form, which keeps the captured pointer valid.
  FfrxReport1->SetOnGetValue(
      [this](const std::string& Name, Variant& Value) { frxReport1GetValue(Name, Value); });

  FTreeView1 = new QTreeWidget(this);
  FTreeView1->setObjectName("TreeView1");
  FTreeView1->setHeaderHidden(true);
  FTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const QIcon GroupIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon ReportIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const TReportGroup& Group : ReportGroups) {
    auto* GroupItem = new QTreeWidgetItem(FTreeView1, {QString::fromLatin1(Group.Caption)});
    GroupItem->setIcon(0, GroupIcon);
    // Marks a group; no case handles -1, so showing a group runs no report.
    GroupItem->setData(0, Qt::UserRole, -1);
    for (const TReportNode& Node : Group.Items) {
      auto* Item = new QTreeWidgetItem(GroupItem, {QString::fromLatin1(Node.Caption)});
      Item->setIcon(0, ReportIcon);
      Item->setData(0, Qt::UserRole, Node.StateIndex);
    }
  }
  FTreeView1->expandAll();

  FDisplayReportBtn = new QPushButton("&Show Report", this);
  FCancelBtn = new QPushButton("&Close", this);
  FDesignerBtn = new QPushButton("Designer", this);
  FDesignerBtn->setVisible(false);
  // Push buttons in a QDialog are auto-default; with that off, Enter in the tree does not press
  // one of them.
  for (QPushButton* Button : {FDisplayReportBtn, FCancelBtn, FDesignerBtn})
    Button->setAutoDefault(false);
  FReportProgress = new QProgressBar(this);
  FReportProgress->setTextVisible(false);
  FReportProgress->setVisible(false);

  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FReportProgress, 1);
  Buttons->addWidget(FDesignerBtn);
  Buttons->addWidget(FDisplayReportBtn);
  Buttons->addWidget(FCancelBtn);
  auto* Whole = new QVBoxLayout(this);
  Whole->addWidget(FTreeView1, 1);
  Whole->addLayout(Buttons);

  connect(FDisplayReportBtn, &QPushButton::clicked, this, [this] { DisplayReportBtnClick(); });
  // The double-clicked item is also the current one, so the button's handler can serve here
  // unchanged.
  connect(FTreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { DisplayReportBtnClick(); });
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(FDesignerBtn, &QPushButton::clicked, this, [this] { DesignerBtnClick(); });
  resize(360, 320);
}

// Defined here, where TReportComponent is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
TReport::~TReport() = default;

// Looks at each group before its children and returns the first match, so -1 gives the first group
// and an unknown index gives null.
QTreeWidgetItem* TReport::NodeOf(int StateIndex) const {
  for (int Top = 0; Top < FTreeView1->topLevelItemCount(); ++Top) {
    QTreeWidgetItem* Group = FTreeView1->topLevelItem(Top);
    if (StateIndexOf(Group) == StateIndex) return Group;
    for (int Child = 0; Child < Group->childCount(); ++Child)
      if (StateIndexOf(Group->child(Child)) == StateIndex) return Group->child(Child);
  }
  return nullptr;
}

// No item counts as a group, so a tree without a current item shows nothing.
int TReport::StateIndexOf(const QTreeWidgetItem* Item) {
  return Item == nullptr ? -1 : Item->data(0, Qt::UserRole).toInt();
}

void TReport::DisplayReportBtnClick() {
  const TCursorScope Hourglass(Qt::WaitCursor);
  ProgressUpdate(0, 100, true);
  switch (StateIndexOf(FTreeView1->currentItem())) {
    case 100:
      ClientDetails();
      break;
    case 200:
    case 201:
    case 202:
    case 203:
      // Index 200 becomes status 1 and 203 becomes status 4.
      ProjectReports(StateIndexOf(FTreeView1->currentItem()) - 199);
      break;
    case 300:
      BillingReports();
      break;
    default:
      break;
  }
  ProgressUpdate(0, 100, true);
}

void TReport::ProgressUpdate(int Position, int Maximum, bool Visible) {
  FReportProgress->setVisible(Visible);
  // The maximum goes first: QProgressBar ignores a value outside its current range.
  FReportProgress->setMaximum(Maximum);
  FReportProgress->setValue(Position);
}

void TReport::ClientDetails() {
  ReportFrame({"SELECT * FROM client ORDER BY clientname"}, "clientdetails.fr3");
}

void TReport::ProjectReports(int N) {
  // Status 1 takes entry 0. The title is only stored here; the report gets it later through
  // frxReport1GetValue.
  if (N >= 1 && N <= 4) FReportTitle = ProjectTitles[N - 1];
  // The range dialog is modal; the user, not the hourglass, has the cursor.
  {
    const TCursorScope Arrow(Qt::ArrowCursor);
    FDateRange.exec();
  }
  // A cancelled dialog leaves before the queries are touched.
  if (!FDateRange.Confirmed()) return;
  std::vector<std::string> Lines = {
      "SELECT activity.*, project.title, project.status, project.created, billing.perhour, "
      "client.clientname FROM activity LEFT JOIN project ON activity.projectID = "
      "project.projectID left join billing ON project.billingID = billing.billingID left join "
      "client ON project.clientID = client.clientID WHERE project.status = " +
      std::to_string(N)};
  if (FDateRange.UseDateRange()) {
    // A fixed format, independent of the user's locale, for use inside the SQL text: 3 May 2024
    // becomes 2024-05-03.
    const auto Day = [](const QDate& Date) {
      return Date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    };
    // Both ends belong to the range. This extends the WHERE of the first line, so it must directly
    // follow it.
    Lines.push_back("AND created >= '" + Day(FDateRange.FromDate()) + "' AND created <= '" +
                    Day(FDateRange.ToDate()) + "'");
  }
  // The lines form one statement, so the ordering comes last, after the optional date condition.
  Lines.push_back("ORDER BY projectID, activefrom");
  ReportFrame(Lines, "byproject.fr3");
}

void TReport::BillingReports() {
  ReportFrame({"SELECT * FROM billing ORDER BY billingcode"}, "billingrate.fr3");
}

void TReport::ReportFrame(const std::vector<std::string>& Lines, const std::string& Template) {
  try {
    // RunReport reports only 50 and 100; the bar goes back to 0 in DisplayReportBtnClick.
    RunReport(Lines, Template, [this](int Position) { ProgressUpdate(Position, 100, true); });
  } catch (const std::exception& E) {
    FDialogs.Warning(this, ReportErrorMessage(E));
  }
}

void TReport::RunReport(const std::vector<std::string>& Lines, const std::string& Template,
                        const std::function<void(int)>& Progress) {
  try {
    if (Progress) Progress(50);
    TVORLEXQuery& Query = FDM.ReportQuery();
    // Closed first, so that the SQL is never replaced under an open result.
    Query.Close();
    Query.SQL().Clear();
    for (const std::string& Line : Lines) Query.SQL().Add(Line);
    Query.Open();
    FDM.SettingsQuery().Open();
    if (Progress) Progress(100);
    // The data is open before the template loads and stays open while the preview is up, since
    // ShowReport returns only when the preview is closed.
    FfrxReport1->LoadFromFile(FDM.ProgramFolder() + "report/" + Template);
    {
      const TCursorScope Arrow(Qt::ArrowCursor);
      FfrxReport1->ShowReport();
    }
    CloseQueries();
  } catch (...) {
    // Closing swallows its own standard exceptions, so the bare throw passes on the first error
    // with its type intact. ReportErrorMessage depends on that type to choose the text conversion.
    CloseQueries();
    throw;
  }
}

void TReport::CloseQueries() {
  // Each query has its own try, so a failure on the first does not keep the second open.
  for (TVORLEXQuery* Query : {&FDM.ReportQuery(), &FDM.SettingsQuery()}) {
    try {
      Query->Close();
    } catch (const std::exception&) {
      // Closing is best effort; the report's own error is the one shown.
    }
  }
}

void TReport::frxReport1GetValue(const std::string& Name, Variant& Value) {
  if (SameName(Name, "ReportTitle"))
    Value = Variant(FReportTitle);
  else if (SameName(Name, "InvoiceNum"))
    Value = Variant(FInvoiceNum);
  else if (SameName(Name, "ShowInvoiceNum"))
    Value = Variant(FShowInvoiceNum);
}

std::string ReportErrorMessage(const std::exception& Error) {
  // The report's own errors are UTF-8 (they name files); the engine's are
  // its text.
  const bool OwnError = dynamic_cast<const EReportError*>(&Error) != nullptr;
  return WithReason(ReportErrorText, OwnError ? Error.what() : OSToNativeText(Error.what()));
}

void TReport::DesignerBtnClick() {
  try {
    // Works on the template the component already holds; nothing is loaded or queried here.
    FfrxReport1->DesignReport();
  } catch (const std::exception& E) {
    FDialogs.Warning(this, OSToNativeText(E.what()));
  }
}

}  // namespace vorlex
