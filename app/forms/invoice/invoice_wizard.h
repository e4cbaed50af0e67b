// TInvoice: the time-sheet wizard. Three pages: the client (one that has
// current projects), the client's current projects to include with their
// money totals, and the sheet's title and number with what becomes of the
// projects afterwards. "Show Time Sheet" previews the sheet; Finish prints
// it through the reports form's report component, sets the chosen status on
// the ticked projects and advances the next time-sheet number, which never
// goes back. Closing refreshes the main window as the project form does.
//
// Amounts are fixed point: every activity's amount by the money rule with
// its own hourly rate, summed per project and over the ticked rows.
#pragma once

#include <QDialog>
#include <string>

#include "engine/foundation/literals/number_text.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;

namespace vorlex {

class TDM;
class TDialogs;
class TMain;
class TReport;

class TInvoice : public QDialog {
 public:
  TInvoice(TDM& DM, TMain& Main, TReport& Report, TDialogs& Dialogs, QWidget* Parent = nullptr);

  void FormShow();
  void ClientComboBoxChange();
  // Page: the page being entered (0 to 2).
  void InvoiceWizardEnteringPage(int Page);
  // Page: the page being left; Allow tells whether the move may happen.
  void InvoiceWizardButtonNextClick(int Page, bool& Allow);
  void ClientProjects(int ClientID);
  void SelectAllCheckBoxClick();
  // Row counts from 0; Checked is the box's new state.
  void ProjectGridCheckBoxClick(int Row, bool Checked);
  bool GetSelectedProjects();
  void UpdateTotal();
  void InvoiceNumCheckBoxClick();
  void PreviewBtnClick();
  void InvoiceWizardButtonFinishClick();
  void FormClose();

  // Next and Back as the wizard's buttons move (Next asks first).
  void BackBtnClick();
  void NextBtnClick();

  const std::string& ProjectSelection() const { return FProjectSelection; }
  TCurrency SheetTotal() const { return FSheetTotal; }
  // The chosen client's clientID (the box's tag).
  int ClientTag() const { return FClientTag; }

  QStackedWidget* InvoiceWizard() const { return FInvoiceWizard; }
  QLabel* HeaderCaption() const { return FHeaderCaption; }
  QLabel* InfoCaption() const { return FInfoCaption; }
  QPushButton* BackBtn() const { return FBackBtn; }
  QPushButton* NextBtn() const { return FNextBtn; }
  QPushButton* FinishBtn() const { return FFinishBtn; }
  QPushButton* CancelBtn() const { return FCancelBtn; }
  QComboBox* ClientComboBox() const { return FClientComboBox; }
  QTableWidget* ProjectGrid() const { return FProjectGrid; }
  QCheckBox* SelectAllCheckBox() const { return FSelectAllCheckBox; }
  QLabel* TotalLabel() const { return FTotalLabel; }
  QLineEdit* TitleEdit() const { return FTitleEdit; }
  QSpinBox* InvoiceEdit() const { return FInvoiceEdit; }
  QCheckBox* InvoiceNumCheckBox() const { return FInvoiceNumCheckBox; }
  QButtonGroup* SetProjectRadioGroup() const { return FSetProjectRadioGroup; }
  QPushButton* PreviewBtn() const { return FPreviewBtn; }

  void done(int Result) override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  QWidget* MakeClientPage();
  QWidget* MakeProjectPage();
  QWidget* MakeSettingsPage();
  void MoveTo(int Page);
  // Steps 1 to 3 of Finish: the variables, the report's SQL, the preview.
  void ShowTimeSheet();
  QTableWidgetItem* CheckItem(int Row) const;
  void SetCheck(int Row, bool Checked);

  TDM& FDM;
  TMain& FMain;
  TReport& FReport;
  TDialogs& FDialogs;
  std::string FProjectSelection;
  TCurrency FSheetTotal = 0;
  int FClientTag = 0;
  // Set while the form changes check marks itself.
  bool FSettingChecks = false;

  QStackedWidget* FInvoiceWizard = nullptr;
  QLabel* FHeaderCaption = nullptr;
  QLabel* FInfoCaption = nullptr;
  QPushButton* FBackBtn = nullptr;
  QPushButton* FNextBtn = nullptr;
  QPushButton* FFinishBtn = nullptr;
  QPushButton* FCancelBtn = nullptr;
  QComboBox* FClientComboBox = nullptr;
  QTableWidget* FProjectGrid = nullptr;
  QCheckBox* FSelectAllCheckBox = nullptr;
  QLabel* FTotalLabel = nullptr;
  QLineEdit* FTitleEdit = nullptr;
  QSpinBox* FInvoiceEdit = nullptr;
  QCheckBox* FInvoiceNumCheckBox = nullptr;
  QGroupBox* FSetProjectBox = nullptr;
  QButtonGroup* FSetProjectRadioGroup = nullptr;
  QPushButton* FPreviewBtn = nullptr;
};

}  // namespace vorlex
