// TBillingCodes: browses, searches, adds, edits and deletes billing codes,
// each with a description and an hourly rate, over the data module's live
// BillingQuery. A code that projects still name is not deleted: the form
// says how many projects use it.
#pragma once

#include "app/forms/common/maintenance_form.h"

namespace vorlex {

class TDM;
class TDBEdit;
class TDBGrid;

class TBillingCodes : public TMaintenanceForm {
 public:
  TBillingCodes(TDM& DM, TDialogs& Dialogs, QWidget* Parent = nullptr);

  void BillingSearchEditChange() { Search("billingcode"); }
  void EditBtnClick();
  void AddBtnClick();
  void DeleteBtnClick();
  void SaveBtnClick();

  TDBGrid* BillingDBGrid() const { return FBillingDBGrid; }
  TDBEdit* BillingCodeDBEdit() const { return FBillingCodeDBEdit; }
  TDBEdit* TitleDBEdit() const { return FTitleDBEdit; }
  TDBEdit* RateDBEdit() const { return FRateDBEdit; }

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  TDM& FDM;
  TDBGrid* FBillingDBGrid = nullptr;
  TDBEdit* FBillingCodeDBEdit = nullptr;
  TDBEdit* FTitleDBEdit = nullptr;
  TDBEdit* FRateDBEdit = nullptr;
};

}  // namespace vorlex
