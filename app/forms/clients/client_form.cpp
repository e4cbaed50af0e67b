/*
 * Builds the client form around one data source, so the grid, the editors and the links all follow
 * the current row of the same query. The constructor makes the base's common controls, then the
 * form's own, and lays both out together. FormShow opens the query over the whole client table and
 * FormClose hands it back closed. Between them, Edit and Add enter the editing mode through the
 * base, and Save moves the typed text into the record, checks the name and posts.
 */
#include "app/forms/clients/client_form.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/data_module.h"
#include "app/main/hourloom_images.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/field.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"
#include "platform/dataqt/db_link_label.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

TClient::TClient(TDM& DM, TDialogs& Dialogs, QWidget* Parent)
    : TMaintenanceForm(DM.ClientQuery(), Dialogs, Parent), FDM(DM) {
  setWindowTitle("Client Maintenance");
  setObjectName("Client");
  // Must come before SearchRow, ButtonRow, SetBrowseControls and the connections below, which use
  // the controls made here. With false there is no Delete button and DeleteBtn stays null.
  MakeCommonControls("Client Search", false);
  TDataSource* Source = &DM.ClientSource();

  FClientDBGrid = new TDBGrid(this);
  FClientDBGrid->SetColumns({{"clientname", "Client"},
                             {"contactname", "Contact"},
                             {"phone", "Phone"},
                             {"email", "email"}});
  FClientDBGrid->SetDataSource(Source);
  // Room for every column's title, "email" last, which takes what is left.
  const int ColumnWidths[3] = {140, 110, 100};
  for (int Column = 0; Column < 3; ++Column)
    FClientDBGrid->setColumnWidth(Column, ColumnWidths[Column]);
  // The three set widths plus 80 for the email column: 140 + 110 + 100 + 80 = 430 pixels.
  FClientDBGrid->setMinimumWidth(ColumnWidths[0] + ColumnWidths[1] + ColumnWidths[2] + 80);

  // The row order is the index order of FEdits. ClientNameDBEdit returns entry 0, so "clientname"
  // must stay first: the focus and the required-name check depend on it.
  static const char* const Fields[7][2] = {
      {"clientname", "Name"}, {"contactname", "Contact"}, {"phone", "Phone"}, {"fax", "Fax"},
      {"mobile", "Mobile"},   {"email", "email"},         {"website", "Web"}};
  auto* Editors = new QFormLayout;
  for (int I = 0; I < 7; ++I) {
    FEdits[I] = new TDBEdit(this);
    FEdits[I]->SetDataSource(Source);
    FEdits[I]->SetDataField(Fields[I][0]);
    // Room for a name or an address at the form's narrowest.
    FEdits[I]->setMinimumWidth(180);
    Editors->addRow(Fields[I][1], FEdits[I]);
  }
  FAddressMemo = new TDBMemo(this);
  FAddressMemo->SetDataSource(Source);
  FAddressMemo->SetDataField("address");
  Editors->addRow("Address", FAddressMemo);
  FCommentsMemo = new TDBMemo(this);
  FCommentsMemo->SetDataSource(Source);
  FCommentsMemo->SetDataField("comments");
  Editors->addRow("Notes", FCommentsMemo);

  // The links are image anchors of a fixed size with the address as their
  // tooltip, so a long address never takes room from the list or the editors.
  FEmailLink = new TDBLinkLabel(TLinkKind::lkMail, this);
  FEmailLink->setObjectName("EmailLink");
  FEmailLink->SetDataSource(Source);
  FEmailLink->SetDataField("email");
  FEmailLink->SetImage(HourloomHTMLImage(1, 16));
  FEmailLink->SetOnOpenFailed([this](const std::string& Address, const std::string& Reason) {
    this->Dialogs().Warning(this,
                            WithReason(NoMailProgramText + OSToNativeText(Address) + ".", Reason));
  });
  FWebLink = new TDBLinkLabel(TLinkKind::lkWeb, this);
  FWebLink->setObjectName("WebLink");
  FWebLink->SetDataSource(Source);
  FWebLink->SetDataField("website");
  FWebLink->SetImage(HourloomHTMLImage(0, 16));
  FWebLink->SetOnOpenFailed([this](const std::string&, const std::string& Reason) {
    this->Dialogs().Error(this, WithReason(NoBrowserText, Reason));
  });
  auto* Links = new QHBoxLayout;
  Links->addWidget(FEmailLink);
  Links->addWidget(FWebLink);
  Links->addStretch();
  Editors->addRow(Links);

  auto* Left = new QVBoxLayout;
  Left->addWidget(FClientDBGrid);
  Left->addLayout(SearchRow());
  auto* Top = new QHBoxLayout;
  Top->addLayout(Left, 3);
  Top->addLayout(Editors, 2);
  auto* Whole = new QVBoxLayout(this);
  Whole->addLayout(Top);
  Whole->addLayout(ButtonRow());
  // Save and Cancel are left out because SetEditing switches them the opposite way. Close is left
  // out too: it stays enabled while editing, and closeEvent answers it with a message.
  SetBrowseControls({FClientDBGrid, EditBtn(), AddBtn()});

  // Cancel and Close were connected by MakeCommonControls; connecting them here as well would run
  // their handlers twice.
  connect(SearchEdit(), &QLineEdit::textChanged, this, [this] { ClientSearchEditChange(); });
  connect(EditBtn(), &QPushButton::clicked, this, [this] { EditBtnClick(); });
  connect(AddBtn(), &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(SaveBtn(), &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  resize(820, 480);
}

void TClient::FormShow() {
  TVORLEXQuery& Query = FDM.ClientQuery();
  Query.Close();
  // Searching sets only the filter's text, so filtering has to be switched on here for it to take
  // effect. CloseQuery switches it off again.
  Query.SetFilteredValue(true);
  // Add appends a line, so without Clear a second showing would hold the statement twice.
  Query.SQL().Clear();
  Query.SQL().Add("SELECT * FROM client");
  Query.Open();
}

// The base calls this only after its check that the query is not in edit or insert.
void TClient::FormClose() {
  CloseQuery();
}

void TClient::EditBtnClick() {
  BeginChange([this] { FDM.ClientQuery().Edit(); }, ClientNameDBEdit());
}

void TClient::AddBtnClick() {
  BeginChange([this] { FDM.ClientQuery().Insert(); }, ClientNameDBEdit());
}

void TClient::SaveBtnClick() {
  // The editors' text goes into the record first; if that fails, nothing is checked or posted and
  // the form stays in editing.
  if (!Guarded([this] { UpdateRecord(); })) return;
  // The name is trimmed for the check only, so a name of three spaces counts as missing. Returning
  // here leaves the form in editing with the typed text in place.
  if (QString(ClientNameDBEdit()->text()).trimmed().isEmpty()) {
    Dialogs().Warning(this, std::string(CorrectionHeading) + "\n - Client Name (required field)");
    return;
  }
  PostChange();
}

}  // namespace vorlex
