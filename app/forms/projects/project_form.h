// TProject: browses projects by status, searches them by title, adds,
// edits and deletes them over the data module's live ProjectQuery, with the
// clients, billing rates and statuses as lookup lists. Deleting a project
// deletes its activities in the same transaction; the project being timed
// is not deleted. Closing the form refreshes the main window, which keeps
// its chosen entry by position (or the timed project while timing).
#pragma once

#include "app/forms/common/maintenance_form.h"

class QComboBox;

namespace vorlex {

class TDM;
class TMain;
class TDBDateEdit;
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;
class TDBMemo;

class TProject : public TMaintenanceForm {
 public:
  TProject(TDM& DM, TMain& Main, TDialogs& Dialogs, QWidget* Parent = nullptr);

  void FilterComboBoxChange();
  void ProjectSearchEditChange() { Search("title"); }
  void EditBtnClick();
  void AddBtnClick();
  void DeleteBtnClick();
  void SaveBtnClick();

  TDBGrid* ProjectDBGrid() const { return FProjectDBGrid; }
  TDBEdit* TitleDBEdit() const { return FTitleDBEdit; }
  TDBLookupComboBox* ClientDBLookupComboBox() const { return FClientBox; }
  TDBLookupComboBox* RateDBLookupComboBox() const { return FRateBox; }
  TDBLookupComboBox* StatusComboBox() const { return FStatusBox; }
  TDBDateEdit* CreatedDateEdit() const { return FCreated; }
  TDBMemo* DetailsDBMemo() const { return FDetailsDBMemo; }
  QComboBox* FilterComboBox() const { return FFilterComboBox; }

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  TDM& FDM;
  TMain& FMain;
  TDBGrid* FProjectDBGrid = nullptr;
  TDBEdit* FTitleDBEdit = nullptr;
  TDBLookupComboBox* FClientBox = nullptr;
  TDBLookupComboBox* FRateBox = nullptr;
  TDBLookupComboBox* FStatusBox = nullptr;
  TDBDateEdit* FCreated = nullptr;
  TDBMemo* FDetailsDBMemo = nullptr;
  QComboBox* FFilterComboBox = nullptr;
};

inline constexpr const char* DeleteTimedProjectText =
    "You must STOP the current activity before deleting its project.";

}  // namespace vorlex
