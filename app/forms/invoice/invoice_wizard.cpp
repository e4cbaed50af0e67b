/*
 * Leads the user through three pages, client, projects and settings, to a time sheet report and a
 * status change for the chosen projects. Next first runs InvoiceWizardButtonNextClick, which
 * checks the page being left and prepares the one to come; only then does MoveTo switch pages.
 * Leaving the first page fills the grid for FClientTag, and leaving the second builds
 * FProjectSelection, the SQL condition that both the report and the status update use. Preview
 * just runs the report, while Finish also sets the status and advances the invoice counter.
 * Closing the dialog refreshes the main window.
 */
#include "app/forms/invoice/invoice_wizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "app/formatting/number_format.h"
#include "app/formatting/periods.h"
#include "app/forms/common/main_window_refresh.h"
#include "app/forms/report/report_form.h"
#include "app/main/dialogs.h"
#include "app/main/hourloom_images.h"
#include "app/main/main_window.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/field.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {
namespace {

// A project row's amount (TCurrency units) beside its shown text.
constexpr int AmountRole = Qt::UserRole + 1;

// Indexed by page number, like InfoCaptions, so both must follow the order in which the
// constructor adds the pages.
const char* const HeaderCaptions[3] = {"Time Sheet for which Client?", "Select Projects",
                                       "Time Sheet Settings"};
const char* const InfoCaptions[3] = {
    "Select the client you wish to produce a time sheet for",
    "Select the projects you wish to include in the time sheet by ticking them",
    "Select the time sheet settings"};

// What "With Selected Projects" does: the word asked and the status set.
struct TStatusChoice {
  // Ends with a question mark because it closes the confirming question; Finish cuts off that last
  // character for its final message.
  const char* Word;
  int Code;
};
// Indexed by the radio button's id, so the order must match Items in MakeSettingsPage. Code 1 is
// the status the client and project queries select, which is why a project given another code no
// longer appears in the wizard.
constexpr TStatusChoice StatusChoices[4] = {
    {"Current?", 1}, {"Complete?", 2}, {"Invoiced?", 3}, {"Paid?", 4}};

// A negative Image means a caption without an icon.
QTableWidgetItem* HeaderItem(const char* Text, int Image) {
  auto* Item = new QTableWidgetItem(QString::fromLatin1(Text));
  if (Image >= 0) Item->setIcon(QIcon(HourloomImage(Image, 16)));
  return Item;
}

QTableWidgetItem* ReadOnlyItem(const QString& Text) {
  auto* Item = new QTableWidgetItem(Text);
  Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
  return Item;
}

}  // namespace

