/*
 * Lists the projects of status 1 in a table and passes the title of the chosen one to the main
 * window. The table is refilled on every show by the program, so it follows changes to the
 * projects. Double clicks and row buttons both end in a handler that counts the header as row 0,
 * calls UpdateProjectList and accepts the dialog.
 */
#include "app/forms/selection/select_project.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/data/short_query.h"
#include "app/formatting/number_format.h"
#include "app/main/hourloom_images.h"
#include "app/main/main_window.h"
#include "platform/data/field.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

namespace {

QTableWidgetItem* HeaderItem(const char* Text, int Image) {
  auto* Item = new QTableWidgetItem(QString::fromLatin1(Text));
  // A negative Image means a heading without an icon.
  if (Image >= 0) Item->setIcon(QIcon(HourloomImage(Image, 16)));
  return Item;
}

}  // namespace

TSelectProject::TSelectProject(TMain& Main, QWidget* Parent) : QDialog(Parent), FMain(Main) {
  setWindowTitle(QStringLiteral("Select project"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* Layout = new QVBoxLayout(this);
  FProjectGrid = new QTableWidget(0, 4, this);
  FProjectGrid->setObjectName(QStringLiteral("ProjectGrid"));
  FProjectGrid->setHorizontalHeaderItem(0, HeaderItem("ID", -1));
  FProjectGrid->setHorizontalHeaderItem(1, HeaderItem("Project", 6));
  FProjectGrid->setHorizontalHeaderItem(2, HeaderItem("per hr", 18));
  FProjectGrid->setHorizontalHeaderItem(3, HeaderItem("", -1));
  FProjectGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  FProjectGrid->setColumnWidth(3, 24);
  FProjectGrid->verticalHeader()->setVisible(false);
  FProjectGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FProjectGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FProjectGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Layout->addWidget(FProjectGrid, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  FCloseBtn = new QPushButton(QStringLiteral("Close"), this);
  FCloseBtn->setAutoDefault(false);
  Buttons->addWidget(FCloseBtn);
  Layout->addLayout(Buttons);
  resize(360, 300);

  // Qt counts data rows from 0 and reports the header separately. Adding 1 makes the first project
  // row 1 and leaves 0 for the header.
  connect(FProjectGrid, &QTableWidget::cellDoubleClicked, this,
          [this](int Row, int Col) { ProjectGridDblClickCell(Row + 1, Col); });
  connect(FProjectGrid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
          [this](int Col) { ProjectGridDblClickCell(0, Col); });
  connect(FCloseBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TSelectProject::showEvent(QShowEvent* Event) {
  // Only a show by the program reloads the list; one from the window system, such as a restore,
  // keeps the rows and the selection.
  if (!Event->spontaneous()) FormShow();
  QDialog::showEvent(Event);
}

void TSelectProject::FormShow() {
  // The IDs are still filled in, so they travel with the grid when it is handed to
  // UpdateProjectList.
  FProjectGrid->setColumnHidden(0, true);
  LoadProjectGrid();
}

void TSelectProject::LoadProjectGrid() {
  auto Query =
      ShortQuery(true, {"SELECT project.*, billing.perhour FROM project LEFT JOIN billing "
                        "ON project.billingID = billing.billingID WHERE project.status = 1"});
  Query->Open();
  const int Count = Query->RecordCount();
  // Going through 0 rows drops the old items and buttons, which the table owns. The max guards
  // against a negative record count.
  FProjectGrid->setRowCount(0);
  FProjectGrid->setRowCount(std::max(Count, 0));
  int Row = 0;
  // Both limits matter: Eof ends a result shorter than its count, and Count stops at the last row
  // the table has.
  for (Query->First(); !Query->Eof() && Row < Count; Query->Next(), ++Row) {
    // The LEFT JOIN keeps projects without a billing row; their rate is null and is formatted as
    // 0.
    const TField* PerHour = Query->FieldByName("perhour");
    FProjectGrid->setItem(Row, 0, new QTableWidgetItem(ToQString(TextOf(*Query, "projectID"))));
    FProjectGrid->setItem(Row, 1, new QTableWidgetItem(ToQString(TextOf(*Query, "title"))));
    FProjectGrid->setItem(
        Row, 2,
        new QTableWidgetItem(ToQString(
            "$" + FormatCurr("#,##0.00;;Zero", PerHour->IsNull() ? 0 : PerHour->AsCurrency()))));
    auto* Button = new QPushButton(QStringLiteral("..."), FProjectGrid);
    Button->setFixedSize(20, 20);
    // Row is captured by value, so each button keeps its own: the one in table row 0 reports row
    // 1. This holds because the rows are neither sorted nor removed singly; a reload makes new
    // buttons.
    connect(Button, &QPushButton::clicked, this,
            [this, Row] { ProjectGridButtonClick(3, Row + 1); });
    FProjectGrid->setCellWidget(Row, 3, Button);
  }
  Query->Close();
}

void TSelectProject::ProjectGridDblClickCell(int Row, int Col) {
  (void)Col;
  // Row 1 reads table row 0. A double click on the header selects no project and only closes the
  // dialog.
  if (Row > 0 && Row <= FProjectGrid->rowCount())
    FMain.UpdateProjectList(FProjectGrid, FromQString(FProjectGrid->item(Row - 1, 1)->text()));
  accept();
}

void TSelectProject::ProjectGridButtonClick(int Col, int Row) {
  (void)Col;
  if (Row < 1 || Row > FProjectGrid->rowCount()) return;
  // Selects the row before the grid is handed over, so its selection agrees with the title passed
  // along.
  FProjectGrid->selectRow(Row - 1);
  FMain.UpdateProjectList(FProjectGrid, FromQString(FProjectGrid->item(Row - 1, 1)->text()));
  accept();
}

}  // namespace vorlex
