/*
 * Maintains the billing rates through one live query that the grid and the three editors share.
 * Showing the form reloads all rates without a filter; Edit and Add go through BeginChange, and
 * Save moves the editors into the record, validates it and posts it. Deletion first counts the
 * projects that use the rate and goes ahead only when there are none and the user agrees.
 */
#include "app/forms/rates/billing_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/field.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"

namespace vorlex {

TBillingCodes::TBillingCodes(TDM& DM, TDialogs& Dialogs, QWidget* Parent)
    : TMaintenanceForm(DM.BillingQuery(), Dialogs, Parent), FDM(DM) {
  setWindowTitle("Billing Codes");
  setObjectName("BillingCodes");
  // Must run before the layouts and connections below, which use the search field and the buttons.
  MakeCommonControls("Billing code Search", true);
  TDataSource* Source = &DM.BillingSource();

  FBillingDBGrid = new TDBGrid(this);
  FBillingDBGrid->SetColumns(
      {{"billingcode", "Code"}, {"billingdesc", "Description"}, {"perhour", "Per hour"}});
  FBillingDBGrid->SetDataSource(Source);
  auto MakeEdit = [&](const char* Field) {
    auto* Edit = new TDBEdit(this);
    Edit->SetDataSource(Source);
    Edit->SetDataField(Field);
    return Edit;
  };
  FBillingCodeDBEdit = MakeEdit("billingcode");
  FTitleDBEdit = MakeEdit("billingdesc");
  // The pattern set below also admits a leading dollar sign and commas: "$1,250.75" can be typed,
  // "-5" and "1.23456" cannot. Commas count towards the 16 characters before the point. Empty text
  // passes as well, so a missing rate is caught only in SaveBtnClick.
  FRateDBEdit = MakeEdit("perhour");
  // A rate is a plain amount: digits with at most four decimals.
  FRateDBEdit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(R"(\$?[0-9,]{0,16}(\.[0-9]{0,4})?)"), this));
  auto* Editors = new QFormLayout;
  Editors->addRow("Code", FBillingCodeDBEdit);
  Editors->addRow("Desc", FTitleDBEdit);
  Editors->addRow("Rate", FRateDBEdit);

  auto* Whole = new QVBoxLayout(this);
  Whole->addWidget(FBillingDBGrid);
  Whole->addLayout(SearchRow());
  Whole->addLayout(Editors);
  Whole->addLayout(ButtonRow());
  SetBrowseControls({FBillingDBGrid, EditBtn(), AddBtn(), DeleteBtn()});

  connect(SearchEdit(), &QLineEdit::textChanged, this, [this] { BillingSearchEditChange(); });
  connect(EditBtn(), &QPushButton::clicked, this, [this] { EditBtnClick(); });
  connect(AddBtn(), &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(DeleteBtn(), &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(SaveBtn(), &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  resize(560, 420);
}

void TBillingCodes::FormShow() {
  TVORLEXQuery& Query = FDM.BillingQuery();
  // Text and filter are changed while the query is closed, so the single Open reads every rate.
  Query.Close();
  Query.SQL().Clear();
  Query.SQL().Add("SELECT * FROM billing");
  Query.SetFilter("");
  Query.SetFilteredValue(true);
  Query.Open();
}

void TBillingCodes::FormClose() {
  CloseQuery();
}

void TBillingCodes::EditBtnClick() {
  BeginChange([this] { FDM.BillingQuery().Edit(); }, FBillingCodeDBEdit);
}

void TBillingCodes::AddBtnClick() {
  // Unlike a new project, a new rate gets no starting values here; SaveBtnClick demands all three
  // fields.
  BeginChange([this] { FDM.BillingQuery().Insert(); }, FBillingCodeDBEdit);
}

void TBillingCodes::DeleteBtnClick() {
  TVORLEXQuery& Query = FDM.BillingQuery();
  // The guard spans the whole sequence, so an error in the count or in the delete is handled
  // alike. A return inside leaves only the lambda.
  Guarded([&] {
    if (Query.IsEmpty()) return;
    // Read up front, since both the refusal and the question name the code.
    const std::string Code = Query.FieldByName("billingcode")->AsString();
    // Projects naming the code would lose their default rate.
    auto Users = ShortQuery(false, {"SELECT COUNT(*) AS Users FROM project WHERE billingID = " +
                                    std::to_string(Query.FieldByName("billingID")->AsInteger())});
    Users->ExecSQL();
    const int Count = IntegerOf(*Users, "Users");
    // One project is enough to refuse. The wording follows the count: 1 gives "1 project" and
    // "it", 3 gives "3 projects" and "them".
    if (Count > 0) {
      Dialogs().Warning(this, "Billing " + OSToNativeText(Code) + " is the default rate of " +
                                  std::to_string(Count) + (Count == 1 ? " project" : " projects") +
                                  ".\n\nChoose another rate for " + (Count == 1 ? "it" : "them") +
                                  " before deleting it.");
      return;
    }
    if (Dialogs().Confirm(this, "Delete Billing: " + OSToNativeText(Code) +
                                    "\n\nClick YES to DELETE the Billing."))
      Query.Delete();
  });
}

void TBillingCodes::SaveBtnClick() {
  // This has to come before the checks, because the rate is tested in the record's field and not
  // in the editor's text.
  if (!Guarded([this] { UpdateRecord(); })) return;
  TCorrections Corrections;
  const TField* Rate = FDM.BillingQuery().FieldByName("perhour");
  Corrections.Check(FBillingCodeDBEdit->text().trimmed().isEmpty(),
                    "\n - Billing Code (required field)");
  Corrections.Check(FTitleDBEdit->text().trimmed().isEmpty(),
                    "\n - Description must be entered (required field)");
  // A typed zero such as "0.00" is refused just like an empty rate. The null test comes first, so
  // the amount is read only when there is one.
  Corrections.Check(Rate->IsNull() || Rate->AsCurrency() == 0,
                    "\n - Rate must be entered (required field)");
  // All three checks have run by now, so one warning covers everything that is missing, and the
  // row stays unposted.
  if (Corrections.Failed()) {
    Dialogs().Warning(this, Corrections.Message());
    return;
  }
  PostChange();
}

}  // namespace vorlex