TInvoice::TInvoice(TDM& DM, TMain& Main, TReport& Report, TDialogs& Dialogs, QWidget* Parent)
    : QDialog(Parent), FDM(DM), FMain(Main), FReport(Report), FDialogs(Dialogs) {
  setWindowTitle("Time Sheet Wizard");
  setObjectName("Invoice");
  FHeaderCaption = new QLabel(this);
  QFont Bold = FHeaderCaption->font();
  Bold.setBold(true);
  FHeaderCaption->setFont(Bold);
  FInfoCaption = new QLabel(this);
  FInfoCaption->setWordWrap(true);

  FInvoiceWizard = new QStackedWidget(this);
  FInvoiceWizard->setObjectName("InvoiceWizard");
  // The order of these calls fixes the page numbers 0, 1 and 2 that the captions and the step
  // logic test for.
  FInvoiceWizard->addWidget(MakeClientPage());
  FInvoiceWizard->addWidget(MakeProjectPage());
  FInvoiceWizard->addWidget(MakeSettingsPage());

  FBackBtn = new QPushButton("previous", this);
  FNextBtn = new QPushButton("next", this);
  FFinishBtn = new QPushButton("Finish", this);
  FCancelBtn = new QPushButton("Cancel", this);
  for (QPushButton* Button : {FBackBtn, FNextBtn, FFinishBtn, FCancelBtn})
    Button->setAutoDefault(false);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(FBackBtn);
  Buttons->addWidget(FNextBtn);
  Buttons->addWidget(FFinishBtn);
  Buttons->addWidget(FCancelBtn);

  auto* Whole = new QVBoxLayout(this);
  Whole->addWidget(FHeaderCaption);
  Whole->addWidget(FInfoCaption);
  Whole->addWidget(FInvoiceWizard, 1);
  Whole->addLayout(Buttons);

  // FormCreate: the ID column is for the form only.
  FProjectGrid->setColumnHidden(0, true);

  connect(FBackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
  connect(FNextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
  connect(FFinishBtn, &QPushButton::clicked, this, [this] { InvoiceWizardButtonFinishClick(); });
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  // The signal activated comes from the user's choice alone, so filling the list in FormShow
  // doesn't trigger it and FormShow has to reset FClientTag itself.
  connect(FClientComboBox, &QComboBox::activated, this, [this] { ClientComboBoxChange(); });
  // The signal clicked isn't sent by setChecked, so clearing the box from code leaves the rows'
  // ticks alone.
  connect(FSelectAllCheckBox, &QCheckBox::clicked, this, [this] { SelectAllCheckBoxClick(); });
  connect(FProjectGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
    // itemChanged reports changes in every column, but only column 3 holds the ticks.
    // FSettingChecks is set while "Select ALL" changes the rows in bulk.
    if (FSettingChecks || Item->column() != 3) return;
    ProjectGridCheckBoxClick(Item->row(), Item->checkState() == Qt::Checked);
  });
  connect(FInvoiceNumCheckBox, &QCheckBox::clicked, this, [this] { InvoiceNumCheckBoxClick(); });
  connect(FPreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
  resize(520, 400);
}

QWidget* TInvoice::MakeClientPage() {
  auto* Page = new QWidget(this);
  Page->setObjectName("Client");
  FClientComboBox = new QComboBox(Page);
  FClientComboBox->setObjectName("ClientComboBox");
  FClientComboBox->setEditable(false);
  auto* Layout = new QFormLayout(Page);
  Layout->addRow("Client", FClientComboBox);
  return Page;
}

QWidget* TInvoice::MakeProjectPage() {
  auto* Page = new QWidget(this);
  Page->setObjectName("Project");
  FProjectGrid = new QTableWidget(0, 4, Page);
  FProjectGrid->setObjectName("ProjectGrid");
  FProjectGrid->setHorizontalHeaderItem(0, HeaderItem("ID", -1));
  FProjectGrid->setHorizontalHeaderItem(1, HeaderItem("Project", 0));
  FProjectGrid->setHorizontalHeaderItem(2, HeaderItem("Total", 2));
  FProjectGrid->setHorizontalHeaderItem(3, HeaderItem("", 1));
  // The grid's columns are project ID, title, total and tick; the other methods address them by
  // these numbers.
  FProjectGrid->setColumnWidth(0, 0);
  FProjectGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  FProjectGrid->setColumnWidth(3, 32);
  FProjectGrid->verticalHeader()->setVisible(false);
  FProjectGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FSelectAllCheckBox = new QCheckBox("Select ALL", Page);
  FTotalLabel = new QLabel("$ 0.00", Page);
  FTotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(FSelectAllCheckBox);
  Bottom->addStretch(1);
  Bottom->addWidget(new QLabel("Total Time Sheet", Page));
  Bottom->addWidget(FTotalLabel);
  auto* Layout = new QVBoxLayout(Page);
  Layout->addWidget(FProjectGrid, 1);
  Layout->addLayout(Bottom);
  return Page;
}

QWidget* TInvoice::MakeSettingsPage() {
  auto* Page = new QWidget(this);
  Page->setObjectName("Settings");
  FTitleEdit = new QLineEdit(Page);
  FInvoiceEdit = new QSpinBox(Page);
  // The upper bound leaves room for the next number: Finish stores the value plus one, which for
  // INT_MAX - 1 is INT_MAX and still fits 32 bits.
  FInvoiceEdit->setRange(0, INT_MAX - 1);
  FInvoiceNumCheckBox = new QCheckBox("Show invoice number on time sheet", Page);
  FSetProjectBox = new QGroupBox("With Selected Projects", Page);
  FSetProjectRadioGroup = new QButtonGroup(Page);
  auto* Choices = new QVBoxLayout(FSetProjectBox);
  const char* const Items[4] = {"Leave as Current", "Set to Complete", "Set to Invoiced",
                                "Set to Paid"};
  for (int Item = 0; Item < 4; ++Item) {
    auto* Button = new QRadioButton(Items[Item], FSetProjectBox);
    // The id is the index into StatusChoices.
    FSetProjectRadioGroup->addButton(Button, Item);
    Choices->addWidget(Button);
  }
  // "Set to Complete" is preselected here and not in FormShow, so a later choice stays in place if
  // the same dialog is shown again.
  FSetProjectRadioGroup->button(1)->setChecked(true);
  FPreviewBtn = new QPushButton("Show Time Sheet", Page);
  FPreviewBtn->setAutoDefault(false);
  auto* Fields = new QFormLayout;
  Fields->addRow("Title.", FTitleEdit);
  Fields->addRow("Invoice No.", FInvoiceEdit);
  Fields->addRow("", FInvoiceNumCheckBox);
  auto* Layout = new QVBoxLayout(Page);
  Layout->addLayout(Fields);
  Layout->addWidget(FSetProjectBox);
  Layout->addWidget(FPreviewBtn, 0, Qt::AlignLeft);
  Layout->addStretch(1);
  return Page;
}

void TInvoice::showEvent(QShowEvent* Event) {
  // Loads the form when the program shows it, but not when the window system merely restores it,
  // which would throw the user back to the first page.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

void TInvoice::FormShow() {
  FInvoiceWizard->setCurrentIndex(0);
  InvoiceWizardEnteringPage(0);
  // Must come after InvoiceWizardEnteringPage, which sets the caption to "next". Coming back to
  // the first page later therefore shows "next", not "Start".
  FNextBtn->setText("Start");
  FClientComboBox->clear();
  FClientTag = 0;
  // Every client with a current project, each once, carrying its key: two
  // clients of one name are both listed and both reachable.
  auto Query = ShortQuery(false, {"SELECT clientID, clientname FROM project LEFT JOIN client ON "
                                  "project.clientID = client.clientID WHERE status = 1 GROUP BY "
                                  "clientID ORDER BY clientname"});
  // The query takes only projects of status 1, as ClientProjects does, so a listed client has at
  // least one project to offer.
  Query->Open();
  for (Query->First(); !Query->Eof(); Query->Next())
    FClientComboBox->addItem(ToQString(TextOf(*Query, "clientname")),
                             IntegerOf(*Query, "clientID"));
  Query->Close();
  // The user chooses; nothing is chosen for them.
  FClientComboBox->setCurrentIndex(-1);
}

// Without a selected entry the data is invalid and the tag becomes 0.
void TInvoice::ClientComboBoxChange() {
  const QVariant ID = FClientComboBox->currentData();
  FClientTag = ID.isValid() ? ID.toInt() : 0;
}

// Adjusts title, captions and buttons to the page shown. Back is disabled on the first page, Next
// on the last, and Finish is available on the last alone.
void TInvoice::InvoiceWizardEnteringPage(int Page) {
  FInvoiceWizard->repaint();
  if (Page < 0 || Page > 2) return;
  setWindowTitle(QString("Time Sheet Wizard (Step %1)").arg(Page + 1));
  FHeaderCaption->setText(HeaderCaptions[Page]);
  FInfoCaption->setText(InfoCaptions[Page]);
  FBackBtn->setEnabled(Page > 0);
  FNextBtn->setText("next");
  FNextBtn->setEnabled(Page < 2);
  FFinishBtn->setEnabled(Page == 2);
}

// Checks the page being left and, if it passes, fills in the next one. Allow tells NextBtnClick
// whether to move; a page that fails its check gets the collected message at the end.
void TInvoice::InvoiceWizardButtonNextClick(int Page, bool& Allow) {
  std::string Message = "You need to correct the following:\n";
  Allow = true;
  if (Page == 0) {
    // The list starts with no entry selected, which gives an empty text here.
    if (FClientComboBox->currentText().trimmed().isEmpty()) {
      Message += "\n - Select a Client";
      Allow = false;
    } else {
      // The grid is rebuilt each time the first page is left, so ticks from an earlier visit are
      // lost. The total is recomputed last because ClientProjects fills the grid with its signals
      // blocked.
      ClientProjects(FClientTag);
      FSelectAllCheckBox->setChecked(false);
      UpdateTotal();
    }
  } else if (Page == 1) {
    // Besides testing for a tick, this call stores the condition that the settings page needs for
    // the report and the update.
    if (!GetSelectedProjects()) {
      Message += "\n - At least one Project should be checked";
      Allow = false;
    } else {
      try {
        // Going forward again after a step back fetches the number anew and also resets the check
        // box and the title, replacing what was typed there.
        FInvoiceEdit->setValue(FDM.GetNextInvoice());
      } catch (const std::exception& E) {
        FDialogs.Warning(this, OSToNativeText(E.what()));
        Allow = false;
        // Returns at once because the reason has been shown already; falling through would add the
        // general message to it.
        return;
      }
      FInvoiceNumCheckBox->setChecked(true);
      // setChecked doesn't send clicked, so the handler is called directly to enable the number
      // field.
      InvoiceNumCheckBoxClick();
      FTitleEdit->setText("Project Time Sheet");
    }
  }
  if (!Allow) FDialogs.Warning(this, Message);
}

void TInvoice::BackBtnClick() {
  const int Page = FInvoiceWizard->currentIndex();
  // Going back runs no checks and rebuilds nothing, so the ticks are still there when returning
  // from the settings to the projects.
  if (Page > 0) MoveTo(Page - 1);
}

void TInvoice::NextBtnClick() {
  const int Page = FInvoiceWizard->currentIndex();
  bool Allow = true;
  InvoiceWizardButtonNextClick(Page, Allow);
  if (Allow && Page < 2) MoveTo(Page + 1);
}

void TInvoice::MoveTo(int Page) {
  FInvoiceWizard->setCurrentIndex(Page);
  InvoiceWizardEnteringPage(Page);
}

// Folds the joined rows, one per activity, into one grid row per project. If project 7 comes with
// two activities worth 100 and 50 and project 9 comes once with nulls, the grid shows 7 with 150
// and 9 with 0.
void TInvoice::ClientProjects(int ClientID) {
  // Each project with its activities; a project without any comes once
  // with nulls. Its total is the sum of its activities' amounts, each by
  // the money rule at the activity's own rate.
  auto Query = ShortQuery(
      true, {"SELECT project.projectID, project.title, activity.perhour, "
             "activity.totalhoursasdec FROM project LEFT JOIN activity ON activity.projectID = "
             "project.projectID WHERE clientID = " +
             std::to_string(ClientID) + " AND status = 1 ORDER BY title, projectID"});
  Query->Open();
  struct TRow {
    int ID;
    std::string Title;
    TCurrency Total;
  };
  std::vector<TRow> Rows;
  for (Query->First(); !Query->Eof(); Query->Next()) {
    const int ID = IntegerOf(*Query, "projectID");
    // Comparing with the last row alone is enough because the query sorts by title and then
    // projectID, which keeps a project's activities together even when two projects share a title.
    if (Rows.empty() || Rows.back().ID != ID) Rows.push_back({ID, TextOf(*Query, "title"), 0});
    const TField* PerHour = Query->FieldByName("perhour");
    const TField* Hours = Query->FieldByName("totalhoursasdec");
    // Skips the null row of a project without activities, and an activity lacking its rate or its
    // hours; the project still gets its row.
    if (!PerHour->IsNull() && !Hours->IsNull())
      Rows.back().Total += ActivityAmount(Hours->AsFloat(), PerHour->AsCurrency());
  }
  Query->Close();

  // Filling cells would send itemChanged for each of them and run the tick handler on a
  // half-filled grid. Only the widget's signals are blocked; its model still updates the view.
  const QSignalBlocker Blocker(FProjectGrid);
  FProjectGrid->setRowCount(0);
  FProjectGrid->setRowCount(static_cast<int>(Rows.size()));
  for (int Row = 0; Row < static_cast<int>(Rows.size()); ++Row) {
    FProjectGrid->setItem(Row, 0, ReadOnlyItem(QString::number(Rows[Row].ID)));
    FProjectGrid->setItem(Row, 1, ReadOnlyItem(ToQString(Rows[Row].Title)));
    auto* Total = ReadOnlyItem(ToQString(FormatCurr("0.00", Rows[Row].Total)));
    // The amount itself is kept with the cell so that UpdateTotal can add numbers instead of
    // parsing formatted text.
    Total->setData(AmountRole, QVariant::fromValue<qlonglong>(Rows[Row].Total));
    Total->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FProjectGrid->setItem(Row, 2, Total);
    auto* Check = new QTableWidgetItem;
    // Leaves out the editable flag: the cell can be ticked but not typed into.
    Check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    Check->setCheckState(Qt::Unchecked);
    FProjectGrid->setItem(Row, 3, Check);
  }
}

// Gives null for a row without a tick cell, which the callers test for.
QTableWidgetItem* TInvoice::CheckItem(int Row) const {
  return FProjectGrid->item(Row, 3);
}

void TInvoice::SetCheck(int Row, bool Checked) {
  if (QTableWidgetItem* Item = CheckItem(Row))
    Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TInvoice::SelectAllCheckBoxClick() {
  const bool All = FSelectAllCheckBox->isChecked();
  // Holds back the per-row handler, which would otherwise recompute the total for every row and,
  // while clearing, act on the "Select ALL" box. The total is computed once after the loop.
  FSettingChecks = true;
  for (int Row = 0; Row < FProjectGrid->rowCount(); ++Row) SetCheck(Row, All);
  FSettingChecks = false;
  UpdateTotal();
}

// Runs when the user changes a single row. Ticking the last open row doesn't set "Select ALL" by
// itself.
void TInvoice::ProjectGridCheckBoxClick(int Row, bool Checked) {
  (void)Row;
  // A cleared row clears only the "Select ALL" mark, not the other rows.
  if (!Checked) {
    const QSignalBlocker Blocker(FSelectAllCheckBox);
    FSelectAllCheckBox->setChecked(false);
  }
  UpdateTotal();
}

// Turns the ticked rows into a condition such as "projectID = 3 OR projectID = 8" and tells
// whether there was one. The old condition is cleared first, so with nothing ticked it ends up
// empty and must not be used in a statement.
bool TInvoice::GetSelectedProjects() {
  FProjectSelection.clear();
  bool Any = false;
  for (int Row = 0; Row < FProjectGrid->rowCount(); ++Row) {
    const QTableWidgetItem* Check = CheckItem(Row);
    if (Check == nullptr || Check->checkState() != Qt::Checked) continue;
    // The key as a number: only digits reach the statement.
    const std::string ID = std::to_string(FProjectGrid->item(Row, 0)->text().toInt());
    FProjectSelection += (Any ? " OR projectID = " : "projectID = ") + ID;
    Any = true;
  }
  return Any;
}

// Adds up the ticked rows from scratch, so it can be called after any change to the ticks. A sum
// of zero leaves the label blank.
void TInvoice::UpdateTotal() {
  FSheetTotal = 0;
  for (int Row = 0; Row < FProjectGrid->rowCount(); ++Row) {
    const QTableWidgetItem* Check = CheckItem(Row);
    if (Check == nullptr || Check->checkState() != Qt::Checked) continue;
    FSheetTotal += FProjectGrid->item(Row, 2)->data(AmountRole).toLongLong();
  }
  FTotalLabel->setText(FSheetTotal == 0 ? QString()
                                        : ToQString(FormatCurr("$#,##0.00", FSheetTotal)));
}

void TInvoice::InvoiceNumCheckBoxClick() {
  FInvoiceEdit->setEnabled(FInvoiceNumCheckBox->isChecked());
}

// Hands the settings and the query to the report. It needs FClientTag and FProjectSelection from
// the earlier pages, and exceptions pass through to the caller, which closes the report's queries.
void TInvoice::ShowTimeSheet() {
  FReport.SetReportTitle(FromQString(FTitleEdit->text()));
  FReport.SetInvoiceNum(std::to_string(FInvoiceEdit->value()));
  FReport.SetShowInvoiceNum(FInvoiceNumCheckBox->isChecked());
  // The parentheses around the selection matter because AND binds tighter than OR: in "clientID =
  // 4 AND projectID = 3 OR projectID = 8" project 8 would match whatever its client. Sorting by
  // projectID and then activefrom keeps a project's activities together in order of time.
  FReport.RunReport(
      {"SELECT activity.*, project.title, project.status, billing.perhour, client.clientname FROM "
       "activity LEFT JOIN project ON activity.projectID = project.projectID left join billing ON "
       "project.billingID = billing.billingID left join client ON project.clientID = "
       "client.clientID WHERE clientID = " +
       std::to_string(FClientTag) + " AND (" + FProjectSelection +
       ") ORDER BY projectID, activefrom"},
      "invoice.fr3");
}

// Changes neither the projects' status nor the invoice counter, so it can be repeated while the
// settings are adjusted.
void TInvoice::PreviewBtnClick() {
  try {
    ShowTimeSheet();
  } catch (const std::exception& E) {
    FReport.CloseQueries();
    FDialogs.Warning(this, ReportErrorMessage(E));
  }
}

// Runs the report first, then asks; answering no leaves the dialog open with status and counter
// untouched. After a yes the status is updated, the counter is advanced if the number is shown on
// the sheet, and the dialog closes.
void TInvoice::InvoiceWizardButtonFinishClick() {
  try {
    ShowTimeSheet();
    // checkedId gives -1 when no button is checked; the clamp turns that into 0, "Leave as
    // Current", and keeps the array index in range.
    const int Item = std::clamp(FSetProjectRadioGroup->checkedId(), 0, 3);
    const TStatusChoice& Choice = StatusChoices[Item];
    const std::string Word = Choice.Word;
    if (!FDialogs.Confirm(this, "Are you sure you wish to set your selected projects to " + Word))
      return;
    ShortQuery(true, {"UPDATE project SET status = " + std::to_string(Choice.Code) + " WHERE (" +
                      FProjectSelection + ")"})
        ->ExecSQL();
    if (FInvoiceNumCheckBox->isChecked()) {
      // The counter only moves forward: a number typed below the stored one
      // leaves the stored one in place.
      const std::int64_t Shown = static_cast<std::int64_t>(FInvoiceEdit->value()) + 1;
      const std::int64_t Stored = FDM.GetNextInvoice();
      // With 9 stored, a sheet numbered 5 gives max(6, 9) and leaves 9, while one numbered 12
      // moves it to 13. The sum is made in 64 bits, and the spin box's range keeps it within 32.
      FDM.SetNextInvoice(static_cast<std::int32_t>(std::max(Shown, Stored)));
    }
    FDialogs.Warning(this,
                     "All selected projects have been set to " + Word.substr(0, Word.size() - 1));
    accept();
  } catch (const std::exception& E) {
    FReport.CloseQueries();
    FDialogs.Warning(this, ReportErrorMessage(E));
  }
}

void TInvoice::done(int Result) {
  // accept, reject and closing the window all end up in done, so Cancel refreshes the main window
  // as well. The test comes before QDialog::done hides the dialog and skips the refresh if it
  // isn't on screen.
  if (isVisible()) FormClose();
  QDialog::done(Result);
}

void TInvoice::FormClose() {
  RefreshMainWindow(FMain);
}

}  // namespace vorlex
